/*
 * TForm is a top-level window over FormWidget, whose close requests go to TForm::Close so that
 * OnClose decides what happens. ApplyWindowFrame works out the frame flags and size limits from
 * the border style, the border icons and the stored size, and it runs after each change to any of
 * them. Closing the main form terminates the application instead of hiding the window, and
 * destroying the main form clears the application's pointer to it.
 */
#include "platform/vcl/Forms.h"

#include <QCloseEvent>
#include <QWidget>
#include <utility>

#include "platform/vcl/ExceptionGuard.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/qt/QtConvert.h"
#include "platform/vcl/qt/TWidget.h"

namespace vcl {

namespace {

class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm& form) : form_(form) {}

protected:
    // The form decides: Qt must not hide or destroy the window by itself.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        Guarded([this] { form_.Close(); });
    }

private:
    // The form owns this widget through its TWidget, so the reference lasts as long as the widget
    // does.
    TForm& form_;
};

}  // namespace

TForm::TForm(TComponent* owner)
    : TWinControl(owner, std::make_unique<TWidget>(new FormWidget(*this))) {
    // The window passes the focus on to its controls; it never holds it itself.
    WidgetOf(*this)->setFocusPolicy(Qt::NoFocus);
    // A form starts hidden; it is shown only through SetVisible(true).
    SetVisible(false);
    SetColor(clBtnFace);
    // The frame flags and size limits are in place before the window is first shown.
    ApplyWindowFrame();
}

TForm::~TForm() {
    // The controls go before the window they sit in.
    DestroyComponents();
    // Leaves the application with no pointer to a destroyed form.
    if (Application && Application->mainForm_ == this) {
        Application->mainForm_ = nullptr;
    }
}

void TForm::SetCaption(const std::string& caption) {
    caption_ = caption;
    WidgetOf(*this)->setWindowTitle(ToQString(caption));
}

void TForm::SetClientSize(int width, int height) {
    SetBounds(Left(), Top(), width, height);
}

void TForm::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    // For a window, the position is that of its frame.
    QWidget* widget = WidgetOf(*this);
    widget->move(left, top);
    // A form that is not sizeable gets its new size as its fixed size.
    ApplyWindowFrame();
}

void TForm::SetBorderStyle(TBorderStyle borderStyle) {
    borderStyle_ = borderStyle;
    ApplyWindowFrame();
}

void TForm::SetBorderIcons(TBorderIcons borderIcons) {
    borderIcons_ = borderIcons;
    ApplyWindowFrame();
}

void TForm::SetVisible(bool visible) {
    TWinControl::SetVisible(visible);
    // For a control with no parent, TControl::SetVisible never shows the widget, so the form shows
    // it here.
    if (visible) {
        WidgetOf(*this)->show();
    }
}

bool TForm::Active() const {
    return WidgetOf(*this)->isActiveWindow();
}

void TForm::Close() {
    // The handler may change the action: caNone keeps the window open and caMinimize minimizes it.
    TCloseAction action = caHide;
    OnClose(this, action);
    if (action == caNone) {
        return;
    }
    // For the main form any action but caNone ends the application, caMinimize included.
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
    } else if (action == caMinimize) {
        WidgetOf(*this)->showMinimized();
    } else {
        Hide();
    }
}

// A handler that fails is reported and the form goes on being created or destroyed.
void TForm::AfterConstruction() {
    Guarded([this] { OnCreate(this); });
}

void TForm::BeforeDestruction() {
    // OnDestroy runs at most once, however often destruction begins.
    if (!std::exchange(destroying_, true)) {
        Guarded([this] { OnDestroy(this); });
    }
}

void TForm::ApplyColor() {
    TWinControl::ApplyColor();
    WidgetOf(*this)->setAutoFillBackground(true);
}

void TForm::ApplyWindowFrame() {
    QWidget* widget = WidgetOf(*this);
    Qt::WindowFlags flags = Qt::Window;
    if (borderStyle_ == bsNone) {
        flags |= Qt::FramelessWindowHint;
    } else {
        // With CustomizeWindowHint, only the buttons flagged below appear on the frame.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (borderIcons_ & biSystemMenu) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (borderIcons_ & biMinimize) {
                flags |= Qt::WindowMinimizeButtonHint;
            }
            if ((borderIcons_ & biMaximize) && borderStyle_ == bsSizeable) {
                flags |= Qt::WindowMaximizeButtonHint;
            }
        }
    }
    // Flags are set only when they differ, because setting them hides a shown window, which is
    // then shown again.
    if (widget->windowFlags() != flags) {
        const bool shown = widget->isVisible();
        widget->setWindowFlags(flags);  // hides a shown window
        if (shown) {
            widget->show();
        }
    }
    if (borderStyle_ == bsSizeable) {
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        widget->resize(Width(), Height());
    } else {
        // Worked example: a bsSingle form of 300 by 200 gets both its minimum and its maximum size
        // set to 300 by 200.
        widget->setFixedSize(Width(), Height());
    }
}

}  // namespace vcl
