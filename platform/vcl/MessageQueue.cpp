#include "platform/vcl/MessageQueue.h"

#include <utility>

namespace vcl {

MessageQueue::MessageQueue(std::function<void()> wakeNow, std::function<void()> wakeForFrame,
                           std::size_t capacity)
    : wakeNow_(std::move(wakeNow)), wakeForFrame_(std::move(wakeForFrame)), capacity_(capacity) {
}

void MessageQueue::Post(Message message) {
    std::unique_lock lock(mutex_);
    pending_.push_back(std::move(message));
    WakeNow(lock);
}

bool MessageQueue::PostBounded(Message message, const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    const auto hasRoom = [this] { return pending_.size() < capacity_; };
    // The wait copies the token; the common case, with room, does not touch it. A full
    // backlog has already woken the loop at half.
    if (!hasRoom() && !roomAvailable_.wait(lock, stop, hasRoom)) {
        return false;
    }
    pending_.push_back(std::move(message));
    // Half the backlog is work enough to take at once: a fast poster then goes on
    // while the batch is dispatched, instead of waiting for room.
    if (pending_.size() >= capacity_ / 2) {
        WakeNow(lock);
        return true;
    }
    const bool wake = !wokenNow_ && !std::exchange(wokenForFrame_, true);
    lock.unlock();
    if (wake) {
        wakeForFrame_();
    }
    return true;
}

void MessageQueue::WakeNow(std::unique_lock<std::mutex>& lock) {
    const bool wake = !std::exchange(wokenNow_, true);
    lock.unlock();
    if (wake) {
        wakeNow_();
    }
}

bool MessageQueue::DispatchPending(const std::function<void(std::exception_ptr)>& onException) {
    // A batch left unfinished by a call that waited in a nested loop goes first, so the
    // order holds; then whatever is pending now. Taking the pending calls is what lets
    // the next post wake the loop again, so a dispatch always ends by taking them.
    const bool finishedBatch = RunTaken(onException);
    {
        std::lock_guard lock(mutex_);
        taken_.clear();
        next_ = 0;
        taken_.swap(pending_);
        wokenNow_ = false;
        wokenForFrame_ = false;
    }
    if (taken_.empty()) {
        return finishedBatch;
    }
    roomAvailable_.notify_all();
    RunTaken(onException);
    return true;
}

bool MessageQueue::RunTaken(const std::function<void(std::exception_ptr)>& onException) {
    bool ran = false;
    while (next_ < taken_.size()) {
        Run(std::move(taken_[next_++]), onException);
        ran = true;
    }
    return ran;
}

void MessageQueue::Run(Message message,
                       const std::function<void(std::exception_ptr)>& onException) {
    MessageSource* const source = message.source;
    if (source && message.droppable && source->Abandoned()) {
        return;
    }
    if (source) {
        source->CallStarting();
    }
    try {
        message.call();
    } catch (...) {
        try {
            onException(std::current_exception());
        } catch (...) {
            // A report that fails itself must not end the loop that delivers calls.
        }
    }
    // The source may let itself go once told: nothing of the call may outlive that.
    message.call = nullptr;
    if (source) {
        source->CallEnded();
    }
}

}  // namespace vcl
