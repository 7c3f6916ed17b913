/*
 * Tells an XDND drag source which action the program took for a drop: a native event filter notes
 * the source and target windows of each XdndDrop client message, and Report then sends that source
 * an XdndStatus naming the chosen action. Enter, Position and Leave messages clear the noted
 * source, so Report answers only a drop the filter has just seen. Watch hands out one shared
 * instance while callers hold it, and none outside X11.
 */
#include "platform/desktop/XdndDropAction.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace desktop {

namespace {

enum Atom { Enter, Position, Leave, Drop, Status, ActionCopy, ActionMove, ActionLink, AtomCount };

constexpr std::array<std::string_view, AtomCount> AtomNames = {
    "XdndEnter",  "XdndPosition",   "XdndLeave",      "XdndDrop",
    "XdndStatus", "XdndActionCopy", "XdndActionMove", "XdndActionLink"};

class X11DropAction final : public XdndDropAction, public QAbstractNativeEventFilter {
public:
    // Sends every intern request before reading any reply, so the round trips overlap; a failed
    // one leaves its atom XCB_ATOM_NONE.
    explicit X11DropAction(xcb_connection_t* connection) : connection_(connection) {
        std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
        for (int i = 0; i < AtomCount; ++i) {
            cookies[i] = xcb_intern_atom(connection_, 0, AtomNames[i].size(), AtomNames[i].data());
        }
        for (int i = 0; i < AtomCount; ++i) {
            xcb_intern_atom_reply_t* reply =
                xcb_intern_atom_reply(connection_, cookies[i], nullptr);
            atoms_[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
            std::free(reply);
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The high bit marks an event sent with SendEvent, as XDND messages are, so it is masked
        // off before the type is compared.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
            return false;
        }
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // XDND messages carry 32-bit data; any other format is not one of them.
        if (client->format != 32) {
            return false;
        }
        // Qt handles the drop right after this filter has seen its message; any other
        // message of a drag means that no drop of it is being handled.
        if (client->type == atoms_[Drop]) {
            // An XdndDrop holds the source window in its first data word; the target is the window
            // the message was sent to.
            source_ = client->data.data32[0];
            target_ = client->window;
        } else if (client->type == atoms_[Enter] || client->type == atoms_[Position] ||
                   client->type == atoms_[Leave]) {
            source_ = XCB_WINDOW_NONE;
        }
        return false;  // Qt handles the drag as ever
    }

    void Report(Qt::DropAction action) override {
        // A drag inside the program reaches its windows without XDND messages.
        const xcb_window_t source = std::exchange(source_, XCB_WINDOW_NONE);
        if (source == XCB_WINDOW_NONE || atoms_[Status] == XCB_ATOM_NONE) {
            return;
        }
        xcb_client_message_event_t status{};
        status.response_type = XCB_CLIENT_MESSAGE;
        status.format = 32;
        status.window = source;
        status.type = atoms_[Status];
        status.data.data32[0] = target_;
        const xcb_atom_t chosen = AtomOf(action);
        // The XDND status layout: word 0 the target, bit 0 of word 1 acceptance, word 4 the
        // action; an action with no atom goes out as refused.
        status.data.data32[1] = chosen != XCB_ATOM_NONE ? 1 : 0;  // accepted
        status.data.data32[4] = chosen;
        xcb_send_event(connection_, 0, source, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&status));
        xcb_flush(connection_);
    }

private:
    xcb_atom_t AtomOf(Qt::DropAction action) const {
        switch (action) {
            case Qt::CopyAction:
                return atoms_[ActionCopy];
            case Qt::MoveAction:
                return atoms_[ActionMove];
            case Qt::LinkAction:
                return atoms_[ActionLink];
            // IgnoreAction and any other value map to XCB_ATOM_NONE, which Report sends as not
            // accepted.
            default:
                return XCB_ATOM_NONE;
        }
    }

    xcb_connection_t* connection_;
    std::array<xcb_atom_t, AtomCount> atoms_{};
    xcb_window_t source_ = XCB_WINDOW_NONE;
    xcb_window_t target_ = XCB_WINDOW_NONE;
};

}  // namespace

std::shared_ptr<XdndDropAction> XdndDropAction::Watch() {
    // Shared while drop targets exist, and gone with the last of them: the filter must
    // not outlive the application object.
    static std::weak_ptr<XdndDropAction> shared;
    // A live instance is reused, so one filter serves every caller.
    if (auto watch = shared.lock()) {
        return watch;
    }
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        return nullptr;
    }
    auto watch = std::make_shared<X11DropAction>(x11->connection());
    shared = watch;
    return watch;
}

}  // namespace desktop
