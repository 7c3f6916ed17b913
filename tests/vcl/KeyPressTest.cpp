// Key presses from Qt's key events to the form's and the controls' OnKeyPress: the
// form's preview, the control, keys that a handler consumes, and the characters.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/qt/TWidget.h"

using namespace vcl;

namespace {

// A form with an edit box and a push button whose key presses are logged as
// "<sender> <character code>".
class KeyPressTest : public testing::Test {
protected:
    // The form is the owner of both controls, as the ComponentCount check in the last test relies
    // on, and their parent, so they live in its window.
    void SetUp() override {
        form.SetName("Form");
        edit = new TEdit(&form);
        edit->SetName("Edit");
        edit->SetParent(&form);
        button = new TButton(&form);
        button->SetName("Button");
        button->SetParent(&form);
        form.OnKeyPress = Logger(formConsumes);
        edit->OnKeyPress = Logger(controlConsumes);
        button->OnKeyPress = Logger(controlConsumes);
    }

    // consumes is held by reference, so each handler reads formConsumes or controlConsumes as they
    // are when the key arrives, and each case can set them before pressing.
    TKeyPressEvent Logger(const char& consumes) {
        return TKeyPressEvent(nullptr, [this, &consumes](TObject* sender, char& key) {
            const auto* component = dynamic_cast<TComponent*>(sender);
            // The cast to unsigned char logs é as 233 rather than a negative number.
            log.push_back((component ? component->Name() : "?") + " " +
                          std::to_string(static_cast<unsigned char>(key)));
            if (key == consumes) {
                // A key of 0 marks the press as consumed; the cases show that it then reaches
                // neither the control's handler nor the edit box.
                key = 0;
            }
        });
    }

    // Delivers a key press as the window system does: to the window's focus widget, or
    // to the window when nothing in it has the focus.
    void Press(Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* window = WidgetOf(form);
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        // sendEvent delivers synchronously, so the log and the edit box are final when Press
        // returns.
        QCoreApplication::sendEvent(target, &press);
    }

    TForm form{nullptr};
    TEdit* edit = nullptr;
    TButton* button = nullptr;
    char formConsumes = 0;     // the form's handler sets this key to 0
    char controlConsumes = 0;  // so does the control's
    std::vector<std::string> log;
};

// Which widget holds the focus before the press, and so which one Press sends the event to.
enum class Focus { Edit, Button, Nothing };

}  // namespace

