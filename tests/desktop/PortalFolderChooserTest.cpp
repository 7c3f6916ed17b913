#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/desktop/PortalFolderChooser.h"
#include "tests/desktop/DesktopSessionTest.h"
#include "tests/support/DispatchUntil.h"

namespace {

namespace fs = std::filesystem;

constexpr char kTitle[] = "Selecteer map";
constexpr char kParent[] = "x11:3a00007";

std::string Text(const QJsonObject& call, const char* field) {
    return call.value(QLatin1String(field)).toString().toStdString();
}

QString FileUri(const fs::path& path) {
    return QString::fromUtf8(
        QUrl::fromLocalFile(QString::fromStdString(path.string())).toEncoded());
}

using PortalFolderChooserTest = DesktopSessionTest;

TEST_F(PortalFolderChooserTest, AsksForAFolderAndTakesOnlyALocalFolderBack) {
    DesktopServices desktop({.fileChooser = 4});
    UseBusOf(desktop);
    TempDir folders;
    const fs::path start = folders / "Bureau";
    const fs::path chosen = folders / "Téléchargements d'été";
    fs::create_directories(start);
    fs::create_directories(chosen);
    const fs::path file = folders / "notes.txt";
    WriteWholeFile(file, "text");

    const struct {
        const char* name;
        unsigned response;
        QStringList uris;
        std::string folder;
    } cases[] = {
        {"a folder", 0, {FileUri(chosen)}, chosen.string()},
        {"the root", 0, {QStringLiteral("file:///")}, "/"},
        {"cancelled", 1, {}, ""},
        {"ended otherwise", 2, {}, ""},
        {"a file", 0, {FileUri(file)}, ""},
        {"a folder that is gone", 0, {FileUri(folders / "gone")}, ""},
        {"not local", 0, {QStringLiteral("sftp://example.org/home/ann")}, ""},
        {"two folders", 0, {FileUri(chosen), FileUri(start)}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop::PortalFolderChooser chooser;
        ASSERT_TRUE(chooser.Open(kTitle, start.string(), kParent));
        ASSERT_TRUE(DispatchUntil([&] { return !desktop.Calls("OpenFile").isEmpty(); }));
        const QJsonArray opened = desktop.Calls("OpenFile");
        const QJsonObject call = opened.last().toObject();
        EXPECT_EQ(Text(call, "title"), kTitle);
        EXPECT_EQ(Text(call, "parent_window"), kParent);
        EXPECT_EQ(Text(call, "current_folder"), start.string());
        EXPECT_TRUE(call.value("directory").toBool());
        EXPECT_TRUE(call.value("modal").toBool());

        EXPECT_FALSE(chooser.Finished());
        desktop.AnswerChooser(c.response, c.uris);
        ASSERT_TRUE(DispatchUntil([&] { return chooser.Finished(); }));
        EXPECT_EQ(chooser.Folder(), c.folder);
    }
    EXPECT_TRUE(desktop.Calls("Request.Close").isEmpty());
}

TEST_F(PortalFolderChooserTest, WithoutAPortalThatOffersFoldersNothingOpens) {
    const struct {
        const char* name;
        std::optional<DesktopServices::Offer> offer;  // none: no bus at all
    } cases[] = {
        {"no session bus", std::nullopt},
        {"no portal on the bus", DesktopServices::Offer{.notifications = true}},
        {"a portal without a file chooser", DesktopServices::Offer{.portal = true}},
        {"a file chooser that offers files only", DesktopServices::Offer{.fileChooser = 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DesktopServices> desktop;
        if (c.offer) {
            desktop.emplace(*c.offer);
            UseBusOf(*desktop);
        }
        desktop::PortalFolderChooser chooser;
        EXPECT_FALSE(chooser.Open(kTitle, "/", kParent));
        if (desktop) {
            EXPECT_TRUE(desktop->Calls("OpenFile").isEmpty());
        }
    }
}

TEST_F(PortalFolderChooserTest, ADialogStillOpenIsTakenDownWithTheChooser) {
    DesktopServices desktop({.fileChooser = 4});
    UseBusOf(desktop);
    std::string request;
    {
        desktop::PortalFolderChooser chooser;
        ASSERT_TRUE(chooser.Open(kTitle, "", ""));
        const QJsonArray opened = desktop.Calls("OpenFile");
        ASSERT_EQ(opened.size(), 1);
        request = Text(opened.first().toObject(), "request");
        EXPECT_EQ(Text(opened.first().toObject(), "current_folder"), "");
    }
    const QJsonArray closed = desktop.Calls("Request.Close");
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(Text(closed.first().toObject(), "request"), request);
}

TEST_F(PortalFolderChooserTest, APortalThatGoesEndsTheWaitWithoutAFolder) {
    DesktopServices desktop({.fileChooser = 4});
    UseBusOf(desktop);
    desktop::PortalFolderChooser chooser;
    ASSERT_TRUE(chooser.Open(kTitle, "/", kParent));
    desktop.StopPortal();
    ASSERT_TRUE(DispatchUntil([&] { return chooser.Finished(); }));
    EXPECT_EQ(chooser.Folder(), "");
}

}  // namespace
