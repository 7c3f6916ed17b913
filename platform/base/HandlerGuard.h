#pragma once

#include <exception>
#include <functional>

namespace platform {

// Where an exception goes that leaves a handler the toolkit called: the application
// object sets it for its life. Set and read on the user-interface thread only.
void SetUncaughtHandler(std::function<void(std::exception_ptr)> handler);
void ReportUncaught(std::exception_ptr exception) noexcept;

// Runs a handler that the toolkit calls. An exception that leaves it is reported and
// the program goes on: it must not unwind through the toolkit's own frames.
template <typename Handler>
void Guarded(Handler&& handler) noexcept {
    try {
        handler();
    } catch (...) {
        ReportUncaught(std::current_exception());
    }
}

}  // namespace platform
