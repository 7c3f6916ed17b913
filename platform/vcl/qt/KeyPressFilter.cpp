#include "platform/vcl/qt/KeyPressFilter.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "platform/vcl/ExceptionGuard.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/qt/TWidget.h"

namespace vcl {

namespace {

// The character a key press carries to OnKeyPress, or 0 when it raises none.
char KeyPressChar(const QKeyEvent& event) {
    if (event.modifiers() & Qt::AltModifier) {
        return 0;
    }
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete:
            return 0;
        default:
            break;
    }
    const QString text = event.text();
    if (text.size() != 1 || text.front().unicode() > 0xFF) {
        return 0;
    }
    return static_cast<char>(text.front().unicode());
}

TForm* ParentForm(TControl& control) {
    TControl* outer = &control;
    while (outer->Parent()) {
        outer = outer->Parent();
    }
    return dynamic_cast<TForm*>(outer);
}

// Qt hands a key that a widget leaves alone on to the widget's parent. The key press
// belongs to the widget that got the key first: the window's focus widget, or the
// window itself when nothing in it has the focus.
bool FirstReceiver(const QWidget& widget) {
    const QWidget* focus = widget.window()->focusWidget();
    return focus ? focus == &widget : widget.isWindow();
}

}  // namespace

KeyPressFilter::KeyPressFilter(TWinControl& control)
    : QObject(WidgetOf(control)), control_(control) {
    WidgetOf(control)->installEventFilter(this);
}

bool KeyPressFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !FirstReceiver(*static_cast<QWidget*>(watched))) {
        return false;
    }
    char key = KeyPressChar(*static_cast<QKeyEvent*>(event));
    if (key == 0) {
        return false;
    }
    bool consumed = true;
    Guarded([&] {
        // A handler may destroy the control, and with its widget this filter: a key
        // whose widget is gone goes no further.
        const QPointer<QObject> alive(watched);
        TForm* form = ParentForm(control_);
        if (form && form != &control_ && form->KeyPreview()) {
            form->OnKeyPress(form, key);
        }
        if (key != 0 && alive) {
            control_.OnKeyPress(&control_, key);
        }
        consumed = key == 0 || !alive;
    });
    return consumed;
}

}  // namespace vcl
