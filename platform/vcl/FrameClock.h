#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vcl {

// How often the screen may follow a flood of changes: about seven times a second,
// often enough for figures to look alive, and rarely enough that drawing them costs
// little next to the transfer they show.
inline constexpr std::chrono::milliseconds DisplayFrame(150);

// The screen's one clock. While something waits for the screen (reports posted to the
// application, displays that changed, an animation), it ticks once a display frame,
// and each tick runs the animations' steps, then `frame`. The first request after a
// quiet spell ticks at the next turn of the loop. What must not wait for the screen (a
// stop, the end of a transfer) does not go through the clock at all.
//
// Made, used and destroyed on the user-interface thread.
class FrameClock {
    struct Steps;

public:
    // Something that moves by itself, such as a busy gauge's sweep: a step at each tick
    // while it lives, run before the frame, so that every frame shows one step and no
    // step goes unshown. The first frame after the start shows where it starts; the
    // step comes at the tick after. Outliving the clock is harmless.
    class Animation {
    public:
        Animation(Animation&& other) noexcept;
        Animation& operator=(Animation&& other) noexcept;
        ~Animation();

    private:
        friend class FrameClock;
        Animation(std::weak_ptr<Steps> steps, std::uint64_t id);
        void Stop();

        std::weak_ptr<Steps> steps_;
        std::uint64_t id_ = 0;
    };

    explicit FrameClock(std::function<void()> frame);
    ~FrameClock();

    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // Asks for a tick: the next one comes a frame after the last.
    void Request();

    // Runs `step` at every tick until the animation goes, and keeps the clock ticking.
    [[nodiscard]] Animation Animate(std::function<void()> step);
    // How many animations run.
    std::size_t Animations() const;

    // The clock that runs the application's frames, or null while there is none.
    static FrameClock* Current();

private:
    void Tick();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vcl
