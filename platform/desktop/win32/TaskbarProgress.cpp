#include "platform/desktop/win32/TaskbarProgress.h"

#include <algorithm>

namespace desktop {

TaskbarProgress::TaskbarProgress() = default;

TaskbarProgress::TaskbarProgress(ITaskbarList3* list)
    : list_(ComRef<ITaskbarList3>::Share(list)), listTried_(true) {
}

TaskbarProgress::~TaskbarProgress() = default;

ITaskbarList3* TaskbarProgress::List() {
    if (!listTried_) {
        listTried_ = true;
        com_ = std::make_unique<ComApartment>();
        if (com_->Usable() &&
            SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_ITaskbarList3,
                                       reinterpret_cast<void**>(list_.Receive()))) &&
            FAILED(list_->HrInit())) {
            list_.Reset();
        }
    }
    return list_.Get();
}

void TaskbarProgress::Show(HWND window, bool visible, int percent) {
    ITaskbarList3* list = List();
    if (!list || !window) {
        return;
    }
    if (window != window_) {
        // Another window's button starts without a bar.
        window_ = window;
        visible_ = false;
        percent_ = -1;
    }
    // A call the shell refuses (the button may not exist yet) is not taken as sent, so
    // the next Show tries it again.
    if (!visible) {
        if (visible_ && SUCCEEDED(list->SetProgressState(window, TBPF_NOPROGRESS))) {
            visible_ = false;
            percent_ = -1;  // the bar's value goes with it
        }
        return;
    }
    if (!visible_) {
        visible_ = SUCCEEDED(list->SetProgressState(window, TBPF_NORMAL));
        if (!visible_) {
            return;
        }
    }
    percent = std::clamp(percent, 0, 100);
    if (percent != percent_ && SUCCEEDED(list->SetProgressValue(window, percent, 100))) {
        percent_ = percent;
    }
}

}  // namespace desktop
