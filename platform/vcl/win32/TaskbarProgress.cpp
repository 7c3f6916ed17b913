#include "platform/vcl/TaskbarProgress.h"

namespace vcl {

// The progress on the program's task-bar button (ITaskbarList3) belongs to the desktop
// layer, which has no Windows room yet: until it does, the bar is not shown, and the
// task-bar text (the title) carries the percentage alone.
struct TaskbarProgress::Impl {};

TaskbarProgress::TaskbarProgress() : impl_(std::make_unique<Impl>()) {
}

TaskbarProgress::~TaskbarProgress() = default;

void TaskbarProgress::Show(TForm*, bool, int) {
}

}  // namespace vcl
