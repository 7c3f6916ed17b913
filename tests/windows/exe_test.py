#!/usr/bin/python3
"""Runs the real Windows program under Wine on its own Xvfb and checks it as a user meets
it: the window and its controls, a download into a folder, stop and close during a
transfer, the task-bar text, a resume after a kill, --help and a usage error.

    exe_test.py --program EXE --probe PROBE_EXE --drag-source DRAG_EXE \
                --base-prefix DIR --case NAME

Each run has its own X server, Wine prefix and HTTP server on 127.0.0.1, and stops all of
them before it returns, also when a check fails.
"""

import glob
import os
import random
import signal
import sys
import time

from wine_session import ANSWER_TIMEOUT, close, file_bytes, wait_for, wine_case_main, WineSession
from x11session import (
    BODY_SIZE,
    BodyServer,
    CAPTION,
    check,
    CLIENT_SIZE,
    DOWNLOAD_BUTTON,
    FILE_NAME,
    STOP_BUTTON,
    taskbar_text,
    TaskbarWatch,
)

# The window's corner, in screen pixels, frame included.
WINDOW_POSITION = (191, 322)
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000
WS_SYSMENU = 0x00080000
ETAG = '"zelk-sample-v1"'


def sample_body(seed=5):
    return random.Random(seed).randbytes(BODY_SIZE)


def part_files(folder):
    return glob.glob(os.path.join(glob.escape(folder), "*.part"))


def start_download(session, url):
    session.set_text("Edit", 0, url)
    session.click(DOWNLOAD_BUTTON)


# ---------------------------------------------------------------------------------
# Cases


def window_at_start(options):
    """The fixed window where it opens, with every control where it belongs and its first
    text, the task-bar text; closing it idle ends the program."""
    with WineSession(options) as session:
        form, application, children = session.controls()
        width, height, left, top, dpi, style, caption = form[1:]
        check(dpi == "96", f"the prefix runs at {dpi} dpi: the sizes below are for 96")
        check((int(width), int(height)) == CLIENT_SIZE, f"client size is {width}x{height}")
        check((int(left), int(top)) == WINDOW_POSITION, f"window opened at {left},{top}")
        check(caption == CAPTION, f"caption is {caption!r}")
        style = int(style) & 0xFFFFFFFF
        check(style & WS_SYSMENU and style & WS_MINIMIZEBOX, f"style {style:#x} lacks close or minimise")
        check(not style & (WS_MAXIMIZEBOX | WS_THICKFRAME), f"style {style:#x} lets it grow")
        check(application == [CAPTION], f"the application window reads {application}")

        geometry = session.windows.form.window.get_geometry()
        check((geometry.width, geometry.height) == CLIENT_SIZE,
              f"the X window of the form is {geometry.width}x{geometry.height}")
        check(session.windows.icon_name() == CAPTION,
              f"the task-bar window's name is {session.windows.icon_name()!r}")
        # The owned form stays off the task bar; the application window's text is what
        # a task bar shows, as on Windows.
        skip = session.windows.form.atom("_NET_WM_STATE_SKIP_TASKBAR")
        check(skip in (session.windows.form.cardinals("_NET_WM_STATE") or []),
              "the form is on the task bar beside the application window")
        check(skip not in (session.windows.application.cardinals("_NET_WM_STATE") or []),
              "the application window is kept off the task bar")

        # (class, left, top, width and height or None for a label, which sizes itself to
        # its text in the font the prefix has, shown, enabled, text)
        desktop = f"C:\\users\\{session.user}\\Desktop"
        expected = {
            ("Static", 8, 2, None, True, True, "URL:"),
            ("Static", 8, 18, None, True, True, "Targetdir:"),
            ("ZelkSpeedButton", 8, 56, (369, 25), True, True, "Download"),
            ("Static", 136, 80, None, True, True, "Status:"),
            ("Static", 168, 80, None, True, True, "Ready."),
            ("ZelkGauge", 8, 40, (441, 9), True, True, "Transfer progress"),
            ("Static", 8, 80, None, True, True, "Procent Complete:"),
            ("Static", 96, 80, None, True, True, "0%"),
            ("Static", 296, 80, None, True, True, "Copied:"),
            ("Static", 336, 80, None, True, True, "0Kb"),
            # Clear of a ten-digit copied figure.
            ("Static", 384, 80, None, True, True, "Total:"),
            ("Static", 408, 80, None, True, True, "0Kb"),
            ("ZelkSpeedButton", 376, 56, (33, 25), True, True, "Stop"),
            ("Static", 464, 0, None, True, True, "Elapsed Time:"),
            ("Static", 480, 16, None, True, True, "00:00"),
            ("Static", 456, 32, None, True, True, "Remaining Time:"),
            ("Static", 480, 48, None, True, True, "00:00"),
            ("Static", 472, 64, None, True, True, "Datarate:"),
            ("ZelkSpeedButton", 408, 56, (41, 25), False, True, ""),
            ("Edit", 56, 0, (369, 17), True, True, ""),
            ("Edit", 56, 16, (369, 17), True, False, desktop),
            ("Button", 432, 16, (17, 17), True, True, "..."),
            ("Button", 432, 0, (17, 17), True, True, "Paste the URL"),
        }
        seen = set()
        rate = None
        for window_class, x, y, w, h, shown, enabled, text in children:
            size = (int(w), int(h))
            entry = (window_class, int(x), int(y), None if window_class == "Static" else size,
                     shown == "visible", enabled == "enabled", text)
            if entry[-1] == "0 Kb":
                rate = (int(x), size)  # centred under its caption: its corner follows its width
                continue
            check(entry not in seen, f"two controls {entry}")
            seen.add(entry)
            check(window_class != "Static" or (size[1] in range(9, 14) and size[0] < 100),
                  f"label {text!r} is {size[0]}x{size[1]}")
        check(seen == expected,
              f"controls differ; missing: {sorted(expected - seen, key=str)}; "
              f"unexpected: {sorted(seen - expected, key=str)}")
        check(rate is not None, "no data rate label reading '0 Kb'")
        centre = rate[0] + rate[1][0] / 2
        check(abs(centre - (472 + 39 / 2)) <= 4, f"the data rate is not under its caption: {rate}")

        close(session, "closing the idle window")


