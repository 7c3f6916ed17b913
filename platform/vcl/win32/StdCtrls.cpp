#include "platform/vcl/StdCtrls.h"

#include "platform/vcl/win32/TWidget.h"
#include "platform/vcl/win32/Win32Text.h"

namespace vcl {

namespace {

// How far a text reaches in a window's font, in the design's units.
SIZE TextExtent(const TWidget& widget, const std::wstring& text) {
    const HDC dc = GetDC(widget.hwnd);
    const HGDIOBJ old = SelectObject(dc, widget.font);
    RECT area{0, 0, 0, 0};
    // An empty text still has the height of a line.
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &area,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(widget.hwnd, dc);
    return {text.empty() ? 0 : Unscaled(area.right - area.left), Unscaled(area.bottom - area.top)};
}

void SetStyleBits(HWND window, LONG_PTR mask, LONG_PTR bits) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    SetWindowLongPtrW(window, GWL_STYLE, (style & ~mask) | bits);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

// A static text, which assistive technology reads by its text. It takes the mouse
// (SS_NOTIFY) only so that its hint shows.
TLabel::TLabel(TComponent* owner)
    : TControl(owner, std::make_unique<TWidget>(*this, L"STATIC",
                                                WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX |
                                                    SS_NOTIFY | SS_CENTERIMAGE)) {
    // A label paints on its parent's colour unless it has one of its own.
    Widget().reflected = [this](UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_CTLCOLORSTATIC) {
            return std::nullopt;
        }
        const TControl& painter =
            Color() == clBtnFace && Parent() ? static_cast<const TControl&>(*Parent()) : *this;
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ToColorRef(Enabled() ? Font().Color : clGray));
        SetBkColor(dc, ToColorRef(painter.Color()));
        return reinterpret_cast<LRESULT>(painter.Widget().brush);
    };
}

void TLabel::SetAlignment(TAlignment alignment) {
    // Sized to its current text first, so the edge kept is the one on screen.
    UpdateDisplay();
    alignment_ = alignment;
    SetBounds(Left(), Top(), Width(), Height());
    const LONG_PTR bits = alignment == taRightJustify ? SS_RIGHT
                          : alignment == taCenter     ? SS_CENTER
                                                      : SS_LEFT;
    SetStyleBits(WindowOf(*this), SS_TYPEMASK, bits);
}

void TLabel::SetFocusControl(TWinControl* control) {
    // Assistive technology names an edit box by the static text before it in the
    // windows' order, which the form's layout gives.
    focusControl_ = control;
}

void TLabel::UpdateDisplay() {
    const std::wstring text = platform::WidenReplacing(caption_);
    SetWindowTextW(WindowOf(*this), text.c_str());
    TControl::ApplyHint();
    if (autoSize_) {
        const SIZE size = TextExtent(Widget(), text);
        // Past TLabel::SetBounds: the kept edge stays where the label was placed.
        TControl::SetBounds(KeptLeft(size.cx), Top(), size.cx, size.cy);
    }
}

void TLabel::ApplyColor() {
    TControl::ApplyColor();
}

TEdit::TEdit(TComponent* owner)
    : TWinControl(owner, std::make_unique<TWidget>(*this, L"EDIT",
                                                   WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL)) {
    ApplyBorder();
}

std::string TEdit::Text() const {
    return platform::Narrow(WindowText(WindowOf(*this)));
}

void TEdit::SetText(const std::string& text) {
    SetWindowTextW(WindowOf(*this), platform::WidenReplacing(text).c_str());
}

void TEdit::SetBorderStyle(TBorderStyle borderStyle) {
    borderStyle_ = borderStyle;
    ApplyBorder();
}

void TEdit::SetSelection(int start, int length) {
    SendMessageW(WindowOf(*this), EM_SETSEL, static_cast<WPARAM>(start),
                 static_cast<LPARAM>(start + length));
}

// The edit box takes the clipboard's CF_UNICODETEXT itself.
void TEdit::PasteFromClipboard() {
    SendMessageW(WindowOf(*this), WM_PASTE, 0, 0);
}

void TEdit::ApplyColor() {
    TWinControl::ApplyColor();
}

void TEdit::ApplyFont() {
    TWinControl::ApplyFont();
    // The text right at the edge, as in the window's design.
    SendMessageW(WindowOf(*this), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
}

// A flat box: one line around the text, no bevel.
void TEdit::ApplyBorder() {
    SetStyleBits(WindowOf(*this), WS_BORDER, borderStyle_ == bsSingle ? WS_BORDER : 0);
}

TButton::TButton(TComponent* owner)
    : TWinControl(owner, std::make_unique<TWidget>(*this, L"BUTTON",
                                                   WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON)) {
    Widget().reflected = [this](UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            // Under Wine a disabled button still clicks on BM_CLICK; a disabled control
            // never clicks, whatever the system does.
            if (Enabled()) {
                Click();
            }
            return 0;
        }
        return std::nullopt;
    };
}

void TButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    SetWindowTextW(WindowOf(*this), platform::WidenReplacing(caption).c_str());
}

}  // namespace vcl
