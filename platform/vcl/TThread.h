#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <semaphore>
#include <stop_token>
#include <thread>

#include "platform/vcl/MessageQueue.h"
#include "platform/vcl/TEvent.h"
#include "platform/vcl/TObject.h"

namespace vcl {

// A thread that runs Execute. It is created not running and starts on Start. When
// Execute has returned, OnThreadEnd is delivered on the user-interface thread while
// this thread waits for its handler; then, with FreeOnTerminate, the object destroys
// itself on its own thread. An exception that escapes Execute ends only the body: it is
// kept in FatalException.
//
// Terminate asks the thread to stop: Terminated turns true, platform calls that wait
// (on the network, or for room in the message backlog) return early, and nothing the
// thread has queued or will queue runs any more. Its Synchronize calls and OnThreadEnd
// are still delivered. Call Terminate on the user-interface thread for the cut to be
// exact.
//
// Set FreeOnTerminate and OnThreadEnd before Start. A thread that frees itself does so
// only once none of its posted calls is running any more, so a call may refer to the
// object even when its handler dispatches messages and sees the thread end; after
// that, it must not be touched. A thread that does not free itself belongs to whoever
// created it, who must WaitFor it before destroying it: a body cannot run on once its
// object is half gone.
class TThread : public TObject, private MessageSource {
public:
    TThread();
    ~TThread() override;

    void Start();
    void Terminate();
    // Waits until the thread has ended, its OnThreadEnd included; on the
    // user-interface thread it dispatches messages meanwhile.
    void WaitFor();
    bool Terminated() const { return stop_.stop_requested(); }
    bool Finished() const { return finished_; }
    std::exception_ptr FatalException() const { return fatalException_; }

    bool FreeOnTerminate = false;
    TNotifyEvent OnThreadEnd;

    // Stops every thread that is still running and waits until all have ended,
    // dispatching messages meanwhile when called on the user-interface thread. The
    // application object calls it on its way out.
    static void TerminateAllAndWait();

protected:
    // Delivers OnThreadEnd on the user-interface thread and waits for it.
    virtual void DoTerminate();
    virtual void Execute() = 0;

    // Runs `method` on the user-interface thread and waits until it has run.
    void Synchronize(const std::function<void()>& method);
    // Has `method` run on the user-interface thread without waiting for it, unless the
    // thread is asked to stop first; waits only while the backlog of posted calls is full.
    void Queue(std::function<void()> method);

private:
    void ThreadMain();

    bool Abandoned() const override { return Terminated(); }
    void CallStarting() override { ++callsRunning_; }
    void CallEnded() override;

    std::stop_source stop_;
    // Made once: every report waits on it, and a token per report would cost a shared
    // count on each chunk.
    const std::stop_token stopToken_ = stop_.get_token();
    std::thread handle_;
    std::binary_semaphore released_{0};
    std::atomic<bool> finished_ = false;
    std::atomic<bool> ended_ = false;
    std::exception_ptr fatalException_;

    // User-interface thread only: how many of this thread's calls are on the stack, and
    // the Synchronize that waits for them to be done before it lets the thread go on.
    int callsRunning_ = 0;
    std::shared_ptr<std::promise<void>> synchronizeDone_;
};

}  // namespace vcl
