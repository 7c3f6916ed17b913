/*
 * A process-wide set of claimed names under one mutex. The constructor waits on a condition
 * variable until its name is free or a stop is requested. The destructor erases the name and wakes
 * every waiter.
 */
#include "httpreader/PartClaim.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

namespace {

std::mutex claimsMutex;
std::condition_variable_any claimReleased;
std::set<std::string> claims;

}  // namespace

PartClaim::PartClaim(std::string name, const std::stop_token& stop) : name_(std::move(name)) {
    std::unique_lock lock(claimsMutex);
    // The stop-token wait returns the predicate's value: false when the stop came while the name
    // was still held.
    held_ = claimReleased.wait(lock, stop, [this] { return !claims.contains(name_); });
    if (held_) {
        claims.insert(name_);
    }
}

PartClaim::~PartClaim() {
    if (!held_) {
        return;
    }
    {
        std::lock_guard lock(claimsMutex);
        claims.erase(name_);
    }
    // Every waiter is woken, since each may wait for a different name.
    claimReleased.notify_all();
}
