#!/usr/bin/python3
"""Drags links and files onto the real Windows program under Wine on its own Xvfb: from
a GTK drag source over XDND, which Wine turns into OLE drags, and from another Windows
program through OLE itself, and checks what the program makes of them.

    exe_drag_test.py --program EXE --probe PROBE_EXE --drag-source DRAG_EXE \\
                     --base-prefix DIR --case NAME

Each run has its own X server, Wine prefix, HTTP server and drag source, and stops all
of them before it returns, also when a check fails.
"""

import os
import random
import subprocess
import sys

from wine_session import (
    ANSWER_TIMEOUT,
    close,
    file_bytes,
    wait_for,
    WINE_RUN,
    wine_case_main,
    WineSession,
)
from drag_test import BARE_FORM, DragSource, drag, FileServer, finish_drag, place_source, URL_FIELD
from x11session import check, DOWNLOAD_BUTTON, stop_process


def run_drag(options, bodies, source_args, target_point, expected_action, then):
    """One program, one GTK drag source beside it, one drag that ends in the expected
    action; then() checks what came of it."""
    server = FileServer(bodies)
    try:
        with WineSession(options) as session:
            source = DragSource(session, source_args(server, session))
            try:
                _, rect = place_source(session, source)
                drag(session, rect, target_point)
                finish_drag(source, expected_action)
                then(session, server)
            except BaseException:
                source.dump_log()
                raise
            finally:
                source.stop()
            close(session, "closing the window after the drop")
    finally:
        server.stop()


def drag_link_onto_url_field(options):
    """A browser's link dropped on the URL field becomes the URL, which is fetched."""
    path = "/files/linked.bin"
    body = random.Random(1).randbytes(48_000)

    def source_args(server, session):
        # Wine differs from Windows here: its XDND bridge hands the drop target only the
        # action the X source proposes (copy, unless keys are held), not all it allows,
        # so a link target refuses a link that a browser allows to be linked. A source
        # that allows link alone proposes link.
        return ["--link", server.url(path), "--title", "Linked file \u2013 sample",
                "--actions", "link"]

    def then(session, server):
        text = session.control_text("Edit", 0)
        check(text == server.url(path), f"the URL field holds {text!r}")
        session.click(DOWNLOAD_BUTTON)
        target = os.path.join(session.desktop, "linked.bin")
        wait_for(lambda: file_bytes(target) == body, ANSWER_TIMEOUT,
                   lambda: f"{target} to hold the served bytes (requests {server.requests})")
        check(server.requests == [path], f"requests: {server.requests}")

    run_drag(options, {path: body}, source_args, URL_FIELD, "link", then)


def drag_files_onto_window(options):
    """Files from a file manager dropped on the form put the first one's path, as the
    program names it (through drive Z:), into the URL field."""
    names = ("first file \u00e9.bin", "second.bin")
    paths = []

    def source_args(server, session):
        folder = os.path.join(session.folder, "dropped files")
        os.makedirs(folder)
        for name in names:
            paths.append(os.path.join(folder, name))
            with open(paths[-1], "wb") as out:
                out.write(name.encode())
        return ["--files", *paths]

    def then(session, server):
        text = session.control_text("Edit", 0)
        # Wine names a Linux file by its drive Z: path, or by a drive that maps its folder.
        check(text.lower() == session.windows_path(paths[0]).lower(),
              f"the URL field holds {text!r}, not the path of {paths[0]!r}")
        check(not server.requests, f"the drop alone sent requests: {server.requests}")

    run_drag(options, {}, source_args, BARE_FORM, "copy", then)


def drag_wide_link_between_wine_windows(options):
    """A link dragged from another Windows program, offered as a Windows browser offers
    it in its wide form alone, becomes the URL; the source is told link, which takes
    nothing from it."""
    url = "http://127.0.0.1:9/files/\u00fcber \u6587\u4ef6.bin"
    with WineSession(options) as session:
        source = subprocess.Popen(
            [WINE_RUN, "--prefix", session.prefix, options.drag_source, "40", "500", url],
            env=session.environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            line = source.stdout.readline().decode().split()
            check(line == ["ready"], f"the drag source said {line}")
            start = wait_for(lambda: source_window_centre(session, source.pid),
                               ANSWER_TIMEOUT, "the drag source's window to show")
            end = session.window.window.translate_coords(
                session.xdisplay.screen().root, 0, 0)
            end = (URL_FIELD[0] - end.x, URL_FIELD[1] - end.y)
            steps = ["mousemove", str(start[0]), str(start[1]), "sleep", "0.1", "mousedown", "1"]
            for index in range(1, 21):
                steps += ["mousemove", str(start[0] + (end[0] - start[0]) * index // 20),
                          str(start[1] + (end[1] - start[1]) * index // 20), "sleep", "0.05"]
            steps += ["sleep", "0.3", "mouseup", "1"]
            session.window.xdotool(*steps)
            line = source.stdout.readline().decode().split()
            check(line == ["end", "drop", "4"],
                  f"the drag ended as {line}, not as a drop told link (4)")
            check(source.wait(ANSWER_TIMEOUT) == 0, "the drag source failed")
        finally:
            stop_process(source)
            source.stdout.close()
        text = session.control_text("Edit", 0)
        check(text == url, f"the URL field holds {text!r}")
        close(session, "closing the window after the drop")


def source_window_centre(session, pid):
    """The root point at the middle of the drag source's X window, once it shows."""
    for window in session.program_windows(pid):
        geometry = window.get_geometry()
        if (geometry.width, geometry.height) == (120, 80):
            where = window.translate_coords(session.xdisplay.screen().root, 0, 0)
            return -where.x + 60, -where.y + 40
    return None



CASES = {
    "DragLinkOntoUrlField": drag_link_onto_url_field,
    "DragFilesOntoWindow": drag_files_onto_window,
    "DragWideLinkBetweenWineWindows": drag_wide_link_between_wine_windows,
}


if __name__ == "__main__":
    sys.exit(wine_case_main(__doc__, CASES))
