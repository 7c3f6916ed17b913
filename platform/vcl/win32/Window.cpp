#include "platform/vcl/win32/TWidget.h"

// After windows.h, which it needs.
#include <commctrl.h>

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/HandlerGuard.h"
#include "platform/desktop/win32/ProgramIcon.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/win32/Win32Text.h"

namespace vcl {

namespace {

// User-interface thread only, like the windows themselves.
std::unordered_map<HWND, TWidget*>& Widgets() {
    static std::unordered_map<HWND, TWidget*> widgets;
    return widgets;
}

// The control a message from a child names: WM_COMMAND's and WM_CTLCOLOR*'s lParam,
// WM_DRAWITEM's item window.
HWND ChildNamed(UINT message, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
            return reinterpret_cast<HWND>(lParam);
        case WM_DRAWITEM:
            return reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
        default:
            return nullptr;
    }
}

// The colours a child draws its text and background with: its font's and its own.
LRESULT ChildColors(const TWidget& item, HDC dc) {
    const TControl& control = item.control;
    SetTextColor(dc, ToColorRef(control.Enabled() ? control.Font().Color : clGray));
    SetBkColor(dc, ToColorRef(control.Color()));
    return reinterpret_cast<LRESULT>(item.brush);
}

// Every control's window runs through here first: the parent hands what its children
// report back to them, typed keys go through OnKeyPress, then the control's own hook.
LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR data) {
    auto* widget = reinterpret_cast<TWidget*>(data);
    std::optional<LRESULT> answer;
    if (HWND child = ChildNamed(message, lParam)) {
        const auto found = Widgets().find(child);
        if (found != Widgets().end()) {
            TWidget& item = *found->second;
            if (item.reflected) {
                platform::Guarded([&] { answer = item.reflected(message, wParam, lParam); });
            }
            if (!answer && message != WM_COMMAND && message != WM_DRAWITEM) {
                answer = ChildColors(item, reinterpret_cast<HDC>(wParam));
            }
        }
    } else if (message == WM_CHAR) {
        if (auto* control = dynamic_cast<TWinControl*>(&widget->control)) {
            const wchar_t key = KeyPress(*control, static_cast<wchar_t>(wParam));
            // A handler may have destroyed the control, and its window with it.
            if (key == 0 || !Widgets().contains(window)) {
                return 0;
            }
            wParam = key;
        }
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, ControlProc, 0);
        Widgets().erase(window);
        widget->hwnd = nullptr;
        return DefSubclassProc(window, message, wParam, lParam);
    }
    if (!answer && widget->own) {
        platform::Guarded([&] { answer = widget->own(message, wParam, lParam); });
    }
    return answer ? *answer : DefSubclassProc(window, message, wParam, lParam);
}

void RegisterClassOnce(const wchar_t* name, UINT style) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (GetClassInfoExW(instance, name, &existing)) {
        return;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = style;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The program's icon, where it carries one: at the large size for Alt-Tab and the
    // task bar, at the small one for the caption.
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APPICON));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APPICON),
                                                        IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

// The window classes of our own: forms, and controls we draw.
void RegisterOwnClasses() {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES |
                                                            ICC_PROGRESS_CLASS | ICC_TAB_CLASSES};
        InitCommonControlsEx(&controls);
        RegisterClassOnce(L"ZelkForm", CS_DBLCLKS);
        RegisterClassOnce(L"ZelkParking", 0);
        RegisterClassOnce(L"ZelkSpeedButton", CS_HREDRAW | CS_VREDRAW);
        RegisterClassOnce(L"ZelkGauge", CS_HREDRAW | CS_VREDRAW);
        return true;
    }();
    (void)registered;
}

// One tooltip window for every control with a hint.
HWND ToolTips() {
    static const HWND tips = CreateWindowExW(
        WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, ParkingWindow(), nullptr,
        GetModuleHandleW(nullptr), nullptr);
    return tips;
}

TOOLINFOW ToolFor(HWND window, wchar_t* text) {
    TOOLINFOW tool{};
    // The size before the reserved field, which older common controls refuse.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(window);
    tool.lpszText = text;
    return tool;
}

}  // namespace

