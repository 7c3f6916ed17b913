// Which registered window a drag over nested widgets reaches: the innermost registered
// one under the pointer decides, as with OLE, whatever Qt offers to the parents.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "platform/ole/OleIdl.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/qt/TWidget.h"
#include "tests/ole/DragSources.h"
#include "tests/ole/OleSession.h"
#include "tests/ole/RecordingDropTarget.h"

using namespace oletest;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A form registered for files, with a registered URL field, a disabled field and a
// button, laid out like the main window.
class DragBridgeRoutingTest : public testing::Test {
protected:
    DragBridgeRoutingTest() {
        form.SetBounds(100, 200, 400, 300);
        for (auto [control, top] :
             {std::pair<vcl::TWinControl*, int>(urlField, 10), {folderField, 50}, {button, 90}}) {
            control->SetParent(&form);
            control->SetBounds(10, top, 200, 24);
        }
        folderField->SetEnabled(false);
    }
    void SetUp() override {
        ASSERT_EQ(RegisterDragDrop(form.Handle(), &formTarget), S_OK);
        ASSERT_EQ(RegisterDragDrop(urlField->Handle(), &urlTarget), S_OK);
    }

    // Sends a drag to `control` as Qt's window does to the widget under the pointer:
    // enter and a move at `at`, then the drop. Gives the drop's action.
    Qt::DropAction DragOnto(const vcl::TControl& control, QPoint at = {5, 5}) {
        return DeliverDrag(vcl::WidgetOf(control), *mime, AllActions, at).dropped;
    }

    RecordingDropTarget formTarget;
    RecordingDropTarget urlTarget;
    OleSession ole;
    vcl::TForm form{nullptr};
    vcl::TEdit* urlField = new vcl::TEdit(&form);
    vcl::TEdit* folderField = new vcl::TEdit(&form);
    vcl::TButton* button = new vcl::TButton(&form);
    std::unique_ptr<QMimeData> mime = FileManagerDrag({"file:///tmp/a.txt"});
};

}  // namespace

TEST_F(DragBridgeRoutingTest, ARegisteredFieldTakesTheDragsOverIt) {
    urlTarget.answer = DROPEFFECT_LINK;
    EXPECT_EQ(DragOnto(*urlField), Qt::LinkAction);
    EXPECT_THAT(urlTarget.Names(), ElementsAre("DragEnter", "DragOver", "Drop"));
    EXPECT_THAT(formTarget.Names(), IsEmpty());
}

TEST_F(DragBridgeRoutingTest, ADragTheFieldRefusesGoesToNoOtherTarget) {
    urlTarget.answer = DROPEFFECT_NONE;
    EXPECT_EQ(DragOnto(*urlField), Qt::IgnoreAction);
    EXPECT_THAT(urlTarget.Names(), ElementsAre("DragEnter", "DragOver", "DragLeave"));
    EXPECT_THAT(formTarget.Names(), IsEmpty());
}

TEST_F(DragBridgeRoutingTest, TheFormTakesTheDragsOverItsOtherControls) {
    for (const vcl::TControl* control : {static_cast<const vcl::TControl*>(button),
                                         static_cast<const vcl::TControl*>(folderField)}) {
        formTarget.calls.clear();
        EXPECT_EQ(DragOnto(*control, {7, 3}), Qt::CopyAction);
        ASSERT_THAT(formTarget.Names(), ElementsAre("DragEnter", "DragOver", "Drop"));
        const vcl::TPoint screen = control->ClientToScreen({7, 3});
        EXPECT_EQ(formTarget.calls[0].point.x, screen.X);
        EXPECT_EQ(formTarget.calls[0].point.y, screen.Y);
    }
    EXPECT_THAT(urlTarget.Names(), IsEmpty());
}

TEST_F(DragBridgeRoutingTest, AFieldThatIsDisabledLeavesItsDragsToTheForm) {
    urlField->SetEnabled(false);
    EXPECT_EQ(DragOnto(*urlField), Qt::CopyAction);
    EXPECT_THAT(formTarget.Names(), ElementsAre("DragEnter", "DragOver", "Drop"));
    EXPECT_THAT(urlTarget.Names(), IsEmpty());
}
