#include "platform/vcl/TApplication.h"

#include "platform/base/WinTypes.h"

// After windows.h, which it needs.
#include <ole2.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "platform/base/HandlerGuard.h"
#include "platform/desktop/win32/ProgramIcon.h"
#include "platform/vcl/DeferredDisplay.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/FrameClock.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TThread.h"
#include "platform/vcl/win32/HiddenWindow.h"
#include "platform/vcl/win32/TWidget.h"
#include "platform/vcl/win32/Win32Text.h"

namespace vcl {

namespace {

// COM and OLE for the user-interface thread: drag and drop, the folder dialog and the
// accessibility calls need a single-threaded apartment.
struct OleSession {
    OleSession() : initialized(SUCCEEDED(OleInitialize(nullptr))) {}
    ~OleSession() {
        if (initialized) {
            OleUninitialize();
        }
    }
    OleSession(const OleSession&) = delete;
    OleSession& operator=(const OleSession&) = delete;
    const bool initialized;
};

// The application window: the owner of the program's forms, and the one whose text
// the task bar shows, as a classic VCL program has it. The title is so its own,
// separate from the main form's caption, as the icon name is on X11. It stays out of
// sight: zero size, and the forms it owns are what the user sees.
LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TForm* form = Application ? Application->MainForm() : nullptr;
    switch (message) {
        case WM_GETMINMAXINFO:
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{0, 0};
            return 0;
        case WM_ACTIVATE:
            // The task-bar button activates this window; the main form takes over.
            if (LOWORD(wParam) != WA_INACTIVE && form && form->Visible() && !IsIconic(window)) {
                SetActiveWindow(form->Handle());
                return 0;
            }
            break;
        case WM_CLOSE:
            // Closed from the task bar: the main form decides, as its own close box would.
            if (form) {
                platform::Guarded([form] { form->Close(); });
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeApplicationWindow() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    if (!GetClassInfoExW(instance, L"ZelkApplication", &windowClass)) {
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = ApplicationWindowProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APPICON));
        windowClass.lpszClassName = L"ZelkApplication";
        RegisterClassExW(&windowClass);
    }
    return CreateWindowExW(0, L"ZelkApplication", L"",
                           WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                           GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0,
                           0, nullptr, nullptr, instance, nullptr);
}

// The title as the application window's text, brought up to date once per display
// frame: during a transfer it may change with every progress report.
class TitleDisplay : public TDeferredDisplay {
public:
    TitleDisplay(const TApplication& application, HWND window)
        : application_(application), window_(window) {}
    void UpdateDisplay() override {
        SetWindowTextW(window_, platform::WidenReplacing(application_.Title()).c_str());
    }

private:
    const TApplication& application_;
    HWND window_;
};

void ReadLocaleFormats() {
    wchar_t text[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, 8) > 0) {
        FormatSettings.DecimalSeparator = platform::Narrow(text);
    }
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STHOUSAND, text, 8) > 0) {
        FormatSettings.ThousandSeparator = platform::Narrow(text);
    }
}

