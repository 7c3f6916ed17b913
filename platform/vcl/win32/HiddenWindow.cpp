/*
 * One hidden, message-only window per process carries wake-up messages and timers. Its handler
 * routes the two wake messages to the handlers registered with SetWakeHandler. It routes WM_TIMER
 * to the WindowTimer whose address is the timer id, but only while that timer is registered and
 * active. Each WindowTimer registers itself for its whole life, and Start and Stop set and kill
 * the system timer on this window.
 */
#include "platform/vcl/win32/HiddenWindow.h"

#include <algorithm>
#include <unordered_set>

#include "platform/vcl/ExceptionGuard.h"

namespace vcl {

namespace {

struct HiddenState {
    std::function<void()> dispatchNow;
    std::function<void()> frameWanted;
    // The timers alive, by the id each gives SetTimer (its address), so that a tick
    // already queued for a timer that went finds nothing.
    std::unordered_set<WindowTimer*> timers;
};

// A function-local static, built on first use and shared by the handler, the wake handlers and
// every timer.
HiddenState& State() {
    static HiddenState state;
    return state;
}

}  // namespace

LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HiddenState& state = State();
    switch (message) {
        case WM_ZELK_DISPATCH_NOW:
            if (state.dispatchNow) {
                Guarded(state.dispatchNow);
            }
            return 0;
        case WM_ZELK_FRAME_WANTED:
            if (state.frameWanted) {
                Guarded(state.frameWanted);
            }
            return 0;
        case WM_TIMER: {
            auto* timer = reinterpret_cast<WindowTimer*>(wParam);
            // A tick still queued after Stop, or after the timer is destroyed, is dropped here.
            if (state.timers.contains(timer) && timer->active_) {
                const std::function<void()> tick = timer->tick_;  // may go while it runs
                Guarded(tick);
            }
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND HiddenWindow() {
    // The class is registered and the window created only on the first call; later calls return
    // the same handle.
    static const HWND window = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = HiddenWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"ZelkHiddenWindow";
        RegisterClassExW(&windowClass);
        // HWND_MESSAGE makes a message-only window: it is never shown and only receives messages.
        return CreateWindowExW(0, L"ZelkHiddenWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               windowClass.hInstance, nullptr);
    }();
    return window;
}

// Any message other than WM_ZELK_DISPATCH_NOW sets the frame handler.
void SetWakeHandler(UINT message, std::function<void()> handler) {
    (message == WM_ZELK_DISPATCH_NOW ? State().dispatchNow : State().frameWanted) =
        std::move(handler);
}

WindowTimer::WindowTimer(std::function<void()> tick) : tick_(std::move(tick)) {
    State().timers.insert(this);
}

WindowTimer::~WindowTimer() {
    // The system timer is killed before the timer leaves the registry.
    Stop();
    State().timers.erase(this);
}

void WindowTimer::Start(unsigned milliseconds) {
    // Setting the same id again replaces the period: a new one starts now.
    SetTimer(HiddenWindow(), reinterpret_cast<UINT_PTR>(this), std::max(milliseconds, 1u), nullptr);
    active_ = true;
}

void WindowTimer::Stop() {
    if (active_) {
        KillTimer(HiddenWindow(), reinterpret_cast<UINT_PTR>(this));
        active_ = false;
    }
}

}  // namespace vcl
