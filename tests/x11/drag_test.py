#!/usr/bin/python3
"""Drags links and files onto the real program under Xvfb, from a real GTK drag
source over XDND, and checks what the program makes of them.

    drag_test.py --program PATH --case NAME

The URL field's text cannot be read through X, so the checks go through what the
program does with it: the download button fetches exactly the dropped URL from a
server on 127.0.0.1, or the field's text is copied to the clipboard and read there.
Each run has its own X server, home folder, HTTP server and drag source, and stops
all of them before it returns, also when a check fails.
"""

import http.server
import os
import queue
import random
import subprocess
import sys
import threading
import time

from Xlib import X, display

from x11session import (
    case_main,
    check,
    CheckFailed,
    DOWNLOAD_BUTTON,
    Session,
    spawn,
    stop_process,
    wait_until,
)

HERE = os.path.dirname(os.path.abspath(__file__))
DRAG_SOURCE = os.path.join(HERE, "..", "support", "drag_source.py")

# Client points of the main window: inside the URL field, and on the bare form right
# of the fields, where only the window's own file target is.
URL_FIELD = (200, 8)
BARE_FORM = (490, 30)
# Where the drag source goes: left of and below the main window, touching nothing.
SOURCE_POSITION = (40, 500)


class FileServer(http.server.ThreadingHTTPServer):
    """Serves fixed bodies by path on 127.0.0.1 and keeps every request path."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, bodies):
        super().__init__(("127.0.0.1", 0), _FileHandler)
        self.bodies = bodies
        self.requests = []
        self._thread = threading.Thread(target=self.serve_forever,
                                        kwargs={"poll_interval": 0.05}, daemon=True)
        self._thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.server_address[1]}{path}"

    def stop(self):
        self.shutdown()
        self.server_close()
        self._thread.join(5)


class _FileHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self.server.requests.append(self.path)
        body = self.server.bodies.get(self.path)
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True


class DragSource:
    """tests/support/drag_source.py on the session's display, its reports read as
    they come."""

    def __init__(self, session, args):
        self.session = session
        self.lines = queue.Queue()
        self.seen = []
        self.log_path = os.path.join(session.folder, "drag-source.log")
        self._log = open(self.log_path, "wb")
        runtime = os.path.join(session.folder, "source-runtime")
        os.makedirs(runtime, mode=0o700)
        env = {key: value for key, value in os.environ.items()
               if key not in ("WAYLAND_DISPLAY", "SESSION_MANAGER", "GTK_MODULES")}
        env.update(
            DISPLAY=session.xserver.name, GDK_BACKEND="x11", HOME=session.home,
            XDG_RUNTIME_DIR=runtime, NO_AT_BRIDGE="1", GTK_A11Y="none",
            DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent", LC_ALL="C.UTF-8")
        self.process = spawn(["/usr/bin/python3", DRAG_SOURCE, *args], env=env,
                             stdout=subprocess.PIPE, stderr=self._log)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.decode("utf-8", "replace").split())
        self.lines.put(None)

    def next_report(self, kinds, timeout, what):
        """The next report of one of the given kinds, keeping every report on the way."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            try:
                words = self.lines.get(timeout=max(left, 0)) if left > 0 else None
            except queue.Empty:
                words = None
            if words is None:
                state = ("it ended with exit code " + str(self.process.poll())
                         if self.process.poll() is not None else f"timed out after {timeout} s")
                raise CheckFailed(f"the drag source did not report {what}: {state} "
                                  f"(reports so far: {self.seen})")
            self.seen.append(" ".join(words))
            if words and words[0] in kinds:
                return words

    def sent_targets(self):
        return [line.split()[1] for line in self.seen if line.startswith("sent ")]

    def stop(self):
        stop_process(self.process)
        self._reader.join(5)
        self.process.stdout.close()
        self._log.close()

    def dump_log(self):
        with open(self.log_path, "rb") as log:
            tail = log.read()[-4000:].decode("utf-8", "replace").strip()
        print(f"--- drag source reports ---\n{self.seen}", file=sys.stderr)
        if tail:
            print(f"--- drag-source.log ---\n{tail}", file=sys.stderr)


def root_point(session, window_id, point):
    xwindow = session.xdisplay.create_resource_object("window", window_id)
    root = session.xdisplay.screen().root
    where = root.translate_coords(xwindow, point[0], point[1])
    return where.x, where.y


