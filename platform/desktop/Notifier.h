#pragma once

#include <memory>

#include "platform/desktop/Notification.h"

namespace desktop {

// Shows notifications through org.freedesktop.Notifications on the session bus, with
// the program's icon and desktop entry (both "zelk-downloader") so that desktops group
// them with the program, and answers their buttons while they are open.
//
// Made, used and destroyed on the user-interface thread, inside the application
// object's life. Without a session bus, or without a notification server on it,
// nothing is shown and nothing fails.
class Notifier {
public:
    Notifier();
    // Takes back the notifications whose buttons it still answers: nobody would once it
    // is gone.
    ~Notifier();

    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // False when no notification server took it.
    bool Show(Notification notification);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace desktop
