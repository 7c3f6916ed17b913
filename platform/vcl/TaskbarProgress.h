#pragma once

#include <memory>

namespace vcl {

class TForm;

// The places where the desktop shows the progress bar on the program's task-bar entry,
// as each platform has them. TTaskbar decides what to show and when; this shows it.
class TaskbarProgress {
public:
    TaskbarProgress();
    ~TaskbarProgress();

    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // `form` is the main form, or null while there is none.
    void Show(TForm* form, bool visible, int percent);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vcl
