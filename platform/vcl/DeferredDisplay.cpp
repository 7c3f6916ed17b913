#include "platform/vcl/DeferredDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/vcl/ExceptionGuard.h"

namespace vcl {

class DisplayFrames {
public:
    static DisplayFrames& Instance() {
        static DisplayFrames frames;
        return frames;
    }

    void Request(TDeferredDisplay& display) {
        if (display.displayPending_) {
            return;
        }
        display.displayPending_ = true;
        pending_.push_back(&display);
        QTimer& timer = Timer();
        if (!timer.isActive()) {
            // The first change after a quiet spell shows at the next turn of the loop.
            const qint64 sinceLast = lastUpdate_.isValid() ? lastUpdate_.elapsed() : FrameMs;
            timer.start(static_cast<int>(std::max<qint64>(0, FrameMs - sinceLast)));
        }
    }

    void Forget(TDeferredDisplay& display) {
        if (display.displayPending_) {
            std::erase(pending_, &display);
        }
        // An update earlier in the running batch may destroy a later display.
        std::replace(updating_.begin(), updating_.end(), &display,
                     static_cast<TDeferredDisplay*>(nullptr));
    }

    void UpdateAll() {
        if (updatingNow_) {
            return;
        }
        if (timer_) {
            timer_->stop();
        }
        lastUpdate_.start();
        // An update that requests another leaves it for the next frame.
        updating_.swap(pending_);
        for (TDeferredDisplay* display : updating_) {
            display->displayPending_ = false;
        }
        updatingNow_ = true;
        for (std::size_t i = 0; i < updating_.size(); ++i) {
            if (TDeferredDisplay* display = std::exchange(updating_[i], nullptr)) {
                Guarded([display] { display->UpdateDisplay(); });
            }
        }
        updatingNow_ = false;
        updating_.clear();
        // A frame that came while an update ran a nested loop found this batch busy
        // and passed; what changed meanwhile waits for the next frame.
        if (!pending_.empty() && !Timer().isActive()) {
            Timer().start(static_cast<int>(FrameMs));
        }
    }

private:
    static constexpr qint64 FrameMs = DisplayFrame.count();

    QTimer& Timer() {
        if (!timer_) {
            // Owned by the Qt application, so it goes before the event loop does.
            timer_ = new QTimer(QCoreApplication::instance());
            timer_->setSingleShot(true);
            timer_->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer_, &QTimer::timeout, [this] { UpdateAll(); });
        }
        return *timer_;
    }

    std::vector<TDeferredDisplay*> pending_;
    std::vector<TDeferredDisplay*> updating_;
    bool updatingNow_ = false;
    QPointer<QTimer> timer_;
    QElapsedTimer lastUpdate_;
};

void TDeferredDisplay::RequestDisplay() {
    DisplayFrames::Instance().Request(*this);
}

TDeferredDisplay::~TDeferredDisplay() {
    DisplayFrames::Instance().Forget(*this);
}

void UpdateDisplaysNow() {
    DisplayFrames::Instance().UpdateAll();
}

}  // namespace vcl