def place_source(session, source):
    """Waits for the source's window, moves it beside the main window, and gives back
    its id and root rectangle."""
    window_id = int(source.next_report({"ready"}, 15, "its window")[1])
    session.window.xdotool("windowmove", "--sync", str(window_id),
                           str(SOURCE_POSITION[0]), str(SOURCE_POSITION[1]))
    xwindow = session.xdisplay.create_resource_object("window", window_id)

    extents = session.xdisplay.intern_atom("_NET_FRAME_EXTENTS")

    def placed():
        if xwindow.get_attributes().map_state != X.IsViewable:
            return None
        # The move places the window manager's frame; the window sits inside it.
        frame = xwindow.get_full_property(extents, X.AnyPropertyType)
        frame_left, _, frame_top, _ = frame.value if frame else (0, 0, 0, 0)
        x, y = root_point(session, window_id, (0, 0))
        return ((x - frame_left, y - frame_top) == SOURCE_POSITION
                and (x, y, xwindow.get_geometry()))

    left, top, geometry = wait_until(placed, 10, "the drag source to show at its place")
    main_left, main_top = root_point(session, session.window.window.id, (0, 0))
    main = session.window.window.get_geometry()
    check(left + geometry.width <= main_left or top >= main_top + main.height,
          "the drag source overlaps the main window")
    return window_id, (left, top, geometry.width, geometry.height)