def download_into_folder(options):
    """A click on the download button brings the file byte for byte into the folder the
    field names: the desktop at start, or another one set there (a name beyond ASCII)."""
    body = sample_body()
    server = BodyServer(body, chunk=64_000, pause=0.005)
    try:
        with WineSession(options, server) as session:
            other = os.path.join(session.folder, "Zielordner \u00e9t\u00e9 \u6587\u4ef6")
            os.makedirs(other)
            for folder, field in ((session.desktop, None),
                                  (other, session.windows_path(other))):
                if field is not None:
                    session.set_text("Edit", 1, field)
                start_download(session, server.url)
                target = os.path.join(folder, FILE_NAME)
                wait_for(lambda: file_bytes(target) == body, ANSWER_TIMEOUT,
                           lambda: f"{target} to hold the served bytes "
                                   f"(has {len(file_bytes(target) or b'')})")
                wait_for(lambda: session.status() == "Done.", ANSWER_TIMEOUT,
                           lambda: f"Status 'Done.' (reads {session.status()!r})")
                check(not part_files(folder), f"a part is left: {part_files(folder)}")
                check(session.windows.icon_name() == "100 % - HTTP Downloader",
                      f"task-bar text after the transfer is {session.windows.icon_name()!r}")
            check(server.requests == [f"/files/{FILE_NAME}"] * 2, f"requests: {server.requests}")
            # The file's origin goes with it, in a hidden file beside it: Wine's Linux
            # volumes have no named streams, where Windows keeps it in the file.
            check(sorted(os.listdir(session.desktop)) == [FILE_NAME, FILE_NAME + ".zelk-marks"],
                  f"the desktop holds {os.listdir(session.desktop)}")
            close(session, "closing the window after the transfers")
    finally:
        server.stop()


