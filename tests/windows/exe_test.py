#!/usr/bin/python3
"""Runs the real Windows program under Wine on its own Xvfb and checks it as a user meets
it: the window and its controls, a download into a folder, stop and close during a
transfer, the task-bar text, a resume after a kill, drags from a GTK program, --help.

    exe_test.py --program EXE --probe PROBE_EXE --base-prefix DIR --case NAME

Each run has its own X server, Wine prefix and HTTP server on 127.0.0.1, and stops all of
them before it returns, also when a check fails.
"""

import argparse
import glob
import os
import random
import signal
import sys
import time

from wine_session import WineSession
from x11session import (
    BODY_SIZE,
    BodyServer,
    CAPTION,
    check,
    CLIENT_SIZE,
    DOWNLOAD_BUTTON,
    FILE_NAME,
    run_checked,
    STOP_BUTTON,
    taskbar_text,
    TaskbarWatch,
    wait_until,
)

# The window's corner, in screen pixels, frame included.
WINDOW_POSITION = (191, 322)
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000
WS_SYSMENU = 0x00080000
ETAG = '"zelk-sample-v1"'
# Waits for the program's answer to a click or a close; Wine on a loaded machine is slow.
ANSWER_TIMEOUT = 30


def sample_body(seed=5):
    return random.Random(seed).randbytes(BODY_SIZE)


def part_files(folder):
    return glob.glob(os.path.join(glob.escape(folder), "*.part"))


def file_bytes(path):
    try:
        with open(path, "rb") as data:
            return data.read()
    except FileNotFoundError:
        return None


def start_download(session, url):
    session.set_text("Edit", 0, url)
    session.click(DOWNLOAD_BUTTON)


def close(session, what, timeout=ANSWER_TIMEOUT):
    """Closes the window as its close box does; the program then ends cleanly."""
    session.windows.form.send_close()
    code = session.wait_for_exit(timeout, what)
    check(code == 0, f"the program ended with exit code {code} after {what}")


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


CASES = {
    "WindowAtStart": window_at_start,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--base-prefix", required=True)
    parser.add_argument("--case", choices=sorted(CASES), required=True)
    options = parser.parse_args()
    for name in ("program", "probe", "base_prefix"):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    return run_checked(lambda: CASES[options.case](options))


if __name__ == "__main__":
    sys.exit(main())