// The design is at 96 dpi and scaled to the system's: the program draws at the
// system's density itself, rather than being stretched as a bitmap.
void BecomeDpiAware() {
    using SetAware = BOOL(WINAPI*)();
    if (const HMODULE user = GetModuleHandleW(L"user32.dll")) {
        if (const auto set = reinterpret_cast<SetAware>(
                reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDPIAware")))) {
            set();
        }
    }
}

// Whether the calling thread has a message waiting, of any kind the loop handles.
bool TakeMessage(MSG& message) {
    return PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0;
}

// Tab and Shift+Tab move the focus through the form's controls by their tab order, as
// the VCL does it itself rather than through the system's dialog navigation.
bool MoveFocusOnTab(const MSG& message) {
    if (message.message != WM_KEYDOWN || message.wParam != VK_TAB ||
        (GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) {
        return false;
    }
    TControl* control = ControlOf(message.hwnd);
    TForm* form = control ? ParentForm(*control) : nullptr;
    if (!form) {
        return false;
    }
    std::vector<TWinControl*> order;
    for (TControl* child : form->Controls()) {
        auto* winControl = dynamic_cast<TWinControl*>(child);
        if (winControl && winControl->TabStop() && winControl->Enabled() && winControl->Visible()) {
            order.push_back(winControl);
        }
    }
    if (order.empty()) {
        return true;
    }
    std::stable_sort(order.begin(), order.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const auto at = std::find(order.begin(), order.end(), control);
    std::size_t next = 0;
    if (at == order.end()) {
        next = back ? order.size() - 1 : 0;
    } else {
        const std::size_t index = static_cast<std::size_t>(at - order.begin());
        next = back ? (index + order.size() - 1) % order.size() : (index + 1) % order.size();
    }
    order[next]->SetFocus();
    return true;
}

}  // namespace

// One clock for the screen: a frame dispatches the reports that wait, then brings the
// displays up to date, so what a report changed shows in the frame that took it. A
// plain post (a stop, the end of a transfer) dispatches at once, outside the frames.
// Both wakes are a private message to the hidden window, which any thread may post.
struct TApplication::Impl {
    explicit Impl(TApplication& owner)
        : hidden(HiddenWindow()),
          applicationWindow(MakeApplicationWindow()),
          clock([&owner] {
              owner.DispatchMessages();
              UpdateDisplaysNow();
          }),
          queue([window = hidden] { PostMessageW(window, WM_ZELK_DISPATCH_NOW, 0, 0); },
                [window = hidden] { PostMessageW(window, WM_ZELK_FRAME_WANTED, 0, 0); },
                MessageBacklog),
          userInterfaceThread(std::this_thread::get_id()),
          title(owner, applicationWindow) {
        SetWakeHandler(WM_ZELK_DISPATCH_NOW, [&owner] { owner.DispatchMessages(); });
        SetWakeHandler(WM_ZELK_FRAME_WANTED, [this] { clock.Request(); });
        SetApplicationWindow(applicationWindow);
    }

    ~Impl() {
        SetWakeHandler(WM_ZELK_DISPATCH_NOW, nullptr);
        SetWakeHandler(WM_ZELK_FRAME_WANTED, nullptr);
        SetApplicationWindow(nullptr);
        DestroyWindow(applicationWindow);
    }

    OleSession ole;
    const HWND hidden;
    const HWND applicationWindow;
    FrameClock clock;
    MessageQueue queue;
    const std::thread::id userInterfaceThread;
    TitleDisplay title;
};

TApplication::TApplication(int& /*argc*/, char** /*argv*/) : TComponent(nullptr) {
    if (Application) {
        throw std::logic_error("The application object exists already");
    }
    BecomeDpiAware();
    impl_ = std::make_unique<Impl>(*this);
    ReadLocaleFormats();
    Application = this;
    platform::SetUncaughtHandler([this](std::exception_ptr e) { HandleException(e); });
}

TApplication::~TApplication() {
    DestroyComponents();
    mainForm_ = nullptr;
    TThread::TerminateAllAndWait();
    DispatchMessages();
    platform::SetUncaughtHandler(nullptr);
    Application = nullptr;
}

// A Windows session always has its desktop.
bool TApplication::DisplayNamed(int, char**) {
    return true;
}

void TApplication::Initialize() {
}

void TApplication::SetTitle(std::string title) {
    if (title == title_) {
        return;
    }
    title_ = std::move(title);
    impl_->title.RequestDisplay();
}

// Windows ties a program's windows to its shortcut by the application user model id,
// which the desktop layer sets; there is no desktop entry to name here.
void TApplication::SetDesktopFileName(const std::string&) {
}

void TApplication::SetMainForm(TForm* form) {
    mainForm_ = form;
    impl_->title.UpdateDisplay();
}

// Handles every message the thread has, then returns.
static void HandleWaitingMessages(TApplication& application) {
    MSG message;
    while (TakeMessage(message)) {
        if (message.message == WM_QUIT) {
            application.Terminate();
            continue;
        }
        if (MoveFocusOnTab(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void TApplication::ProcessMessages() {
    HandleWaitingMessages(*this);
    DispatchMessages();
    UpdateDisplaysNow();
}

void TApplication::HandleMessage() {
    // A loop nested inside a posted call first finishes the batch that call was part of:
    // no wake-up is pending for it.
    if (impl_->queue.MidBatch()) {
        DispatchMessages();
        return;
    }
    // The thread sleeps until a message comes: window input, a timer, or a wake that
    // another thread posted.
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    HandleWaitingMessages(*this);
}

bool TApplication::DispatchMessages() {
    return impl_->queue.DispatchPending([this](std::exception_ptr e) { HandleException(e); });
}

void TApplication::Post(MessageQueue::Message message) {
    impl_->queue.Post(std::move(message));
}

bool TApplication::PostBounded(MessageQueue::Message message, const std::stop_token& stop) {
    return impl_->queue.PostBounded(std::move(message), stop);
}

bool TApplication::IsUserInterfaceThread() const {
    return std::this_thread::get_id() == impl_->userInterfaceThread;
}

void TApplication::ShowException(std::exception_ptr exception) {
    MessageBoxW(mainForm_ ? mainForm_->Handle() : nullptr,
                platform::WidenReplacing(ExceptionMessage(exception)).c_str(),
                platform::WidenReplacing(title_).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace vcl
