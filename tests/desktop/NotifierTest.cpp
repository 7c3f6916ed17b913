#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/Notifier.h"
#include "tests/desktop/DesktopSessionTest.h"
#include "tests/support/DispatchUntil.h"

namespace {

using Keys = std::vector<std::string>;

desktop::Notification Finished(Keys* pressed = nullptr) {
    desktop::Notification notification("Download finished", "report.pdf");
    notification.AddAction("open", "Open");
    notification.AddAction("show", "Show in folder");
    if (pressed) {
        notification.OnAction = [pressed](const std::string& key) { pressed->push_back(key); };
    }
    return notification;
}

// The id the server gave the last notification it got.
unsigned LastId(DesktopServices& desktop) {
    const QJsonArray calls = desktop.Calls(QStringLiteral("Notify"));
    return calls.isEmpty() ? 0 : calls.last().toObject().value(QStringLiteral("id")).toInt();
}

std::string Text(const QJsonObject& call, const char* field) {
    return call.value(QLatin1String(field)).toString().toStdString();
}

}  // namespace

using NotifierTest = DesktopSessionTest;

TEST_F(NotifierTest, NotificationArrivesWithItsTextsIconAndDesktopEntry) {
    DesktopServices desktop({.notifications = true});
    UseBusOf(desktop);
    desktop::Notifier notifier;

    EXPECT_TRUE(notifier.Show(desktop::Notification("Download failed",
                                                    "\xC3\x9C"
                                                    "berweisung M\xC3\xA4rz: 404")));

    const QJsonArray calls = desktop.Calls(QStringLiteral("Notify"));
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject call = calls.first().toObject();
    EXPECT_EQ(Text(call, "summary"), "Download failed");
    EXPECT_EQ(Text(call, "body"),
              "\xC3\x9C"
              "berweisung M\xC3\xA4rz: 404");
    EXPECT_EQ(Text(call, "app_icon"), "zelk-downloader");
    EXPECT_EQ(Text(call, "desktop_entry"), "zelk-downloader");
}

TEST_F(NotifierTest, OffersButtonsOnlyWhereTheServerDrawsThem) {
    struct Case {
        const char* capabilities;
        QStringList actions;
    };
    const Case cases[] = {
        {"body,actions", {"open", "Open", "show", "Show in folder"}},
        {"actions", {"open", "Open", "show", "Show in folder"}},
        {"body,action-icons", {}},
        {"body", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities);
        DesktopServices desktop({.notifications = true, .capabilities = c.capabilities});
        UseBusOf(desktop);
        desktop::Notifier notifier;

        EXPECT_TRUE(notifier.Show(Finished()));

        const QJsonArray calls = desktop.Calls(QStringLiteral("Notify"));
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(
            calls.first().toObject().value(QStringLiteral("actions")).toVariant().toStringList(),
            c.actions);
    }
}

