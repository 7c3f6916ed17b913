#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/StartupEnvironment.h"
#include "platform/desktop/OpenFile.h"
#include "tests/desktop/DesktopSessionTest.h"
#include "tests/support/DispatchUntil.h"

namespace {

namespace fs = std::filesystem;

// A name that a shell would split, quote and run parts of.
constexpr char kAwkwardName[] = "it's a \"report\"; $(touch ran) `touch ran` *.pdf";

std::string Text(const QJsonObject& call, const char* field) {
    return call.value(QLatin1String(field)).toString().toStdString();
}

class OpenFileTest : public DesktopSessionTest {
protected:
    void SetUp() override {
        original_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        DesktopSessionTest::SetUp();
        file_ = files_ / kAwkwardName;
        WriteWholeFile(file_, "%PDF-1.4\n");
    }

    // An xdg-open of the test's own, first on PATH, that records its arguments.
    void UseRecordingXdgOpen() {
        const fs::path stub = tools_ / "xdg-open";
        WriteWholeFile(stub,
                       "#!/bin/sh\n"
                       "printf '%s\\0' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.arguments\"\n");
        fs::permissions(stub, fs::perms::owner_all);
        environment_.Set("PATH", tools_.Path().string() + ":" + original_);
    }

    // What the recording xdg-open was started with.
    std::vector<std::string> XdgOpenArguments() {
        const fs::path record = tools_ / "xdg-open.arguments";
        if (!DispatchUntil([&] { return fs::exists(record); })) {
            return {};
        }
        std::vector<std::string> arguments;
        const std::string all = ReadWholeFile(record);
        for (std::size_t start = 0; start < all.size();) {
            const std::size_t end = all.find('\0', start);
            arguments.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return arguments;
    }

    TempDir files_;
    TempDir tools_;
    fs::path file_;
    std::string original_;
};

}  // namespace

TEST_F(OpenFileTest, ShowInFolderAsksTheFileManagerToSelectTheFileByItsUri) {
    DesktopServices desktop({.fileManager = true});
    UseBusOf(desktop);
    const fs::path file = files_ / "Report #3 100% \xC3\xA9, [draft].pdf";
    WriteWholeFile(file, "%PDF-1.4\n");
    ASSERT_EQ(files_.Path().string().find_first_not_of(
                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-"),
              std::string::npos)
        << "the expected URI below takes the folder as it is";

    EXPECT_TRUE(desktop::ShowInFolder(file.string()));

    const QJsonArray calls = desktop.Calls(QStringLiteral("ShowItems"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().toObject().value(QStringLiteral("uris")).toArray(),
              QJsonArray{
                  QString::fromStdString("file://" + files_.Path().string() +
                                         "/Report%20%233%20100%25%20%C3%A9%2C%20%5Bdraft%5D.pdf")});
}

// PATH has no xdg-open here: only the portal can have taken the file.
TEST_F(OpenFileTest, HandsTheFileToARunningPortal) {
    struct Case {
        const char* call;
        std::function<bool(const fs::path&)> open;
        bool folder;  // whether the portal gets the file's folder
    };
    const Case cases[] = {
        {"OpenWithDefaultApplication",
         [](const fs::path& file) { return desktop::OpenWithDefaultApplication(file.string()); },
         false},
        {"ShowInFolder without a file manager",
         [](const fs::path& file) { return desktop::ShowInFolder(file.string()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        DesktopServices desktop({.portal = true});
        UseBusOf(desktop);

        EXPECT_TRUE(c.open(file_));

        const QJsonArray calls = desktop.Calls(QStringLiteral("OpenFile"));
        ASSERT_EQ(calls.size(), 1);
        const fs::path expected = c.folder ? files_.Path() : file_;
        EXPECT_EQ(Text(calls.first().toObject(), "path"), fs::canonical(expected).string());
    }
}

TEST_F(OpenFileTest, FallsBackToXdgOpenWithThePathAsItsOneArgument) {
    struct Case {
        const char* call;
        bool bus;  // a bus without a portal or a file manager, else none
        bool showInFolder;
    };
    const Case cases[] = {
        {"OpenWithDefaultApplication, no bus", false, false},
        {"OpenWithDefaultApplication, no portal", true, false},
        {"ShowInFolder, no bus", false, true},
        {"ShowInFolder, no file manager or portal", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        std::optional<DesktopServices> desktop;
        if (c.bus) {
            desktop.emplace(DesktopServices::Offer{.notifications = true});
            UseBusOf(*desktop);
        } else {
            environment_.Unset("DBUS_SESSION_BUS_ADDRESS");
        }
        fs::remove(tools_ / "xdg-open.arguments");
        UseRecordingXdgOpen();

        EXPECT_TRUE(c.showInFolder ? desktop::ShowInFolder(file_.string())
                                   : desktop::OpenWithDefaultApplication(file_.string()));

        const fs::path expected = c.showInFolder ? files_.Path() : file_;
        EXPECT_EQ(XdgOpenArguments(), std::vector<std::string>{expected.string()});
        EXPECT_FALSE(fs::exists("ran"));
    }
}

TEST_F(OpenFileTest, FailsWhenThereIsNothingToOpenOrNothingToOpenIt) {
    // Everything that could take a file is there, but the file is not.
    DesktopServices desktop({.fileManager = true, .portal = true});
    UseBusOf(desktop);
    UseRecordingXdgOpen();
    const std::string missing = (files_ / "gone.pdf").string();
    EXPECT_FALSE(desktop::OpenWithDefaultApplication(missing));
    EXPECT_FALSE(desktop::OpenWithDefaultApplication(""));
    EXPECT_FALSE(desktop::ShowInFolder(missing));
    EXPECT_FALSE(desktop::ShowInFolder(""));
    EXPECT_TRUE(desktop.Calls(QStringLiteral("ShowItems")).isEmpty());
    EXPECT_TRUE(desktop.Calls(QStringLiteral("OpenFile")).isEmpty());

    // The file is there, but nothing could take it.
    environment_.Unset("DBUS_SESSION_BUS_ADDRESS");
    environment_.Set("PATH", noPrograms_.Path().string());
    EXPECT_FALSE(desktop::OpenWithDefaultApplication(file_.string()));
    EXPECT_FALSE(desktop::ShowInFolder(file_.string()));
}

// What this program set in its own environment at start to steer its libraries is not
// handed on to the desktop's programs.
TEST_F(OpenFileTest, ProgramsStartedLeaveOutThisProcesssOwnChoices) {
    environment_.Unset("DBUS_SESSION_BUS_ADDRESS");
    environment_.Set("ZELK_TEST_CHOICE", "1");
    environment_.Set("ZELK_TEST_OTHER", "2");
    platform::NoteChosenVariable("ZELK_TEST_CHOICE");
    const fs::path stub = tools_ / "xdg-open";
    WriteWholeFile(stub,
                   "#!/bin/sh\n"
                   "printf '%s %s' \"${ZELK_TEST_CHOICE-unset}\" \"${ZELK_TEST_OTHER-unset}\""
                   " > \"$0.tmp\" && mv \"$0.tmp\" \"$0.environment\"\n");
    fs::permissions(stub, fs::perms::owner_all);
    environment_.Set("PATH", tools_.Path().string() + ":" + original_);

    EXPECT_TRUE(desktop::OpenWithDefaultApplication(file_.string()));

    const fs::path record = tools_ / "xdg-open.environment";
    ASSERT_TRUE(DispatchUntil([&] { return fs::exists(record); }));
    EXPECT_EQ(ReadWholeFile(record), "unset 2");
}
