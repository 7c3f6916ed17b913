#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vcl {

// The one-shot timer under the frame clock, from the toolkit's own event loop, so that
// the clock's ticks take turns with the window's messages. Made, used and destroyed on
// the user-interface thread.
class FrameTimer {
public:
    explicit FrameTimer(std::function<void()> due);
    ~FrameTimer();

    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    // Calls `due` once, `delay` from now; a start while it runs is ignored by the clock,
    // which asks Active first.
    void Start(std::chrono::milliseconds delay);
    bool Active() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vcl
