#pragma once

// The action a drop took, told to an X11 drag source in the terms it reads.

#include <QtCore/qnamespace.h>

#include <memory>

namespace desktop {

// Watches the XDND messages that reach this program's windows, so that a drop can tell
// its source the action it took. While one exists, it filters the X connection's events.
class XdndDropAction {
public:
    // The watch that the program's drop targets share; null off X11.
    static std::shared_ptr<XdndDropAction> Watch();

    virtual ~XdndDropAction() = default;

    // Called while a drop is handled, before Qt finishes it. Qt tells the source the
    // action of the last status it sent during the drag, and many sources (GTK's among
    // them) take that as the outcome: a move deletes what was dragged. A status with the
    // action the target chose at the drop comes first, so the source acts on that one.
    virtual void Report(Qt::DropAction action) = 0;
};

}  // namespace desktop
