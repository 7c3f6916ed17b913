// Filling the two fields: the paste button, the folder browser, links and files
// dropped on the window, the drop targets' registration, and all of it during a
// transfer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/desktop/KnownFolders.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/qt/TWidget.h"
#include "tests/app/MainWindowTest.h"
#include "tests/ole/DragSources.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

using namespace vcl;
using namespace std::chrono_literals;
using TS = TestServer;

namespace {

// Whether a drag onto `widget` ended in a drop that was taken.
bool DragOnto(QWidget* widget, const QMimeData& mime) {
    // A drag counts as taken when DeliverDrag reports any drop action other than Qt::IgnoreAction;
    // a refused target leaves it at IgnoreAction, which is what the "name of nothing" case
    // expects.
    return oletest::DeliverDrag(widget, mime).dropped != Qt::IgnoreAction;
}

// Answers the folder browser once it is open, from inside its own loop: `answer` gets
// the dialog and accepts or rejects it.
QFileDialog* OpenFileDialog() {
    // Looks through every top-level widget for a visible QFileDialog, so a hidden dialog from an
    // earlier answer is passed over; nullptr means the browser is not open yet.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Answers the folder browser once it is open, as the user would.
void AnswerFolderBrowser(std::function<void(QFileDialog&)> answer) {
    // A zero-delay timer fires only once a message loop runs, here the loop the modal browser
    // enters after the click, so the answer must be queued before ClickBrowse, which returns only
    // after the dialog closes.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Polls for up to five seconds, processing events so the dialog can appear; if none opens
        // by then, `answer` is never called.
        while (!OpenFileDialog() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents();
            std::this_thread::sleep_for(1ms);
        }
        if (QFileDialog* dialog = OpenFileDialog()) {
            answer(*dialog);
        }
    });
}

class InputTest : public MainWindowTest {
protected:
    // Clicks go through the Qt widgets, so they take the same signal path as a user's click
    // instead of calling the form's handlers directly.
    void ClickPaste() { WidgetOf<QPushButton>(*form->BitBtn1)->click(); }
    void ClickBrowse() { WidgetOf<QPushButton>(*form->Button1)->click(); }
    // The key code is always Key_X; the line edit inserts the event's text, so only `c` decides
    // what appears in the field.
    void TypeIntoUrlField(char c) {
        const QString text(QChar::fromLatin1(c));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, text);
        // sendEvent delivers synchronously, so the field can be checked on the very next line.
        QApplication::sendEvent(UrlField(), &press);
    }
    QWidget* UrlField() { return WidgetOf(*form->Edit1); }
    // A spot of the window outside the URL field: the gauge.
    QWidget* ElsewhereOnTheWindow() { return WidgetOf(*form->Gauge1); }
};

}  // namespace

TEST_F(InputTest, PasteLeavesTheClipboardsTextAloneOrNothing) {
    QClipboard* clipboard = QApplication::clipboard();
    const struct {
        const char* name;
        std::function<void()> fillClipboard;
        int selectionStart;
        int selectionLength;  // -1: caret only
        const char* field;
    } cases[] = {
        {"text, nothing selected", [=] { clipboard->setText("http://example.com/a.zip"); }, 0, -1,
         "http://example.com/a.zip"},
        {"text, part selected", [=] { clipboard->setText("http://example.com/b.zip"); }, 7, 4,
         "http://example.com/b.zip"},
        {"text, caret in the middle", [=] { clipboard->setText("http://example.com/c.zip"); }, 9,
         -1, "http://example.com/c.zip"},
        {"empty clipboard", [=] { clipboard->clear(); }, 0, -1, ""},
        {"a picture",
         [=] {
             QImage picture(4, 4, QImage::Format_RGB32);
             picture.fill(Qt::red);
             clipboard->setImage(picture);
         },
         0, -1, ""},
    };
    // Each case expects the whole field to become the clipboard's text, whatever the selection or
    // caret, and an empty clipboard or a picture to leave the field empty rather than keep the old
    // URL.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same old URL, so a paste that inserted at the caret or over
        // the selection would show as a leftover fragment, e.g. the selection 7,4 or the caret at
        // 9.
        form->Edit1->SetText("http://old.example.org/previous.bin");
        if (c.selectionLength >= 0) {
            form->Edit1->SetSelection(c.selectionStart, c.selectionLength);
        } else {
            form->Edit1->SetSelection(c.selectionStart, 0);
        }
        c.fillClipboard();
        ClickPaste();
        EXPECT_EQ(form->Edit1->Text(), c.field);
    }
}

