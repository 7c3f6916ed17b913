#!/usr/bin/python3
"""Runs the real program on its own Xvfb and checks its window through X.

    window_test.py --program PATH --case NAME
    window_test.py --program PATH --screenshot OUT.png

Each run has its own X server, home folder and HTTP server on 127.0.0.1, and stops
all of them before it returns, also when a check fails.
"""

import argparse
import contextlib
import os
import random
import subprocess
import sys
import time

from Xlib.Xutil import PMaxSize, PMinSize

from x11session import (
    BODY_SIZE,
    BodyServer,
    CAPTION,
    check,
    CLIENT_POSITION,
    CLIENT_SIZE,
    FILE_NAME,
    MWM_DECOR_ALL,
    MWM_DECOR_MAXIMIZE,
    MWM_FUNC_ALL,
    MWM_FUNC_MAXIMIZE,
    MWM_HINTS_DECORATIONS,
    MWM_HINTS_FUNCTIONS,
    run_checked,
    Session,
    STOP_BUTTON,
    TASKBAR_PATTERN,
    taskbar_text,
    TaskbarWatch,
    wait_until,
)

# Client coordinates inside the folder browser's button.


def sample_body():
    return random.Random(5).randbytes(BODY_SIZE)


# ---------------------------------------------------------------------------------
# Cases


def window_at_start(program):
    """The fixed window's frame hints and names; closing it while idle ends the program."""
    with Session(program) as session:
        window = session.window
        check(window.caption() == CAPTION, f"caption is {window.caption()!r}")
        check(window.wm_name() == CAPTION, f"WM_NAME is {window.wm_name()!r}")
        check(window.icon_name() == CAPTION,
              f"task-bar text at start is {window.icon_name()!r}")

        geometry = window.window.get_geometry()
        check((geometry.width, geometry.height) == CLIENT_SIZE,
              f"client size is {geometry.width}x{geometry.height}")
        # The position is the frame's: the window manager's border and title bar lie
        # between it and the client area.
        origin = window.window.translate_coords(session.xdisplay.screen().root, 0, 0)
        frame_left, _, frame_top, _ = window.frame_extents()
        frame = (-origin.x - frame_left, -origin.y - frame_top)
        check(frame == CLIENT_POSITION,
              f"window frame opened at {frame[0]},{frame[1]} (client at {-origin.x},{-origin.y})")

        hints = window.window.get_wm_normal_hints()
        check(hints is not None, "no WM_NORMAL_HINTS")
        check(hints.flags & PMinSize and hints.flags & PMaxSize,
              f"size hints give no minimum and maximum (flags {hints.flags:#x})")
        check((hints.min_width, hints.min_height) == CLIENT_SIZE
              and (hints.max_width, hints.max_height) == CLIENT_SIZE,
              f"size hints allow resizing: min {hints.min_width}x{hints.min_height}, "
              f"max {hints.max_width}x{hints.max_height}")

        motif = window.cardinals("_MOTIF_WM_HINTS")
        check(motif is not None and len(motif) >= 3, f"_MOTIF_WM_HINTS is {motif}")
        flags, functions, decorations = motif[:3]
        check(flags & MWM_HINTS_FUNCTIONS, "_MOTIF_WM_HINTS leave the functions open")
        # With the ALL bit set the other bits name what is taken away.
        offers_maximise = bool(functions & MWM_FUNC_MAXIMIZE) != bool(functions & MWM_FUNC_ALL)
        check(not offers_maximise, f"window functions offer maximise ({functions:#x})")
        if flags & MWM_HINTS_DECORATIONS:
            shows_maximise = (bool(decorations & MWM_DECOR_MAXIMIZE)
                              != bool(decorations & MWM_DECOR_ALL))
            check(not shows_maximise, f"decorations show a maximise box ({decorations:#x})")

        protocols = window.window.get_wm_protocols()
        check(window.atom("WM_DELETE_WINDOW") in protocols,
              "the window does not take WM_DELETE_WINDOW")

        window.send_close()
        code = session.wait_for_exit(2, "closing the idle window")
        check(code == 0, f"closing the idle window ended with exit code {code}")


