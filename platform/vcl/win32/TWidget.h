#pragma once

// What the platform layer sees behind a control on Windows: its window, and the hooks
// through which the control answers the messages its window and its parent get.

#include <functional>
#include <optional>
#include <string>

#include "platform/base/WinTypes.h"
#include "platform/vcl/Controls.h"

namespace vcl {

// A message a control answers itself; nullopt leaves it to the window class.
using MessageHook = std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)>;

struct TWidget {
    // Creates the window, parked until the control gets a parent. `windowClass` is a
    // standard class or one of ours; either way the window is subclassed, so the
    // control sees its messages first.
    TWidget(TControl& control, const wchar_t* windowClass, DWORD style, DWORD exStyle = 0);
    virtual ~TWidget();

    TWidget(const TWidget&) = delete;
    TWidget& operator=(const TWidget&) = delete;

    TControl& control;
    HWND hwnd = nullptr;
    HFONT font = nullptr;    // owned; the window draws its text with it
    HBRUSH brush = nullptr;  // owned; the control's colour
    // Messages to the window itself.
    MessageHook own;
    // What the parent gets about this window and hands back to it: WM_COMMAND,
    // WM_DRAWITEM and WM_CTLCOLOR*.
    MessageHook reflected;
};

inline HWND WindowOf(const TControl& control) {
    return control.Widget().hwnd;
}

// The control a window of ours belongs to, or null.
TControl* ControlOf(HWND window);

// Where the windows of controls without a parent wait: a hidden top-level window.
HWND ParkingWindow();

// The owner of the program's top-level windows, whose text is the task-bar text; null
// while there is no application.
HWND ApplicationWindow();
void SetApplicationWindow(HWND window);

// The tooltip that shows a control's hint; empty text removes it.
void SetToolTip(HWND window, const std::wstring& text);

// The design is laid out at 96 dots per inch; a system at another density gets it
// scaled, as the VCL scales a form.
int ScreenDpi();
inline int Scaled(int value) {
    return MulDiv(value, ScreenDpi(), 96);
}
inline int Unscaled(int value) {
    return MulDiv(value, 96, ScreenDpi());
}

// A colour of the class library as the system draws it: a scheme colour resolves
// through GetSysColor.
COLORREF ToColorRef(TColor color);

// The form a control sits in, or null.
class TForm* ParentForm(TControl& control);

// Runs a key typed into `control` through OnKeyPress: the form's first when it has
// KeyPreview, then the control's. Returns the key to type, 0 when consumed.
wchar_t KeyPress(TWinControl& control, wchar_t key);

}  // namespace vcl
