// Drags shaped like real programs' drags, delivered as Qt events to a form laid out
// like the main window: the URL field's target and the form's file target read what
// the user would expect; the URL target reports link, never move, and the file target copy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

#include "droptargets/DropTarget.h"
#include "droptargets/DropURLTarget.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/qt/TWidget.h"
#include "tests/ole/DragSources.h"
#include "tests/ole/OleSession.h"
#include "tests/support/TempDir.h"

using namespace oletest;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

DWORD EffectOf(Qt::DropAction action) {
    switch (action) {
        case Qt::CopyAction:
            return DROPEFFECT_COPY;
        case Qt::MoveAction:
            return DROPEFFECT_MOVE;
        case Qt::LinkAction:
            return DROPEFFECT_LINK;
        default:
            return DROPEFFECT_NONE;
    }
}

// What each target saw in its OnDrop.
struct Dropped {
    std::string target;
    std::string linkUrl;
    std::vector<std::string> files;
    int effect = 0;
};

class BridgeToDropTargetsTest : public testing::Test {
protected:
    BridgeToDropTargetsTest() {
        form.SetBounds(100, 200, 400, 300);
        urlField->SetParent(&form);
        urlField->SetBounds(10, 10, 200, 24);
        urlTarget->Dragtypes = dtMove | dtLink;
        urlTarget->GetDataOnEnter = true;
        urlTarget->OnDrop = TDropTargetEvent(
            nullptr, [this](vcl::TObject*, vcl::TShiftState, vcl::TPoint, int& effect) {
                drops.push_back({"url", urlTarget->LinkUrl(), {}, effect});
            });
        fileTarget->Dragtypes = dtCopy;
        fileTarget->OnDrop = TDropTargetEvent(
            nullptr, [this](vcl::TObject*, vcl::TShiftState, vcl::TPoint, int& effect) {
                drops.push_back({"file", {}, fileTarget->FileList, effect});
            });
        urlTarget->Register(urlField);
        fileTarget->Register(&form);
    }
    ~BridgeToDropTargetsTest() override {
        urlTarget->Unregister();
        fileTarget->Unregister();
    }

    OleSession ole;
    vcl::TForm form{nullptr};
    vcl::TEdit* urlField = new vcl::TEdit(&form);
    TDropURLTarget* urlTarget = new TDropURLTarget(&form);
    TDropFileTarget* fileTarget = new TDropFileTarget(&form);
    std::vector<Dropped> drops;
};

const std::string PageUrl = "https://example.com/files/setup.zip";
const std::string WideUrl = "https://例え.jp/ü?q=ä";
const std::string WideTitle = "Übersicht – Straße";

}  // namespace