def drag(session, source_rect, target_client_point):
    """Presses on the source, moves in small steps onto the target point, lingers
    there so the XDND status round trips settle, and releases."""
    left, top, width, height = source_rect
    start = (left + width // 2, top + height // 2)
    end = root_point(session, session.window.window.id, target_client_point)
    steps = ["mousemove", str(start[0]), str(start[1]), "sleep", "0.1", "mousedown", "1",
             "sleep", "0.1"]
    # Past GTK's drag threshold while still over the source.
    for offset in (2, 5, 9, 14, 20):
        steps += ["mousemove", str(start[0] + offset), str(start[1] - offset // 2),
                  "sleep", "0.04"]
    count = 24
    origin = (start[0] + 20, start[1] - 10)
    for index in range(1, count + 1):
        x = origin[0] + (end[0] - origin[0]) * index // count
        y = origin[1] + (end[1] - origin[1]) * index // count
        steps += ["mousemove", str(x), str(y), "sleep", "0.03"]
    # XDND sends one position at a time and waits for its status: a few moves over
    # the target make sure the last status seen is the target's answer.
    for dx, dy in ((3, 1), (-2, 2), (4, -1), (-3, 0), (1, 1), (0, 0)):
        steps += ["mousemove", str(end[0] + dx), str(end[1] + dy), "sleep", "0.08"]
    steps += ["sleep", "0.3", "mouseup", "1"]
    session.window.xdotool(*steps)


def finish_drag(source, expected):
    """Checks the source's own word on the drop: the action the drop side reported at
    its end. A source told "move" deletes what it gave, so a target that only reads
    must say link, or none when the source does not allow link."""
    words = source.next_report({"end"}, 10, "the end of the drag")
    action = words[1] if len(words) > 1 else "none"
    failed = [line for line in source.seen if line.startswith("failed")]
    check(action == expected,
          f"the drag source was told {action!r} at the drop, not {expected!r} "
          f"(reports: {source.seen})")
    check(not failed or expected == "none",
          f"the program did not take the drop (reports: {source.seen})")
    return action


def read_clipboard(display_name, timeout=5):
    """The CLIPBOARD selection as UTF-8 text, asked of its owner like any client does."""
    xdisplay = display.Display(display_name)
    try:
        window = xdisplay.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        clipboard = xdisplay.intern_atom("CLIPBOARD")
        utf8 = xdisplay.intern_atom("UTF8_STRING")
        into = xdisplay.intern_atom("ZELK_CLIPBOARD")
        check(xdisplay.get_selection_owner(clipboard) != X.NONE, "nothing owns the clipboard")
        window.convert_selection(clipboard, utf8, into, X.CurrentTime)
        xdisplay.flush()
        deadline = time.monotonic() + timeout
        while True:
            while xdisplay.pending_events():
                event = xdisplay.next_event()
                if event.type == X.SelectionNotify:
                    check(event.property != X.NONE, "the clipboard owner refused UTF8_STRING")
                    reply = window.get_full_property(into, X.AnyPropertyType)
                    check(reply is not None, "the clipboard owner wrote no text")
                    value = reply.value
                    return value.decode("utf-8") if isinstance(value, bytes) else str(value)
            check(time.monotonic() < deadline,
                  f"the clipboard owner did not answer within {timeout} s")
            time.sleep(0.01)
    finally:
        xdisplay.close()


def url_field_text(session):
    """The URL field's text, copied out with the keyboard as a user would."""
    window = session.window
    window.xdotool("windowfocus", "--sync", str(window.window.id))
    window.click(URL_FIELD)
    window.xdotool("key", "--delay", "20", "ctrl+a", "ctrl+c")
    return wait_until(lambda: _clipboard_or_none(session), 5, "the URL field's text "
                      "on the clipboard", interval=0.05)


def _clipboard_or_none(session):
    try:
        return read_clipboard(session.xserver.name, timeout=1)
    except CheckFailed:
        return None


def download_dropped_url(session, server, path, body):
    """Clicks download and checks the server got exactly the dropped URL's path and
    the body landed on the desktop under the URL's last segment."""
    session.window.click(DOWNLOAD_BUTTON)
    target = os.path.join(session.desktop, path.rsplit("/", 1)[-1])

    def arrived():
        try:
            with open(target, "rb") as data:
                return data.read() == body
        except FileNotFoundError:
            return False

    wait_until(lambda: server.requests or None, 10,
               "the download button to send a request")
    wait_until(arrived, 10, lambda: f"{target} to hold the served bytes "
               f"(requests: {server.requests}, desktop: {os.listdir(session.desktop)})")
    check(server.requests == [path],
          f"the program asked for {server.requests}, not for [{path!r}]")
    check(session.program.poll() is None, "the program ended after the download")


def run_drag_case(program, bodies, source_args, target_point, expected_action, then):
    """One program, one drag source, one drag that ends in the expected action; then()
    checks what came of it."""
    server = FileServer(bodies)
    try:
        with Session(program) as session:
            source = DragSource(session, source_args(server, session))
            try:
                _, rect = place_source(session, source)
                drag(session, rect, target_point)
                action = finish_drag(source, expected_action)
                print(f"drop action {action}; targets the program asked for: "
                      f"{source.sent_targets()}")
                then(session, server, source)
            except BaseException:
                source.dump_log()
                raise
            finally:
                source.stop()
    finally:
        server.stop()


# ---------------------------------------------------------------------------------
# Cases


def sample_body(seed):
    return random.Random(seed).randbytes(48_000)


def drag_link_onto_url_field(program):
    """A browser-style link dropped on the URL field becomes the URL that is fetched."""
    path = "/files/linked.bin"
    body = sample_body(1)

    def source_args(server, session):
        return ["--link", server.url(path), "--title", "Linked file – sample"]

    def then(session, server, source):
        download_dropped_url(session, server, path, body)

    run_drag_case(program, {path: body}, source_args, URL_FIELD, "link", then)


def drag_shortcut_file_onto_url_field(program):
    """An Internet shortcut file dropped on the URL field gives the URL inside it."""
    path = "/files/from-shortcut.bin"
    body = sample_body(2)

    def source_args(server, session):
        # A space in the names, so the file: URI carries %20 to decode.
        folder = os.path.join(session.folder, "saved links")
        os.makedirs(folder)
        shortcut = os.path.join(folder, "from shortcut.url")
        with open(shortcut, "wb") as out:
            out.write(f"[InternetShortcut]\r\nURL={server.url(path)}\r\n".encode())
        return ["--files", shortcut]

    def then(session, server, source):
        download_dropped_url(session, server, path, body)

    run_drag_case(program, {path: body}, source_args, URL_FIELD, "link", then)


def drag_files_onto_window(program):
    """Files dropped on the form outside the URL field put the first one's path there."""
    names = ("first file.bin", "second.bin", "third.bin")
    paths = []

    def source_args(server, session):
        folder = os.path.join(session.folder, "dropped files")
        os.makedirs(folder)
        for name in names:
            paths.append(os.path.join(folder, name))
            with open(paths[-1], "wb") as out:
                out.write(name.encode())
        return ["--files", *paths]

    def then(session, server, source):
        text = url_field_text(session)
        check(text == paths[0], f"the URL field holds {text!r}, not {paths[0]!r}")
        check(not server.requests, f"the drop alone sent requests: {server.requests}")

    run_drag_case(program, {}, source_args, BARE_FORM, "copy", then)


def drag_text_that_forbids_link_onto_url_field(program):
    """Text from a field that allows copy and move: the URL field takes it, and tells
    the source none, so that the source keeps its text."""
    text = "http://example.org/from-a-text-field"

    def source_args(server, session):
        return ["--text", text, "--actions", "copy,move"]

    def then(session, server, source):
        check(url_field_text(session) == text, "the URL field did not take the text")

    run_drag_case(program, {}, source_args, URL_FIELD, "none", then)


def drag_link_onto_window(program):
    """A link dropped on the form outside the URL field: the file target refuses it."""

    def source_args(server, session):
        return ["--link", server.url("/files/unused.bin"), "--title", "Unused"]

    def then(session, server, source):
        check(not server.requests, f"the refused drop sent requests: {server.requests}")

    run_drag_case(program, {}, source_args, BARE_FORM, "none", then)


CASES = {
    "DragLinkOntoUrlField": drag_link_onto_url_field,
    "DragShortcutFileOntoUrlField": drag_shortcut_file_onto_url_field,
    "DragFilesOntoWindow": drag_files_onto_window,
    "DragTextThatForbidsLinkOntoUrlField": drag_text_that_forbids_link_onto_url_field,
    "DragLinkOntoWindow": drag_link_onto_window,
}


if __name__ == "__main__":
    sys.exit(case_main(__doc__, CASES))
