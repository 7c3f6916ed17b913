/*
 * Wraps a RangePlan behind mutex_ so that connection threads can take, split, extend and release
 * segments and record what they wrote, while the disk writes themselves run outside that lock.
 * Write claims bytes under the lock, writes them unlocked, then marks them written and adds them
 * to received_. Map and SaveMap take saving_, which also guards mapped_. Each copies the plan's
 * done ranges under mutex_ before touching the disk, so file calls never hold the plan's lock.
 */
#include "httpreader/RangedPart.h"

#include <algorithm>
#include <utility>

#include "httpreader/PartFile.h"

// received_ starts at the size of the done ranges, so Received includes bytes an earlier transfer
// left. plan_ is declared before received_, so it is built first, as this requires.
RangedPart::RangedPart(PartFile& part, std::int64_t total, ByteRanges done, bool mapped)
    : part_(part),
      total_(total),
      plan_(total, std::move(done)),
      received_(plan_.Done().Size()),
      mapped_(mapped) {
}

platform::DiskError RangedPart::Map() {
    std::lock_guard saving(saving_);
    if (mapped_) {
        return {};
    }
    ByteRanges done;
    {
        std::lock_guard lock(mutex_);
        done = plan_.Done();
    }
    // mapped_ turns true only when BeginRanges succeeded, so a failed Map can be called again and
    // SaveMap stays a no-op meanwhile.
    const platform::DiskError error = part_.BeginRanges(total_, done);
    mapped_ = !error.Failed();
    return error;
}

std::optional<RangedPart::SegmentId> RangedPart::Take() {
    std::lock_guard lock(mutex_);
    return plan_.Take(LeastRange);
}

std::optional<RangedPart::SegmentId> RangedPart::TakeAt(std::int64_t begin) {
    std::lock_guard lock(mutex_);
    return plan_.TakeAt(begin);
}

std::optional<RangedPart::SegmentId> RangedPart::TakeFrom(SegmentId id) {
    std::lock_guard lock(mutex_);
    return plan_.TakeFrom(id, LeastRangeFromASlowOne);
}

std::int64_t RangedPart::Left(SegmentId id) const {
    std::lock_guard lock(mutex_);
    return plan_.Left(id);
}

RangePlan::Segment RangedPart::Get(SegmentId id) const {
    std::lock_guard lock(mutex_);
    return plan_.Get(id);
}

bool RangedPart::Extend(SegmentId id, std::int64_t limit) {
    std::lock_guard lock(mutex_);
    return plan_.Extend(id, limit);
}

void RangedPart::Release(SegmentId id) {
    std::lock_guard lock(mutex_);
    plan_.Release(id);
}

std::int64_t RangedPart::Write(SegmentId id, const char* data, std::int64_t size,
                               platform::DiskError& error) {
    ByteRanges::Range claimed;
    {
        std::lock_guard lock(mutex_);
        // Claim may yield fewer bytes than size, or none, when the segment's end has come closer.
        // For example, with 100 bytes left and size 4096, 100 are claimed and 100 returned.
        claimed = plan_.Claim(id, size);
    }
    // Claimed bytes are this connection's alone, so they are written without the lock.
    if (claimed.Size() > 0) {
        error = part_.WriteAt(claimed.Begin, data, static_cast<std::size_t>(claimed.Size()));
        if (error.Failed()) {
            // On a disk error the claimed bytes are neither recorded as written nor counted in
            // received_.
            return -1;
        }
    }
    {
        std::lock_guard lock(mutex_);
        // Bytes are recorded as done only after WriteAt returned, which is what lets SaveMap trust
        // any map it copies.
        plan_.Written(claimed.Begin, claimed.End);
    }
    received_.fetch_add(claimed.Size(), std::memory_order_relaxed);
    return claimed.Size();
}

bool RangedPart::SaveMap() {
    std::lock_guard saving(saving_);
    // An unmapped part holds its first bytes contiguously, so there is no map to save and this
    // counts as success.
    if (!mapped_) {
        return true;
    }
    ByteRanges done;
    {
        std::lock_guard lock(mutex_);
        done = plan_.Done();
    }
    // The map is taken before the sync: every byte it names was written before it.
    return !part_.SaveMap(done).Failed();
}