TEST_F(BridgeToDropTargetsTest, RealDragsReachTheTargetsWithTheirEffects) {
    TempDir folder;
    const auto shortcut = folder / "Example Site.url";
    WriteWholeFile(shortcut, "[InternetShortcut]\r\nURL=https://example.org/from-file\r\n");
    const std::string shortcutUri =
        QUrl::fromLocalFile(QString::fromStdString(shortcut.string())).toEncoded().toStdString();
    ASSERT_NE(shortcutUri.find("%20"), std::string::npos);
    // Files on disk, one in a folder with a space: the file target takes no name of
    // nothing.
    std::filesystem::create_directory(folder / "My Documents");
    const std::vector<std::string> threeFiles = {(folder / "a.txt").string(),
                                                 (folder / "My Documents" / "b.pdf").string(),
                                                 (folder / "c.iso").string()};
    std::vector<std::string> threeUris;
    for (const std::string& file : threeFiles) {
        WriteWholeFile(file, "x");
        threeUris.push_back(
            QUrl::fromLocalFile(QString::fromStdString(file)).toEncoded().toStdString());
    }
    ASSERT_NE(threeUris[1].find("My%20Documents"), std::string::npos);
    const auto threeFilesDrag = [&threeUris] { return FileManagerDrag(threeUris); };

    enum Onto { UrlField, Form };
    const struct {
        const char* drag;
        std::unique_ptr<QMimeData> mime;
        Onto onto;
        Qt::DropActions allowed;
        Qt::DropAction over;
        Qt::DropAction dropped;
        std::optional<std::string> linkUrl;  // seen in OnDrop of the URL target
        std::string linkTitle;
        std::vector<std::string> files;  // seen in OnDrop of the file target
    } cases[] = {
        // The URL target never reports a move at the drop: link where allowed.
        {"Firefox link",
         FirefoxLinkDrag(PageUrl, "Example Page"),
         UrlField,
         AllActions,
         Qt::MoveAction,
         Qt::LinkAction,
         PageUrl,
         "Example Page",
         {}},
        {"Chromium link on X11",
         ChromiumLinkDrag(PageUrl, "Example Page"),
         UrlField,
         AllActions,
         Qt::MoveAction,
         Qt::LinkAction,
         PageUrl,
         "Example Page",
         {}},
        {"Chromium link on Wayland",
         ChromiumWaylandLinkDrag(PageUrl),
         UrlField,
         Qt::CopyAction | Qt::LinkAction,
         Qt::LinkAction,
         Qt::LinkAction,
         PageUrl,
         PageUrl,
         {}},
        {"Firefox link, non-ASCII",
         FirefoxLinkDrag(WideUrl, WideTitle),
         UrlField,
         AllActions,
         Qt::MoveAction,
         Qt::LinkAction,
         WideUrl,
         WideTitle,
         {}},
        {"Firefox link on X11, non-ASCII",
         FirefoxLinkDragOnX11(WideUrl, WideTitle),
         UrlField,
         AllActions,
         Qt::MoveAction,
         Qt::LinkAction,
         WideUrl,
         WideTitle,
         {}},
        {"a shortcut file",
         FileManagerDrag({shortcutUri}),
         UrlField,
         AllActions,
         Qt::MoveAction,
         Qt::LinkAction,
         "https://example.org/from-file",
         "Example Site",
         {}},
        // GTK file managers add the paths as text; the file list is what counts.
        {"a shortcut file from a GTK file manager",
         GtkFileManagerDrag({shortcutUri}, {shortcut.string()}),
         UrlField,
         AllActions,
         Qt::MoveAction,
         Qt::LinkAction,
         "https://example.org/from-file",
         "Example Site",
         {}},
        {"plain text",
         PlainTextDrag("example.com/x"),
         UrlField,
         Qt::CopyAction | Qt::MoveAction,
         Qt::MoveAction,
         Qt::IgnoreAction,
         "example.com/x",
         "example.com/x",
         {}},
        // Files that are no shortcut: the drop happens, with no URL.
        {"three files on the URL field",
         threeFilesDrag(),
         UrlField,
         AllActions,
         Qt::MoveAction,
         Qt::LinkAction,
         "",
         "",
         {}},
        {"three files on the form", threeFilesDrag(), Form, AllActions, Qt::CopyAction,
         Qt::CopyAction, std::nullopt, "", threeFiles},
        {"a link on the form",
         FirefoxLinkDrag(PageUrl, "Example Page"),
         Form,
         AllActions,
         Qt::IgnoreAction,
         Qt::IgnoreAction,
         std::nullopt,
         "",
         {}},
        // Refused by the URL field, and not handed on to the form's target.
        {"files allowing copy only, on the URL field",
         threeFilesDrag(),
         UrlField,
         Qt::CopyAction,
         Qt::IgnoreAction,
         Qt::IgnoreAction,
         std::nullopt,
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drag);
        drops.clear();
        const vcl::TControl& control = c.onto == UrlField ? static_cast<vcl::TControl&>(*urlField)
                                                          : static_cast<vcl::TControl&>(form);
        const auto [over, dropped] = DeliverDrag(vcl::WidgetOf(control), *c.mime, c.allowed);
        EXPECT_EQ(over, c.over);
        EXPECT_EQ(dropped, c.dropped);

        std::vector<Dropped> expected;
        if (c.linkUrl) {
            expected.push_back({"url", *c.linkUrl, {}, 0});
        }
        if (!c.files.empty()) {
            expected.push_back({"file", {}, c.files, 0});
        }
        ASSERT_EQ(drops.size(), expected.size());
        for (std::size_t i = 0; i < drops.size(); ++i) {
            EXPECT_EQ(drops[i].target, expected[i].target);
            EXPECT_EQ(drops[i].linkUrl, expected[i].linkUrl);
            EXPECT_THAT(drops[i].files, ElementsAreArray(expected[i].files));
            EXPECT_EQ(drops[i].effect, static_cast<int>(EffectOf(dropped)));
        }
        if (c.linkUrl) {
            EXPECT_EQ(urlTarget->LinkTitle(), c.linkTitle);
        }
        EXPECT_EQ(urlTarget->LinkUrl(), "");  // cleared after the drop
        EXPECT_EQ(urlField->Text(), "");      // the line edit's own drop never ran
    }
}
