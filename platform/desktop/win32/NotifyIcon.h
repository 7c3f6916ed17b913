#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace desktop {

// The window class of the notification icons' message-only windows, and the message the
// notification area sends them: the low word of its lParam says what happened.
inline constexpr wchar_t kNotifyIconWindowClass[] = L"ZelkDownloaderNotifyIcon";
inline constexpr UINT kNotifyIconMessage = WM_APP + 1;

// How a balloon went: it timed out or was closed, or the user clicked it.
enum class BalloonEnd { Gone, Clicked };

// The program's icon in the notification area with a balloon, on a message-only window
// of its own, which the thread's message loop serves. The icon is there from a balloon
// on until Remove or the object's end. Made, used and destroyed on one thread.
class NotifyIcon {
public:
    // `ended` runs when the balloon goes; it may destroy this object.
    explicit NotifyIcon(std::function<void(BalloonEnd)> ended);
    ~NotifyIcon();

    NotifyIcon(const NotifyIcon&) = delete;
    NotifyIcon& operator=(const NotifyIcon&) = delete;

    // Shows a balloon, replacing the one up. False when there is no notification area
    // to take it (or no window for its answers): then no icon is there.
    bool ShowBalloon(const std::wstring& title, const std::wstring& text, bool failure);
    void Remove();

    bool Shown() const { return shown_; }

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);

    std::function<void(BalloonEnd)> ended_;
    HWND window_ = nullptr;
    HICON icon_ = nullptr;
    bool ownsIcon_ = false;
    bool shown_ = false;
};

}  // namespace desktop
