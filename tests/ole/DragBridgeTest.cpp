// Qt's drag events on a registered edit box reach its drop target as OLE calls, and
// the target's answers go back to the events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <functional>
#include <stdexcept>

#include "platform/ole/OleIdl.h"
#include "platform/ole/ShlObj.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/qt/TWidget.h"
#include "tests/ole/DragSources.h"
#include "tests/ole/OleSession.h"
#include "tests/ole/RecordingDropTarget.h"

using namespace oletest;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

class DragBridgeTest : public testing::Test {
protected:
    DragBridgeTest() {
        form.SetBounds(100, 200, 400, 300);
        edit->SetParent(&form);
        edit->SetBounds(10, 20, 200, 24);
        edit->SetText("typed");
    }
    void SetUp() override { ASSERT_EQ(RegisterDragDrop(edit->Handle(), &target), S_OK); }
    // Qt remembers the widget that took the last enter until a leave or drop, even
    // past the widget's end; no drag may outlast its test.
    void TearDown() override {
        QDragLeaveEvent leave;
        QApplication::sendEvent(vcl::WidgetOf(form), &leave);
    }

    QLineEdit* Line() const { return vcl::WidgetOf<QLineEdit>(*edit); }

    // Sends an event to the edit box and says whether it was accepted.
    bool Send(QEvent& event) {
        QApplication::sendEvent(Line(), &event);
        return event.isAccepted();
    }
    // The action the enter answers with; IgnoreAction for a refusal.
    Qt::DropAction Enter(Qt::DropActions actions = AllActions,
                         Qt::MouseButtons buttons = Qt::LeftButton,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint at = {5, 7}) {
        QDragEnterEvent event(at, actions, mime.get(), buttons, modifiers);
        EXPECT_TRUE(Send(event));  // taken even when refused, see below
        return event.dropAction();
    }
    bool Move(Qt::DropActions actions = AllActions, Qt::MouseButtons buttons = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint at = {5, 7}) {
        QDragMoveEvent event(at, actions, mime.get(), buttons, modifiers);
        return Send(event);
    }
    void Leave() {
        QDragLeaveEvent event;
        Send(event);
    }
    // The action the drop answers with; IgnoreAction when it was refused.
    Qt::DropAction DropAt(Qt::DropActions actions = AllActions,
                          Qt::MouseButtons buttons = Qt::NoButton,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint at = {5, 7}) {
        QDropEvent event(at, actions, mime.get(), buttons, modifiers);
        return Send(event) ? event.dropAction() : Qt::IgnoreAction;
    }

    POINTL ScreenPoint(QPoint at) const {
        const vcl::TPoint screen = edit->ClientToScreen({at.x(), at.y()});
        return POINTL{screen.X, screen.Y};
    }

    RecordingDropTarget target;  // outlives the registration
    OleSession ole;
    vcl::TForm form{nullptr};
    vcl::TEdit* edit = new vcl::TEdit(&form);
    std::unique_ptr<QMimeData> mime = FirefoxLinkDrag("http://example.com/a.zip", "A");
};

}  // namespace

