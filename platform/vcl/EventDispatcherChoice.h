#pragma once

namespace vcl {

// Picks the event dispatcher that Qt's X11 client gets; it must exist before the Qt
// application object does, which reads the choice when it is made, and before any
// thread runs. The choice stays in the environment; programs started from here leave
// it out (platform/base/StartupEnvironment.h).
//
// The GLib-based dispatcher reads the X event queue only when a wake-up is still
// counted, and the dispatch of posted events counts every wake-up so far as seen,
// the X reader's among them. An X event that lands in that gap waits for the next
// wake-up of any kind; once the program is idle there is none, and a close request
// from the window manager is lost. The plain dispatcher reads the X queue after
// every wake-up, so the program always takes it.
//
// GTK's dialogs run a GLib loop of their own, in which none of the program's windows,
// close requests or worker reports are served; where Qt's GTK theme would offer them,
// the program's dialogs are Qt's own.
class EventDispatcherChoice {
public:
    EventDispatcherChoice();
    // The application exists: the dialogs are chosen for the theme Qt loaded.
    void Applied();
};

}  // namespace vcl
