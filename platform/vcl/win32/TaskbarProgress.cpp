#include "platform/vcl/TaskbarProgress.h"

#include "platform/desktop/win32/TaskbarProgress.h"
#include "platform/vcl/win32/TWidget.h"

namespace vcl {

// The bar on the program's task-bar button, which belongs to the application window, as
// in a classic VCL program.
struct TaskbarProgress::Impl {
    desktop::TaskbarProgress button;
};

TaskbarProgress::TaskbarProgress() : impl_(std::make_unique<Impl>()) {
}

TaskbarProgress::~TaskbarProgress() = default;

void TaskbarProgress::Show(TForm* form, bool visible, int percent) {
    const HWND window = ApplicationWindow();
    if (!form || !window) {
        return;
    }
    impl_->button.Show(window, visible, percent);
}

}  // namespace vcl
