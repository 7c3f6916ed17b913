// The main window from the keyboard alone: Enter in a field starts the download,
// Escape anywhere stops it, during a transfer too.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <filesystem>
#include <string>

#include "platform/vcl/TApplication.h"
#include "platform/vcl/qt/TWidget.h"
#include "tests/app/MainWindowTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

using namespace vcl;
using TS = TestServer;

namespace {

class KeyboardTest : public MainWindowTest {
protected:
    // A key press as the window system delivers it: to the window's focus widget, or
    // to the window when nothing in it has the focus. Returns when the handlers have,
    // after a whole transfer when the key starts one.
    void Press(Qt::Key key, const QString& text) {
        QWidget* window = WidgetOf(*form);
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &press);
    }

    TempDir folder;
};

}  // namespace

TEST_F(KeyboardTest, EnterInEitherFieldDownloadsAsTheButtonDoes) {
    TestServer server;
    server.Route("/file.bin", TS::Ok("0123456789"));
    const struct {
        const char* name;
        bool inFolderField;
        Qt::Key key;
        QString text;
        bool downloads;
    } cases[] = {
        {"Return in the URL field", false, Qt::Key_Return, "\r", true},
        {"keypad Enter in the URL field", false, Qt::Key_Enter, "\r", true},
        {"Return in the folder field", true, Qt::Key_Return, "\r", true},
        {"a letter in the URL field", false, Qt::Key_X, "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / "file.bin");
        form->Status->SetCaption("Ready.");
        form->Edit1->SetText(server.Url("/file.bin"));
        form->Edit2->SetText(folder.Path().string());
        TEdit* field = c.inFolderField ? form->Edit2 : form->Edit1;
        field->SetEnabled(true);
        field->SetFocus();
        ASSERT_TRUE(WidgetOf(*form)->focusWidget() == WidgetOf(*field));
        int returnPressed = 0;
        const auto connection = QObject::connect(
            WidgetOf<QLineEdit>(*field), &QLineEdit::returnPressed, [&] { ++returnPressed; });
        const std::size_t requestsBefore = server.Requests().size();

        Press(c.key, c.text);

        QObject::disconnect(connection);
        EXPECT_EQ(returnPressed, 0);  // Enter is the download's, not the field's
        if (c.downloads) {
            EXPECT_EQ(form->Status->Caption(), "Done.");
            EXPECT_EQ(ReadWholeFile(folder / "file.bin"), "0123456789");
            EXPECT_EQ(server.Requests().size(), requestsBefore + 1);
            EXPECT_EQ(form->Http->URL, server.Url("/file.bin"));
        } else {
            EXPECT_EQ(form->Status->Caption(), "Ready.");
            EXPECT_EQ(server.Requests().size(), requestsBefore);
            EXPECT_EQ(form->Edit1->Text(), server.Url("/file.bin") + "x");
        }
    }
}

TEST_F(KeyboardTest, EscapeStopsWhereverTheFocusIs) {
    const struct {
        const char* name;
        TWinControl* focus;  // null: nothing in the window
    } cases[] = {
        {"the URL field", form->Edit1},
        {"the browse button", form->Button1},
        {"the paste button", form->BitBtn1},
        {"nothing", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.focus) {
            c.focus->SetFocus();
        } else if (QWidget* focus = WidgetOf(*form)->focusWidget()) {
            focus->clearFocus();
        }
        ASSERT_TRUE(WidgetOf(*form)->focusWidget() == (c.focus ? WidgetOf(*c.focus) : nullptr));
        form->Http->URL = "http://example.com/pending.bin";
        form->Timer1->SetEnabled(true);

        Press(Qt::Key_Escape, "\x1b");

        // What the stop button does: a fresh reader, the statistics stopped.
        EXPECT_EQ(form->Http->URL, "");
        EXPECT_EQ(form->FindComponent("Http"), form->Http);
        EXPECT_FALSE(form->Timer1->Enabled());
    }
}

TEST_F(KeyboardTest, EnterStartsATransferThatEscapeStops) {
    TestServer server;
    server.Route("/stalls.bin", {TS::Send(TS::Response(200, {"Content-Length: 100000"})),
                                 TS::SendPattern(3000), TS::Stall()});
    form->Edit1->SetText(server.Url("/stalls.bin"));
    form->Edit2->SetText(folder.Path().string());
    form->Edit1->SetFocus();
    // From the message loop that the transfer runs, as a key the user presses.
    AtFirstProgress([this] { Application->Post([this] { Press(Qt::Key_Escape, "\x1b"); }); });

    Press(Qt::Key_Return, "\r");  // returns although the server never ends

    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(form->Status->Caption(), "Copying...");
    // Escape may come before the rest of what the server sent has been reported.
    EXPECT_GT(form->Gauge1->Progress(), 0);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Http->URL, "");  // a fresh reader: the stopped one had the URL
    EXPECT_FALSE(std::filesystem::exists(folder / "stalls.bin"));
}
