#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

namespace vcl {

// Where a posted call comes from. The queue tells it when one of its calls starts and
// when it has ended, and asks it, for a call that may be dropped, whether it still
// wants its calls run. A source outlives every call it posts, so it can keep itself
// alive while one runs. All three are called on the user-interface thread.
class MessageSource {
public:
    virtual bool Abandoned() const = 0;
    virtual void CallStarting() = 0;
    virtual void CallEnded() = 0;

protected:
    ~MessageSource() = default;
};

// Calls posted from any thread to the user-interface thread, handled there in the
// order they were posted. A droppable call whose source has been abandoned by the time
// it would run is dropped, so nothing posted by an abandoned source runs after the
// abandonment.
class MessageQueue {
public:
    struct Message {
        std::function<void()> call;
        MessageSource* source = nullptr;
        bool droppable = false;
    };

    // Two kinds of post, each with its own way of waking the user-interface thread,
    // which must then call DispatchPending:
    // - Post: a call to be handled at once (a stop, the end of a transfer). The first
    //   one after a dispatch calls `wakeNow`.
    // - PostBounded: a report that may wait for the screen's next frame. The first one
    //   after a dispatch calls `wakeForFrame`. The backlog is bounded by `capacity`:
    //   once half of it waits, the report calls `wakeNow`, so that a fast poster goes
    //   on while the batch is dispatched; a poster that finds it full waits for room.
    // Both wakes are called outside the lock, from the posting thread.
    MessageQueue(std::function<void()> wakeNow, std::function<void()> wakeForFrame,
                 std::size_t capacity);

    // Never blocks.
    void Post(Message message);

    // Waits while the backlog is at capacity; returns false, posting nothing, when
    // `stop` is asked to stop before there is room.
    bool PostBounded(Message message, const std::stop_token& stop);

    // Runs every call posted up to now, on the user-interface thread. A call may
    // dispatch again from inside itself: the nested dispatch goes on with the calls
    // after it, so the order holds. An exception that leaves a call goes to
    // `onException` and the next call runs. Returns whether any call was taken.
    bool DispatchPending(const std::function<void(std::exception_ptr)>& onException);

    // Whether a dispatch was left with calls of its batch still to run (by a call
    // that waits in a nested loop). User-interface thread only.
    bool MidBatch() const { return next_ < taken_.size(); }

private:
    void WakeNow(std::unique_lock<std::mutex>& lock);
    bool RunTaken(const std::function<void(std::exception_ptr)>& onException);
    static void Run(Message message, const std::function<void(std::exception_ptr)>& onException);

    std::function<void()> wakeNow_;
    std::function<void()> wakeForFrame_;
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable_any roomAvailable_;
    std::vector<Message> pending_;
    // A wake of each kind is on its way: nothing posted before the next dispatch needs
    // another.
    bool wokenNow_ = false;
    bool wokenForFrame_ = false;

    // The batch being dispatched; touched by the user-interface thread only.
    std::vector<Message> taken_;
    std::size_t next_ = 0;
};

}  // namespace vcl
