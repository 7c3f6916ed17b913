/*
 * TTimer drives a WindowTimer whose tick calls OnTimer. Every real change of enabled or interval
 * goes through UpdateTimer, which stops the timer and restarts it only while it is enabled with a
 * positive interval.
 */
#include "platform/vcl/ExtCtrls.h"

#include "platform/vcl/win32/HiddenWindow.h"

namespace vcl {

struct TTimer::Impl {
    explicit Impl(TTimer& owner) : timer([&owner] { owner.OnTimer(&owner); }) {}
    WindowTimer timer;
};

TTimer::TTimer(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>(*this)) {
    UpdateTimer();
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    UpdateTimer();
}

void TTimer::SetInterval(int interval) {
    if (interval == interval_) {
        return;
    }
    interval_ = interval;
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    impl_->timer.Stop();
    // A zero or negative interval leaves the timer stopped even when enabled.
    if (enabled_ && interval_ > 0) {
        impl_->timer.Start(static_cast<unsigned>(interval_));
    }
}

}  // namespace vcl