TEST_F(InputTest, FolderBrowserSetsTheFolderFieldOnlyWhenAFolderIsChosen) {
    // A session without a bus, so without the desktop portal: the dialog is Qt's.
    ScopedEnvironment environment;
    TempDir runtime;
    // With no session bus and an empty runtime folder, the browser opens as Qt's own QFileDialog,
    // the kind OpenFileDialog can find and answer.
    environment.Unset("DBUS_SESSION_BUS_ADDRESS");
    environment.Set("XDG_RUNTIME_DIR", runtime.Path().string());
    TempDir folders;
    const std::filesystem::path sub = folders / "Downloads here";
    std::filesystem::create_directory(sub);
    const std::string before = form->Edit2->Text();

    QString title;
    QString start;
    bool foldersOnly = false;
    std::string typedWhileOpen;
    form->Edit1->SetText("");
    // Runs inside the browser's modal loop: records its title, start folder and folders-only mode,
    // types into the URL field to see whether the window still takes input, then cancels.
    AnswerFolderBrowser([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        start = dialog.directory().absolutePath();
        foldersOnly = dialog.fileMode() == QFileDialog::Directory &&
                      dialog.testOption(QFileDialog::ShowDirsOnly);
        TypeIntoUrlField('x');
        typedWhileOpen = form->Edit1->Text();
        dialog.reject();
    });
    ClickBrowse();
    EXPECT_EQ(typedWhileOpen, "");  // the window takes no input while the browser is open
    TypeIntoUrlField('x');
    EXPECT_EQ(form->Edit1->Text(), "x");
    EXPECT_EQ(title, "Selecteer map");
    EXPECT_TRUE(foldersOnly);
    // The expected start is the desktop folder when it exists, else home, compared in canonical
    // form against the dialog's absolute path.
    const std::string startFolder = DirectoryExists(desktop::DesktopFolder())
                                        ? desktop::DesktopFolder()
                                        : desktop::HomeFolder();
    EXPECT_EQ(start.toStdString(), std::filesystem::canonical(startFolder).string());
    EXPECT_EQ(form->Edit2->Text(), before);  // cancelled

    const struct {
        const char* name;
        std::string choose;
        std::string field;
    } picks[] = {
        {"a subfolder", sub.string(), sub.string()},
        {"the root folder", "/", "/"},
    };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.name);
        AnswerFolderBrowser([&](QFileDialog& dialog) {
            // Both the directory and the selected file point at the chosen folder, so accepting
            // picks that folder.
            dialog.setDirectory(QString::fromStdString(pick.choose));
            dialog.selectFile(QString::fromStdString(pick.choose));
            static_cast<QDialog&>(dialog).accept();  // as the Choose button does
        });
        ClickBrowse();
        EXPECT_EQ(form->Edit2->Text(), pick.field);
    }
}

TEST_F(InputTest, DropsFillTheUrlField) {
    TempDir folder;
    // This file is never written, so its URI names nothing readable.
    const auto missingShortcut = folder / "Gone.url";  // a shortcut that cannot be read
    const auto uriOf = [](const std::filesystem::path& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path.string())).toEncoded().toStdString();
    };
    const auto shortcutUri = uriOf(missingShortcut);
    // Files on disk: the window's target takes no name of nothing.
    const std::filesystem::path files[] = {folder / "a.txt", folder / "b c.txt", folder / "d"};
    for (const auto& file : files) {
        WriteWholeFile(file, "x");
    }
    const struct {
        const char* name;
        std::unique_ptr<QMimeData> drag;
        bool ontoUrlField;
        std::string field;
        // Defaults to true, so only the last case spells out a refused drop.
        bool taken = true;
    } cases[] = {
        {"a link onto the URL field",
         oletest::FirefoxLinkDrag("http://example.com/files/setup.zip", "Setup"), true,
         "http://example.com/files/setup.zip"},
        {"a link whose data cannot be read", oletest::FileManagerDrag({shortcutUri}), true, ""},
        {"three files elsewhere on the window",
         oletest::FileManagerDrag({uriOf(files[0]), uriOf(files[1]), uriOf(files[2])}), false,
         files[0].string()},
        {"a name of nothing elsewhere on the window", oletest::FileManagerDrag({shortcutUri}),
         false, "http://old.example.org/previous.bin", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->Edit1->SetText("http://old.example.org/previous.bin");
        // A drag goes either onto the URL field or onto the gauge, which stands for the rest of
        // the window.
        EXPECT_EQ(DragOnto(c.ontoUrlField ? UrlField() : ElsewhereOnTheWindow(), *c.drag), c.taken);
        EXPECT_EQ(form->Edit1->Text(), c.field);
    }
}

