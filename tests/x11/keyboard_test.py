#!/usr/bin/python3
"""Drives the real program under Xvfb from the keyboard alone, as someone who uses no
pointer does: Enter in the URL field starts the download, Escape stops it.

    keyboard_test.py --program PATH --case NAME

Each run has its own X server, home folder and HTTP server on 127.0.0.1, and stops
all of them before it returns, also when a check fails.
"""

import os
import random
import sys

from x11session import (
    case_main,
    BODY_SIZE,
    BodyServer,
    check,
    FILE_NAME,
    Session,
    taskbar_text,
    TaskbarWatch,
    wait_until,
)


def sample_body():
    return random.Random(11).randbytes(BODY_SIZE)


def type_url_and_press_return(session):
    window = session.window
    # The URL field has the focus when the window opens; a window manager would give
    # the window itself the input focus.
    window.xdotool("windowfocus", "--sync", str(window.window.id))
    window.type(session.server.url)
    window.xdotool("key", "Return")


# ---------------------------------------------------------------------------------
# Cases


def enter_in_url_field_starts_download(program):
    """The URL typed and Return pressed: the file arrives as the download button fetches it."""
    body = sample_body()
    server = BodyServer(body)
    try:
        with Session(program, server) as session:
            watch = TaskbarWatch(session.window)
            type_url_and_press_return(session)

            watch.until("100 % - HTTP Downloader", 20)
            check(len(watch.values_between(0, 100)) >= 2,
                  f"the task-bar text did not follow the transfer: {watch.seen}")
            wait_until(lambda: session.file_bytes() == body, 10,
                       f"{session.target_file} to hold the served bytes")
            check(server.requests == [f"/files/{FILE_NAME}"], f"requests: {server.requests}")
            check(session.program.poll() is None, "the program ended after the transfer")
    finally:
        server.stop()


def escape_stops_held_transfer(program):
    """Escape during a transfer drops it as the stop button does: the connection goes, the
    figures stay, no file is left, and closing ends the program at once."""
    body = sample_body()
    hold = 640_000
    server = BodyServer(body, holds=(hold,))
    try:
        with Session(program, server) as session:
            held = taskbar_text(hold, len(body))
            watch = TaskbarWatch(session.window)
            type_url_and_press_return(session)
            watch.until(held, 15)

            session.window.xdotool("key", "Escape")
            wait_until(server.client_gone.is_set, 2, "Escape to drop the connection")
            check(session.program.poll() is None, "Escape ended the program")
            check(session.window.icon_name() == held,
                  f"task-bar text after Escape is {session.window.icon_name()!r}")
            check(not os.path.exists(session.target_file),
                  f"the stopped download left {session.target_file}")

            session.window.send_close()
            code = session.wait_for_exit(2, "closing the window after Escape")
            check(code == 0, f"the program ended with exit code {code}")
    finally:
        server.stop()


CASES = {
    "EnterInUrlFieldStartsDownload": enter_in_url_field_starts_download,
    "EscapeStopsHeldTransfer": escape_stops_held_transfer,
}


if __name__ == "__main__":
    sys.exit(case_main(__doc__, CASES))
