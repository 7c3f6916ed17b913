#include "platform/vcl/Forms.h"

#include <utility>

#include "platform/vcl/ExceptionGuard.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/win32/TWidget.h"
#include "platform/vcl/win32/Win32Text.h"

namespace vcl {

namespace {

// The first control in the tab order that can take the focus.
TWinControl* FirstFocusable(const TWinControl& parent) {
    TWinControl* first = nullptr;
    for (TControl* control : parent.Controls()) {
        auto* winControl = dynamic_cast<TWinControl*>(control);
        if (winControl && winControl->TabStop() && winControl->Enabled() && winControl->Visible() &&
            (!first || winControl->TabOrder() < first->TabOrder())) {
            first = winControl;
        }
    }
    return first;
}

}  // namespace

TForm::TForm(TComponent* owner)
    : TWinControl(owner,
                  std::make_unique<TWidget>(*this, L"ZelkForm", WS_OVERLAPPED | WS_CLIPCHILDREN)) {
    HWND focusedBefore = nullptr;
    Widget().own = [this, focusedBefore](UINT message, WPARAM wParam,
                                         LPARAM) mutable -> std::optional<LRESULT> {
        const HWND window = WindowOf(*this);
        switch (message) {
            case WM_CLOSE:
                // The form decides: the window must not go by itself.
                Close();
                return 0;
            case WM_ERASEBKGND: {
                RECT area;
                GetClientRect(window, &area);
                FillRect(reinterpret_cast<HDC>(wParam), &area, Widget().brush);
                return 1;
            }
            case WM_ACTIVATE:
                // The window passes the focus on to its controls, where it was when the
                // window last lost it, and never holds it itself.
                if (LOWORD(wParam) == WA_INACTIVE) {
                    const HWND focus = GetFocus();
                    focusedBefore = focus && IsChild(window, focus) ? focus : nullptr;
                } else if (focusedBefore && IsWindow(focusedBefore) &&
                           IsChild(window, focusedBefore)) {
                    ::SetFocus(focusedBefore);
                    return 0;
                } else if (TWinControl* first = FirstFocusable(*this)) {
                    first->SetFocus();
                    return 0;
                }
                return std::nullopt;
            case WM_SYSCOMMAND:
                // The main form's task-bar button is the application window's: minimising
                // the form minimises that window, which hides the form with it.
                if ((wParam & 0xFFF0) == SC_MINIMIZE && Application &&
                    Application->MainForm() == this && ApplicationWindow()) {
                    ShowWindow(ApplicationWindow(), SW_MINIMIZE);
                    return 0;
                }
                return std::nullopt;
            default:
                return std::nullopt;
        }
    };
    SetTabStop(false);
    SetVisible(false);
    SetColor(clBtnFace);
    ApplyWindowFrame();
}

TForm::~TForm() {
    // The controls go before the window they sit in.
    DestroyComponents();
    if (Application && Application->mainForm_ == this) {
        Application->mainForm_ = nullptr;
    }
}

void TForm::SetCaption(const std::string& caption) {
    caption_ = caption;
    SetWindowTextW(WindowOf(*this), platform::WidenReplacing(caption).c_str());
}

void TForm::SetClientSize(int width, int height) {
    SetBounds(Left(), Top(), width, height);
}

void TForm::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    ApplyWindowFrame();
}

void TForm::SetBorderStyle(TBorderStyle borderStyle) {
    borderStyle_ = borderStyle;
    ApplyWindowFrame();
}

void TForm::SetBorderIcons(TBorderIcons borderIcons) {
    borderIcons_ = borderIcons;
    ApplyWindowFrame();
}

void TForm::SetVisible(bool visible) {
    TWinControl::SetVisible(visible);
    if (visible) {
        // The application window carries the task-bar button: it shows with the main
        // form, out of sight.
        if (Application && Application->MainForm() == this && ApplicationWindow()) {
            ShowWindow(ApplicationWindow(), SW_SHOWNOACTIVATE);
        }
        ShowWindow(WindowOf(*this), SW_SHOW);
    }
}

bool TForm::Active() const {
    return GetActiveWindow() == WindowOf(*this);
}

void TForm::Close() {
    TCloseAction action = caHide;
    OnClose(this, action);
    if (action == caNone) {
        return;
    }
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
    } else if (action == caMinimize) {
        ShowWindow(WindowOf(*this), SW_MINIMIZE);
    } else {
        Hide();
    }
}

// A handler that fails is reported and the form goes on being created or destroyed.
void TForm::AfterConstruction() {
    Guarded([this] { OnCreate(this); });
}

void TForm::BeforeDestruction() {
    if (!std::exchange(destroying_, true)) {
        Guarded([this] { OnDestroy(this); });
    }
}

void TForm::ApplyColor() {
    TWinControl::ApplyColor();
}

// The frame follows the border: a single one cannot be resized, and without a system
// menu there are no buttons in the caption. The window's size is the client area's,
// scaled, plus the frame at that style.
void TForm::ApplyWindowFrame() {
    const HWND window = WindowOf(*this);
    DWORD style = WS_CLIPCHILDREN | (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE);
    if (borderStyle_ == bsNone) {
        style |= WS_POPUP;
    } else {
        style |= WS_OVERLAPPED | WS_CAPTION;
        if (borderStyle_ == bsSizeable) {
            style |= WS_THICKFRAME;
        }
        if (borderIcons_ & biSystemMenu) {
            style |= WS_SYSMENU;
            if (borderIcons_ & biMinimize) {
                style |= WS_MINIMIZEBOX;
            }
            if ((borderIcons_ & biMaximize) && borderStyle_ == bsSizeable) {
                style |= WS_MAXIMIZEBOX;
            }
        }
    }
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style));
    RECT frame{0, 0, Scaled(Width()), Scaled(Height())};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    SetWindowPos(window, nullptr, Scaled(Left()), Scaled(Top()), frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace vcl
