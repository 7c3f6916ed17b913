/*
 * Runs the due callback once on the Qt event loop, a given delay after each Start, while keeping
 * Qt out of the header through Impl.
 */
#include "platform/vcl/FrameTimer.h"

#include <QTimer>

namespace vcl {

struct FrameTimer::Impl {
    QTimer timer;
};

FrameTimer::FrameTimer(std::function<void()> due) : impl_(std::make_unique<Impl>()) {
    // One call per Start; starting while armed restarts the wait.
    impl_->timer.setSingleShot(true);
    impl_->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&impl_->timer, &QTimer::timeout, std::move(due));
}

FrameTimer::~FrameTimer() = default;

void FrameTimer::Start(std::chrono::milliseconds delay) {
    impl_->timer.start(static_cast<int>(delay.count()));
}

bool FrameTimer::Active() const {
    return impl_->timer.isActive();
}

}  // namespace vcl
