#include "platform/vcl/MessageQueue.h"

#include <utility>

namespace vcl {

MessageQueue::MessageQueue(std::function<void()> wake, std::function<void()> wakeLater,
                           std::size_t capacity)
    : wake_(std::move(wake)), wakeLater_(std::move(wakeLater)), capacity_(capacity) {
}

void MessageQueue::Post(Message message) {
    std::unique_lock lock(mutex_);
    Push(std::move(message), false, lock);
}

bool MessageQueue::PostBounded(Message message, const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    const auto hasRoom = [this] { return pending_.size() < capacity_; };
    // The wait copies the token; the common case, with room, does not touch it.
    if (!hasRoom() && !roomAvailable_.wait(lock, stop, hasRoom)) {
        return false;
    }
    Push(std::move(message), true, lock);
    return true;
}

void MessageQueue::Push(Message message, bool bounded, std::unique_lock<std::mutex>& lock) {
    pending_.push_back(std::move(message));
    boundedPending_ = boundedPending_ || bounded;
    // One wake-up covers everything posted until the next dispatch takes the batch.
    // While paced, a bounded post waits for the paced dispatch; one that would leave
    // the poster little room before it has to wait wakes at once.
    const bool wakeNeeded =
        wakeUp_ == WakeUp::None ||
        (wakeUp_ == WakeUp::Paced && (!bounded || pending_.size() >= capacity_ / 2));
    if (wakeNeeded) {
        wakeUp_ = WakeUp::Requested;
    }
    lock.unlock();
    if (wakeNeeded) {
        wake_();
    }
}

bool MessageQueue::DispatchPending(const std::function<void(std::exception_ptr)>& onException) {
    // A batch left unfinished by a call that waited in a nested loop goes first, so the
    // order holds; then whatever is pending now. Taking the pending calls is what lets
    // the next post wake the loop again, or after bounded posts the paced dispatch
    // come, so a dispatch always ends by taking them.
    const bool finishedBatch = RunTaken(onException);
    bool paced = false;
    {
        std::lock_guard lock(mutex_);
        taken_.clear();
        next_ = 0;
        taken_.swap(pending_);
        paced = std::exchange(boundedPending_, false);
        wakeUp_ = paced ? WakeUp::Paced : WakeUp::None;
    }
    if (paced) {
        wakeLater_();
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
