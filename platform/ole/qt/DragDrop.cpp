#include <QPointer>
#include <unordered_map>

#include "platform/ole/OleIdl.h"
#include "platform/ole/qt/DragBridge.h"
#include "platform/vcl/qt/TWidget.h"

namespace {

struct Registration {
    ComPtr<IDropTarget> target;
    QPointer<QObject> bridge;  // goes with its widget
};

// User-interface thread only, like the windows.
struct DragDropState {
    int initializations = 0;
    std::unordered_map<HWND, Registration> registrations;
};

DragDropState& State() {
    static DragDropState state;
    return state;
}

void Unregister(std::unordered_map<HWND, Registration>::iterator registration) {
    delete registration->second.bridge.data();
    State().registrations.erase(registration);
}

}  // namespace

HRESULT OleInitialize(LPVOID /*reserved*/) {
    return State().initializations++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
    DragDropState& state = State();
    if (state.initializations == 0 || --state.initializations > 0) {
        return;
    }
    // Windows left registered now lose their targets, so none is held past the end.
    while (!state.registrations.empty()) {
        Unregister(state.registrations.begin());
    }
}

HRESULT RegisterDragDrop(HWND window, IDropTarget* target) {
    DragDropState& state = State();
    if (state.initializations == 0) {
        return CO_E_NOTINITIALIZED;
    }
    if (!target) {
        return E_INVALIDARG;
    }
    QWidget* widget = vcl::WidgetFromHandle(window);
    if (!widget) {
        return DRAGDROP_E_INVALIDHWND;
    }
    if (state.registrations.contains(window)) {
        return DRAGDROP_E_ALREADYREGISTERED;
    }
    state.registrations.emplace(
        window, Registration{ComPtr<IDropTarget>::Share(target), AttachDragBridge(widget, target)});
    return S_OK;
}

HRESULT RevokeDragDrop(HWND window) {
    DragDropState& state = State();
    const auto registration = state.registrations.find(window);
    if (!vcl::WidgetFromHandle(window)) {
        // A window that is gone cannot be revoked; its target is let go all the same.
        if (registration != state.registrations.end()) {
            Unregister(registration);
        }
        return DRAGDROP_E_INVALIDHWND;
    }
    if (registration == state.registrations.end()) {
        return DRAGDROP_E_NOTREGISTERED;
    }
    Unregister(registration);
    return S_OK;
}
