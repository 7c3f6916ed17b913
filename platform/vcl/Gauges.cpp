#include "platform/vcl/Gauges.h"

#include <QPainter>
#include <QProgressBar>
#include <limits>
#include <string>

#include "platform/vcl/QtConvert.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TWidget.h"

namespace vcl {

namespace {

// A progress bar that assistive technology reads as one, drawn the gauge's way.
class GaugeWidget : public QProgressBar {
public:
    explicit GaugeWidget(const TGauge& gauge) : gauge_(gauge) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QRect area = rect();
        if (gauge_.HasBorder()) {
            painter.setPen(Qt::black);
            painter.drawRect(area.adjusted(0, 0, -1, -1));
            area.adjust(1, 1, -1, -1);
        }
        painter.fillRect(area, ToQColor(gauge_.BackColor(), palette()));
        const double share = Share();
        QRect bar = area;
        bar.setWidth(static_cast<int>(area.width() * share));
        painter.fillRect(bar, ToQColor(gauge_.ForeColor(), palette()));
        if (gauge_.ShowText()) {
            painter.setPen(ToQColor(gauge_.Font().Color, palette()));
            painter.drawText(area, Qt::AlignCenter,
                             QString::number(gauge_.PercentDone()) + QLatin1Char('%'));
        }
    }

private:
    double Share() const {
        const double range = double(gauge_.MaxValue()) - gauge_.MinValue();
        return range > 0 ? (double(gauge_.Progress()) - gauge_.MinValue()) / range : 0;
    }

    const TGauge& gauge_;
};

[[noreturn]] void RefuseRange(std::int64_t low, std::int64_t high) {
    throw EInvalidOperation("Value must be between " + IntToStr(low) + " and " + IntToStr(high));
}

}  // namespace

// The widget keeps a reference for painting, which starts only once the gauge exists.
TGauge::TGauge(TComponent* owner)
    : TControl(owner, std::make_unique<TWidget>(new GaugeWidget(*this))) {
    WidgetOf(*this)->setFocusPolicy(Qt::NoFocus);
    RequestDisplay();
}

void TGauge::SetMinValue(std::int64_t value) {
    if (value > maxValue_) {
        RefuseRange(std::numeric_limits<std::int64_t>::min(), maxValue_);
    }
    minValue_ = value;
    progress_ = std::max(progress_, minValue_);
    RequestDisplay();
}

void TGauge::SetMaxValue(std::int64_t value) {
    if (value < minValue_) {
        RefuseRange(minValue_, std::numeric_limits<std::int64_t>::max());
    }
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
    const double range = double(maxValue_) - minValue_;
    return range > 0 ? static_cast<int>((double(progress_) - minValue_) * 100 / range) : 0;
}

void TGauge::SetKind(TGaugeKind kind) {
    kind_ = kind;
    auto* bar = WidgetOf<QProgressBar>(*this);
    bar->setOrientation(kind == gkHorizontalBar ? Qt::Horizontal : Qt::Vertical);
    RequestDisplay();
}

void TGauge::SetBackColor(TColor color) {
    backColor_ = color;
    RequestDisplay();
}

void TGauge::SetForeColor(TColor color) {
    foreColor_ = color;
    RequestDisplay();
}

void TGauge::SetShowText(bool showText) {
    showText_ = showText;
    WidgetOf<QProgressBar>(*this)->setTextVisible(showText);
    RequestDisplay();
}

void TGauge::SetHasBorder(bool border) {
    border_ = border;
    RequestDisplay();
}

// Qt's progress bar counts in int. A range that fits is shown as it is, so assistive
// technology reads the gauge's own figures; a wider one is scaled down to fit.
void TGauge::UpdateDisplay() {
    constexpr std::int64_t IntMax = std::numeric_limits<int>::max();
    constexpr std::int64_t IntMin = std::numeric_limits<int>::min();
    int low = 0;
    int high = 0;
    int value = 0;
    if (minValue_ >= IntMin && maxValue_ <= IntMax) {
        low = static_cast<int>(minValue_);
        high = static_cast<int>(maxValue_);
        value = static_cast<int>(progress_);
    } else {
        // Offsets from the minimum fit in 64 unsigned bits; their product with the scale
        // does not, so it is taken in 128.
        const auto range =
            static_cast<std::uint64_t>(maxValue_) - static_cast<std::uint64_t>(minValue_);
        const auto done =
            static_cast<std::uint64_t>(progress_) - static_cast<std::uint64_t>(minValue_);
        if (range > 0) {
            high = static_cast<int>(IntMax);
            value = static_cast<int>(static_cast<unsigned __int128>(done) * IntMax / range);
        }
    }
    auto* bar = WidgetOf<QProgressBar>(*this);
    // Qt's bar repaints at once, on its own, when its value moves a pixel; held back
    // here, it paints with the window's other changes in one go.
    bar->setUpdatesEnabled(false);
    // The value goes first within the old range, then the range, so neither clamps
    // the other on the way.
    bar->setRange(std::min(bar->minimum(), low), std::max(bar->maximum(), high));
    bar->setValue(value);
    bar->setRange(low, high);
    bar->setUpdatesEnabled(true);  // and asks for the paint
}

}  // namespace vcl
