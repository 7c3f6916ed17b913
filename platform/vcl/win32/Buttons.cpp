/*
 * Picture-strip buttons. TGlyphButton keeps the strip and how many pictures it holds, and repaints
 * whenever either changes. TSpeedButton runs its own window and tracks the mouse in shared press
 * state. TBitBtn is a system owner-drawn button whose parent reflects its clicks and draw requests
 * back to it. Both paint through PaintButton, which picks a picture with GlyphIndex and draws that
 * slice of the strip with DrawPicture.
 */
#include "platform/vcl/Buttons.h"

#include <algorithm>
#include <memory>

#include "platform/vcl/win32/Picture.h"
#include "platform/vcl/win32/TWidget.h"

namespace vcl {

namespace {

// Which picture of the strip a state shows: normal, disabled, clicked, down.
int GlyphIndex(int count, bool enabled, bool pressed) {
    // Being disabled wins over being pressed: a disabled, pressed button with four pictures shows
    // picture 1. With one picture, every state shows picture 0.
    if (!enabled && count >= 2) {
        return 1;
    }
    if (pressed && count >= 3) {
        return 2;
    }
    return 0;
}

// A push button's face with the picture in its middle, a pixel lower while pressed.
void PaintButton(HDC dc, RECT area, const TBitmap& glyph, int numGlyphs, bool enabled, bool pressed,
                 bool focused) {
    DrawFrameControl(dc, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    // The clamp keeps the division from ever being by zero or a negative count: a 64-pixel strip
    // with 4 pictures gives slices 16 wide, and with 0 it is taken as one 64-wide picture.
    const int count = std::clamp(numGlyphs, 1, 4);
    const int width = glyph.Width() / count;
    const int shift = pressed ? 1 : 0;
    // For example, a 24-pixel-wide area and a 16-pixel slice give left = area.left + 4, or
    // area.left + 5 while pressed.
    const int left = area.left + (area.right - area.left - width) / 2 + shift;
    const int top = area.top + (area.bottom - area.top - glyph.Height()) / 2 + shift;
    DrawPicture(dc, glyph, GlyphIndex(count, enabled, pressed) * width, width, left, top);
    if (focused) {
        RECT inner = area;
        InflateRect(&inner, -3, -3);
        DrawFocusRect(dc, &inner);
    }
}

// A speed button's own window: it presses under the mouse and clicks on release, and
// never takes the focus.
struct SpeedButtonState {
    // What is drawn: true shows the pushed face and picture.
    bool pressed = false;
    // True only between a press in this window and its release or loss of capture; mouse moves and
    // releases are ignored otherwise.
    bool captured = false;
};

// Mouse coordinates are read as signed shorts, so under capture a point left of or above the
// window comes out negative and counts as outside.
bool Inside(HWND window, LPARAM lParam) {
    RECT area;
    GetClientRect(window, &area);
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    return PtInRect(&area, point) != 0;
}

}  // namespace

template <typename Base>
TGlyphButton<Base>::TGlyphButton(TComponent* owner, std::unique_ptr<TWidget> widget)
    : Base(owner, std::move(widget)) {
}

template <typename Base>
void TGlyphButton<Base>::SetGlyph(const TBitmap& glyph) {
    // The glyph is copied in, and the window is redrawn with its background erased.
    glyph_ = glyph;
    ShowGlyph();
}

template <typename Base>
void TGlyphButton<Base>::SetNumGlyphs(int numGlyphs) {
    numGlyphs_ = numGlyphs;
    ShowGlyph();
}

template <typename Base>
void TGlyphButton<Base>::ShowGlyph() {
    InvalidateRect(WindowOf(*this), nullptr, TRUE);
}

// The member definitions live in this file, so both bases the buttons use are instantiated here.
template class TGlyphButton<TControl>;
template class TGlyphButton<TWinControl>;

TSpeedButton::TSpeedButton(TComponent* owner)
    : TGlyphButton(owner,
                   std::make_unique<TWidget>(*this, L"ZelkSpeedButton", WS_CHILD | WS_VISIBLE)) {
    // Held by shared pointer in the handler, so the press state lives exactly as long as the
    // handler does.
    auto state = std::make_shared<SpeedButtonState>();
    Widget().own = [this, state](UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        const HWND window = WindowOf(*this);
        // Redraws only on a real change and without erasing, since painting covers the whole
        // client area.
        const auto press = [&](bool pressed) {
            if (pressed != state->pressed) {
                state->pressed = pressed;
                InvalidateRect(window, nullptr, FALSE);
            }
        };
        switch (message) {
            case WM_PAINT: {
                PAINTSTRUCT paint;
                const HDC dc = BeginPaint(window, &paint);
                RECT area;
                GetClientRect(window, &area);
                // Never focused, so the focus rectangle is never drawn.
                PaintButton(dc, area, Glyph(), NumGlyphs(), Enabled(), state->pressed, false);
                EndPaint(window, &paint);
                return 0;
            }
            case WM_ERASEBKGND:
                // Reports the background as erased; painting fills it, which avoids a flash
                // between erase and paint.
                return 1;
            case WM_LBUTTONDOWN:
            // A quick second press arrives as a double-click, and it is treated as one more press
            // so that each one clicks.
            case WM_LBUTTONDBLCLK:
                SetCapture(window);
                state->captured = true;
                press(true);
                return 0;
            case WM_MOUSEMOVE:
                if (state->captured) {
                    // While held, dragging out shows the button raised and dragging back in shows
                    // it pushed again.
                    press(Inside(window, lParam));
                }
                return 0;
            case WM_LBUTTONUP:
                if (state->captured) {
                    // Whether to click is decided from where the button was released. The flag is
                    // cleared before the capture goes, so the capture-change message that follows
                    // only repeats the release.
                    const bool inside = Inside(window, lParam);
                    state->captured = false;
                    ReleaseCapture();
                    press(false);
                    if (inside) {
                        Click();
                    }
                }
                return 0;
            case WM_CAPTURECHANGED:
                // Losing the capture to anything else cancels the press without clicking.
                state->captured = false;
                press(false);
                return 0;
            default:
                return std::nullopt;
        }
    };
}

// An owner-drawn push button: the system does its focus, keys and clicks, and asks the
// parent to draw it.
TBitBtn::TBitBtn(TComponent* owner)
    : TGlyphButton(owner, std::make_unique<TWidget>(*this, L"BUTTON",
                                                    WS_CHILD | WS_VISIBLE | BS_OWNERDRAW)) {
    Widget().reflected = [this](UINT message, WPARAM wParam,
                                LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            // Under Wine a disabled button still clicks on BM_CLICK; a disabled control
            // never clicks, whatever the system does.
            if (Enabled()) {
                Click();
            }
            return 0;
        }
        if (message == WM_DRAWITEM) {
            // For WM_DRAWITEM, lParam points at the system's DRAWITEMSTRUCT, whose state bits give
            // the disabled, pushed and focused look.
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            PaintButton(item.hDC, item.rcItem, Glyph(), NumGlyphs(),
                        (item.itemState & ODS_DISABLED) == 0, (item.itemState & ODS_SELECTED) != 0,
                        (item.itemState & ODS_FOCUS) != 0);
            // TRUE tells the system that the item has been drawn.
            return TRUE;
        }
        return std::nullopt;
    };
}

}  // namespace vcl
