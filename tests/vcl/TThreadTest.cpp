/*
 * ProbeThread runs a body the test supplies from Execute on the new thread and records that it
 * ran. It can also flag its own destruction through an atomic the test owns. Most tests set
 * FreeOnTerminate and then learn of the thread's self-deletion only through that flag, which they
 * reach by dispatching messages. In this way the tests check that nothing runs before Start, and
 * that OnThreadEnd runs on the user-interface thread before the thread frees itself. They also
 * check that an escaping exception is kept for FatalException, and that queued calls run in order
 * before the end but are dropped after Terminate. The last tests cover WaitFor and a second Start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/base/StopToken.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/TThread.h"
#include "tests/support/DispatchUntil.h"

using namespace std::chrono_literals;
using vcl::Application;
using vcl::TObject;

namespace {

// A thread whose body is given by the test; it records what the test asks about.
class ProbeThread : public vcl::TThread {
public:
    // destroyed may be null for threads whose deletion the test does not watch; it must outlive
    // the thread when given.
    explicit ProbeThread(std::function<void(ProbeThread&)> body,
                         std::atomic<bool>* destroyed = nullptr)
        : body_(std::move(body)), destroyed_(destroyed) {}
    ~ProbeThread() override {
        if (destroyed_) {
            *destroyed_ = true;
        }
    }

    using TThread::Queue;
    std::atomic<bool> ran = false;
    std::thread::id bodyThread;

protected:
    void Execute() override {
        bodyThread = std::this_thread::get_id();
        ran = true;
        body_(*this);
    }

private:
    std::function<void(ProbeThread&)> body_;
    std::atomic<bool>* destroyed_;  // a thread that frees itself does so on its own thread
};

}  // namespace

// The thread is created with new and never deleted here: FreeOnTerminate makes it delete itself,
// and destroyed is how the test learns that it has.
TEST(TThread, RunsOnlyOnceStartedAndFreesItselfAfterOnThreadEnd) {
    std::atomic<bool> destroyed = false;
    bool ended = false;
    bool endedOnUserInterfaceThread = false;
    bool finishedAtEnd = false;
    auto* thread = new ProbeThread([](ProbeThread&) {}, &destroyed);
    thread->FreeOnTerminate = true;
    thread->OnThreadEnd = vcl::TNotifyEvent(nullptr, [&](TObject* sender) {
        ended = true;
        endedOnUserInterfaceThread = Application->IsUserInterfaceThread();
        finishedAtEnd = static_cast<ProbeThread*>(sender)->Finished();
        EXPECT_EQ(sender, thread);
        EXPECT_FALSE(destroyed);  // the thread waits for this handler
    });

    // The pause gives an eager thread time to run its body, so ran still being false shows that
    // construction alone does not start it.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(thread->ran);

    thread->Start();
    EXPECT_TRUE(DispatchUntil([&] { return destroyed.load(); }));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(endedOnUserInterfaceThread);
    EXPECT_TRUE(finishedAtEnd);
}

// The throw ends only the body: OnThreadEnd still runs and reads the exception from FatalException
// before the thread frees itself.
TEST(TThread, ExceptionEscapingTheBodyEndsOnlyTheBody) {
    bool ended = false;
    std::exception_ptr kept;
    auto* thread = new ProbeThread([](ProbeThread&) { throw std::runtime_error("body failed"); });
    thread->FreeOnTerminate = true;
    thread->OnThreadEnd = vcl::TNotifyEvent(nullptr, [&](TObject* sender) {
        kept = static_cast<ProbeThread*>(sender)->FatalException();
        ended = true;
    });
    thread->Start();
    EXPECT_TRUE(DispatchUntil([&] { return ended; }));
    ASSERT_TRUE(kept);
    EXPECT_THROW(std::rethrow_exception(kept), std::runtime_error);
}

// 20000 queued calls; seenAtEnd shows that every one of them had run before OnThreadEnd did.
TEST(TThread, QueuedCallsRunInOrderOnTheUserInterfaceThreadBeforeOnThreadEnd) {
    std::vector<int> seen;
    bool allOnUserInterfaceThread = true;
    bool ended = false;
    std::size_t seenAtEnd = 0;
    auto* thread = new ProbeThread([&](ProbeThread& self) {
        for (int i = 0; i < 20000; ++i) {
            self.Queue([&, i] {
                allOnUserInterfaceThread &= Application->IsUserInterfaceThread();
                seen.push_back(i);
            });
        }
    });
    thread->FreeOnTerminate = true;
    thread->OnThreadEnd = vcl::TNotifyEvent(nullptr, [&](TObject*) {
        seenAtEnd = seen.size();
        ended = true;
    });
    thread->Start();
    EXPECT_TRUE(DispatchUntil([&] { return ended; }));

    EXPECT_EQ(seenAtEnd, 20000u);
    EXPECT_TRUE(allOnUserInterfaceThread);
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(seen[i], i);
    }
}

// The body queues one call, then blocks until the thread's stop request arrives; queuedFirst is
// atomic because it is set on that thread and read here.
TEST(TThread, TerminateReachesTheBodyAndDropsWhatItQueuesButNotItsEnd) {
    std::atomic<bool> destroyed = false;
    bool endHandled = false;
    int queuedRan = 0;
    std::atomic<bool> queuedFirst = false;
    auto* thread = new ProbeThread(
        [&](ProbeThread& self) {
            self.Queue([&] { ++queuedRan; });
            queuedFirst = true;
            // Waits the way a network call does: on the thread's stop request.
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock lock(mutex);
            // The predicate is always false, so only the stop token ends this wait.
            stopped.wait(lock, platform::CurrentStopToken(), [] { return false; });
            self.Queue([&] { ++queuedRan; });
        },
        &destroyed);
    thread->FreeOnTerminate = true;
    thread->OnThreadEnd = vcl::TNotifyEvent(nullptr, [&](TObject*) { endHandled = true; });
    thread->Start();

    while (!queuedFirst) {
        std::this_thread::sleep_for(1ms);
    }
    thread->Terminate();  // before the first queued call was dispatched
    EXPECT_TRUE(thread->Terminated());
    EXPECT_TRUE(DispatchUntil([&] { return destroyed.load(); }));

    // Neither queued call runs: the first was still pending when Terminate dropped it, and the
    // second was queued after the stop. OnThreadEnd still runs.
    EXPECT_EQ(queuedRan, 0);
    EXPECT_TRUE(endHandled);
}

// The queued call dispatches messages itself until OnThreadEnd has run inside it. The thread must
// not delete itself until that outer call has returned, and the 20 ms pause gives a premature
// deletion time to happen.
TEST(TThread, ThreadIsNotFreedWhileOneOfItsCallsRuns) {
    std::atomic<bool> destroyed = false;
    bool ended = false;
    bool aliveWhenTheEndWasHandled = false;
    bool aliveWhenTheCallReturned = false;
    auto* thread = new ProbeThread(
        [&](ProbeThread& self) {
            self.Queue([&] {
                // A handler that dispatches until the thread has ended.
                while (!ended) {
                    Application->ProcessMessages();
                }
                std::this_thread::sleep_for(20ms);
                aliveWhenTheCallReturned = !destroyed;
            });
        },
        &destroyed);
    thread->FreeOnTerminate = true;
    thread->OnThreadEnd = vcl::TNotifyEvent(nullptr, [&](TObject*) {
        ended = true;
        aliveWhenTheEndWasHandled = !destroyed;
    });
    thread->Start();
    EXPECT_TRUE(DispatchUntil([&] { return destroyed.load(); }));
    EXPECT_TRUE(aliveWhenTheEndWasHandled);
    EXPECT_TRUE(aliveWhenTheCallReturned);
}

TEST(TThread, WaitForReturnsOnceAThreadThatKeepsItselfHasEnded) {
    std::atomic<bool> sawStop = false;
    // Owned by the unique_ptr without FreeOnTerminate, so WaitFor can be called on it and the
    // object outlives its body.
    auto thread = std::make_unique<ProbeThread>([&](ProbeThread& self) {
        while (!self.Terminated()) {
            std::this_thread::sleep_for(1ms);
        }
        sawStop = true;
    });
    thread->Start();
    // Terminate is called only once the body is running, so the body itself must see Terminated
    // turn true.
    while (!thread->ran) {
        std::this_thread::sleep_for(1ms);
    }
    thread->Terminate();
    thread->WaitFor();
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(thread->Finished());
}

// Started one after another, as downloads are: each one runs, however its start and
// its body's first step meet. A start whose wakeup were lost would hang here.
TEST(TThread, EveryThreadStartedRuns) {
    for (int i = 0; i < 1000; ++i) {
        auto thread = std::make_unique<ProbeThread>([](ProbeThread&) {});
        thread->Start();
        // WaitFor before each check and before the unique_ptr destroys the thread.
        thread->WaitFor();
        ASSERT_TRUE(thread->ran) << "thread " << i;
    }
}

TEST(TThread, StartingTwiceIsRefused) {
    auto thread = std::make_unique<ProbeThread>([](ProbeThread&) {});
    thread->Start();
    // The second Start throws std::logic_error; WaitFor still waits for the first run before the
    // thread is destroyed.
    EXPECT_THROW(thread->Start(), std::logic_error);
    thread->WaitFor();
}
