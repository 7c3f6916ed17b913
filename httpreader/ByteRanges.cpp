/*
 * Keeps a byte set as a sorted vector of half-open ranges, edited by merging (Add) or splitting
 * (Remove) so that no two ranges overlap or touch. Size, Gaps and Text only read that vector.
 * Parse rebuilds it from what Text writes and checks each item, so the same rule holds. Text
 * writes inclusive ends, so End - 1 on the way out and last + 1 on the way in convert between the
 * two forms.
 */
#include "httpreader/ByteRanges.h"

#include <algorithm>

#include "httpreader/ByteCount.h"

ByteRanges::ByteRanges(std::vector<Range> ranges) {
    for (const Range& range : ranges) {
        Add(range.Begin, range.End);
    }
}

void ByteRanges::Add(std::int64_t begin, std::int64_t end) {
    if (begin >= end) {
        return;
    }
    // The first range that ends at or after `begin`: it and those after it that start by
    // `end` merge with the new one.
    auto first =
        std::lower_bound(ranges_.begin(), ranges_.end(), begin,
                         [](const Range& range, std::int64_t at) { return range.End < at; });
    auto last = first;
    // A range that starts exactly at end touches the new one and merges with it: adding [10,20) to
    // {[0,10)} gives {[0,20)}.
    while (last != ranges_.end() && last->Begin <= end) {
        begin = std::min(begin, last->Begin);
        end = std::max(end, last->End);
        ++last;
    }
    // erase returns the place the merged range belongs, so the order holds without sorting.
    first = ranges_.erase(first, last);
    ranges_.insert(first, Range{begin, end});
}

void ByteRanges::Remove(std::int64_t begin, std::int64_t end) {
    if (begin >= end) {
        return;
    }
    std::vector<Range> kept;
    // One range cut in its middle becomes two, hence the one extra slot.
    kept.reserve(ranges_.size() + 1);
    for (const Range& range : ranges_) {
        // Ranges wholly outside [begin,end) stay as they are; an overlapped one keeps only its
        // parts before begin and after end, so removing [4,6) from [0,10) leaves [0,4) and [6,10).
        if (range.End <= begin || range.Begin >= end) {
            kept.push_back(range);
            continue;
        }
        if (range.Begin < begin) {
            kept.push_back({range.Begin, begin});
        }
        if (range.End > end) {
            kept.push_back({end, range.End});
        }
    }
    ranges_ = std::move(kept);
}

std::int64_t ByteRanges::Size() const {
    std::int64_t size = 0;
    for (const Range& range : ranges_) {
        size += range.Size();
    }
    return size;
}

ByteRanges ByteRanges::Gaps(std::int64_t total) const {
    ByteRanges gaps;
    std::int64_t at = 0;
    for (const Range& range : ranges_) {
        // at is the end of the bytes covered so far; for ranges {[2,5)} and total 10 the gaps are
        // [0,2) and [5,10).
        if (range.Begin > at) {
            gaps.ranges_.push_back({at, std::min(range.Begin, total)});
        }
        at = std::max(at, range.End);
    }
    if (at < total) {
        gaps.ranges_.push_back({at, total});
    }
    // A range that starts at or past total yields a gap of zero or negative size here, and it is
    // dropped.
    std::erase_if(gaps.ranges_, [](const Range& range) { return range.Size() <= 0; });
    return gaps;
}

std::string ByteRanges::Text() const {
    std::string text;
    for (const Range& range : ranges_) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(range.Begin) + '-' + std::to_string(range.End - 1);
    }
    return text;
}

std::optional<ByteRanges> ByteRanges::Parse(std::string_view text, std::int64_t total) {
    ByteRanges parsed;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (comma != std::string_view::npos && text.empty()) {
            return std::nullopt;  // a trailing comma
        }
        const auto dash = item.find('-');
        if (dash == std::string_view::npos) {
            return std::nullopt;
        }
        const auto first = ParseByteCount(item.substr(0, dash));
        const auto last = ParseByteCount(item.substr(dash + 1));
        // The last byte must lie inside the file: with total 100, "0-99" passes and "0-100" fails.
        if (!first || !last || *first > *last || *last >= total) {
            return std::nullopt;
        }
        // In order and apart: a range that touched the one before would have been one.
        if (!parsed.ranges_.empty() && *first <= parsed.ranges_.back().End) {
            return std::nullopt;
        }
        parsed.ranges_.push_back({*first, *last + 1});
    }
    return parsed;
}
