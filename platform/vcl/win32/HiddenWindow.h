#pragma once

// The user-interface thread's hidden message-only window: what other threads post to
// wake that thread arrives there, and so do the timers' ticks.

#include <functional>

#include "platform/base/WinTypes.h"

namespace vcl {

// The private messages that wake the user-interface thread: a dispatch at once, or one
// with the screen's next frame.
inline constexpr UINT WM_ZELK_DISPATCH_NOW = WM_APP + 1;
inline constexpr UINT WM_ZELK_FRAME_WANTED = WM_APP + 2;

// Made on first use, on the user-interface thread; it lives as long as the program.
HWND HiddenWindow();

// What each private message does; an empty function ignores it (a wake that comes
// after the application went).
void SetWakeHandler(UINT message, std::function<void()> handler);

// A timer of the hidden window (SetTimer): `tick` runs from the message loop each
// period while it is started.
class WindowTimer {
public:
    explicit WindowTimer(std::function<void()> tick);
    ~WindowTimer();

    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    void Start(unsigned milliseconds);
    void Stop();
    bool Active() const { return active_; }

private:
    friend LRESULT CALLBACK HiddenWindowProc(HWND, UINT, WPARAM, LPARAM);
    std::function<void()> tick_;
    bool active_ = false;
};

}  // namespace vcl
