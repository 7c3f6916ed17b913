#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <shobjidl.h>

#include <memory>

#include "platform/desktop/win32/ComApartment.h"
#include "platform/desktop/win32/ComRef.h"

namespace desktop {

// The progress bar on a window's task-bar button, through the shell's ITaskbarList3.
// Only changes are sent: the shell redraws the button for every call. Where the shell
// has no such list, nothing is shown and nothing fails. Made, used and destroyed on the
// user-interface thread.
class TaskbarProgress {
public:
    // Over the shell's list, made at the first Show.
    TaskbarProgress();
    // Over `list` instead (null: none), which it holds a reference to.
    explicit TaskbarProgress(ITaskbarList3* list);
    ~TaskbarProgress();

    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // A bar at `percent` (0 to 100) on the button of `window`, or none when not
    // `visible`.
    void Show(HWND window, bool visible, int percent);

private:
    ITaskbarList3* List();

    // COM for the shell's list, entered on the thread of the first Show; it outlives
    // the list.
    std::unique_ptr<ComApartment> com_;
    ComRef<ITaskbarList3> list_;
    bool listTried_ = false;

    // What the button shows, as far as the shell took it.
    HWND window_ = nullptr;
    bool visible_ = false;
    int percent_ = -1;  // none sent
};

}  // namespace desktop
