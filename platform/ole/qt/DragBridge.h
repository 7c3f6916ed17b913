#pragma once

// Turns Qt's drag events on a widget into calls of the drop target registered for it.

#include <QObject>
#include <QWidget>

#include "platform/ole/OleIdl.h"

// Makes `widget` accept drags and forwards its drag events to `target`. The bridge is
// a child of the widget; deleting it stops the forwarding. `target` must outlive it.
QObject* AttachDragBridge(QWidget* widget, IDropTarget* target);