def transfer_progress(program):
    """The task-bar text follows the transfer; the caption stays; the file arrives whole."""
    body = sample_body()
    # .25 % checks the leading zero and trailing zeros go; 33.3335625 % the rounding.
    first_hold, second_hold = 4_000, 533_337
    server = BodyServer(body, holds=(first_hold, second_hold))
    try:
        with Session(program, server) as session:
            watch = TaskbarWatch(session.window)
            session.start_download()

            first = taskbar_text(first_hold, len(body))
            check(first == ".25 % - HTTP Downloader", first)
            watch.until(first, 15)
            watch.keeps(first, 0.3)
            server.release(0)

            second = taskbar_text(second_hold, len(body))
            check(second == "33.334 % - HTTP Downloader", second)
            watch.until(second, 15)
            check(len(watch.values_between(0.25, 33.334)) >= 2,
                  f"the task-bar text skipped the transfer between two pauses: {watch.seen}")
            watch.keeps(second, 0.3)
            server.release(1)

            watch.until("100 % - HTTP Downloader", 15)
            check(len(watch.values_between(33.334, 100)) >= 2,
                  f"the task-bar text skipped the transfer's end: {watch.seen}")
            check(server.sent == len(body), "the task-bar text says 100 % before the body was sent")

            wait_until(lambda: session.file_bytes() == body, 10,
                       f"{session.target_file} to hold the served bytes")
            # The last value stays once the transfer has ended.
            watch.keeps("100 % - HTTP Downloader", 0.5)
            check(session.program.poll() is None, "the program ended after the transfer")
            check(server.requests == [f"/files/{FILE_NAME}"], f"requests: {server.requests}")

            session.window.send_close()
            code = session.wait_for_exit(2, "closing the window after the transfer")
            check(code == 0, f"the program ended with exit code {code}")
    finally:
        server.stop()


@contextlib.contextmanager
def held_transfer(program):
    """A transfer that the server holds mid-body: gives the session, the server, the
    body and the task-bar text shown while it waits."""
    body = sample_body()
    hold = 640_000
    server = BodyServer(body, holds=(hold,))
    try:
        with Session(program, server) as session:
            held = taskbar_text(hold, len(body))
            watch = TaskbarWatch(session.window)
            session.start_download()
            watch.until(held, 15)
            yield session, server, body, held
    finally:
        server.stop()


def close_during_transfer(program):
    """Closing mid-transfer lets the transfer finish, then the program ends by itself."""
    with held_transfer(program) as (session, server, body, _):
        session.window.send_close()
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            check(session.program.poll() is None,
                  f"the program ended while its transfer ran (exit code "
                  f"{session.program.returncode})")
            check(session.window.viewable(), "the window went away while its transfer ran")
            time.sleep(0.02)
        check(not server.client_gone.is_set(), "closing the window dropped the connection")

        server.release(0)
        code = session.wait_for_exit(15, "its transfer was released")
        check(code == 0, f"the program ended with exit code {code}")
        check(server.sent == len(body), "the program ended before the whole body was sent")
        check(session.file_bytes() == body, f"{session.target_file} does not hold the served bytes")


def close_after_stop(program):
    """After the stop button the transfer is dropped and closing ends the program at once."""
    with held_transfer(program) as (session, server, _, held):
        session.window.click(STOP_BUTTON)
        wait_until(server.client_gone.is_set, 2, "the stop button to drop the connection")
        check(session.program.poll() is None, "the stop button ended the program")
        check(session.window.icon_name() == held,
              f"task-bar text after stop is {session.window.icon_name()!r}")

        session.window.send_close()
        code = session.wait_for_exit(2, "closing the window after stop")
        check(code == 0, f"the program ended with exit code {code}")


CASES = {
    "WindowAtStart": window_at_start,
    "TransferProgress": transfer_progress,
    "CloseDuringTransfer": close_during_transfer,
    "CloseAfterStop": close_after_stop,
}


def screenshot(program, out):
    """Saves the window mid-transfer, with the statistics running, for the docs."""
    body = sample_body()
    # About 8 s for the body, so the shot falls well inside it at a steady rate.
    server = BodyServer(body, chunk=5_000, pause=0.025)
    tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                        "x11-screenshot")
    try:
        with Session(program, server) as session:
            session.start_download()
            wait_until(lambda: TASKBAR_PATTERN.match(session.window.icon_name() or ""), 15,
                       "the transfer to start")
            time.sleep(2.5)
            check(server.sent < len(body), "the transfer ended before the shot")
            subprocess.run(["/usr/bin/python3", tool, out, str(session.window.window.id)],
                           check=True, timeout=30,
                           env=dict(os.environ, DISPLAY=session.xserver.name))
    finally:
        server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--case", choices=sorted(CASES))
    group.add_argument("--screenshot", metavar="OUT.png")
    args = parser.parse_args()
    program = os.path.abspath(args.program)

    if args.screenshot:
        return run_checked(lambda: screenshot(program, args.screenshot))
    return run_checked(lambda: CASES[args.case](program))


if __name__ == "__main__":
    sys.exit(main())
