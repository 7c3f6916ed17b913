#include "platform/vcl/TaskbarProgress.h"

#include "platform/desktop/LauncherEntry.h"
#include "platform/desktop/XAppProgress.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/qt/TWidget.h"

namespace vcl {

// The Unity launcher-entry signal for the desktop entry, and the XApp property on the
// main form's window.
struct TaskbarProgress::Impl {
    desktop::LauncherEntry launcher;
    desktop::XAppProgress window;
};

TaskbarProgress::TaskbarProgress() : impl_(std::make_unique<Impl>()) {
}

TaskbarProgress::~TaskbarProgress() = default;

void TaskbarProgress::Show(TForm* form, bool visible, int percent) {
    impl_->launcher.Show(visible, percent);
    impl_->window.Show(form ? WidgetOf(*form) : nullptr, visible, percent);
}

}  // namespace vcl
