#include "platform/desktop/Notifier.h"

#include <optional>

#include "platform/base/HandlerGuard.h"
#include "platform/base/win32/WideText.h"
#include "platform/desktop/win32/NotifyIcon.h"

namespace desktop {

namespace {

// Text from elsewhere (a server's file name) may not be UTF-8: what is not shows as
// U+FFFD rather than taking the whole balloon with it.
std::wstring BalloonText(const std::string& text) {
    if (std::optional<std::wstring> wide = platform::WidenExactly(text)) {
        return *wide;
    }
    std::wstring shown;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        shown += c != 0 && c < 0x80 ? static_cast<wchar_t>(c) : L'\xFFFD';
    }
    return shown;
}

}  // namespace

// One balloon at a time: a new notification replaces the one up. A balloon draws no
// buttons, so a click on it is the first action's.
struct Notifier::Impl {
    void Ended(BalloonEnd end);

    std::optional<Notification> open;  // the one whose balloon is up
    std::unique_ptr<NotifyIcon> icon;  // from the first notification on
};

void Notifier::Impl::Ended(BalloonEnd end) {
    std::optional<Notification> ended = std::move(open);
    open.reset();
    if (end != BalloonEnd::Clicked || !ended || !ended->OnAction || ended->Actions().empty()) {
        return;
    }
    // The handler may show notifications or end the notifier: it runs from locals.
    const auto handler = ended->OnAction;
    const std::string key = ended->Actions().front().key;
    platform::Guarded([&] { handler(key); });
}

Notifier::Notifier() : impl_(std::make_unique<Impl>()) {
}

Notifier::~Notifier() = default;

bool Notifier::Show(Notification notification) {
    if (!impl_->icon) {
        Impl* impl = impl_.get();
        impl_->icon = std::make_unique<NotifyIcon>([impl](BalloonEnd end) { impl->Ended(end); });
    }
    if (!impl_->icon->ShowBalloon(BalloonText(notification.Summary()),
                                  BalloonText(notification.Body()), notification.Failure())) {
        impl_->open.reset();
        return false;
    }
    impl_->open = std::move(notification);
    return true;
}

}  // namespace desktop
