/*
 * Publishes a window's progress as the _NET_WM_XAPP_PROGRESS property on its X11 window, a 32-bit
 * CARDINAL percentage, and deletes that property when no bar should show; outside X11 nothing
 * happens.
 */
#include "platform/desktop/XAppProgress.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <string_view>

namespace desktop {

namespace {

xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.data()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

}  // namespace

void XAppProgress::Show(QWidget* window, bool visible, int shown) {
    // -1 stands for no bar: visible false with shown 40 gives -1, which deletes the property.
    const int percent = visible ? shown : -1;
    if (percent == percent_ || !window) {
        return;
    }
    xcb_connection_t* connection = X11Connection();
    if (!connection) {
        return;
    }
    // XCB_ATOM_NONE is 0, so a failed interning leaves atom_ empty and the next call asks the
    // server again.
    if (!atom_) {
        atom_ = InternAtom(connection, "_NET_WM_XAPP_PROGRESS");
    }
    if (atom_ == XCB_ATOM_NONE) {
        return;
    }
    // Recorded only once a request goes out, so every earlier return lets the next call retry the
    // same value.
    percent_ = percent;
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (percent < 0) {
        xcb_delete_property(connection, id, atom_);
    } else {
        const std::uint32_t value = static_cast<std::uint32_t>(percent);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom_, XCB_ATOM_CARDINAL, 32, 1,
                            &value);
    }
    xcb_flush(connection);
}

}  // namespace desktop
