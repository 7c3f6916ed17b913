#pragma once

namespace vcl {

// Picks the event dispatcher that Qt's X11 client gets; it must exist before the Qt
// application object does, which reads the choice when it is made.
//
// The GLib-based dispatcher reads the X event queue only when a wake-up is still
// counted, and the dispatch of posted events counts every wake-up so far as seen,
// the X reader's among them. An X event that lands in that gap waits for the next
// wake-up of any kind; once the program is idle there is none, and a close request
// from the window manager is lost. The plain dispatcher reads the X queue after
// every wake-up. Qt's GTK theme needs GLib's loop for its dialogs, so where that
// theme is in use the GLib dispatcher stays, as does a choice of the user's own.
class EventDispatcherChoice {
public:
    EventDispatcherChoice();
    // The choice has been read; it is taken back, so that no child inherits it.
    void Applied();

private:
    bool chosen_ = false;
};

}  // namespace vcl
