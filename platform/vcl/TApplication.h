#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "platform/vcl/MessageQueue.h"
#include "platform/vcl/TComponent.h"
#include "platform/vcl/TEvent.h"

namespace vcl {

using TExceptionEvent = TEvent<TObject*, std::exception_ptr>;

// The application object: the user-interface thread's message loop, the title, and
// the queue through which other threads have calls run on the user-interface thread.
// The program creates exactly one, on the thread that becomes the user-interface
// thread; while it exists, `Application` points to it. Destroying it destroys the
// components it owns, stops every thread still running and waits for them.
class TApplication : public TComponent {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();

    const std::string& Title() const { return title_; }
    void SetTitle(std::string title);

    // Dispatches every pending message and returns at once.
    void ProcessMessages();
    // Waits until a message arrives, then dispatches what is pending.
    void HandleMessage();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // The outer message loop: runs until Terminate is called.
    void Run();

    // Has `call` run on the user-interface thread after everything posted before it.
    // Callable from any thread; never blocks.
    void Post(std::function<void()> call) { Post(MessageQueue::Message{std::move(call)}); }
    void Post(MessageQueue::Message message);
    // Like Post, but waits while the backlog is full, so that a fast poster cannot
    // grow it without bound. Returns false, posting nothing, once `stop` is asked to
    // stop while it waits.
    bool PostBounded(MessageQueue::Message message, const std::stop_token& stop);

    bool IsUserInterfaceThread() const;

    // Reports an exception that left a handler; the program goes on.
    void HandleException(std::exception_ptr exception);
    // Replaces the default report of HandleException.
    TExceptionEvent OnException;

    // How many posted calls PostBounded lets wait at once.
    static constexpr std::size_t MessageBacklog = 4096;

private:
    bool DispatchMessages();

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string title_;
    bool terminated_ = false;
};

// The application object, or null before it is created and after it is destroyed.
extern TApplication* Application;

}  // namespace vcl
