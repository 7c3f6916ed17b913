#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "platform/vcl/MessageQueue.h"
#include "platform/vcl/TComponent.h"
#include "platform/vcl/TEvent.h"

class ApplicationTestState;

namespace vcl {

class TForm;

using TExceptionEvent = TEvent<TObject*, std::exception_ptr>;

// The application object: the user-interface thread's message loop, the title, the
// main form, and the queue through which other threads have calls run on the
// user-interface thread.
// The program creates exactly one, on the thread that becomes the user-interface
// thread; while it exists, `Application` points to it. Destroying it destroys the
// components it owns, stops every thread still running and waits for them.
class TApplication : public TComponent {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Whether the environment or the command line names a display or a backend for
    // the toolkit. Without one the application object cannot be made: the toolkit
    // ends the program when it finds no display.
    static bool DisplayNamed(int argc, char** argv);

    void Initialize();

    // The text of the program's task-bar button: the main form's icon name, which is
    // separate from its caption. A change shows with the next display frame.
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title);

    // The name of the program's installed desktop entry, without ".desktop": docks
    // and task managers tie the program's windows and progress to its launcher by it.
    void SetDesktopFileName(const std::string& name);

    // Creates a form owned by the application and raises its OnCreate. The first form
    // created becomes the main form; closing it ends Run.
    template <typename Form>
    void CreateForm(Form*& reference) {
        reference = new Form(this);
        if (!mainForm_) {
            SetMainForm(reference);
        }
        reference->AfterConstruction();
    }
    TForm* MainForm() const { return mainForm_; }

    // Dispatches every pending message, brings the screen up to date and returns.
    void ProcessMessages();
    // Waits until a message arrives, then dispatches what is pending.
    void HandleMessage();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // Shows the main form, then runs the outer message loop until Terminate is called.
    void Run();

    // Has `call` run on the user-interface thread after everything posted before it,
    // as soon as that thread is free. Callable from any thread; never blocks.
    void Post(std::function<void()> call) { Post(MessageQueue::Message{std::move(call)}); }
    void Post(MessageQueue::Message message);
    // A report: like Post, but it runs with the screen's next frame, together with
    // every report posted meanwhile, and its poster waits while the backlog is full,
    // so that a fast poster cannot grow it without bound. Returns false, posting
    // nothing, once `stop` is asked to stop while it waits.
    bool PostBounded(MessageQueue::Message message, const std::stop_token& stop);

    bool IsUserInterfaceThread() const;

    // Reports an exception that left a handler; the program goes on. The report is
    // OnException when assigned, else ShowException.
    void HandleException(std::exception_ptr exception);
    TExceptionEvent OnException;
    // The standard error box: an error icon, the title as caption, the message with a
    // full stop added when its last character sorts after ".".
    void ShowException(std::exception_ptr exception);
    static std::string ExceptionMessage(std::exception_ptr exception);

    // How many reports PostBounded lets wait at once: it bounds the memory they take.
    static constexpr std::size_t MessageBacklog = 16384;

private:
    friend class TForm;  // a main form that goes leaves the application without one
    // Tests that run one after another in one process put the application back as
    // they found it.
    friend class ::ApplicationTestState;

    bool DispatchMessages();
    void SetMainForm(TForm* form);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string title_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

// The application object, or null before it is created and after it is destroyed.
extern TApplication* Application;

}  // namespace vcl