TEST_F(KeyPressTest, FormPreviewsThenControlAndZeroConsumes) {
    struct Setup {
        bool keyPreview;
        Focus focus;
        Qt::Key key;
        const char* text;      // as the window system gives it, in UTF-8
        char formConsumes;     // the key the form's handler sets to 0
        char controlConsumes;  // and the control's
    };
    struct Outcome {
        std::vector<std::string> log;
        const char* editText;  // what the edit box holds afterwards
        int returnPressed;     // how often the edit box itself saw Return
    };
    // Each case reads: the form's preview, the focus, the key and its text, the key each handler
    // consumes, then the expected log, edit text and Return count. Keys whose character is past
    // Latin-1, keys without a character, and Tab log nothing, even where both handlers would
    // consume them.
    const struct {
        const char* name;
        Setup setup;
        Outcome outcome;
    } cases[] = {
        {"a letter: the form, then the edit box, then Qt",
         {true, Focus::Edit, Qt::Key_X, "x", 0, 0},
         {{"Form 120", "Edit 120"}, "x", 0}},
        {"the form consumes it",
         {true, Focus::Edit, Qt::Key_X, "x", 'x', 0},
         {{"Form 120"}, "", 0}},
        {"the edit box consumes it",
         {true, Focus::Edit, Qt::Key_X, "x", 0, 'x'},
         {{"Form 120", "Edit 120"}, "", 0}},
        {"without preview the form sees nothing",
         {false, Focus::Edit, Qt::Key_X, "x", 'x', 0},
         {{"Edit 120"}, "x", 0}},
        {"Return",
         {true, Focus::Edit, Qt::Key_Return, "\r", 0, 0},
         {{"Form 13", "Edit 13"}, "", 1}},
        {"keypad Enter without text, consumed",
         {true, Focus::Edit, Qt::Key_Enter, "", 0, '\r'},
         {{"Form 13", "Edit 13"}, "", 0}},
        {"Return the form consumes",
         {true, Focus::Edit, Qt::Key_Return, "\r", '\r', 0},
         {{"Form 13"}, "", 0}},
        // The edit box leaves Escape to its parent: the form hears of it once, or not at all.
        {"Escape",
         {true, Focus::Edit, Qt::Key_Escape, "\x1b", 0, 0},
         {{"Form 27", "Edit 27"}, "", 0}},
        {"Escape without text or preview",
         {false, Focus::Edit, Qt::Key_Escape, "", 0, 0},
         {{"Edit 27"}, "", 0}},
        {"a push button has the focus",
         {true, Focus::Button, Qt::Key_Escape, "\x1b", 0, 0},
         {{"Form 27", "Button 27"}, "", 0}},
        {"nothing has the focus, preview",
         {true, Focus::Nothing, Qt::Key_Escape, "\x1b", 0, 0},
         {{"Form 27"}, "", 0}},
        {"nothing has the focus, no preview",
         {false, Focus::Nothing, Qt::Key_X, "x", 0, 0},
         {{"Form 120"}, "", 0}},
        {"a Latin-1 letter",
         {true, Focus::Edit, Qt::Key_Eacute, "\u00e9", 0, 0},
         {{"Form 233", "Edit 233"}, "\u00e9", 0}},
        {"a character past Latin-1 raises nothing",
         {true, Focus::Edit, Qt::Key_unknown, "\u20ac", 'x', 'x'},
         {{}, "\u20ac", 0}},
        {"a key without a character raises nothing",
         {true, Focus::Edit, Qt::Key_F5, "", 0, 0},
         {{}, "", 0}},
        {"Tab raises nothing", {true, Focus::Edit, Qt::Key_Tab, "\t", '\t', '\t'}, {{}, "", 0}},
    };
    for (const auto& [name, setup, outcome] : cases) {
        SCOPED_TRACE(name);
        form.SetKeyPreview(setup.keyPreview);
        formConsumes = setup.formConsumes;
        controlConsumes = setup.controlConsumes;
        // The edit box is cleared on every pass so its text reflects only this case's key.
        edit->Clear();
        switch (setup.focus) {
            case Focus::Edit:
                edit->SetFocus();
                break;
            case Focus::Button:
                button->SetFocus();
                break;
            case Focus::Nothing:
                // With nothing focused, Press falls back to the window itself.
                if (QWidget* focus = WidgetOf(form)->focusWidget()) {
                    focus->clearFocus();
                }
                break;
        }
        // Press routes by the focus widget, so the case is meaningless unless the focus really is
        // where the setup asked.
        ASSERT_EQ(WidgetOf(form)->focusWidget(), setup.focus == Focus::Edit     ? WidgetOf(*edit)
                                                 : setup.focus == Focus::Button ? WidgetOf(*button)
                                                                                : nullptr);
        int returnPressed = 0;
        // Counts Return as the line edit itself sees it, apart from the handlers' log.
        const auto connection = QObject::connect(
            WidgetOf<QLineEdit>(*edit), &QLineEdit::returnPressed, [&] { ++returnPressed; });
        log.clear();

        Press(setup.key, QString::fromUtf8(setup.text));

        // returnPressed is local to this pass; leaving the connection would let a later pass write
        // to a variable already gone.
        QObject::disconnect(connection);
        EXPECT_EQ(log, outcome.log);
        EXPECT_EQ(WidgetOf<QLineEdit>(*edit)->text(), QString::fromUtf8(outcome.editText));
        EXPECT_EQ(returnPressed, outcome.returnPressed);
    }
}

TEST_F(KeyPressTest, KeysHeldWithAltAreMenuKeys) {
    form.SetKeyPreview(true);
    edit->SetFocus();
    // With Alt held, neither a letter nor Return reaches either handler despite the preview.
    Press(Qt::Key_X, "x", Qt::AltModifier);
    Press(Qt::Key_Return, "\r", Qt::AltModifier);
    EXPECT_TRUE(log.empty());
}

TEST_F(KeyPressTest, AKeyWhoseHandlerFailsIsReportedAndGoesNoFurther) {
    std::vector<std::string> reported;
    // The previous handler is put back afterwards so later tests report as before.
    const TExceptionEvent previousReport = Application->OnException;
    Application->OnException = TExceptionEvent(nullptr, [&](TObject*, std::exception_ptr e) {
        reported.push_back(TApplication::ExceptionMessage(e));
    });
    edit->OnKeyPress =
        TKeyPressEvent(nullptr, [](TObject*, char&) { throw std::runtime_error("no keys today"); });
    edit->SetFocus();

    Press(Qt::Key_X, "x");

    Application->OnException = previousReport;
    // The reported message ends with a period that the thrown text lacks.
    EXPECT_EQ(reported, std::vector<std::string>{"no keys today."});
    // After the handler throws, the key is not typed into the edit box.
    EXPECT_EQ(edit->Text(), "");
}

TEST_F(KeyPressTest, AHandlerMayDestroyTheControlItRunsFor) {
    form.SetKeyPreview(true);
    edit->SetFocus();
    form.OnKeyPress = TKeyPressEvent(nullptr, [this](TObject*, char& key) {
        if (key == VK_ESCAPE) {
            // The preview handler deletes the control the key was aimed at; the press must then
            // stop without touching it.
            delete edit;
            // Clearing the pointer keeps the fixture from using the deleted control.
            edit = nullptr;
        }
    });
    Press(Qt::Key_Escape, "\x1b");
    EXPECT_EQ(edit, nullptr);
    // Only the button remains among the form's components.
    EXPECT_EQ(form.ComponentCount(), 1);
}
