#include "platform/desktop/win32/NotifyIcon.h"

#include <shellapi.h>

#include <cwchar>

#include "platform/desktop/win32/ProgramIcon.h"

namespace desktop {

namespace {

constexpr UINT kIconId = 1;
constexpr wchar_t kProgramName[] = L"Zelk HTTP Downloader";

// Copies as much of `text` as fits in `field` with its NUL, never half a surrogate pair.
template <std::size_t Size>
void CopyField(wchar_t (&field)[Size], const std::wstring& text) {
    std::size_t length = text.size() < Size ? text.size() : Size - 1;
    if (length < text.size() && length > 0 && text[length - 1] >= 0xD800 &&
        text[length - 1] <= 0xDBFF) {
        --length;
    }
    wmemcpy(field, text.data(), length);
    field[length] = L'\0';
}

ATOM WindowClass(WNDPROC procedure) {
    static const ATOM atom = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kNotifyIconWindowClass;
        return RegisterClassExW(&windowClass);
    }();
    return atom;
}

}  // namespace

NotifyIcon::NotifyIcon(std::function<void(BalloonEnd)> ended) : ended_(std::move(ended)) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (WindowClass(&WindowProcedure) != 0) {
        window_ = CreateWindowExW(0, kNotifyIconWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, instance, this);
    }
    // The program's own icon at the size of the notification area; a program built
    // without one shows the system's.
    icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APPICON), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXSMICON),
                                          GetSystemMetrics(SM_CYSMICON), 0));
    ownsIcon_ = icon_ != nullptr;
    if (!icon_) {
        icon_ = LoadIconW(nullptr, IDI_APPLICATION);
    }
}

NotifyIcon::~NotifyIcon() {
    Remove();
    if (window_) {
        DestroyWindow(window_);
    }
    if (ownsIcon_) {
        DestroyIcon(icon_);
    }
}

bool NotifyIcon::ShowBalloon(const std::wstring& title, const std::wstring& text, bool failure) {
    if (!window_) {
        return false;
    }
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP | NIF_INFO;
    data.uCallbackMessage = kNotifyIconMessage;
    data.hIcon = icon_;
    CopyField(data.szTip, kProgramName);
    // An empty text would take the balloon down instead of showing one.
    if (text.empty()) {
        CopyField(data.szInfo, title.empty() ? std::wstring(kProgramName) : title);
    } else {
        CopyField(data.szInfoTitle, title);
        CopyField(data.szInfo, text);
    }
    data.dwInfoFlags = (failure ? NIIF_ERROR : NIIF_INFO) | NIIF_RESPECT_QUIET_TIME;

    // A shell that restarted since has forgotten the icon: it is added again.
    if (shown_ && Shell_NotifyIconW(NIM_MODIFY, &data)) {
        return true;
    }
    shown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    if (shown_) {
        // The balloon's events in the low word of lParam, the icon's id in the high.
        data.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &data);
    }
    return shown_;
}

void NotifyIcon::Remove() {
    if (!shown_) {
        return;
    }
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    shown_ = false;
}

LRESULT CALLBACK NotifyIcon::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<NotifyIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message != kNotifyIconMessage || !self) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Before version 4 is taken, lParam is the event alone, which the low word holds too.
    BalloonEnd end;
    switch (LOWORD(lParam)) {
        case NIN_BALLOONUSERCLICK:
            end = BalloonEnd::Clicked;
            break;
        case NIN_BALLOONTIMEOUT:
            end = BalloonEnd::Gone;
            break;
        default:
            return 0;
    }
    self->Remove();
    // The handler may end this object and its window: nothing of either is touched after.
    const std::function<void(BalloonEnd)> ended = self->ended_;
    if (ended) {
        ended(end);
    }
    return 0;
}

}  // namespace desktop
