#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vcl {

// How often the screen may follow a flood of changes: about seven times a second,
// often enough for figures to look alive, and rarely enough that drawing them costs
// little next to the transfer they show.
inline constexpr std::chrono::milliseconds DisplayFrame(150);

// The screen's one clock. While something waits for the screen (reports posted to the
// application, displays that changed), it ticks once a display frame, and each tick
// runs `frame`. The first request after a quiet spell ticks at the next turn of the
// loop. What must not wait for the screen (a stop, the end of a transfer) does not go
// through the clock at all.
//
// Made, used and destroyed on the user-interface thread.
class FrameClock {
public:
    explicit FrameClock(std::function<void()> frame);
    ~FrameClock();

    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // Asks for a tick: the next one comes a frame after the last.
    void Request();

    // The clock that runs the application's frames, or null while there is none.
    static FrameClock* Current();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vcl
