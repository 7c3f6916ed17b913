/*
 * Runs the application's single frame clock. A one-shot FrameTimer calls Tick, which runs each due
 * animation step, then the frame callback, and re-arms the timer through Request while any
 * animation remains. Animations are entries in a Steps list held by shared_ptr. Each Animation
 * handle keeps only a weak_ptr and its id, so destroying the handle erases its entry, and a handle
 * that outlives the clock finds the list gone. While one clock exists, constructing another
 * throws.
 */
#include "platform/vcl/FrameClock.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/vcl/ExceptionGuard.h"
#include "platform/vcl/FrameTimer.h"

namespace vcl {

namespace {

// The live clock. The constructor refuses a second one and the destructor clears this.
FrameClock* current = nullptr;

}  // namespace

struct FrameClock::Steps {
    struct Entry {
        std::uint64_t id;
        std::function<void()> step;
        std::uint64_t shownAt;  // the tick whose frame shows where it starts
    };
    std::vector<Entry> entries;
    std::uint64_t nextId = 1;
};

struct FrameClock::Impl {
    std::function<void()> frame;
    // The timer's callback goes back into Tick on the clock that owns this Impl.
    explicit Impl(FrameClock& clock) : timer([&clock] { clock.Tick(); }) {}

    FrameTimer timer;
    std::optional<std::chrono::steady_clock::time_point> lastTick;
    // Shared so that Animation handles can hold it weakly and see it gone once the clock is
    // destroyed.
    std::shared_ptr<Steps> steps = std::make_shared<Steps>();
    std::uint64_t ticks = 0;
    // True while Tick runs; Animate reads it to pick the tick whose frame shows a new animation's
    // start.
    bool ticking = false;
};

FrameClock::FrameClock(std::function<void()> frame) : impl_(std::make_unique<Impl>(*this)) {
    if (current) {
        throw std::logic_error("The frame clock exists already");
    }
    impl_->frame = std::move(frame);
    current = this;
}

FrameClock::~FrameClock() {
    current = nullptr;
}

void FrameClock::Tick() {
    impl_->lastTick = std::chrono::steady_clock::now();
    // Ticks count from 1, so an animation started before any tick gets shownAt 1 and first steps
    // at tick 2.
    const std::uint64_t tick = ++impl_->ticks;
    // Saved and restored rather than cleared, so a Tick that runs inside another leaves the outer
    // one still marked as ticking.
    const bool outer = std::exchange(impl_->ticking, true);
    // A step may end its own animation or another; one started meanwhile waits.
    std::vector<std::uint64_t> due;
    // Ids rather than iterators: a step may erase or add entries, which invalidates them, so each
    // id is looked up again and one already erased is skipped.
    for (const Steps::Entry& entry : impl_->steps->entries) {
        // With ticks at 4, Animate outside a tick sets shownAt 5: tick 5 only draws the start, and
        // tick 6 runs the first step.
        if (entry.shownAt < tick) {
            due.push_back(entry.id);
        }
    }
    for (const std::uint64_t id : due) {
        auto& entries = impl_->steps->entries;
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [id](const Steps::Entry& e) { return e.id == id; });
        if (entry != entries.end()) {
            const std::function<void()> step = entry->step;  // may go while it runs
            Guarded(step);
        }
    }
    // The frame comes after the steps so that it shows them.
    Guarded(impl_->frame);
    impl_->ticking = outer;
    // Kept ticking only while animations remain; otherwise the clock rests until the next Request.
    if (!impl_->steps->entries.empty()) {
        Request();
    }
}

void FrameClock::Request() {
    // A start already pending covers this request, and its delay is kept.
    if (impl_->timer.Active()) {
        return;
    }
    using std::chrono::milliseconds;
    // Last tick 40 ms ago gives a delay of 110 ms. With no tick yet, or 150 ms or more gone, the
    // delay is 0.
    const milliseconds sinceLast = impl_->lastTick
                                       ? std::chrono::duration_cast<milliseconds>(
                                             std::chrono::steady_clock::now() - *impl_->lastTick)
                                       : DisplayFrame;
    impl_->timer.Start(std::max(milliseconds(0), DisplayFrame - sinceLast));
}

FrameClock::Animation FrameClock::Animate(std::function<void()> step) {
    Steps& steps = *impl_->steps;
    const std::uint64_t id = steps.nextId++;
    // Started within a tick, that tick's frame shows the start; else the next one does.
    const std::uint64_t shownAt = impl_->ticking ? impl_->ticks : impl_->ticks + 1;
    steps.entries.push_back({id, std::move(step), shownAt});
    Request();
    return Animation(impl_->steps, id);
}

std::size_t FrameClock::Animations() const {
    return impl_->steps->entries.size();
}

FrameClock* FrameClock::Current() {
    return current;
}

FrameClock::Animation::Animation(std::weak_ptr<Steps> steps, std::uint64_t id)
    : steps_(std::move(steps)), id_(id) {
}

// The moved-from handle keeps id 0 and an empty weak_ptr, so its destructor's Stop erases nothing.
FrameClock::Animation::Animation(Animation&& other) noexcept
    : steps_(std::move(other.steps_)), id_(std::exchange(other.id_, 0)) {
}

FrameClock::Animation& FrameClock::Animation::operator=(Animation&& other) noexcept {
    if (this != &other) {
        // The animation this handle held ends before it takes the other's.
        Stop();
        steps_ = std::move(other.steps_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

FrameClock::Animation::~Animation() {
    Stop();
}

void FrameClock::Animation::Stop() {
    // Fails once the clock is destroyed, so a late Stop does nothing.
    if (const std::shared_ptr<Steps> steps = steps_.lock()) {
        std::erase_if(steps->entries, [this](const Steps::Entry& e) { return e.id == id_; });
    }
    steps_.reset();
    id_ = 0;
}

}  // namespace vcl
