/*
 * Gives each control a window handle on first asking: Handle numbers it from a counter and records
 * its TWidget, which WidgetFromHandle and IsWindow look up, and a TWidget's destructor drops the
 * entry before deleting its widget.
 */
#include "platform/vcl/qt/WindowHandles.h"

#include <cstdint>
#include <unordered_map>

#include "platform/vcl/qt/TWidget.h"

namespace vcl {

namespace {

// User-interface thread only, like the windows themselves.
struct HandleTable {
    std::unordered_map<HWND, TWidget*> windows;
    std::uintptr_t last = 0;
};

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

}  // namespace

TWidget::~TWidget() {
    if (handle) {
        Handles().windows.erase(handle);
    }
    delete qt.data();
}

HWND TWinControl::Handle() const {
    TWidget& widget = Widget();
    if (!widget.handle) {
        HandleTable& table = Handles();
        // Counting from 1 keeps every handle non-null, and no number is given out twice.
        widget.handle = reinterpret_cast<HWND>(++table.last);
        table.windows.emplace(widget.handle, &widget);
    }
    return widget.handle;
}

QWidget* WidgetFromHandle(HWND handle) {
    const HandleTable& table = Handles();
    const auto found = table.windows.find(handle);
    return found == table.windows.end() ? nullptr : found->second->qt.data();
}

}  // namespace vcl

BOOL IsWindow(HWND window) {
    return vcl::WidgetFromHandle(window) != nullptr;
}
