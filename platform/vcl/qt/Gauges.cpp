#include "platform/vcl/Gauges.h"

#include <QPainter>
#include <QProgressBar>
#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "platform/vcl/FrameClock.h"
#include "platform/vcl/qt/QtConvert.h"
#include "platform/vcl/qt/TWidget.h"

namespace vcl {

namespace {

// A progress bar that assistive technology reads as one, drawn the gauge's way. Its
// busy sweep is its own too: Qt's busy animation would repaint at the screen's rate.
// The sweep steps on the frame clock, so that each frame shows the next step: a timer
// of its own beside the clock would drift, and show a step twice or skip one.
class GaugeWidget : public QProgressBar {
public:
    explicit GaugeWidget(TGauge& gauge) : gauge_(gauge) {}

    // The sweep runs only while there is someone to see it.
    void FollowBusy() {
        if (!gauge_.Busy()) {
            sweepStep_ = 0;  // the next busy spell starts from the left again
        }
        if (gauge_.Busy() && shown_) {
            FrameClock* clock = FrameClock::Current();
            if (!sweep_ && clock) {
                sweep_.emplace(clock->Animate([this] {
                    sweepStep_ = (sweepStep_ + 1) % (2 * StepsAcross);  // there and back
                    gauge_.RequestDisplay();
                }));
            }
        } else {
            sweep_.reset();
        }
    }

protected:
    // Also sent when the window is minimised and restored, where isVisible() stays true.
    void showEvent(QShowEvent*) override {
        shown_ = true;
        FollowBusy();
    }
    void hideEvent(QHideEvent*) override {
        shown_ = false;
        FollowBusy();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QRect area = rect();
        if (gauge_.HasBorder()) {
            painter.setPen(Qt::black);
            painter.drawRect(area.adjusted(0, 0, -1, -1));
            area.adjust(1, 1, -1, -1);
        }
        painter.fillRect(area, ToQColor(gauge_.BackColor(), palette()));
        const QColor fore = ToQColor(gauge_.ForeColor(), palette());
        if (gauge_.Busy()) {
            painter.fillRect(SweepBlock(area), fore);
            return;  // no share to tell
        }
        QRect bar = area;
        bar.setWidth(static_cast<int>(area.width() * Share()));
        painter.fillRect(bar, fore);
        if (gauge_.ShowText()) {
            painter.setPen(ToQColor(gauge_.Font().Color, palette()));
            painter.drawText(area, Qt::AlignCenter,
                             QString::number(gauge_.PercentDone()) + QLatin1Char('%'));
        }
    }

private:
    static constexpr int StepsAcross = 10;

    double Share() const {
        const double range = double(gauge_.MaxValue()) - gauge_.MinValue();
        return range > 0 ? (double(gauge_.Progress()) - gauge_.MinValue()) / range : 0;
    }

    QRect SweepBlock(const QRect& area) const {
        const int width = std::max(1, area.width() / 5);
        const int across = sweepStep_ <= StepsAcross ? sweepStep_ : 2 * StepsAcross - sweepStep_;
        const int left = area.left() + (area.width() - width) * across / StepsAcross;
        return QRect(left, area.top(), width, area.height());
    }

    TGauge& gauge_;
    std::optional<FrameClock::Animation> sweep_;
    int sweepStep_ = 0;
    bool shown_ = false;
};

struct BarFigures {
    int low = 0;
    int high = 0;
    int value = 0;
};

// Qt's progress bar counts in int. A range that fits is shown as it is, so assistive
// technology reads the gauge's own figures; a wider one is scaled down to fit.
BarFigures ToBar(std::int64_t low, std::int64_t high, std::int64_t value) {
    constexpr std::int64_t IntMax = std::numeric_limits<int>::max();
    constexpr std::int64_t IntMin = std::numeric_limits<int>::min();
    if (low >= IntMin && high <= IntMax) {
        return {static_cast<int>(low), static_cast<int>(high), static_cast<int>(value)};
    }
    // Offsets from the minimum fit in 64 unsigned bits; their product with the scale
    // does not, so it is taken in 128.
    const auto range = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    const auto done = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(low);
    if (range == 0) {
        return {};
    }
    return {0, static_cast<int>(IntMax),
            static_cast<int>(static_cast<unsigned __int128>(done) * IntMax / range)};
}

}  // namespace

// The widget keeps a reference for painting, which starts only once the gauge exists.
TGauge::TGauge(TComponent* owner)
    : TControl(owner, std::make_unique<TWidget>(new GaugeWidget(*this))) {
    WidgetOf(*this)->setFocusPolicy(Qt::NoFocus);
    RequestDisplay();
}

void TGauge::SetBusy(bool busy) {
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    static_cast<GaugeWidget*>(WidgetOf(*this))->FollowBusy();
    RequestDisplay();
}

void TGauge::SetKind(TGaugeKind kind) {
    kind_ = kind;
    auto* bar = WidgetOf<QProgressBar>(*this);
    bar->setOrientation(kind == gkHorizontalBar ? Qt::Horizontal : Qt::Vertical);
    RequestDisplay();
}

void TGauge::SetShowText(bool showText) {
    showText_ = showText;
    WidgetOf<QProgressBar>(*this)->setTextVisible(showText);
    RequestDisplay();
}

void TGauge::UpdateDisplay() {
    // A busy gauge's range is 0..0, which assistive technology reads as a busy indicator.
    const BarFigures figures = busy_ ? BarFigures{} : ToBar(minValue_, maxValue_, progress_);
    auto* bar = WidgetOf<QProgressBar>(*this);
    // Qt's bar repaints at once, on its own, when its value moves a pixel; held back
    // here, it paints with the window's other changes in one go.
    bar->setUpdatesEnabled(false);
    // The value goes first within the old range, then the range, so neither clamps
    // the other on the way.
    bar->setRange(std::min(bar->minimum(), figures.low), std::max(bar->maximum(), figures.high));
    bar->setValue(figures.value);
    bar->setRange(figures.low, figures.high);
    bar->setUpdatesEnabled(true);  // and asks for the paint
}

}  // namespace vcl
