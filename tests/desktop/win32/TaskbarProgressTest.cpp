#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/win32/TaskbarProgress.h"

namespace {

using desktop::TaskbarProgress;

// Takes the calls in the shell's place and writes them down; while `refusing`, it refuses
// SetProgressState as the shell does before the button exists.
class RecordingTaskbarList final : public ITaskbarList3 {
public:
    std::vector<std::string> calls;
    bool refusing = false;
    ULONG references = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id == IID_IUnknown || id == IID_ITaskbarList || id == IID_ITaskbarList2 ||
            id == IID_ITaskbarList3) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG done,
                                               ULONGLONG total) override {
        calls.push_back(Name(window) + " value " + std::to_string(done) + "/" +
                        std::to_string(total));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, TBPFLAG state) override {
        if (refusing) {
            calls.push_back(Name(window) + " refused");
            return E_FAIL;
        }
        calls.push_back(Name(window) + (state == TBPF_NOPROGRESS ? " none"
                                        : state == TBPF_NORMAL   ? " normal"
                                                                 : " other"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }

    // The test's windows are two made-up handles: the list never uses them as windows.
    static std::string Name(HWND window) { return window == First() ? "first" : "second"; }
    static HWND First() { return reinterpret_cast<HWND>(0x1000); }
    static HWND Second() { return reinterpret_cast<HWND>(0x2000); }
};

struct Step {
    HWND window;
    bool visible;
    int percent;
    std::vector<std::string> sent;
    bool refused = false;  // the shell refuses the state during the step
};

void Expect(const std::vector<Step>& steps) {
    RecordingTaskbarList list;
    {
        TaskbarProgress progress(&list);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            list.calls.clear();
            list.refusing = steps[i].refused;
            progress.Show(steps[i].window, steps[i].visible, steps[i].percent);
            EXPECT_EQ(list.calls, steps[i].sent);
        }
        EXPECT_EQ(list.references, 2u);
    }
    EXPECT_EQ(list.references, 1u);  // its reference goes with it
}

HWND First() {
    return RecordingTaskbarList::First();
}
HWND Second() {
    return RecordingTaskbarList::Second();
}

TEST(TaskbarProgress, SendsOnlyChanges) {
    Expect({
        {First(), false, 0, {}},  // no bar yet: nothing to take away
        {First(), true, 0, {"first normal", "first value 0/100"}},
        {First(), true, 0, {}},
        {First(), true, 42, {"first value 42/100"}},
        {First(), true, 42, {}},
        {First(), true, 250, {"first value 100/100"}},
        {First(), true, 100, {}},
        {First(), true, -5, {"first value 0/100"}},
        {First(), false, 0, {"first none"}},
        {First(), false, 50, {}},
        // The bar comes back with its value, which went with it.
        {First(), true, 0, {"first normal", "first value 0/100"}},
        {nullptr, true, 10, {}},
    });
}

TEST(TaskbarProgress, AnotherWindowStartsWithoutABar) {
    Expect({
        {First(), true, 30, {"first normal", "first value 30/100"}},
        {Second(), true, 30, {"second normal", "second value 30/100"}},
        {Second(), false, 30, {"second none"}},
        {First(), false, 30, {}},
    });
}

// Before the shell has made the button it refuses the calls: they are sent again at the
// next report, not taken as done.
TEST(TaskbarProgress, RefusedCallIsSentAgain) {
    Expect({
        {First(), true, 10, {"first refused"}, true},
        {First(), true, 10, {"first normal", "first value 10/100"}},
        {First(), true, 10, {}},
        {First(), false, 10, {"first refused"}, true},
        {First(), false, 10, {"first none"}},
        {First(), false, 10, {}},
    });
}

TEST(TaskbarProgress, WithoutAListNothingHappens) {
    TaskbarProgress progress(nullptr);
    progress.Show(First(), true, 50);
    progress.Show(First(), false, 50);
}

// The shell's own list. Wine's (8.0) is a stub that takes every call and shows nothing,
// so here it proves only that a real button's calls go through without harm; what is
// sent is the recording list's to show.
TEST(TaskbarProgress, ShellListTakesAWindowsProgress) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ZelkTaskbarProgressTest";
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"progress", WS_OVERLAPPEDWINDOW, 0,
                                  0, 200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) {
        // Wine without a display makes no top-level window; the stub takes any.
        window = CreateWindowExW(0, windowClass.lpszClassName, L"progress", 0, 0, 0, 0, 0,
                                 HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    }
    ASSERT_NE(window, nullptr);
    {
        TaskbarProgress progress;
        for (int percent = 0; percent <= 100; percent += 25) {
            progress.Show(window, true, percent);
        }
        progress.Show(window, false, 100);
    }
    DestroyWindow(window);
}

}  // namespace
