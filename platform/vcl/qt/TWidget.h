#pragma once

// What the platform layer sees behind a control: its Qt widget, and the handle that
// names its window to the system calls.

#include <QPointer>
#include <QWidget>

#include "platform/base/WinTypes.h"
#include "platform/vcl/Controls.h"

namespace vcl {

struct TWidget {
    explicit TWidget(QWidget* widget) : qt(widget) {}
    // A window whose parent went first is gone already; QPointer knows.
    ~TWidget();

    TWidget(const TWidget&) = delete;
    TWidget& operator=(const TWidget&) = delete;

    QPointer<QWidget> qt;
    HWND handle = nullptr;  // given on first use
};

inline QWidget* WidgetOf(const TControl& control) {
    return control.Widget().qt.data();
}

template <typename QtWidget>
QtWidget* WidgetOf(const TControl& control) {
    return static_cast<QtWidget*>(control.Widget().qt.data());
}

// The widget a handle names, or null when its window is gone.
QWidget* WidgetFromHandle(HWND handle);

}  // namespace vcl