TEST_F(DragBridgeTest, ForwardsADragInOrderWithItsDataKeysAndPoints) {
    target.answer = DROPEFFECT_LINK;
    EXPECT_EQ(Enter(AllActions, Qt::LeftButton, Qt::ShiftModifier, {5, 7}), Qt::LinkAction);
    EXPECT_TRUE(Move(Qt::CopyAction | Qt::LinkAction, Qt::LeftButton, Qt::ControlModifier, {6, 9}));
    EXPECT_EQ(DropAt(AllActions, Qt::NoButton, Qt::AltModifier, {8, 11}), Qt::LinkAction);

    ASSERT_THAT(target.Names(), ElementsAre("DragEnter", "DragOver", "Drop"));
    const auto& enter = target.calls[0];
    const auto& over = target.calls[1];
    const auto& drop = target.calls[2];
    EXPECT_EQ(enter.allowed, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    EXPECT_EQ(over.allowed, DROPEFFECT_COPY | DROPEFFECT_LINK);
    EXPECT_EQ(enter.keys, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(over.keys, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(drop.keys, MK_ALT);
    for (const auto& [call, at] : {std::pair(enter, QPoint(5, 7)), std::pair(over, QPoint(6, 9)),
                                   std::pair(drop, QPoint(8, 11))}) {
        EXPECT_EQ(call.point.x, ScreenPoint(at).x) << call.name;
        EXPECT_EQ(call.point.y, ScreenPoint(at).y) << call.name;
    }
    // One data object for the whole drag, offering the link's formats.
    EXPECT_NE(enter.data, nullptr);
    EXPECT_EQ(drop.data, enter.data);
    EXPECT_THAT(enter.formats, UnorderedElementsAre(CFSTR_INETURLA, "CF_TEXT",
                                                    CFSTR_FILEDESCRIPTORA, CFSTR_FILECONTENTS));
}

TEST_F(DragBridgeTest, ReportsEveryButtonAndModifierInTheKeyState) {
    const struct {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        DWORD keys;
    } cases[] = {
        {Qt::NoButton, Qt::NoModifier, 0},
        {Qt::LeftButton, Qt::NoModifier, MK_LBUTTON},
        {Qt::RightButton, Qt::NoModifier, MK_RBUTTON},
        {Qt::MiddleButton, Qt::NoModifier, MK_MBUTTON},
        {Qt::NoButton, Qt::ShiftModifier, MK_SHIFT},
        {Qt::NoButton, Qt::ControlModifier, MK_CONTROL},
        {Qt::NoButton, Qt::AltModifier, MK_ALT},
        {Qt::LeftButton | Qt::RightButton,
         Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier,
         MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL | MK_ALT},
        {Qt::NoButton, Qt::MetaModifier | Qt::KeypadModifier, 0},
    };
    Enter();
    for (const auto& c : cases) {
        Move(AllActions, c.buttons, c.modifiers);
        EXPECT_EQ(target.calls.back().keys, c.keys) << target.calls.size();
    }
}

// What the target chooses goes back to each event as its drop action; no effect, or
// one the source does not allow, refuses.
TEST_F(DragBridgeTest, AnswersEachEventWithTheTargetsChoice) {
    const struct {
        Qt::DropActions allowed;
        DWORD answer;
        Qt::DropAction action;
    } cases[] = {
        {AllActions, DROPEFFECT_COPY, Qt::CopyAction},
        {AllActions, DROPEFFECT_MOVE, Qt::MoveAction},
        {AllActions, DROPEFFECT_LINK, Qt::LinkAction},
        {AllActions, DROPEFFECT_NONE, Qt::IgnoreAction},
        {Qt::CopyAction, DROPEFFECT_LINK, Qt::IgnoreAction},
        {AllActions, DROPEFFECT_COPY | DROPEFFECT_LINK, Qt::CopyAction},
        {Qt::MoveAction | Qt::LinkAction, DROPEFFECT_COPY | DROPEFFECT_LINK, Qt::LinkAction},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer << ", allowed " << c.allowed);
        target.answer = c.answer;
        EXPECT_EQ(Enter(c.allowed), c.action);

        QDragMoveEvent move({5, 7}, c.allowed, mime.get(), Qt::LeftButton, Qt::NoModifier);
        move.accept();  // Qt carries the last answer over; the target's replaces it
        EXPECT_EQ(Send(move), c.action != Qt::IgnoreAction);
        EXPECT_EQ(move.dropAction(), c.action);

        QDropEvent drop(QPointF(5, 7), c.allowed, mime.get(), Qt::NoButton, Qt::NoModifier);
        EXPECT_EQ(Send(drop), c.action != Qt::IgnoreAction);
        EXPECT_EQ(drop.dropAction(), c.action);
    }
    EXPECT_EQ(target.calls.size(), std::size(cases) * 3);
}

// OLE keeps a target that refused the enter informed until the drag ends, and lets
// it change its mind; Qt would do neither for a widget that refused its enter.
TEST_F(DragBridgeTest, ARefusedDragStaysWithTheTarget) {
    target.answer = DROPEFFECT_NONE;
    EXPECT_EQ(Enter(), Qt::IgnoreAction);
    EXPECT_FALSE(Move());
    target.answer = DROPEFFECT_MOVE;
    EXPECT_TRUE(Move());
    EXPECT_EQ(DropAt(), Qt::MoveAction);

    target.answer = DROPEFFECT_NONE;
    Enter();
    Move();
    Leave();
    EXPECT_THAT(target.Names(), ElementsAre("DragEnter", "DragOver", "DragOver", "Drop",
                                            "DragEnter", "DragOver", "DragLeave"));
}

TEST_F(DragBridgeTest, LeavesTheEditBoxsTextAlone) {
    mime = PlainTextDrag("dropped text");
    // The line edit would insert the text of a drop it saw, taken or refused.
    for (const DWORD answer : {DROPEFFECT_COPY, DROPEFFECT_NONE}) {
        target.answer = answer;
        Enter(Qt::CopyAction | Qt::MoveAction);
        Move(Qt::CopyAction | Qt::MoveAction);
        DropAt(Qt::CopyAction | Qt::MoveAction);
        EXPECT_EQ(edit->Text(), "typed") << answer;
    }
    EXPECT_THAT(target.Names(),
                ElementsAre("DragEnter", "DragOver", "Drop", "DragEnter", "DragOver", "Drop"));
    EXPECT_THAT(target.calls[0].formats, ElementsAre("CF_TEXT"));
}

TEST_F(DragBridgeTest, LeavingEndsTheDragAndLetsGoOfTheData) {
    Enter();
    Move();
    Leave();
    ASSERT_THAT(target.Names(), ElementsAre("DragEnter", "DragOver", "DragLeave"));
    IDataObject* data = target.held.Get();
    data->AddRef();
    EXPECT_EQ(data->Release(), 1u);  // the target's own reference is the last one

    // Nothing reaches the target between drags, and a drop needs an enter first.
    EXPECT_FALSE(Move());
    Leave();
    EXPECT_EQ(DropAt(), Qt::IgnoreAction);
    EXPECT_EQ(target.calls.size(), 3u);

    // The next drag has data of its own.
    mime = PlainTextDrag("next");
    Enter();
    EXPECT_THAT(target.calls.back().formats, ElementsAre("CF_TEXT"));
}

TEST_F(DragBridgeTest, AnEnterWithoutALeaveClosesTheDragBefore) {
    Enter();
    Enter();
    EXPECT_THAT(target.Names(), ElementsAre("DragEnter", "DragLeave", "DragEnter"));
}

TEST_F(DragBridgeTest, ATargetThatFailsOrThrowsRefusesTheDrag) {
    target.result = E_FAIL;
    EXPECT_EQ(Enter(), Qt::IgnoreAction);
    // A failed enter leaves the target out of the rest of that drag.
    EXPECT_FALSE(Move());
    Leave();
    EXPECT_THAT(target.Names(), ElementsAre("DragEnter"));

    target.result = S_OK;
    target.during = [](const std::string& call) {
        if (call == "Drop") {
            throw std::runtime_error("handler failed");
        }
    };
    EXPECT_EQ(Enter(), Qt::CopyAction);
    EXPECT_EQ(DropAt(), Qt::IgnoreAction);
    EXPECT_THAT(target.Names(), ElementsAre("DragEnter", "DragEnter", "Drop"));
    EXPECT_EQ(edit->Text(), "typed");
}

TEST_F(DragBridgeTest, ATargetMayRevokeItselfDuringACall) {
    // Each drag ends with the call that revokes; that call's answer still counts.
    const struct {
        const char* call;
        std::function<bool()> drag;
    } cases[] = {
        {"DragEnter", [this] { return Enter() == Qt::CopyAction; }},
        {"DragOver", [this] { return Enter() == Qt::CopyAction && Move(); }},
        {"Drop", [this] { return Enter() == Qt::CopyAction && DropAt() == Qt::CopyAction; }},
        {"DragLeave", [this] { return Enter() == Qt::CopyAction && (Leave(), true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        target.calls.clear();
        target.during = [this, &c](const std::string& call) {
            if (call == c.call) {
                EXPECT_EQ(RevokeDragDrop(edit->Handle()), S_OK);
            }
        };
        EXPECT_TRUE(c.drag());
        EXPECT_EQ(target.calls.back().name, c.call);
        EXPECT_EQ(target.references, 0u);
        EXPECT_FALSE(Line()->acceptDrops());

        target.during = nullptr;
        ASSERT_EQ(RegisterDragDrop(edit->Handle(), &target), S_OK);
    }
}

TEST_F(DragBridgeTest, ARevokedEditBoxTakesNoDrops) {
    EXPECT_TRUE(Line()->acceptDrops());
    ASSERT_EQ(RevokeDragDrop(edit->Handle()), S_OK);
    EXPECT_FALSE(Line()->acceptDrops());

    QDragEnterEvent enter({5, 7}, AllActions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(Send(enter));
    EXPECT_FALSE(Move());
    EXPECT_EQ(DropAt(), Qt::IgnoreAction);
    Leave();
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(edit->Text(), "typed");
}

TEST_F(DragBridgeTest, RevokingDuringADragEndsItQuietly) {
    Enter();
    ASSERT_EQ(RevokeDragDrop(edit->Handle()), S_OK);
    // The target may be what is going away: it hears nothing more of the drag.
    EXPECT_THAT(target.Names(), ElementsAre("DragEnter"));
    EXPECT_EQ(target.references, 0u);
    IDataObject* data = target.held.Get();
    data->AddRef();
    EXPECT_EQ(data->Release(), 1u);
    EXPECT_FALSE(Line()->acceptDrops());
}
