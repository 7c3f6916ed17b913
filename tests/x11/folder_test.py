#!/usr/bin/python3
"""Checks the real program's folder browser as a desktop shows it: the desktop portal's
file chooser where a portal runs (the tests' own, session_services.py), else GTK's dialog
under Qt's GTK theme. Either way the window goes on with the transfer while it is open,
and a close of the window ends the program.

    folder_test.py --program PATH --case NAME

Each run has its own X server, desktop session, home folder and HTTP server on
127.0.0.1, and stops all of them before it returns, also when a check fails.
"""

import os
import pathlib
import random
import sys

from session_services import CHOSEN, SessionServices
from x11session import (
    case_main,
    BODY_SIZE,
    BodyServer,
    check,
    DOWNLOAD_BUTTON,
    FILE_NAME,
    Session,
    taskbar_text,
    TaskbarWatch,
    wait_until,
    Window,
)

BROWSE_BUTTON = (440, 24)
TITLE = "Selecteer map"
HOLD = 400_000


def read_bytes(path):
    try:
        return pathlib.Path(path).read_bytes()
    except FileNotFoundError:
        return None


def ask_portal(session, services):
    """Clicks the browse button; the portal's record of the question."""
    session.window.click(BROWSE_BUTTON)
    return wait_until(lambda: services.calls("OpenFile"), 15,
                      "the program to ask the portal for a folder")[0]


def folder_browser_through_portal(program, desktop):
    """In a GNOME-like or KDE-like session alike, the portal is asked for a folder, over
    the program's window, at the desktop folder; the transfer goes on to its end while
    the dialog is open; the folder chosen is where the next download goes."""
    body = random.Random(8).randbytes(BODY_SIZE)
    server = BodyServer(body, holds=(HOLD,))
    try:
        with Session(program, server, program_env={"XDG_CURRENT_DESKTOP": desktop}) as session:
            services = SessionServices(session, file_chooser=True)
            try:
                watch = TaskbarWatch(session.window)
                session.start_download()
                watch.until(taskbar_text(HOLD, len(body)), 15)

                asked = ask_portal(session, services)
                check(asked["title"] == TITLE, f"the chooser is titled {asked['title']!r}")
                check(asked["directory"] is True and asked["modal"] is True,
                      f"the chooser is asked for {asked}")
                parent = f"x11:{session.window.window.id:x}"
                check(asked["parent_window"] == parent,
                      f"the chooser's parent is {asked['parent_window']!r}, not {parent!r}")
                check(asked["current_folder"] == session.desktop,
                      f"the chooser starts at {asked['current_folder']!r}")

                server.release(0)
                wait_until(lambda: session.file_bytes() == body, 15,
                           "the transfer to end while the folder browser is open")

                chosen = os.path.join(session.home, "Chosen folder")
                os.makedirs(chosen)
                services.answer_chooser(CHOSEN, [pathlib.Path(chosen).as_uri()])
                session.window.click(DOWNLOAD_BUTTON)
                target = os.path.join(chosen, FILE_NAME)
                wait_until(lambda: read_bytes(target) == body, 15,
                           f"{target} to hold the served bytes")
                check(not services.calls("Request.Close"),
                      "the program took down a dialog that had answered")
            finally:
                services.stop()
    finally:
        server.stop()


def close_while_folder_browser_open(program):
    """A close of the window while the portal's dialog is open ends the program at once
    and takes the dialog down."""
    with Session(program) as session:
        services = SessionServices(session, file_chooser=True)
        try:
            asked = ask_portal(session, services)
            session.window.send_close()
            code = session.wait_for_exit(5, "closing the window with the folder browser open")
            check(code == 0, f"the program ended with exit code {code}")
            closed = services.calls("Request.Close")
            check([call["request"] for call in closed] == [asked["request"]],
                  f"the dialog's request was closed as {closed}")
        finally:
            services.stop()


def folder_browser_under_gtk_theme(program):
    """In a GNOME session without a portal, Qt takes its GTK theme and the folder browser
    is GTK's own dialog. The window goes on with the transfer while it is open, and a
    close of the window ends the program."""
    body = random.Random(7).randbytes(BODY_SIZE)
    server = BodyServer(body, holds=(HOLD,))
    try:
        with Session(program, server, program_env={"XDG_CURRENT_DESKTOP": "GNOME"}) as session:
            with open(f"/proc/{session.program.pid}/maps") as maps:
                check("libgtk-3.so" in maps.read(),
                      "Qt did not load its GTK theme (scripts/install-deps installs it)")
            main = session.window
            watch = TaskbarWatch(main)
            session.start_download()
            watch.until(taskbar_text(HOLD, len(body)), 15)

            main.click(BROWSE_BUTTON)
            dialog = Window(session.xdisplay, wait_until(
                lambda: [w for w in session.program_windows() if w.id != main.window.id],
                15, "the folder browser to open")[0], session.xserver.name)
            # A window's id comes from the X connection that made it: GTK draws its
            # dialogs on a connection of its own.
            mask = session.xdisplay.display.info.resource_id_mask
            check(dialog.window.id & ~mask != main.window.id & ~mask,
                  "the folder browser is Qt's own dialog, not GTK's")
            check(dialog.wm_name() == TITLE, f"the folder browser is titled {dialog.wm_name()!r}")

            server.release(0)
            wait_until(lambda: session.file_bytes() == body, 15,
                       "the transfer to end while the folder browser is open")
            main.send_close()
            code = session.wait_for_exit(5, "closing the window with the folder browser open")
            check(code == 0, f"the program ended with exit code {code}")
    finally:
        server.stop()


CASES = {
    "FolderBrowserThroughPortalOnGnome": lambda program: folder_browser_through_portal(
        program, "GNOME"),
    "FolderBrowserThroughPortalOnKde": lambda program: folder_browser_through_portal(
        program, "KDE"),
    "CloseWhileFolderBrowserOpen": close_while_folder_browser_open,
    "FolderBrowserUnderGtkTheme": folder_browser_under_gtk_theme,
}


if __name__ == "__main__":
    sys.exit(case_main(__doc__, CASES))
