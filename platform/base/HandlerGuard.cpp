#include "platform/base/HandlerGuard.h"

#include <utility>

namespace platform {

namespace {

std::function<void(std::exception_ptr)>& UncaughtHandler() {
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}

}  // namespace

void SetUncaughtHandler(std::function<void(std::exception_ptr)> handler) {
    UncaughtHandler() = std::move(handler);
}

void ReportUncaught(std::exception_ptr exception) noexcept {
    if (!UncaughtHandler()) {
        return;
    }
    try {
        UncaughtHandler()(exception);
    } catch (...) {
        // A report that fails itself has nowhere left to go.
    }
}

}  // namespace platform
