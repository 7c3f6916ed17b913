#!/usr/bin/python3
"""Checks what the real program tells the desktop's notification server when a download
ends while the user looks at another window, and what its buttons do: the tests' own
notification server and file manager (session_services.py) run on the desktop session's
bus, and a plain window of the test's own is the active one.

    notification_test.py --program PATH --case NAME

Each run has its own X server, desktop session, home folder and HTTP server on
127.0.0.1, and stops all of them before it returns, also when a check fails.
"""

import random
import sys
import urllib.parse

from session_services import SessionServices
from x11session import (
    case_main,
    BODY_SIZE,
    BodyServer,
    check,
    CoverWindow,
    DOWNLOAD_BUTTON,
    FILE_NAME,
    Session,
    StatusServer,
    taskbar_text,
    wait_until,
)

HOLD = 640_000
# What names the program on every notification: desktops take its icon and entry.
PROGRAM_FIELDS = {"app_name": "Zelk HTTP Downloader", "app_icon": "zelk-downloader",
                  "desktop_entry": "zelk-downloader"}


def check_program_fields(notification):
    for field, expected in PROGRAM_FIELDS.items():
        check(notification.get(field) == expected,
              f"the notification's {field} is {notification.get(field)!r}, not {expected!r}")


def cover_program(session):
    """Another window becomes the active one, and the program knows it is no longer."""
    cover = CoverWindow(session)
    wait_until(lambda: not session.accessible.window_active(), 10,
               "the program's window to be inactive under the other window")
    return cover


# ---------------------------------------------------------------------------------
# Cases


def finished_behind_another_window(program):
    """A download that completes behind another window is announced once, with the file's
    name and the buttons Open and Show in folder; Show in folder asks the file manager to
    show that file."""
    body = random.Random(31).randbytes(BODY_SIZE)
    server = BodyServer(body, holds=(HOLD,))
    try:
        with Session(program, server) as session:
            services = SessionServices(session)
            try:
                session.start_download()
                held = taskbar_text(HOLD, len(body))
                wait_until(lambda: session.window.icon_name() == held, 15,
                           f"task-bar text {held!r}")
                cover_program(session)
                server.release(0)
                wait_until(lambda: session.file_bytes() == body, 15, "the file to arrive")
                wait_until(services.notifications, 10, "a notification")

                (notification,) = services.notifications()
                check(notification["summary"] == "Download finished"
                      and notification["body"] == FILE_NAME,
                      f"the notification reads {notification['summary']!r}: "
                      f"{notification['body']!r}")
                check(notification["actions"] == ["open", "Open", "show", "Show in folder"],
                      f"the notification's buttons are {notification['actions']}")
                check_program_fields(notification)

                services.press_button(notification["id"], "show")
                wait_until(lambda: len(services.calls()) > 1, 10,
                           "the file manager to be asked")
                uri = "file://" + urllib.parse.quote(session.target_file)
                check([c["method"] for c in services.calls()] == ["Notify", "ShowItems"],
                      f"calls: {services.calls()}")
                shown = services.calls()[1]["uris"]
                check(shown == [uri], f"the file manager was asked to show {shown}, not {uri}")
                check(session.program.poll() is None, "the program ended")
            finally:
                services.stop()
    finally:
        server.stop()


def notifies_only_behind_another_window(program):
    """A download that ends while the program's window is active is not announced; one
    that fails behind another window is, with the reason and no buttons."""
    body = random.Random(32).randbytes(50_000)
    files = BodyServer(body)
    missing = StatusServer(404, gated=True)
    try:
        with Session(program, files) as session:
            services = SessionServices(session)
            try:
                session.start_download()
                check(session.accessible.window_active(), "the program's window is not active")
                wait_until(lambda: session.file_bytes() == body, 15, "the file to arrive")
                # The window has handled the end, announcement and all.
                session.accessible.wait_for_status("Done.", "", 10)
                check(session.accessible.window_active(),
                      "the program's window stopped being active during the download")

                session.type_url(missing.url)
                session.window.click(DOWNLOAD_BUTTON)
                wait_until(lambda: missing.requests, 10, "the second download's request")
                cover_program(session)
                missing.gate.set()
                reason = "The server answered 404 Not Found"
                session.accessible.wait_for_status("Error!  Stopped.  Ready.", reason, 10)
                wait_until(services.notifications, 10, "a notification")

                notifications = services.notifications()
                check(len(notifications) == 1,
                      f"{len(notifications)} notifications: {notifications}")
                failed = notifications[0]
                check(failed["summary"] == "Download failed" and failed["body"] == reason,
                      f"the notification reads {failed['summary']!r}: {failed['body']!r}")
                check(failed["actions"] == [], f"a failure offers buttons: {failed['actions']}")
                check_program_fields(failed)
            finally:
                services.stop()
    finally:
        files.stop()
        missing.stop()


CASES = {
    "FinishedBehindAnotherWindow": finished_behind_another_window,
    "NotifiesOnlyBehindAnotherWindow": notifies_only_behind_another_window,
}


if __name__ == "__main__":
    sys.exit(case_main(__doc__, CASES))
