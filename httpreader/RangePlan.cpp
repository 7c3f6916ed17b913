/*
 * Hands out the bytes of one file among connections. The unassigned ranges start as the gaps of
 * the bytes already done. Take serves them first, then splits the busiest segment. Claim moves a
 * segment's next byte forward, and Release gives what the segment did not reach back to the
 * unassigned ranges.
 */
#include "httpreader/RangePlan.h"

#include <algorithm>
#include <utility>

RangePlan::RangePlan(std::int64_t total, ByteRanges done)
    : total_(total), done_(std::move(done)), unassigned_(done_.Gaps(total)) {
}

RangePlan::SegmentId RangePlan::Add(std::int64_t begin, std::int64_t end) {
    const SegmentId id = nextId_++;
    active_[id] = Segment{begin, end};
    return id;
}

std::optional<RangePlan::SegmentId> RangePlan::Take(std::int64_t minimum) {
    if (!unassigned_.Empty()) {
        const ByteRanges::Range first = unassigned_.Ranges().front();
        unassigned_.Remove(first.Begin, first.End);
        return Add(first.Begin, first.End);
    }
    const auto largest = std::max_element(
        active_.begin(), active_.end(),
        [](const auto& a, const auto& b) { return a.second.Left() < b.second.Left(); });
    return largest == active_.end() ? std::nullopt : TakeFrom(largest->first, minimum);
}

std::optional<RangePlan::SegmentId> RangePlan::TakeFrom(SegmentId id, std::int64_t minimum) {
    const auto found = active_.find(id);
    // Halving needs at least twice `minimum` left. With Next 1000 and End 1100, the middle is
    // 1050: the old segment keeps 1000–1050 and the new one takes 1050–1100.
    if (found == active_.end() || found->second.Left() < 2 * minimum) {
        return std::nullopt;
    }
    Segment& split = found->second;
    const std::int64_t middle = split.Next + split.Left() / 2;
    const std::int64_t end = std::exchange(split.End, middle);
    return Add(middle, end);
}

std::optional<RangePlan::SegmentId> RangePlan::TakeAt(std::int64_t begin) {
    for (const ByteRanges::Range range : unassigned_.Ranges()) {
        if (range.Begin == begin) {
            unassigned_.Remove(range.Begin, range.End);
            return Add(range.Begin, range.End);
        }
    }
    return std::nullopt;
}

bool RangePlan::Extend(SegmentId id, std::int64_t limit) {
    Segment& segment = active_.at(id);
    for (const ByteRanges::Range range : unassigned_.Ranges()) {
        // Only a free range that starts exactly at the segment's end counts. It is cut at `limit`,
        // so with End 500, a free range 500–900 and limit 700, End becomes 700.
        if (range.Begin == segment.End && segment.End < limit) {
            const std::int64_t end = std::min(range.End, limit);
            unassigned_.Remove(segment.End, end);
            segment.End = end;
            return true;
        }
    }
    return false;
}

ByteRanges::Range RangePlan::Claim(SegmentId id, std::int64_t count) {
    Segment& segment = active_.at(id);
    const std::int64_t begin = segment.Next;
    // A negative count claims nothing, and a count past End stops at End.
    segment.Next += std::clamp<std::int64_t>(count, 0, segment.Left());
    return {begin, segment.Next};
}

void RangePlan::Release(SegmentId id) {
    const auto found = active_.find(id);
    if (found == active_.end()) {
        return;
    }
    unassigned_.Add(found->second.Next, found->second.End);
    active_.erase(found);
}