def taskbar_follows_transfer(options):
    """The task-bar button's text (the application window's, on X its _NET_WM_NAME)
    follows the transfer as on Linux; the form's caption stays."""
    body = sample_body()
    # .25 % checks that the leading zero and trailing zeros go; 33.3335625 % the rounding.
    first_hold, second_hold = 4_000, 533_337
    server = BodyServer(body, holds=(first_hold, second_hold))
    try:
        with WineSession(options, server) as session:
            watch = TaskbarWatch(session.windows)
            start_download(session, server.url)
            watch.until(".25 % - HTTP Downloader", ANSWER_TIMEOUT)
            server.release(0)
            watch.until("33.334 % - HTTP Downloader", ANSWER_TIMEOUT)
            check(len(watch.values_between(0.25, 33.334)) >= 2,
                  f"the task-bar text skipped the transfer between two pauses: {watch.seen}")
            server.release(1)
            watch.until("100 % - HTTP Downloader", ANSWER_TIMEOUT)
            check(server.sent == len(body), "the task-bar text says 100 % before the body was sent")
            wait_for(lambda: file_bytes(os.path.join(session.desktop, FILE_NAME)) == body,
                       ANSWER_TIMEOUT, "the file to hold the served bytes")
            check(watch.poll() == "100 % - HTTP Downloader", f"seen: {watch.seen[-3:]}")
            close(session, "closing the window after the transfer")
    finally:
        server.stop()


class HeldTransfer:
    """A transfer that the server holds mid-body, with its session, server and body."""

    HOLD = 640_000

    def __init__(self, options, etag=None, seed=5):
        self.body = sample_body(seed)
        self.server = BodyServer(self.body, holds=(self.HOLD,), etag=etag)
        self.session = WineSession(options, self.server)
        self.held = taskbar_text(self.HOLD, len(self.body))

    def __enter__(self):
        try:
            self.session.__enter__()
            self.watch = TaskbarWatch(self.session.windows)
            start_download(self.session, self.server.url)
            self.watch.until(self.held, ANSWER_TIMEOUT)
        except BaseException:
            self.server.stop()
            raise
        return self

    def __exit__(self, *exc):
        try:
            return self.session.__exit__(*exc)
        finally:
            self.server.stop()

    @property
    def target(self):
        return os.path.join(self.session.desktop, FILE_NAME)


def stop_during_transfer(options):
    """The stop button drops the held transfer: the part stays for a later start to go
    on from and no file is made of it, and closing then ends the
    program at once, while the server still holds the rest."""
    with HeldTransfer(options) as transfer:
        session, server = transfer.session, transfer.server
        session.click(STOP_BUTTON)
        # Wine differs from Windows here: closing a request handle with a read pending
        # leaves the socket open until that read returns, so the connection stays up
        # while the server holds; Windows closes it at once. Where the stop shows is the
        # close that follows, which ends the program instead of waiting for the transfer.
        close(session, "closing the window after stop", timeout=20)
        check(server.sent == transfer.HOLD,
              f"the program waited for the transfer: {server.sent} bytes went out")
        wait_for(server.client_gone.is_set, ANSWER_TIMEOUT, "the connection to go")
        check(not os.path.exists(transfer.target), f"the stopped download left {transfer.target}")
        parts = part_files(session.desktop)
        check(len(parts) == 1 and 0 < os.path.getsize(parts[0]) <= transfer.HOLD,
              f"the stopped download left the parts {parts}")


def close_during_transfer(options):
    """Closing mid-transfer leaves the window up until the transfer ends, then the
    program ends by itself with the whole file."""
    with HeldTransfer(options) as transfer:
        session = transfer.session
        session.windows.form.send_close()
        # Nothing to wait for but the absence of an end: the window stays a while.
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            check(session.program.poll() is None,
                  f"the program ended while its transfer ran ({session.program.returncode})")
            check(session.windows.form.viewable(), "the window went away while its transfer ran")
            time.sleep(0.02)
        check(not transfer.server.client_gone.is_set(), "closing the window dropped the connection")
        transfer.server.release(0)
        code = session.wait_for_exit(ANSWER_TIMEOUT, "its transfer was released")
        check(code == 0, f"the program ended with exit code {code}")
        check(transfer.server.sent == len(transfer.body), "the program ended before the body came")
        check(file_bytes(transfer.target) == transfer.body,
              f"{transfer.target} does not hold the served bytes")
        check(not part_files(session.desktop), f"a part is left: {part_files(session.desktop)}")


