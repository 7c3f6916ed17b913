#pragma once

// What the platform layer sees behind a control: its Qt widget.

#include <QPointer>
#include <QWidget>

#include "platform/vcl/Controls.h"

namespace vcl {

struct TWidget {
    explicit TWidget(QWidget* widget) : qt(widget) {}
    // A window whose parent went first is gone already; QPointer knows.
    ~TWidget() { delete qt.data(); }

    QPointer<QWidget> qt;
};

inline QWidget* WidgetOf(const TControl& control) {
    return control.Widget().qt.data();
}

template <typename QtWidget>
QtWidget* WidgetOf(const TControl& control) {
    return static_cast<QtWidget*>(control.Widget().qt.data());
}

}  // namespace vcl
