// Registering windows as drop targets: what is refused, and how long a target is held.
#include <gtest/gtest.h>

#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/ole/OleIdl.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/qt/TWidget.h"
#include "tests/ole/OleSession.h"
#include "tests/ole/RecordingDropTarget.h"

using namespace oletest;

// With no OLE session the call is refused and the target gains no reference.
TEST(RegisterDragDrop, RefusesEveryCallBeforeOleInitialize) {
    RecordingDropTarget target;
    vcl::TForm form(nullptr);
    EXPECT_EQ(RegisterDragDrop(form.Handle(), &target), CO_E_NOTINITIALIZED);
    EXPECT_EQ(target.references, 0u);

    // And again once the last OleUninitialize has matched the calls before it.
    OleInitialize(nullptr);
    // One initialize matched by one uninitialize returns to the state before either.
    OleUninitialize();
    EXPECT_EQ(RegisterDragDrop(form.Handle(), &target), CO_E_NOTINITIALIZED);
}

TEST(RegisterDragDrop, RefusesWhatCannotBeRegistered) {
    RecordingDropTarget target;
    OleSession ole;
    vcl::TForm form(nullptr);
    // Filled from an edit destroyed at the end of the block below, so it names a window that is
    // gone.
    HWND goneWindow = nullptr;
    {
        vcl::TEdit gone(nullptr);
        goneWindow = gone.Handle();
    }
    EXPECT_EQ(RegisterDragDrop(form.Handle(), nullptr), E_INVALIDARG);
    EXPECT_EQ(RegisterDragDrop(goneWindow, &target), DRAGDROP_E_INVALIDHWND);
    // A handle value that names no window at all.
    EXPECT_EQ(RegisterDragDrop(reinterpret_cast<HWND>(std::uintptr_t{0x7FFF0123}), &target),
              DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(RegisterDragDrop(nullptr, &target), DRAGDROP_E_INVALIDHWND);
    // None of the refused calls kept a reference to the target.
    EXPECT_EQ(target.references, 0u);

    ASSERT_EQ(RegisterDragDrop(form.Handle(), &target), S_OK);
    RecordingDropTarget second;
    // A second registration for the same window is refused without taking a reference, and the
    // first stays in place.
    EXPECT_EQ(RegisterDragDrop(form.Handle(), &second), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(second.references, 0u);
    EXPECT_EQ(RevokeDragDrop(form.Handle()), S_OK);

    // Once revoked, the window has nothing left to revoke.
    EXPECT_EQ(RevokeDragDrop(form.Handle()), DRAGDROP_E_NOTREGISTERED);
    // The handle of a destroyed window is refused here as well.
    EXPECT_EQ(RevokeDragDrop(goneWindow), DRAGDROP_E_INVALIDHWND);
}

TEST(RegisterDragDrop, HoldsTheTargetAndTakesDropsUntilRevoked) {
    RecordingDropTarget target;
    OleSession ole;
    vcl::TForm form(nullptr);
    QWidget* widget = vcl::WidgetOf(form);
    // Turned off first, so the check below shows that registering turns drops on.
    widget->setAcceptDrops(false);

    ASSERT_EQ(RegisterDragDrop(form.Handle(), &target), S_OK);
    // Registering holds exactly one reference until the window is revoked.
    EXPECT_EQ(target.references, 1u);
    EXPECT_TRUE(widget->acceptDrops());

    EXPECT_EQ(RevokeDragDrop(form.Handle()), S_OK);
    EXPECT_EQ(target.references, 0u);
    EXPECT_FALSE(widget->acceptDrops());

    // The window can be registered again, with another target.
    RecordingDropTarget next;
    EXPECT_EQ(RegisterDragDrop(form.Handle(), &next), S_OK);
    EXPECT_EQ(RevokeDragDrop(form.Handle()), S_OK);
    EXPECT_EQ(next.references, 0u);
}

TEST(RegisterDragDrop, LetsGoOfTheTargetOfAWindowThatWentFirst) {
    RecordingDropTarget target;
    OleSession ole;
    auto edit = std::make_unique<vcl::TEdit>(nullptr);
    const HWND window = edit->Handle();
    ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);

    // Destroying the window alone does not release the target.
    edit.reset();
    EXPECT_EQ(target.references, 1u);  // until someone revokes it
    // Revoking the dead handle reports it as invalid but still releases the target it held.
    EXPECT_EQ(RevokeDragDrop(window), DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(target.references, 0u);
}

TEST(OleUninitialize, LetsGoOfRemainingRegistrationsAtTheLastCount) {
    RecordingDropTarget formTarget;
    RecordingDropTarget editTarget;
    vcl::TForm form(nullptr);
    auto* edit = new vcl::TEdit(&form);
    edit->SetParent(&form);

    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    // A nested initialize answers S_FALSE and needs its own uninitialize.
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    ASSERT_EQ(RegisterDragDrop(form.Handle(), &formTarget), S_OK);
    ASSERT_EQ(RegisterDragDrop(edit->Handle(), &editTarget), S_OK);

    // Only the first of two uninitialize calls so far, so both registrations remain.
    OleUninitialize();
    EXPECT_EQ(formTarget.references, 1u);
    EXPECT_EQ(editTarget.references, 1u);

    // The last matching call releases every registration and turns drops off on the widgets.
    OleUninitialize();
    EXPECT_EQ(formTarget.references, 0u);
    EXPECT_EQ(editTarget.references, 0u);
    EXPECT_FALSE(vcl::WidgetOf(form)->acceptDrops());
    EXPECT_FALSE(vcl::WidgetOf(*edit)->acceptDrops());
    // After that, registering is refused as before any initialize.
    EXPECT_EQ(RegisterDragDrop(form.Handle(), &formTarget), CO_E_NOTINITIALIZED);
}
