#include "platform/vcl/DeferredDisplay.h"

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
        RequestFrame();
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
        // What changed during the updates, or during a frame that came while an update
        // ran a nested loop and found this batch busy, waits for the next frame.
        if (!pending_.empty()) {
            RequestFrame();
        }
    }

private:
    // Without a clock (no application yet) displays wait for UpdateDisplaysNow.
    static void RequestFrame() {
        if (FrameClock* clock = FrameClock::Current()) {
            clock->Request();
        }
    }

    std::vector<TDeferredDisplay*> pending_;
    std::vector<TDeferredDisplay*> updating_;
    bool updatingNow_ = false;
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
