#include "platform/vcl/Taskbar.h"

#include <algorithm>
#include <cmath>

#include "platform/vcl/ExceptionGuard.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/TaskbarProgress.h"

namespace vcl {

struct TTaskbar::Shown {
    TaskbarProgress progress;
};

TTaskbar::TTaskbar(TComponent* owner) : TComponent(owner), shown_(std::make_unique<Shown>()) {
}

TTaskbar::~TTaskbar() {
    // A program that ends mid-transfer leaves no bar behind.
    state_ = tbpsNone;
    Guarded([this] { UpdateDisplay(); });
}

void TTaskbar::SetProgressState(TTaskBarProgressState state) {
    if (state != state_) {
        state_ = state;
        RequestDisplay();
    }
}

void TTaskbar::SetProgressValue(std::int64_t value) {
    if (value != value_) {
        value_ = value;
        RequestDisplay();
    }
}

void TTaskbar::SetProgressMaxValue(std::int64_t maxValue) {
    if (maxValue != maxValue_) {
        maxValue_ = maxValue;
        RequestDisplay();
    }
}

void TTaskbar::UpdateDisplay() {
    const bool visible = state_ == tbpsNormal && maxValue_ > 0;
    // Whole percents, the step a bar can show, rounded down: a whole bar only once
    // everything is there. A bar that goes keeps its last value, for docks that still
    // show it a moment.
    const double fraction =
        maxValue_ > 0
            ? std::clamp(static_cast<double>(value_) / static_cast<double>(maxValue_), 0.0, 1.0)
            : 0.0;
    const int percent = std::clamp(static_cast<int>(std::floor(fraction * 100)), 0, 100);
    shown_->progress.Show(Application ? Application->MainForm() : nullptr, visible, percent);
}

}  // namespace vcl
