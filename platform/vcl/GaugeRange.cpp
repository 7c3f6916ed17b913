/*
 * Range setters of TGauge keep MinValue <= Progress <= MaxValue, and each change asks for one
 * deferred display.
 */
#include "platform/vcl/Gauges.h"

#include <algorithm>
#include <limits>

#include "platform/vcl/SysUtils.h"

namespace vcl {

namespace {

// The message names the bounds the rejected value had to stay within.
[[noreturn]] void RefuseRange(std::int64_t low, std::int64_t high) {
    throw EInvalidOperation("Value must be between " + IntToStr(low) + " and " + IntToStr(high));
}

}  // namespace

void TGauge::SetMinValue(std::int64_t value) {
    // Equal to the maximum is allowed; the range is then empty and PercentDone gives 0.
    if (value > maxValue_) {
        RefuseRange(std::numeric_limits<std::int64_t>::min(), maxValue_);
    }
    minValue_ = value;
    // Raising the minimum from 0 to 30 with progress at 10 moves progress to 30.
    progress_ = std::max(progress_, minValue_);
    RequestDisplay();
}

void TGauge::SetMaxValue(std::int64_t value) {
    if (value < minValue_) {
        RefuseRange(minValue_, std::numeric_limits<std::int64_t>::max());
    }
    // An unchanged maximum requests no display.
    if (value == maxValue_) {
        return;
    }
    maxValue_ = value;
    progress_ = std::min(progress_, maxValue_);
    RequestDisplay();
}

void TGauge::SetProgress(std::int64_t value) {
    value = std::clamp(value, minValue_, maxValue_);
    if (value == progress_) {
        return;
    }
    progress_ = value;
    RequestDisplay();
}

int TGauge::PercentDone() const {
    // Taken in double because subtracting 64-bit ends can overflow. For example, min 0, max 200
    // and progress 50 give 25, truncated toward zero.
    const double range = double(maxValue_) - minValue_;
    return range > 0 ? static_cast<int>((double(progress_) - minValue_) * 100 / range) : 0;
}

void TGauge::SetBackColor(TColor color) {
    backColor_ = color;
    RequestDisplay();
}

void TGauge::SetForeColor(TColor color) {
    foreColor_ = color;
    RequestDisplay();
}

void TGauge::SetHasBorder(bool border) {
    border_ = border;
    RequestDisplay();
}

}  // namespace vcl