TWidget::TWidget(TControl& owner, const wchar_t* windowClass, DWORD style, DWORD exStyle)
    : control(owner) {
    RegisterOwnClasses();
    const HWND parent = (style & WS_CHILD) ? ParkingWindow() : ApplicationWindow();
    hwnd = CreateWindowExW(exStyle, windowClass, L"", style | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        throw std::runtime_error("The window could not be created");
    }
    Widgets().emplace(hwnd, this);
    SetWindowSubclass(hwnd, ControlProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

TWidget::~TWidget() {
    // The control is mostly gone already: its window's last messages go to the class.
    own = nullptr;
    reflected = nullptr;
    if (hwnd) {
        SetToolTip(hwnd, L"");
        const HWND window = hwnd;
        DestroyWindow(window);  // WM_NCDESTROY forgets it
        Widgets().erase(window);
    }
    if (font) {
        DeleteObject(font);
    }
    if (brush) {
        DeleteObject(brush);
    }
}

TControl* ControlOf(HWND window) {
    const auto found = Widgets().find(window);
    return found == Widgets().end() ? nullptr : &found->second->control;
}

HWND ParkingWindow() {
    RegisterOwnClasses();
    static const HWND parking =
        CreateWindowExW(WS_EX_TOOLWINDOW, L"ZelkParking", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                        nullptr, GetModuleHandleW(nullptr), nullptr);
    return parking;
}

namespace {
HWND applicationWindow = nullptr;
}

HWND ApplicationWindow() {
    return applicationWindow;
}

void SetApplicationWindow(HWND window) {
    applicationWindow = window;
}

int ScreenDpi() {
    // GetDpiForSystem came with Windows 10 1607; before it the screen's device context
    // tells the same.
    static const int dpi = [] {
        using GetDpi = UINT(WINAPI*)();
        if (const HMODULE user = GetModuleHandleW(L"user32.dll")) {
            if (const auto get = reinterpret_cast<GetDpi>(
                    reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForSystem")))) {
                if (const UINT value = get(); value > 0) {
                    return static_cast<int>(value);
                }
            }
        }
        const HDC screen = GetDC(nullptr);
        const int value = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) {
            ReleaseDC(nullptr, screen);
        }
        return value > 0 ? value : 96;
    }();
    return dpi;
}

COLORREF ToColorRef(TColor color) {
    const auto value = static_cast<std::uint32_t>(color);
    if ((value & 0xFF000000u) == 0xFF000000u) {
        return GetSysColor(static_cast<int>(value & 0xFFu));
    }
    return value & 0xFFFFFFu;
}

void SetToolTip(HWND window, const std::wstring& text) {
    // The windows that have a tool: asking the tooltip would have it copy the text into
    // a buffer of its own idea of the size.
    static std::unordered_set<HWND> tools;
    std::wstring copy = text;
    TOOLINFOW tool = ToolFor(window, copy.data());
    const bool known = tools.contains(window);
    if (text.empty()) {
        if (known) {
            SendMessageW(ToolTips(), TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
            tools.erase(window);
        }
    } else if (known) {
        SendMessageW(ToolTips(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    } else if (SendMessageW(ToolTips(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
        tools.insert(window);
    }
}

TForm* ParentForm(TControl& control) {
    TControl* outer = &control;
    while (outer->Parent()) {
        outer = outer->Parent();
    }
    return dynamic_cast<TForm*>(outer);
}

wchar_t KeyPress(TWinControl& control, wchar_t typed) {
    // As in the VCL, Tab types nothing; a character past Latin-1 has no char to carry it.
    if (typed == L'\t' || typed > 0xFF) {
        return typed;
    }
    char key = static_cast<char>(typed);
    bool consumed = true;
    const HWND window = WindowOf(control);
    platform::Guarded([&] {
        TForm* form = ParentForm(control);
        if (form && form != &control && form->KeyPreview()) {
            form->OnKeyPress(form, key);
        }
        // The form's handler may have destroyed the control.
        if (key != 0 && Widgets().contains(window)) {
            control.OnKeyPress(&control, key);
        }
        consumed = key == 0 || !Widgets().contains(window);
    });
    return consumed ? 0 : static_cast<wchar_t>(static_cast<unsigned char>(key));
}

}  // namespace vcl
