#include "platform/vcl/FrameClock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

#include "platform/vcl/ExceptionGuard.h"

namespace vcl {

namespace {

FrameClock* current = nullptr;

}  // namespace

struct FrameClock::Impl {
    std::function<void()> frame;
    QTimer timer;
    QElapsedTimer lastTick;
};

FrameClock::FrameClock(std::function<void()> frame) : impl_(std::make_unique<Impl>()) {
    if (current) {
        throw std::logic_error("The frame clock exists already");
    }
    impl_->frame = std::move(frame);
    impl_->timer.setSingleShot(true);
    impl_->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&impl_->timer, &QTimer::timeout, [this] {
        impl_->lastTick.start();
        Guarded(impl_->frame);
    });
    current = this;
}

FrameClock::~FrameClock() {
    current = nullptr;
}

void FrameClock::Request() {
    if (impl_->timer.isActive()) {
        return;
    }
    const qint64 frame = DisplayFrame.count();
    const qint64 sinceLast = impl_->lastTick.isValid() ? impl_->lastTick.elapsed() : frame;
    impl_->timer.start(static_cast<int>(std::max<qint64>(0, frame - sinceLast)));
}

FrameClock* FrameClock::Current() {
    return current;
}

}  // namespace vcl