TEST_F(NotifierTest, PressedButtonReachesOnActionOnTheUserInterfaceThread) {
    DesktopServices desktop({.notifications = true});
    UseBusOf(desktop);
    desktop::Notifier notifier;
    Keys pressed;
    std::vector<std::thread::id> threads;
    desktop::Notification notification = Finished();
    notification.OnAction = [&](const std::string& key) {
        pressed.push_back(key);
        threads.push_back(std::this_thread::get_id());
    };
    ASSERT_TRUE(notifier.Show(std::move(notification)));
    const unsigned id = LastId(desktop);

    desktop.PressButton(id, "open");
    ASSERT_TRUE(DispatchUntil([&] { return pressed.size() == 1; }));
    desktop.PressButton(id, "show");
    ASSERT_TRUE(DispatchUntil([&] { return pressed.size() == 2; }));

    EXPECT_EQ(pressed, (Keys{"open", "show"}));
    EXPECT_EQ(threads, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
}

// Any client on the bus can send a signal that looks like the server's, and every
// program that notifies hears every press.
TEST_F(NotifierTest, AnswersOnlyTheServerAndOnlyForItsOwnNotifications) {
    DesktopServices desktop({.notifications = true});
    UseBusOf(desktop);
    desktop::Notifier notifier;
    desktop::Notifier otherProgram;
    Keys first, second, others;
    ASSERT_TRUE(notifier.Show(Finished(&first)));
    const unsigned firstId = LastId(desktop);
    ASSERT_TRUE(notifier.Show(Finished(&second)));
    const unsigned secondId = LastId(desktop);
    ASSERT_TRUE(otherProgram.Show(Finished(&others)));
    const unsigned othersId = LastId(desktop);

    desktop.PressButtonAsStranger(firstId, "open");
    desktop.PressButton(othersId, "open");
    desktop.PressButton(secondId, "show");
    // The presses arrive in order: once the last one is in, so are the others.
    ASSERT_TRUE(DispatchUntil([&] { return !second.empty() && !others.empty(); }));

    EXPECT_EQ(first, Keys{});
    EXPECT_EQ(second, Keys{"show"});
    EXPECT_EQ(others, Keys{"open"});
}

TEST_F(NotifierTest, TakesBackOnGoingTheNotificationsWhoseButtonsItStillAnswers) {
    DesktopServices desktop({.notifications = true});
    UseBusOf(desktop);
    unsigned open = 0;
    {
        desktop::Notifier notifier;
        Keys pressed;
        ASSERT_TRUE(notifier.Show(Finished(&pressed)));
        open = LastId(desktop);
        ASSERT_TRUE(notifier.Show(Finished(&pressed)));
        const unsigned dismissed = LastId(desktop);
        ASSERT_TRUE(notifier.Show(desktop::Notification("Download failed", "No such host")));

        desktop.Close(dismissed);
        desktop.PressButton(open, "open");  // handled after the close
        ASSERT_TRUE(DispatchUntil([&] { return !pressed.empty(); }));
        EXPECT_TRUE(desktop.Calls(QStringLiteral("CloseNotification")).isEmpty());
    }

    const QJsonArray closed = desktop.Calls(QStringLiteral("CloseNotification"));
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.first().toObject().value(QStringLiteral("id")).toInt(),
              static_cast<int>(open));
}

TEST_F(NotifierTest, WithoutBusOrServerShowsNothingAndFailsNothing) {
    enum class Session { NoBusNamed, NamedBusGone, BusWithoutServer };
    for (const Session session :
         {Session::NoBusNamed, Session::NamedBusGone, Session::BusWithoutServer}) {
        SCOPED_TRACE(static_cast<int>(session));
        std::optional<DesktopServices> desktop;
        if (session == Session::NamedBusGone) {
            environment_.Set("DBUS_SESSION_BUS_ADDRESS",
                             "unix:path=" + (runtime_ / "gone").string());
        } else if (session == Session::BusWithoutServer) {
            desktop.emplace(DesktopServices::Offer{.fileManager = true, .portal = true});
            UseBusOf(*desktop);
        }
        desktop::Notifier notifier;

        EXPECT_FALSE(notifier.Show(Finished()));
        EXPECT_FALSE(notifier.Show(desktop::Notification("Download failed", "No such host")));
    }
}

TEST_F(NotifierTest, FindsTheBusInTheRuntimeFolderWhenNoAddressIsNamed) {
    DesktopServices desktop({.notifications = true});
    // Characters that a D-Bus address must escape.
    const std::filesystem::path runtime = runtime_ / "run time,=%;1";
    std::filesystem::create_directory(runtime);
    std::filesystem::create_symlink(desktop.SocketPath(), runtime / "bus");
    environment_.Set("XDG_RUNTIME_DIR", runtime.string());
    desktop::Notifier notifier;

    EXPECT_TRUE(notifier.Show(Finished()));
    EXPECT_EQ(desktop.Calls(QStringLiteral("Notify")).size(), 1);
}