TEST_F(InputTest, AFailedRegistrationIsReportedAndTheWindowGoesOn) {
    std::vector<std::string> reported;
    // The application's exception handler is swapped only around the second form's construction,
    // so just its reports are collected and the earlier handler is back afterwards.
    const TExceptionEvent previousReport = Application->OnException;
    Application->OnException = TExceptionEvent(nullptr, [&](TObject*, std::exception_ptr e) {
        reported.push_back(TApplication::ExceptionMessage(e));
    });
    // Without OLE every registration is refused.
    OleUninitialize();
    auto* second = new TForm1(Application);
    second->AfterConstruction();
    OleInitialize(nullptr);
    Application->OnException = previousReport;

    // Exactly one report, naming Edit1, and the form still reaches "Ready.", so the failure does
    // not end construction.
    EXPECT_EQ(reported, std::vector<std::string>{"Failed to Register Edit1."});
    EXPECT_EQ(second->Status->Caption(), "Ready.");
    delete second;
}

TEST_F(InputTest, PasteBrowseAndDropDuringATransferLeaveItAlone) {
    TestServer server;
    server.Route("/slow.bin", {TS::Send(TS::Response(200, {"Content-Length: 6000"})),
                               TS::SendPattern(2000), TS::Pause(500ms), TS::SendPattern(4000)});
    TempDir target;
    TempDir elsewhere;
    form->Edit1->SetText(server.Url("/slow.bin"));
    form->Edit2->SetText(target.Path().string());
    // `done` lives in the mutable lambda; std::exchange returns its previous value, so the first
    // progress report runs the checks and later reports only update the figures.
    form->Http->OnProgress = TReadProgress(nullptr, [this, &elsewhere, done = false](
                                                        TObject* sender, std::int64_t total,
                                                        std::int64_t readed,
                                                        const std::string& name) mutable {
        form->HttpProgress(sender, total, readed, name);
        if (std::exchange(done, true)) {
            return;
        }
        // This runs while the server pauses 500 ms after the first 2000 bytes, so the transfer is
        // mid-flight for the paste, the browse and the drop.
        QApplication::clipboard()->setText("http://example.com/pasted.bin");
        ClickPaste();
        EXPECT_EQ(form->Edit1->Text(), "http://example.com/pasted.bin");
        AnswerFolderBrowser([&](QFileDialog& dialog) {
            dialog.setDirectory(QString::fromStdString(elsewhere.Path().string()));
            dialog.selectFile(QString::fromStdString(elsewhere.Path().string()));
            static_cast<QDialog&>(dialog).accept();  // as the Choose button does
        });
        ClickBrowse();
        EXPECT_EQ(form->Edit2->Text(), elsewhere.Path().string());
        EXPECT_TRUE(DragOnto(UrlField(), *oletest::FirefoxLinkDrag("http://example.com/x", "X")));
        EXPECT_EQ(form->Edit1->Text(), "http://example.com/x");
    });

    // The click returns only after the whole transfer, so the checks below see its end.
    WidgetOf<QToolButton>(*form->SpeedButton1)->click();

    EXPECT_EQ(form->Status->Caption(), "Done.");
    // The running reader keeps its URL and folder: the file of 6000 bytes lands in `target`, none
    // in `elsewhere`, although both fields changed mid-transfer.
    EXPECT_EQ(form->Http->URL, server.Url("/slow.bin"));
    EXPECT_EQ(std::filesystem::file_size(target / "slow.bin"), 6000u);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "slow.bin"));
}

TEST_F(InputTest, DroppedLinkIsDownloadedByteForByte) {
    TestServer server;
    std::string body(200 * 1024 + 1, '\0');
    // Byte i is i*13+5 modulo 256, e.g. 5, 18, 31, and at i=20 the value 265 wraps to 9; as 13 is
    // odd, every 256 bytes cover all byte values, zero included.
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(i * 13 + 5);
    }
    server.Route("/files/dropped.bin", TS::Ok(body));
    TempDir target;
    form->Edit2->SetText(target.Path().string());

    ASSERT_TRUE(DragOnto(
        UrlField(), *oletest::ChromiumLinkDrag(server.Url("/files/dropped.bin"), "Dropped file")));
    ASSERT_EQ(form->Edit1->Text(), server.Url("/files/dropped.bin"));
    WidgetOf<QToolButton>(*form->SpeedButton1)->click();

    EXPECT_EQ(form->Status->Caption(), "Done.");
    // EXPECT_TRUE over == reports only true or false on a mismatch, not the two 200 KiB bodies.
    EXPECT_TRUE(ReadWholeFile(target / "dropped.bin") == body);
}
