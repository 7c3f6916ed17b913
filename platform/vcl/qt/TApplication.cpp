#include "platform/vcl/TApplication.h"

#include <QApplication>
#include <QDirIterator>
#include <QEvent>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/HandlerGuard.h"
#include "platform/desktop/PlatformChoice.h"
#include "platform/vcl/DeferredDisplay.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/FrameClock.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TThread.h"
#include "platform/vcl/qt/QtConvert.h"
#include "platform/vcl/qt/TWidget.h"

namespace vcl {

namespace {

// What a posted call asks of the user-interface thread: a dispatch at once, or one
// with the screen's next frame.
const QEvent::Type DispatchNowEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type FrameWantedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lives on the user-interface thread; the events posted to it carry the message
// queue's wake-ups over to that thread.
class MessageWaker : public QObject {
public:
    MessageWaker(std::function<void()> onDispatchNow, std::function<void()> onFrameWanted)
        : onDispatchNow_(std::move(onDispatchNow)), onFrameWanted_(std::move(onFrameWanted)) {}

    // Callable from any thread.
    void Wake(QEvent::Type type) {
        // Qt guards its queue of posted events with locks that ThreadSanitizer cannot
        // see. Posters take a lock of ours, so it sees them apart; the release, taken
        // up in event(), shows it the hand-over to this thread, which never waits.
        auto* event = new QEvent(type);
        std::lock_guard lock(postMutex_);
        handOvers_.fetch_add(1, std::memory_order_release);
        QCoreApplication::postEvent(this, event);
    }

    bool event(QEvent* event) override {
        handOvers_.load(std::memory_order_acquire);
        if (event->type() == DispatchNowEvent) {
            onDispatchNow_();
            return true;
        }
        if (event->type() == FrameWantedEvent) {
            onFrameWanted_();
            return true;
        }
        return QObject::event(event);
    }

private:
    std::function<void()> onDispatchNow_;
    std::function<void()> onFrameWanted_;
    std::mutex postMutex_;
    std::atomic<unsigned> handOvers_ = 0;
};

// The title as the main form's icon name, brought up to date once per display frame:
// during a transfer it may change with every progress report.
class TitleDisplay : public TDeferredDisplay {
public:
    explicit TitleDisplay(const TApplication& application) : application_(application) {}
    void UpdateDisplay() override {
        if (TForm* form = application_.MainForm()) {
            WidgetOf(*form)->setWindowIconText(ToQString(application_.Title()));
        }
    }

private:
    const TApplication& application_;
};

// The program's icon, at every size it carries as resources under MAINICON; the
// window manager and the task switcher pick the size they draw.
void LoadMainIcon() {
    QIcon icon;
    QDirIterator pictures(QStringLiteral(":/MAINICON"), QDir::Files, QDirIterator::Subdirectories);
    while (pictures.hasNext()) {
        icon.addFile(pictures.next());
    }
    if (!icon.isNull()) {
        QApplication::setWindowIcon(icon);
    }
}

void ReadLocaleFormats() {
    const QLocale locale = QLocale::system();
    FormatSettings.DecimalSeparator = FromQString(locale.decimalPoint());
    FormatSettings.ThousandSeparator = FromQString(locale.groupSeparator());
}

}  // namespace

// One clock for the screen: a frame dispatches the reports that wait, then brings the
// displays up to date, so what a report changed shows in the frame that took it. A
// plain post (a stop, the end of a transfer) dispatches at once, outside the frames.
struct TApplication::Impl {
    explicit Impl(TApplication& owner, int& argc, char** argv)
        : platformChoice(argc, argv),
          qtApplication(argc, argv),
          clock([&owner] {
              owner.DispatchMessages();
              UpdateDisplaysNow();
          }),
          waker([&owner] { owner.DispatchMessages(); }, [this] { clock.Request(); }),
          queue([this] { waker.Wake(DispatchNowEvent); }, [this] { waker.Wake(FrameWantedEvent); },
                MessageBacklog),
          userInterfaceThread(std::this_thread::get_id()),
          title(owner) {
        // The application, not Qt, decides when the program ends.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // Before the Qt application, which reads it.
    desktop::PlatformChoice platformChoice;
    QApplication qtApplication;
    FrameClock clock;
    MessageWaker waker;
    MessageQueue queue;
    const std::thread::id userInterfaceThread;
    TitleDisplay title;
};

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
    if (Application) {
        throw std::logic_error("The application object exists already");
    }
    impl_ = std::make_unique<Impl>(*this, argc, argv);
    ReadLocaleFormats();
    LoadMainIcon();
    Application = this;
    platform::SetUncaughtHandler([this](std::exception_ptr e) { HandleException(e); });
}

TApplication::~TApplication() {
    DestroyComponents();
    mainForm_ = nullptr;
    TThread::TerminateAllAndWait();
    DispatchMessages();
    platform::SetUncaughtHandler(nullptr);
    Application = nullptr;
}

bool TApplication::DisplayNamed(int argc, char** argv) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(variable)) {
            return true;
        }
    }
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    return desktop::HasQtOption(arguments, "platform") ||
           desktop::HasQtOption(arguments, "display");
}

// Everything is in place once the object exists; the program entry still calls this
// first, so that start-up reads in its usual order.
void TApplication::Initialize() {
}

void TApplication::SetTitle(std::string title) {
    if (title == title_) {
        return;
    }
    title_ = std::move(title);
    impl_->title.RequestDisplay();
}

void TApplication::SetDesktopFileName(const std::string& name) {
    QGuiApplication::setDesktopFileName(ToQString(name));
}

void TApplication::SetMainForm(TForm* form) {
    mainForm_ = form;
    impl_->title.UpdateDisplay();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    DispatchMessages();
    UpdateDisplaysNow();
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
    // Qt's plain dispatcher delivers posted events before it waits, not after: what
    // woke it is delivered here, so that the caller sees it before it waits again.
    QCoreApplication::sendPostedEvents();
}

bool TApplication::DispatchMessages() {
    return impl_->queue.DispatchPending([this](std::exception_ptr e) { HandleException(e); });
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

void TApplication::ShowException(std::exception_ptr exception) {
    QMessageBox box(QMessageBox::Critical, ToQString(title_),
                    ToQString(ExceptionMessage(exception)), QMessageBox::Ok,
                    mainForm_ ? WidgetOf(*mainForm_) : nullptr);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace vcl
