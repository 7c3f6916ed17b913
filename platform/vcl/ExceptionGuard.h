#pragma once

#include <exception>

#include "platform/vcl/TApplication.h"

namespace vcl {

// Runs a handler that the toolkit calls. An exception that leaves it goes to the
// application's report (by default the error box) and the program goes on: it must
// not unwind through the toolkit's own frames.
template <typename Handler>
void Guarded(Handler&& handler) noexcept {
    try {
        handler();
    } catch (...) {
        if (Application) {
            try {
                Application->HandleException(std::current_exception());
            } catch (...) {
                // A report that fails itself has nowhere left to go.
            }
        }
    }
}

}  // namespace vcl
