#include "platform/vcl/FrameTimer.h"

#include "platform/vcl/win32/HiddenWindow.h"

namespace vcl {

// A window timer repeats; the frame clock wants one tick per start.
struct FrameTimer::Impl {
    explicit Impl(std::function<void()> due)
        : timer([this, due = std::move(due)] {
              timer.Stop();
              due();
          }) {}

    WindowTimer timer;
};

FrameTimer::FrameTimer(std::function<void()> due) : impl_(std::make_unique<Impl>(std::move(due))) {
}

FrameTimer::~FrameTimer() = default;

void FrameTimer::Start(std::chrono::milliseconds delay) {
    impl_->timer.Start(static_cast<unsigned>(delay.count()));
}

bool FrameTimer::Active() const {
    return impl_->timer.Active();
}

}  // namespace vcl
