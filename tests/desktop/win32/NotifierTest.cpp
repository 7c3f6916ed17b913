#include <gtest/gtest.h>
#include <windows.h>

#include "platform/desktop/Notifier.h"
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/HandlerGuard.h"
#include "platform/desktop/win32/NotifyIcon.h"

namespace {

using desktop::Notification;
using desktop::Notifier;

// Whether the run has a notification area: "present" on the display the test wrapper
// gives Wine, whose desktop process then draws one; "absent" without a display, where
// Wine has none and Shell_NotifyIconW fails. Unset: either may be.
std::string Expected() {
    const char* value = std::getenv("ZELK_TEST_NOTIFICATION_AREA");
    return value ? value : "";
}

// The notifier's message-only window: the notification area sends it the balloon's
// events, which the tests send it themselves in the system's place.
HWND NotifierWindow() {
    return FindWindowExW(HWND_MESSAGE, nullptr, desktop::kNotifyIconWindowClass, nullptr);
}

void SendBalloonEvent(HWND window, UINT event) {
    // Version 4's form: the event in the low word, the icon's id in the high.
    SendMessageW(window, desktop::kNotifyIconMessage, 0, MAKELPARAM(event, 1));
}

// The shell still holds the window's icon: only then may it be changed.
bool IconInArea(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    data.uFlags = NIF_TIP;
    wcscpy_s(data.szTip, L"probe");
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

Notification Finished(std::vector<std::string>* pressed) {
    Notification notification("Download finished", "file.zip");
    notification.AddAction("open", "Open");
    notification.AddAction("show", "Show in folder");
    notification.OnAction = [pressed](const std::string& key) { pressed->push_back(key); };
    return notification;
}

// Shows `notification`, or skips the test where no notification area takes it.
#define SHOW_OR_SKIP(notifier, notification)                                 \
    do {                                                                     \
        if (!(notifier).Show(notification)) {                                \
            ASSERT_NE(Expected(), "present");                                \
            GTEST_SKIP() << "no notification area: Shell_NotifyIconW fails"; \
        }                                                                    \
    } while (false)

TEST(Notifier, ShowsABalloonOrSaysItCannot) {
    std::vector<std::string> pressed;
    const std::string longName(300, 'x');
    Notification failed("Download failed", "The server closed the connection.");
    failed.MarkFailure();
    std::vector<Notification> notifications;
    notifications.push_back(Finished(&pressed));
    notifications.push_back(std::move(failed));
    // What a server names may be anything: too long for a balloon, cut inside a pair of
    // surrogates, not UTF-8, or empty.
    notifications.emplace_back("Download finished", longName + "\xF0\x9F\x93\xA6.zip");
    notifications.emplace_back("Download finished", std::string(255, 'y') + "\xF0\x9F\x93\xA6");
    notifications.emplace_back("Download finished", "bad\xFF\xFEname.zip");
    notifications.emplace_back("", "");

    for (Notification& notification : notifications) {
        SCOPED_TRACE(notification.Body());
        auto notifier = std::make_unique<Notifier>();
        const bool shown = notifier->Show(std::move(notification));
        if (Expected() == "present") {
            EXPECT_TRUE(shown);
        } else if (Expected() == "absent") {
            EXPECT_FALSE(shown);
        }
        const HWND window = NotifierWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(IconInArea(window), shown);
        notifier.reset();
        // Its icon and window go with it.
        EXPECT_FALSE(IconInArea(window));
        EXPECT_EQ(NotifierWindow(), nullptr);
    }
    EXPECT_TRUE(pressed.empty());
}

TEST(Notifier, ClickOnTheBalloonRunsTheFirstActionOnce) {
    std::vector<std::string> pressed;
    Notifier notifier;
    SHOW_OR_SKIP(notifier, Finished(&pressed));
    const HWND window = NotifierWindow();

    SendBalloonEvent(window, NIN_BALLOONUSERCLICK);
    EXPECT_EQ(pressed, std::vector<std::string>{"open"});
    EXPECT_FALSE(IconInArea(window));  // the click takes the icon away

    SendBalloonEvent(window, NIN_BALLOONUSERCLICK);
    EXPECT_EQ(pressed.size(), 1u);
}

TEST(Notifier, TimeoutTakesTheIconAwayWithoutAction) {
    std::vector<std::string> pressed;
    Notifier notifier;
    SHOW_OR_SKIP(notifier, Finished(&pressed));
    const HWND window = NotifierWindow();

    SendBalloonEvent(window, NIN_BALLOONTIMEOUT);
    EXPECT_FALSE(IconInArea(window));
    SendBalloonEvent(window, NIN_BALLOONUSERCLICK);
    EXPECT_TRUE(pressed.empty());

    // The next notification brings the icon back.
    ASSERT_TRUE(notifier.Show(Finished(&pressed)));
    EXPECT_TRUE(IconInArea(window));
    SendBalloonEvent(window, NIN_BALLOONUSERCLICK);
    EXPECT_EQ(pressed, std::vector<std::string>{"open"});
}

TEST(Notifier, ANewNotificationReplacesTheOneUp) {
    std::vector<std::string> first;
    std::vector<std::string> second;
    Notifier notifier;
    SHOW_OR_SKIP(notifier, Finished(&first));
    ASSERT_TRUE(notifier.Show(Finished(&second)));
    const HWND window = NotifierWindow();

    // Other events of the icon (a mouse over it, the balloon shown) change nothing.
    SendBalloonEvent(window, WM_MOUSEMOVE);
    SendBalloonEvent(window, NIN_BALLOONSHOW);
    EXPECT_TRUE(IconInArea(window));

    SendBalloonEvent(window, NIN_BALLOONUSERCLICK);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<std::string>{"open"});
}

TEST(Notifier, ClickOnANotificationWithoutActionsOnlyTakesTheIconAway) {
    Notifier notifier;
    SHOW_OR_SKIP(notifier, Notification("Download failed", "Not found."));
    const HWND window = NotifierWindow();
    SendBalloonEvent(window, NIN_BALLOONUSERCLICK);
    EXPECT_FALSE(IconInArea(window));
}

// The action may end the notifier, whose window is handling the click; an exception
// from it is reported, not thrown through the window procedure.
TEST(Notifier, ActionMayEndTheNotifierOrThrow) {
    auto notifier = std::make_unique<Notifier>();
    Notification ending("Download finished", "file.zip");
    ending.AddAction("open", "Open");
    bool ran = false;
    ending.OnAction = [&](const std::string&) {
        ran = true;
        notifier.reset();
    };
    SHOW_OR_SKIP(*notifier, std::move(ending));
    SendBalloonEvent(NotifierWindow(), NIN_BALLOONUSERCLICK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(notifier, nullptr);
    EXPECT_EQ(NotifierWindow(), nullptr);

    bool reported = false;
    platform::SetUncaughtHandler([&](std::exception_ptr) { reported = true; });
    Notifier throwing;
    Notification failing("Download finished", "file.zip");
    failing.AddAction("open", "Open");
    failing.OnAction = [](const std::string&) { throw std::runtime_error("handler failed"); };
    ASSERT_TRUE(throwing.Show(std::move(failing)));
    SendBalloonEvent(NotifierWindow(), NIN_BALLOONUSERCLICK);
    platform::SetUncaughtHandler(nullptr);
    EXPECT_TRUE(reported);
    EXPECT_FALSE(IconInArea(NotifierWindow()));
}

}  // namespace
