/*
 * TTimer wraps a QTimer whose timeout fires OnTimer under Guarded.
 */
#include "platform/vcl/ExtCtrls.h"

#include <QTimer>

#include "platform/vcl/ExceptionGuard.h"

namespace vcl {

struct TTimer::Impl {
    QTimer timer;
};

TTimer::TTimer(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>()) {
    QObject::connect(&impl_->timer, &QTimer::timeout,
                     [this] { Guarded([this] { OnTimer(this); }); });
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
    // Stopping first leaves the timer off when it is disabled or its interval is zero or negative.
    impl_->timer.stop();
    if (enabled_ && interval_ > 0) {
        impl_->timer.start(interval_);
    }
}

}  // namespace vcl
