#pragma once

#include <chrono>
#include <thread>

#include "platform/vcl/TApplication.h"

// Dispatches the user-interface thread's messages until `done` holds or `limit` has
// passed, sleeping a little between rounds so that workers get on; whether it holds.
// Callers that expect it to hold check the result; with a `done` that never holds it
// simply dispatches for `limit`.
template <typename Condition>
bool DispatchUntil(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        vcl::Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}
