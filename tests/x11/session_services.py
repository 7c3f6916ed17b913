#!/usr/bin/python3
"""Offers the tests' own notification server and file manager (tests/desktop's
desktop_services.py) on a session bus that is already there: the desktop session's,
where the program under test finds them as it finds a desktop's.

    session_services.py ADDRESS

Prints "ready" once every name is owned; stops on SIGTERM or when the bus goes.
"""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))

import desktop_services as services  # noqa: E402
from gi.repository import GLib  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    desktop = services.Desktop(sys.argv[1], ["body", "actions"])
    desktop.serve(services.CONTROL, "/org/zelk/TestDesktop", desktop.control,
                  "org.zelk.TestDesktop")
    desktop.serve(services.NOTIFICATIONS, services.NOTIFICATIONS_PATH, desktop.notifications,
                  "org.freedesktop.Notifications")
    desktop.serve(services.FILE_MANAGER, "/org/freedesktop/FileManager1", desktop.file_manager,
                  "org.freedesktop.FileManager1")
    loop = GLib.MainLoop()
    desktop.bus.connect("closed", lambda *_: loop.quit())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    print("ready", flush=True)
    loop.run()


if __name__ == "__main__":
    main()
