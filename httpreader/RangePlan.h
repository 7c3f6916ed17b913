#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "httpreader/ByteRanges.h"

// Who fetches which bytes of one file, when several connections fetch it at once. Each
// connection works through a segment of its own, from its next byte to its end; no two
// segments share a byte, and no byte on disk is handed out again. A connection that
// needs work takes a range that nobody fetches, else the second half of the segment
// with the most left, which is shortened first. Not safe to share between threads: its
// owner locks it.
class RangePlan {
public:
    using SegmentId = int;
    struct Segment {
        std::int64_t Next = 0;  // the next byte to fetch
        std::int64_t End = 0;   // the first byte past the segment; may move closer
        std::int64_t Left() const { return End - Next; }
    };

    // A file of `total` bytes, of which `done` are on disk already.
    RangePlan(std::int64_t total, ByteRanges done);

    std::int64_t Total() const { return total_; }
    const ByteRanges& Done() const { return done_; }
    bool Complete() const { return done_.Size() == total_; }
    // The bytes no segment holds and that are not on disk.
    const ByteRanges& Unassigned() const { return unassigned_; }

    // A segment for a connection that needs work: the first range that nobody fetches,
    // else the back half of the segment with the most left, when each half comes to at
    // least `minimum` bytes. Null when there is none.
    std::optional<SegmentId> Take(std::int64_t minimum);
    // The back half of segment `id`, when each half comes to at least `minimum` bytes:
    // for a fresh connection beside a slow one. Null when there is none, or the segment
    // has ended meanwhile.
    std::optional<SegmentId> TakeFrom(SegmentId id, std::int64_t minimum);
    // A segment for an answer that already runs from `begin`: from there to the end of
    // the range nobody fetches that starts there. Null when no such range starts there.
    std::optional<SegmentId> TakeAt(std::int64_t begin);

    Segment Get(SegmentId id) const { return active_.at(id); }
    // The bytes a segment has still to fetch; 0 once it has ended.
    std::int64_t Left(SegmentId id) const {
        const auto found = active_.find(id);
        return found == active_.end() ? 0 : found->second.Left();
    }
    // A segment at its end whose answer goes on up to `limit` goes on with it, when the
    // range after its end is one that nobody fetches (given back by a connection that
    // ended): true when it grew.
    bool Extend(SegmentId id, std::int64_t limit);
    // The segment's next bytes, at most `count` of them, are to be written now: which
    // ones (none at the segment's end). No other segment will hold them.
    ByteRanges::Range Claim(SegmentId id, std::int64_t count);
    // Bytes that were claimed are on disk now.
    void Written(std::int64_t begin, std::int64_t end) { done_.Add(begin, end); }
    // The segment's connection is done with it: what it did not fetch goes back to the
    // ranges that nobody fetches.
    void Release(SegmentId id);

private:
    SegmentId Add(std::int64_t begin, std::int64_t end);

    std::int64_t total_;
    ByteRanges done_;
    ByteRanges unassigned_;
    std::map<SegmentId, Segment> active_;
    SegmentId nextId_ = 0;
};
