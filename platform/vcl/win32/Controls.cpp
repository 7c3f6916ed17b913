#include "platform/vcl/Controls.h"

#include <algorithm>

#include "platform/vcl/win32/Accessibility.h"
#include "platform/vcl/win32/TWidget.h"
#include "platform/vcl/win32/Win32Text.h"

// After windows.h, which it needs.
#include <commctrl.h>

#include <iterator>

namespace vcl {

TControl::TControl(TComponent* owner, std::unique_ptr<TWidget> widget)
    : TComponent(owner), widget_(std::move(widget)) {
    ApplyFont();
    ApplyColor();
}

TControl::~TControl() {
    if (parent_) {
        parent_->RemoveControl(this);
    }
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) {
        return;
    }
    if (parent_) {
        parent_->RemoveControl(this);
    }
    parent_ = parent;
    const HWND window = WindowOf(*this);
    ::SetParent(window, parent ? WindowOf(*parent) : ParkingWindow());
    if (parent) {
        parent->InsertControl(this);
    }
    MoveWindow(window, Scaled(left_), Scaled(top_), Scaled(width_), Scaled(height_), TRUE);
    // Without a parent the window waits, hidden, in the parking window.
    ShowWindow(window, parent && visible_ ? SW_SHOWNA : SW_HIDE);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    MoveWindow(WindowOf(*this), Scaled(left_), Scaled(top_), Scaled(width_), Scaled(height_), TRUE);
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    // A child shows once its window does; a window shows only when asked to.
    if (parent_ || !visible) {
        ShowWindow(WindowOf(*this), visible ? SW_SHOWNA : SW_HIDE);
    }
}

void TControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    EnableWindow(WindowOf(*this), enabled);
    InvalidateRect(WindowOf(*this), nullptr, TRUE);
}

namespace {

// Whether the system draws the window's text: a standard button or edit box does; a
// window we draw ourselves shows none.
bool ShowsWindowText(HWND window) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    if (lstrcmpiW(name, WC_BUTTONW) == 0) {
        return (style & BS_TYPEMASK) != BS_OWNERDRAW;
    }
    return lstrcmpiW(name, WC_EDITW) == 0;
}

}  // namespace

void TControl::ApplyHint() {
    const HWND window = WindowOf(*this);
    const std::wstring hint = platform::WidenReplacing(hint_);
    SetToolTip(window, hint);
    // Assistive technology reads a window's text as its name: a control that shows no
    // text is named so; one that does gets the hint as its description. A standard
    // button or edit box shows its window text, so its name is given beside it.
    if (!HintNamesControl()) {
        SetAccessibleDescription(window, hint);
    } else if (ShowsWindowText(window)) {
        SetAccessibleName(window, hint);
    } else {
        SetWindowTextW(window, hint.c_str());
    }
}

TPoint TControl::ScreenToClient(TPoint point) const {
    POINT local{point.X, point.Y};
    ::ScreenToClient(WindowOf(*this), &local);
    return {Unscaled(local.x), Unscaled(local.y)};
}

TPoint TControl::ClientToScreen(TPoint point) const {
    POINT global{Scaled(point.X), Scaled(point.Y)};
    ::ClientToScreen(WindowOf(*this), &global);
    return {global.x, global.y};
}

void TControl::ApplyFont() {
    TWidget& widget = Widget();
    const HFONT old = widget.font;
    // A negative height asks for the character height, as the design gives it; a face
    // the system lacks is replaced by GDI's nearest sans-serif.
    widget.font =
        CreateFontW(-Scaled(font_.Height), 0, 0, 0, (font_.Style & fsBold) ? FW_BOLD : FW_NORMAL,
                    (font_.Style & fsItalic) != 0, (font_.Style & fsUnderline) != 0,
                    (font_.Style & fsStrikeOut) != 0, static_cast<BYTE>(font_.Charset),
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH | FF_SWISS, platform::WidenReplacing(font_.Name).c_str());
    SendMessageW(widget.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(widget.font), TRUE);
    if (old) {
        DeleteObject(old);
    }
}

void TControl::ApplyColor() {
    TWidget& widget = Widget();
    if (widget.brush) {
        DeleteObject(widget.brush);
    }
    widget.brush = CreateSolidBrush(ToColorRef(color_));
    InvalidateRect(widget.hwnd, nullptr, TRUE);
}

TWinControl::TWinControl(TComponent* owner, std::unique_ptr<TWidget> widget)
    : TControl(owner, std::move(widget)) {
    SetTabStop(true);
}

void TWinControl::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    const HWND window = WindowOf(*this);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    SetWindowLongPtrW(window, GWL_STYLE, tabStop ? style | WS_TABSTOP : style & ~WS_TABSTOP);
}

bool TWinControl::Focused() const {
    return GetFocus() == WindowOf(*this);
}

void TWinControl::SetFocus() {
    ::SetFocus(WindowOf(*this));
}

HWND TWinControl::Handle() const {
    return WindowOf(*this);
}

// The windows' order among their siblings follows the tab order, as the system's own
// dialog navigation reads it.
void TWinControl::ChainTabOrder() {
    std::vector<TWinControl*> chain;
    for (TControl* control : controls_) {
        if (auto* winControl = dynamic_cast<TWinControl*>(control); winControl) {
            chain.push_back(winControl);
        }
    }
    std::stable_sort(chain.begin(), chain.end(),
                     [](TWinControl* a, TWinControl* b) { return a->tabOrder_ < b->tabOrder_; });
    for (std::size_t i = 1; i < chain.size(); ++i) {
        SetWindowPos(WindowOf(*chain[i]), WindowOf(*chain[i - 1]), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

}  // namespace vcl
