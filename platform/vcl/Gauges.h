#pragma once

#include <cstdint>

#include "platform/vcl/Controls.h"

namespace vcl {

// The window has only a horizontal gauge.
enum TGaugeKind { gkHorizontalBar };

// A bar that shows Progress between MinValue and MaxValue. Progress is kept within
// them: a value outside is stored as the nearer end, and a range that shrinks below
// the progress takes it along. A range that would end before it starts is refused
// with EInvalidOperation. Values are 64-bit: a gauge can follow a transfer of any size.
//
// A busy gauge shows that work goes on toward an end not yet known: a block that
// sweeps across the bar and back, a step each display frame. Its values are still
// kept, and shown again once it is no longer busy.
class TGauge : public TControl {
public:
    explicit TGauge(TComponent* owner);

    std::int64_t MinValue() const { return minValue_; }
    void SetMinValue(std::int64_t value);
    std::int64_t MaxValue() const { return maxValue_; }
    void SetMaxValue(std::int64_t value);
    std::int64_t Progress() const { return progress_; }
    void SetProgress(std::int64_t value);
    // The share of the range that Progress covers, in whole percent.
    int PercentDone() const;

    bool Busy() const { return busy_; }
    void SetBusy(bool busy);

    TGaugeKind Kind() const { return kind_; }
    void SetKind(TGaugeKind kind);
    TColor BackColor() const { return backColor_; }
    void SetBackColor(TColor color);
    TColor ForeColor() const { return foreColor_; }
    void SetForeColor(TColor color);
    bool ShowText() const { return showText_; }
    void SetShowText(bool showText);
    bool HasBorder() const { return border_; }
    void SetHasBorder(bool border);

protected:
    void UpdateDisplay() override;

private:
    std::int64_t minValue_ = 0;
    std::int64_t maxValue_ = 100;
    std::int64_t progress_ = 0;
    TGaugeKind kind_ = gkHorizontalBar;
    TColor backColor_ = clWhite;
    TColor foreColor_ = clBlack;
    bool showText_ = true;
    bool border_ = true;
    bool busy_ = false;
};

}  // namespace vcl
