#pragma once

// How key presses reach the class library's events: Qt's key events, seen before the
// widget gets them.

#include <QObject>

namespace vcl {

class TWinControl;

// Watches one control's widget, as its child: the widget destroys it. For each key
// press that reaches the widget it raises the form's OnKeyPress when the form has
// KeyPreview, then the control's; a key that a handler sets to 0, or whose handler
// fails, never reaches the widget.
class KeyPressFilter : public QObject {
public:
    explicit KeyPressFilter(TWinControl& control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TWinControl& control_;
};

}  // namespace vcl
