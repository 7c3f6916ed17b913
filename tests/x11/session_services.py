#!/usr/bin/python3
"""Offers the tests' own notification server and file manager (tests/desktop's
desktop_services.py), with --file-chooser the portal's folder chooser and with
--proxy-resolver its ProxyResolver, on a session bus that is already there: the desktop
session's, where the program under test finds them as it finds a desktop's.

    session_services.py ADDRESS [--file-chooser] [--proxy-resolver ANSWERS]

ANSWERS is desktop_services.py's: a JSON object of URI prefixes ("scheme://host:port",
or "*") to the lists of proxy URIs the resolver answers.

Prints "ready" once every name is owned; stops on SIGTERM or when the bus goes.
SessionServices runs it for a test and talks to it.
"""

import argparse
import json
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))

import desktop_services as services  # noqa: E402
from gi.repository import Gio, GLib  # noqa: E402

from x11session import check, read_line, spawn, stop_process  # noqa: E402

CHOSEN, CANCELLED = 0, 1


class SessionServices:
    """The tests' desktop services on the session's bus: what they were asked, and a
    hand on the notification's buttons and on the folder chooser."""

    def __init__(self, session, file_chooser=False, proxy_resolver=None):
        """`proxy_resolver`: the resolver's answers, a mapping or its JSON; None offers
        no resolver."""
        address = session.desktop_session.bus_address
        self._bus = None
        command = [sys.executable, os.path.abspath(__file__), address]
        if file_chooser:
            command.append("--file-chooser")
        if proxy_resolver is not None:
            if not isinstance(proxy_resolver, str):
                proxy_resolver = json.dumps(proxy_resolver)
            command.append("--proxy-resolver=" + proxy_resolver)
        self._process = spawn(command, stdout=subprocess.PIPE)
        try:
            line = read_line(self._process.stdout.fileno(), 15, "the desktop services")
            check(line == "ready", f"the desktop services said {line!r}")
            self._bus = Gio.DBusConnection.new_for_address_sync(
                address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        except BaseException:
            self.stop()
            raise

    def _control(self, method, arguments=None):
        return self._bus.call_sync("org.zelk.TestDesktop", "/org/zelk/TestDesktop",
                                   "org.zelk.TestDesktop", method, arguments, None,
                                   Gio.DBusCallFlags.NONE, 10_000, None)

    def calls(self, method=None):
        calls = json.loads(self._control("Calls").unpack()[0])
        return [call for call in calls if method is None or call["method"] == method]

    def notifications(self):
        return self.calls("Notify")

    def lookups(self):
        """The URIs the proxy resolver was asked about, in order."""
        return [call["uri"] for call in self.calls("Lookup")]

    def press_button(self, identifier, key):
        self._control("PressButton", GLib.Variant("(us)", (identifier, key)))

    def answer_chooser(self, response, uris=()):
        self._control("AnswerChooser", GLib.Variant("(uas)", (response, list(uris))))

    def stop(self):
        if self._bus is not None:
            self._bus.close_sync(None)
        stop_process(self._process)
        self._process.stdout.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("address")
    parser.add_argument("--file-chooser", action="store_true")
    parser.add_argument("--proxy-resolver", metavar="ANSWERS", type=services.proxy_answers)
    args = parser.parse_args()
    desktop = services.Desktop(args.address, ["body", "actions"],
                               proxy_answers=args.proxy_resolver)
    desktop.serve(services.CONTROL, "/org/zelk/TestDesktop", desktop.control,
                  "org.zelk.TestDesktop")
    desktop.serve(services.NOTIFICATIONS, services.NOTIFICATIONS_PATH, desktop.notifications,
                  "org.freedesktop.Notifications")
    desktop.serve(services.FILE_MANAGER, "/org/freedesktop/FileManager1", desktop.file_manager,
                  "org.freedesktop.FileManager1")
    # Of the portal, only the interfaces asked for.
    desktop.serve_portal(False, args.file_chooser, args.proxy_resolver is not None)
    loop = GLib.MainLoop()
    desktop.bus.connect("closed", lambda *_: loop.quit())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    print("ready", flush=True)
    loop.run()


if __name__ == "__main__":
    main()
