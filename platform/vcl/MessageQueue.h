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

    // `wake` is called (outside the lock) when the queue turns non-empty; it must make
    // the user-interface thread call DispatchPending soon. `capacity` bounds the
    // backlog that PostBounded allows.
    //
    // A stream of bounded posts is paced: once a dispatch has taken some, it calls
    // `wakeLater` on the user-interface thread, which must make that thread call
    // DispatchPending again after a short pause. Bounded posts made meanwhile wait
    // for that dispatch and wake no one, unless the backlog fills half its capacity.
    // A fast poster then costs the user-interface thread a few wake-ups a frame
    // instead of one per burst. A plain post always wakes.
    MessageQueue(std::function<void()> wake, std::function<void()> wakeLater, std::size_t capacity);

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
    enum class WakeUp {
        None,       // the next post wakes
        Requested,  // a dispatch is on its way
        Paced,      // the paced dispatch will come; only a plain post or a full backlog wakes
    };

    void Push(Message message, bool bounded, std::unique_lock<std::mutex>& lock);
    bool RunTaken(const std::function<void(std::exception_ptr)>& onException);
    static void Run(Message message, const std::function<void(std::exception_ptr)>& onException);

    std::function<void()> wake_;
    std::function<void()> wakeLater_;
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable_any roomAvailable_;
    std::vector<Message> pending_;
    bool boundedPending_ = false;
    WakeUp wakeUp_ = WakeUp::None;

    // The batch being dispatched; touched by the user-interface thread only.
    std::vector<Message> taken_;
    std::size_t next_ = 0;
};

}  // namespace vcl
