#include "platform/ole/DragBridge.h"

// Filled in by the bridge change: until then a registered widget takes no drags.
QObject* AttachDragBridge(QWidget* widget, IDropTarget* /*target*/) {
    return new QObject(widget);
}
