#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>

namespace platform {

namespace detail {
// Defined in one file: mingw-w64's GCC defines an inline thread_local variable's
// initialisation in every file that uses it, which the linker then refuses. It points
// at the token of the innermost ScopedStopToken, so that it needs no destructor:
// mingw-w64 frees a thread's thread_local variables before their destructors run.
const std::stop_token*& CurrentStopTokenSlot();
}  // namespace detail

// The stop request that applies to the calling thread. The thread class sets it
// for the body it runs; blocking platform calls watch it, so that a request to stop
// reaches a thread even while it waits on the network.
inline std::stop_token CurrentStopToken() {
    const std::stop_token* token = detail::CurrentStopTokenSlot();
    return token ? *token : std::stop_token();
}

// Makes a stop token the calling thread's for the lifetime of this object.
class ScopedStopToken {
public:
    explicit ScopedStopToken(std::stop_token token)
        : token_(std::move(token)),
          previous_(std::exchange(detail::CurrentStopTokenSlot(), &token_)) {}
    ~ScopedStopToken() { detail::CurrentStopTokenSlot() = previous_; }

    ScopedStopToken(const ScopedStopToken&) = delete;
    ScopedStopToken& operator=(const ScopedStopToken&) = delete;

private:
    const std::stop_token token_;
    const std::stop_token* previous_;
};

// Waits for `wait`, or less when the calling thread is asked to stop first: false then.
inline bool WaitUnlessStopped(std::chrono::milliseconds wait) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    const std::stop_token stop = CurrentStopToken();
    stopped.wait_for(lock, stop, wait, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace platform
