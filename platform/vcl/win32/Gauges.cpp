/*
 * Progress gauge drawn in its own GaugeWindow. The TGauge constructor installs a handler that
 * paints through an off-screen bitmap. The setters call RequestDisplay, and UpdateDisplay
 * invalidates the window without erasing it. Busy mode keeps a frame-clock animation in the
 * window. Each frame it advances the sweep step and asks for a redraw, and Paint turns that step
 * into the block's position.
 */
#include "platform/vcl/Gauges.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/vcl/FrameClock.h"
#include "platform/vcl/win32/TWidget.h"

namespace vcl {

namespace {

// Ten positions each way, so the step cycles through 0 to 19.
constexpr int StepsAcross = 10;

// The gauge's window, drawn the gauge's way: a single black border, the background,
// the bar in the fore colour and the percentage over it; a busy gauge sweeps a block
// across and back, a step each frame of the clock.
struct GaugeWindow : TWidget {
    explicit GaugeWindow(TGauge& gauge)
        : TWidget(gauge, L"ZelkGauge", WS_CHILD | WS_VISIBLE), gauge(gauge) {}

    void FollowBusy() {
        if (!gauge.Busy()) {
            sweepStep = 0;  // the next busy spell starts from the left again
            sweep.reset();
            return;
        }
        FrameClock* clock = FrameClock::Current();
        // The animation is started once per busy spell, and only if a frame clock exists; without
        // one the block stays at the left.
        if (!sweep && clock) {
            sweep.emplace(clock->Animate([this] {
                sweepStep = (sweepStep + 1) % (2 * StepsAcross);  // there and back
                gauge.RequestDisplay();
            }));
        }
    }

    void Paint(HDC dc) const {
        RECT area;
        GetClientRect(hwnd, &area);
        if (gauge.HasBorder()) {
            // A one-pixel black frame, after which the area shrinks so that the background and bar
            // sit inside it.
            const HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
            FrameRect(dc, &area, black);
            DeleteObject(black);
            InflateRect(&area, -1, -1);
        }
        Fill(dc, area, gauge.BackColor());
        const int width = area.right - area.left;
        if (gauge.Busy()) {
            const int block = std::max(1, width / 5);
            // Steps past 10 fold back: step 13 gives position 7, on the way back.
            const int across = sweepStep <= StepsAcross ? sweepStep : 2 * StepsAcross - sweepStep;
            RECT sweepBlock = area;
            // For example, a width of 100 gives a 20-pixel block; at position 7 it starts
            // (100-20)*7/10 = 56 pixels in, and at position 10 it touches the right edge.
            sweepBlock.left = area.left + (width - block) * across / StepsAcross;
            sweepBlock.right = sweepBlock.left + block;
            Fill(dc, sweepBlock, gauge.ForeColor());
            return;  // no share to tell
        }
        const double range = double(gauge.MaxValue()) - double(gauge.MinValue());
        // With minimum 0, maximum 200 and progress 50 the share is 0.25, so a 100-pixel area gets
        // a 25-pixel bar. An empty or inverted range gives an empty bar.
        const double share =
            range > 0 ? (double(gauge.Progress()) - double(gauge.MinValue())) / range : 0;
        RECT bar = area;
        bar.right = area.left + static_cast<int>(width * share);
        Fill(dc, bar, gauge.ForeColor());
        if (gauge.ShowText()) {
            const std::wstring text = std::to_wstring(gauge.PercentDone()) + L"%";
            // Draws in the widget's font, then selects the previous font back into the DC.
            const HGDIOBJ old = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, ToColorRef(gauge.Font().Color));
            DrawTextW(dc, text.c_str(), -1, &area,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, old);
        }
    }

    static void Fill(HDC dc, const RECT& area, TColor color) {
        const HBRUSH brush = CreateSolidBrush(ToColorRef(color));
        FillRect(dc, &area, brush);
        DeleteObject(brush);
    }

    TGauge& gauge;
    std::optional<FrameClock::Animation> sweep;
    int sweepStep = 0;
};

// This cast holds because the TGauge constructor always creates its widget as a GaugeWindow.
GaugeWindow& WindowOfGauge(const TGauge& gauge) {
    return static_cast<GaugeWindow&>(gauge.Widget());
}

}  // namespace

// The window keeps a reference for painting, which starts only once the gauge exists.
TGauge::TGauge(TComponent* owner) : TControl(owner, std::make_unique<GaugeWindow>(*this)) {
    Widget().own = [this](UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        const HWND window = WindowOf(*this);
        switch (message) {
            case WM_PAINT: {
                // Drawn off screen and put on at once, so that a frame never flickers.
                PAINTSTRUCT paint;
                const HDC dc = BeginPaint(window, &paint);
                RECT area;
                GetClientRect(window, &area);
                const HDC memory = CreateCompatibleDC(dc);
                // The bitmap is made compatible with the window's DC; one made from the fresh
                // memory DC would be monochrome.
                const HBITMAP buffer = CreateCompatibleBitmap(dc, area.right, area.bottom);
                const HGDIOBJ old = SelectObject(memory, buffer);
                WindowOfGauge(*this).Paint(memory);
                BitBlt(dc, 0, 0, area.right, area.bottom, memory, 0, 0, SRCCOPY);
                SelectObject(memory, old);
                DeleteObject(buffer);
                DeleteDC(memory);
                EndPaint(window, &paint);
                return 0;
            }
            case WM_PRINTCLIENT:
                // For WM_PRINTCLIENT, the gauge is drawn straight into the DC it is given, without
                // the buffer.
                WindowOfGauge(*this).Paint(reinterpret_cast<HDC>(wParam));
                return 0;
            case WM_ERASEBKGND:
                return 1;
            default:
                return std::nullopt;
        }
    };
    // Requests a first display once the handler is in place.
    RequestDisplay();
}

void TGauge::SetBusy(bool busy) {
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    WindowOfGauge(*this).FollowBusy();
    RequestDisplay();
}

void TGauge::SetKind(TGaugeKind kind) {
    kind_ = kind;
    RequestDisplay();
}

void TGauge::SetShowText(bool showText) {
    showText_ = showText;
    RequestDisplay();
}

void TGauge::UpdateDisplay() {
    InvalidateRect(WindowOf(*this), nullptr, FALSE);
}

}  // namespace vcl
