#include "platform/vcl/TThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "platform/base/StopToken.h"
#include "platform/vcl/TApplication.h"

namespace vcl {

namespace {

// Every thread this class started, so that none outlives the program: a thread that
// frees itself cannot join itself, so it leaves its handle here to be joined later.
struct ThreadRegistry {
    std::mutex mutex;
    std::condition_variable changed;
    std::unordered_set<TThread*> running;
    int live = 0;
    std::vector<std::thread> ended;

    ~ThreadRegistry() { JoinEnded(); }

    void JoinEnded() {
        std::vector<std::thread> toJoin;
        {
            std::lock_guard lock(mutex);
            toJoin.swap(ended);
        }
        for (std::thread& thread : toJoin) {
            thread.join();
        }
    }
};

ThreadRegistry& Registry() {
    static ThreadRegistry registry;
    return registry;
}

constexpr auto WaitSlice = std::chrono::milliseconds(5);

}  // namespace

TThread::TThread() = default;

TThread::~TThread() {
    if (!handle_.joinable()) {
        return;  // never started, or freeing itself
    }
    if (!ended_) {
        std::fputs("TThread destroyed while running; WaitFor it first\n", stderr);
        std::abort();
    }
    handle_.join();
}

void TThread::Start() {
    if (handle_.joinable()) {
        throw std::logic_error("The thread has been started already");
    }
    if (!Application) {
        throw std::logic_error("A thread needs the application object to report to");
    }
    ThreadRegistry& registry = Registry();
    registry.JoinEnded();
    {
        std::lock_guard lock(registry.mutex);
        registry.running.insert(this);
        ++registry.live;
    }
    try {
        handle_ = std::thread([this] { ThreadMain(); });
    } catch (...) {
        std::lock_guard lock(registry.mutex);
        registry.running.erase(this);
        --registry.live;
        throw;
    }
    // The body waits for this, so that it cannot end and free the object before
    // `handle_` holds the thread.
    released_.release();
}

void TThread::Terminate() {
    stop_.request_stop();
}

void TThread::ThreadMain() {
    released_.acquire();
    {
        platform::ScopedStopToken scope(stopToken_);
        try {
            Execute();
        } catch (...) {
            fatalException_ = std::current_exception();
        }
    }
    finished_ = true;
    try {
        DoTerminate();
    } catch (...) {
        // Nothing is left to tell: the thread is ending.
    }

    ThreadRegistry& registry = Registry();
    const bool freeOnTerminate = FreeOnTerminate;
    {
        std::lock_guard lock(registry.mutex);
        registry.running.erase(this);
        if (freeOnTerminate) {
            registry.ended.push_back(std::move(handle_));
        }
        ended_ = true;
    }
    if (freeOnTerminate) {
        delete this;
    }
    {
        std::lock_guard lock(registry.mutex);
        --registry.live;
    }
    registry.changed.notify_all();
}

void TThread::DoTerminate() {
    Synchronize([this] { OnThreadEnd(this); });
}

void TThread::Synchronize(const std::function<void()>& method) {
    if (Application->IsUserInterfaceThread()) {
        method();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> handled = done->get_future();
    Application->Post({[this, &method, done] {
                           // Set even when `method` throws; CallEnded fulfils it.
                           struct MarkDone {
                               TThread& thread;
                               const std::shared_ptr<std::promise<void>>& done;
                               ~MarkDone() { thread.synchronizeDone_ = done; }
                           } markDone{*this, done};
                           method();
                       },
                       this});
    handled.wait();
}

void TThread::Queue(std::function<void()> method) {
    Application->PostBounded({std::move(method), this, true}, stopToken_);
}

void TThread::CallEnded() {
    // A Synchronize that ran inside one of this thread's queued calls (a handler that
    // dispatched messages) lets the thread go on only when the outermost call is done.
    if (--callsRunning_ == 0 && synchronizeDone_) {
        const auto done = std::move(synchronizeDone_);
        done->set_value();  // the thread may free this object from here on
    }
}

void TThread::WaitFor() {
    ThreadRegistry& registry = Registry();
    const bool dispatch = Application && Application->IsUserInterfaceThread();
    while (!ended_) {
        // A thread waiting in Synchronize needs this thread to dispatch.
        if (dispatch) {
            Application->ProcessMessages();
        }
        std::unique_lock lock(registry.mutex);
        registry.changed.wait_for(lock, WaitSlice, [this] { return ended_.load(); });
    }
}

void TThread::TerminateAllAndWait() {
    ThreadRegistry& registry = Registry();
    const bool dispatch = Application && Application->IsUserInterfaceThread();
    for (;;) {
        {
            // Again on every pass: a handler dispatched here may have started another.
            std::lock_guard lock(registry.mutex);
            for (TThread* thread : registry.running) {
                thread->Terminate();
            }
        }
        if (dispatch) {
            Application->ProcessMessages();
        }
        std::unique_lock lock(registry.mutex);
        if (registry.changed.wait_for(lock, WaitSlice, [&] { return registry.live == 0; })) {
            break;
        }
    }
    registry.JoinEnded();
}

}  // namespace vcl
