#include "platform/vcl/TApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "platform/vcl/TThread.h"

namespace vcl {

TApplication* Application = nullptr;

namespace {

const QEvent::Type WakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lives on the user-interface thread; a posted wake event makes that thread's event
// loop dispatch the application's message queue.
class MessageWaker : public QObject {
public:
    explicit MessageWaker(std::function<void()> onWake) : onWake_(std::move(onWake)) {}

    bool event(QEvent* event) override {
        if (event->type() != WakeEvent) {
            return QObject::event(event);
        }
        onWake_();
        return true;
    }

private:
    std::function<void()> onWake_;
};

std::string DescribeException(std::exception_ptr exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

}  // namespace

struct TApplication::Impl {
    explicit Impl(TApplication& owner, int& argc, char** argv)
        : qtApplication(argc, argv),
          waker([&owner] { owner.DispatchMessages(); }),
          queue([this] { QCoreApplication::postEvent(&waker, new QEvent(WakeEvent)); },
                MessageBacklog),
          userInterfaceThread(std::this_thread::get_id()) {}

    QCoreApplication qtApplication;
    MessageWaker waker;
    MessageQueue queue;
    const std::thread::id userInterfaceThread;
};

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
    if (Application) {
        throw std::logic_error("The application object exists already");
    }
    impl_ = std::make_unique<Impl>(*this, argc, argv);
    Application = this;
}

TApplication::~TApplication() {
    DestroyComponents();
    TThread::TerminateAllAndWait();
    DispatchMessages();
    Application = nullptr;
}

// Everything is in place once the object exists; the program entry still calls this
// first, so that start-up reads in its usual order.
void TApplication::Initialize() {
}

void TApplication::SetTitle(std::string title) {
    title_ = std::move(title);
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    DispatchMessages();
}

void TApplication::HandleMessage() {
    // A loop nested inside a posted call first finishes the batch that call was part of:
    // no wake-up is pending for it.
    if (impl_->queue.MidBatch()) {
        DispatchMessages();
        return;
    }
    // The event loop also delivers the queue's wake-ups, so window events and posted
    // calls take turns even while a worker posts without pause.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool TApplication::DispatchMessages() {
    return impl_->queue.DispatchPending([this](std::exception_ptr e) { HandleException(e); });
}

void TApplication::Run() {
    while (!terminated_) {
        HandleMessage();
    }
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

void TApplication::HandleException(std::exception_ptr exception) {
    if (OnException) {
        OnException(this, exception);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title_.c_str(), DescribeException(exception).c_str());
}

}  // namespace vcl