def resumes_after_kill(options):
    """A program killed mid-transfer leaves its part; started again on the same link it
    asks for the rest of that version only, and the file comes out byte for byte."""
    with HeldTransfer(options, etag=ETAG, seed=21) as transfer:
        session, server = transfer.session, transfer.server
        session.program.send_signal(signal.SIGKILL)
        session.program.wait(ANSWER_TIMEOUT)
        server.release(0)
        parts = part_files(session.desktop)
        kept = os.path.getsize(parts[0]) if len(parts) == 1 else None
        check(kept and 0 < kept <= transfer.HOLD,
              f"the killed download left {parts} of {kept} bytes")

        session.start_program()
        start_download(session, server.url)
        wait_for(lambda: file_bytes(transfer.target) == transfer.body, ANSWER_TIMEOUT,
                   lambda: f"the resumed file to hold the served bytes (requests "
                           f"{server.received})")
        resumed = server.received[1:]
        check(resumed and all(r.range and r.if_range == ETAG for r in resumed),
              f"the second program did not resume: {server.received}")
        check(resumed[0].range == f"bytes={kept}-",
              f"the second program asked for {resumed[0].range}, having {kept} bytes")
        check(not part_files(session.desktop), f"a part is left: {part_files(session.desktop)}")
        close(session, "closing the window after the resumed transfer")


USAGE = ("Usage: zelk-downloader [OPTION]... [URL]\n"
         "Opens the Zelk HTTP Downloader window, with URL in its URL field.\n"
         "\n"
         "  -h, --help           show this help and exit\n"
         "      --version        show the version and exit\n"
         "      --connections=N  fetch one file over at most N connections (1 to 16, default 8)\n")


def command_line_answers(options):
    """A window program has no console: help and a usage error show in a message box,
    and go to the standard output or error that its starter handed down; OK ends the
    program with the code that tells them apart."""
    # (arguments, text the box and the stream start with, code)
    cases = [
        (["--help"], USAGE, 0),
        (["--bogus"], "zelk-downloader: unknown option '--bogus'\n" + USAGE, 2),
    ]
    with WineSession(options, start=False) as session:
        for args, text, code in cases:
            session.start_program(args)

            def shown():
                check(session.program.poll() is None,
                      f"{args} ended with {session.program.returncode} before its box showed")
                # The probe asks only once the box is on X: a probe that starts beside a
                # program still starting Wine's desktop process may wait for a minute.
                return session.program_windows() and session.probe("dialogs") or None

            boxes = wait_for(shown, ANSWER_TIMEOUT, f"the message box of {args}", interval=0.2)
            check(len(boxes) == 1, f"{args} showed {boxes}")
            caption, *controls = boxes[0][1:]
            check(caption == CAPTION, f"the box of {args} is captioned {caption!r}")
            texts = [control.split("=", 1)[1] for control in controls]
            check(text in texts, f"the box of {args} reads {texts}")
            session.probe("dismiss")
            ended = session.wait_for_exit(ANSWER_TIMEOUT, f"OK in the box of {args}")
            check(ended == code, f"{args} ended with {ended}, not {code}")
        with open(os.path.join(session.folder, "program.log"), "rb") as log:
            written = log.read().decode("utf-8", "replace")
        check(written == "".join(text for _, text, _ in cases),
              f"the programs wrote {written!r} to their starter")


CASES = {
    "WindowAtStart": window_at_start,
    "DownloadIntoFolder": download_into_folder,
    "TaskbarFollowsTransfer": taskbar_follows_transfer,
    "StopDuringTransfer": stop_during_transfer,
    "CloseDuringTransfer": close_during_transfer,
    "ResumesAfterKill": resumes_after_kill,
    "CommandLineAnswers": command_line_answers,
}


if __name__ == "__main__":
    sys.exit(wine_case_main(__doc__, CASES))
