#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "httpreader/ByteRanges.h"
#include "httpreader/RangePlan.h"
#include "platform/files/DiskError.h"

class PartFile;

// A part file that several connections fill at once, each at the offsets of its own
// segment. It hands out what is missing, takes back the rest of a segment whose
// connection ends, writes each connection's bytes in place, and keeps the map of the
// ranges on disk. Safe to use from every connection's thread.
class RangedPart {
public:
    using SegmentId = RangePlan::SegmentId;
    // No connection takes a range smaller than this from another.
    static constexpr std::int64_t LeastRange = 1 << 20;
    // Nor less than this from a connection far slower than the others.
    static constexpr std::int64_t LeastRangeFromASlowOne = 256 << 10;

    // `part` outlives this object. It is `mapped` when it is prepared for ranges already
    // (PartFile::BeginRanges); else what is on disk is its first bytes, one after another.
    RangedPart(PartFile& part, std::int64_t total, ByteRanges done, bool mapped);

    std::optional<SegmentId> Take();
    std::optional<SegmentId> TakeAt(std::int64_t begin);
    // The back half of a slow connection's segment, for a fresh one beside it.
    std::optional<SegmentId> TakeFrom(SegmentId id);
    // The bytes a segment has still to fetch; 0 once it has ended.
    std::int64_t Left(SegmentId id) const;
    RangePlan::Segment Get(SegmentId id) const;
    bool Extend(SegmentId id, std::int64_t limit);
    void Release(SegmentId id);

    // Writes as much of `data` as the segment still holds at its next bytes: how many
    // bytes that was (fewer than `size` when the segment has reached its end, which may
    // have moved closer since), or -1 when the disk refused them (`error` tells why).
    std::int64_t Write(SegmentId id, const char* data, std::int64_t size,
                       platform::DiskError& error);

    // The bytes on disk: those an earlier transfer left and those written since.
    std::int64_t Received() const { return received_.load(std::memory_order_relaxed); }
    std::int64_t Total() const { return total_; }
    bool Complete() const { return Received() == total_; }
    // The bytes that no connection has yet written.
    std::int64_t Left() const { return total_ - Received(); }

    // Prepares the part for ranges, before any connection writes past the first one's
    // bytes: room for the whole file, and a map. Until then the part holds its first
    // bytes one after another, which a later transfer goes on from without a map, so a
    // file that one connection fetches alone is never synced. The disk's error when it
    // refused.
    platform::DiskError Map();
    // Records the map on the part, once what it names is on the disk; nothing while the
    // part is not mapped.
    bool SaveMap();

private:
    PartFile& part_;
    const std::int64_t total_;
    mutable std::mutex mutex_;
    RangePlan plan_;
    std::atomic<std::int64_t> received_;
    std::mutex saving_;
    bool mapped_;  // guarded by saving_
};
