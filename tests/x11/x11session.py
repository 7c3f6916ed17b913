"""What the window tests stand on: a desktop session of their own (an Xvfb, a window
manager, a D-Bus session bus and the accessibility bus, with the program's accessibility
bridge on, as where a screen reader runs), a slow HTTP server on 127.0.0.1 and one that
answers with a status only, the program started in a fresh home folder, and its window
read through X and, as a screen reader reads it, through AT-SPI."""

import argparse
import contextlib
import ctypes
import http.server
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback

from Xlib import X, Xatom, display, protocol

CAPTION = "Zelk HTTP Downloader"
TASKBAR_PATTERN = re.compile(r"^(\d*(?:\.\d{1,3})?) % - HTTP Downloader$")
CLIENT_SIZE = (532, 92)
CLIENT_POSITION = (191, 322)
# Client coordinates inside the download and the stop button.
DOWNLOAD_BUTTON = (190, 68)
STOP_BUTTON = (392, 68)
FILE_NAME = "zelk-sample.bin"
BODY_SIZE = 1_600_000

AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
LEAK_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "leak-suppressions.txt")

MWM_HINTS_FUNCTIONS = 1
MWM_HINTS_DECORATIONS = 2
MWM_FUNC_ALL = 1
MWM_FUNC_MAXIMIZE = 16
MWM_DECOR_ALL = 1
MWM_DECOR_MAXIMIZE = 64

class CheckFailed(Exception):
    pass

def check(condition, message):
    if not condition:
        raise CheckFailed(message)

def wait_until(predicate, timeout, what, interval=0.005):
    """Polls until predicate() returns something true, or fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise CheckFailed(f"timed out after {timeout} s waiting for "
                              f"{what() if callable(what) else what}")
        time.sleep(interval)

def percent_text(done, total):
    """The task-bar value as the program formats it: up to 3 decimals, none trailing,
    no leading zero."""
    text = f"{done / total * 100:.3f}".rstrip("0").rstrip(".")
    return text[1:] if text.startswith("0.") else text

def taskbar_text(done, total):
    return f"{percent_text(done, total)} % - HTTP Downloader"

_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1

def _die_with_parent():
    # A test killed on timeout must not leave its X server or program behind; SIGTERM
    # lets Xvfb remove its socket and lock file.
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)

def spawn(args, **kwargs):
    return subprocess.Popen(args, preexec_fn=_die_with_parent, **kwargs)

def stop_process(process, grace=3.0):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(5)

def read_line(read_end, timeout, what):
    """The line that a child writes to the pipe it was given once it is ready."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        check(left > 0 and select.select([read_end], [], [], left)[0], f"no word of {what}")
        chunk = os.read(read_end, 256)
        check(chunk, f"the child ended before it gave {what}")
        line += chunk
    return line.decode().strip()

class XServer:
    """An Xvfb on a free display number, learnt through -displayfd."""

    def __init__(self, log_path):
        read_end, write_end = os.pipe()
        self._log = open(log_path, "wb")
        try:
            self.process = spawn(
                # -noreset: a desktop's X server stays as it is when its last client
                # leaves; the desktop's helpers come and go.
                ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
                 "-screen", "0", "1024x768x24"],
                pass_fds=(write_end,), stdout=self._log, stderr=subprocess.STDOUT)
        finally:
            os.close(write_end)
        try:
            self.name = ":" + read_line(read_end, 15, "Xvfb's display number")
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)

    def stop(self):
        stop_process(self.process)
        self._log.close()

def stop_group(process, grace=3.0):
    """Stops a child started in a session of its own, with whatever it started."""
    if process.poll() is None:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGKILL)
    process.wait(5)


class DesktopSession:
    """What a desktop runs beside the program: a D-Bus session bus, the AT-SPI bus that
    screen readers use, and a window manager that frames and closes windows."""

    def __init__(self, folder, display_name):
        self.display_name = display_name
        self._log = open(os.path.join(folder, "desktop.log"), "wb")
        self._processes = []
        # The buses' sockets go into the session's own folders, so that sessions
        # side by side stay apart.
        runtime = os.path.join(folder, "desktop-runtime")
        os.makedirs(runtime, mode=0o700)
        self._env = dict(os.environ, DISPLAY=display_name, XDG_RUNTIME_DIR=runtime,
                         HOME=os.path.join(folder, "desktop-home"))
        try:
            read_end, write_end = os.pipe()
            try:
                self._start(["dbus-daemon", "--session", "--nofork", "--nosyslog",
                             f"--address=unix:path={os.path.join(folder, 'session-bus')}",
                             f"--print-address={write_end}"], pass_fds=(write_end,))
            finally:
                os.close(write_end)
            try:
                self.bus_address = read_line(read_end, 15, "the session bus's address")
            finally:
                os.close(read_end)
            self._env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
            # Up before the program, as on a desktop: the bridge finds it at start.
            self._start([AT_SPI_BUS_LAUNCHER, "--launch-immediately", "--a11y=1",
                         "--screen-reader=1"])
            self._start(["openbox", "--sm-disable"])
            self._wait_for_window_manager()
            wait_until(self._accessibility_bus_running, 15, "the AT-SPI bus to start",
                       interval=0.05)
        except BaseException:
            self.stop()
            raise

    def _start(self, args, **kwargs):
        self._processes.append(subprocess.Popen(
            args, env=self._env, stdout=self._log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            start_new_session=True, **kwargs))

    def _wait_for_window_manager(self):
        # Openbox names itself on the root window before it has finished starting, and
        # a window mapped in between is never shown: the program's window would wait
        # for ever. A probe window, mapped again until the window manager frames it,
        # tells when it manages windows.
        xdisplay = display.Display(self.display_name)
        try:
            root = xdisplay.screen().root
            supporting = xdisplay.intern_atom("_NET_SUPPORTING_WM_CHECK")
            wait_until(lambda: root.get_full_property(supporting, X.AnyPropertyType), 15,
                       "the window manager to start", interval=0.05)
            probe = root.create_window(0, 0, 1, 1, 0, xdisplay.screen().root_depth)

            def framed():
                if probe.query_tree().parent != root:
                    return True
                probe.map()
                xdisplay.sync()
                return False

            wait_until(framed, 15, "the window manager to frame a window", interval=0.1)
            probe.destroy()
            xdisplay.sync()
        finally:
            xdisplay.close()

    def _accessibility_bus_running(self):
        answer = subprocess.run(
            ["dbus-send", f"--bus={self.bus_address}", "--print-reply", "--dest=org.a11y.Bus",
             "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            capture_output=True, timeout=10, check=False)
        return answer.returncode == 0 and b"unix:" in answer.stdout

    def stop(self):
        for process in reversed(self._processes):
            stop_group(process)
        self._processes.clear()
        self._log.close()


class _TestServer(http.server.ThreadingHTTPServer):
    """A server of the tests on 127.0.0.1 that serves on a thread of its own from its
    start, records what it receives, and lets every waiting answer go when it stops."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, handler):
        super().__init__(("127.0.0.1", 0), handler)
        self.requests = []
        self.received = []  # each request as a ReceivedRequest, in order
        self.lock = threading.Lock()
        self.stopping = threading.Event()

    def _serve(self):
        self._thread = threading.Thread(target=self.serve_forever, kwargs={"poll_interval": 0.05},
                                        daemon=True)
        self._thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}/files/{FILE_NAME}"

    def _waiting(self):
        """The events that answers wait on, all set at the stop."""
        return []

    def stop(self):
        self.stopping.set()
        for event in self._waiting():
            event.set()
        self.shutdown()
        self.server_close()
        self._thread.join(5)


class BodyServer(_TestServer):
    """Serves one body slowly, with Content-Length, pausing at given offsets until the
    test releases them. With an ETag it also serves the rest of the body from a
    Range, as long as If-Range names that ETag. It can break off its first answers at
    an offset (cuts=None: every answer), and hold the answer to given requests, before
    its status line, until the test releases them."""

    def __init__(self, body, holds=(), chunk=16_000, pause=0.025, chunked=False, etag=None,
                 cut_at=None, cuts=0, held_answers=()):
        super().__init__(_BodyHandler)
        self.body = body
        self.chunked = chunked  # no length: the body comes in HTTP chunks
        self.chunk = chunk
        self.pause = pause
        self.holds = [(offset, threading.Event()) for offset in sorted(holds)]
        self.etag = etag
        self.cut_at = cut_at
        self.cuts = cuts
        self.held_answers = {index: threading.Event() for index in held_answers}
        self.sent = 0  # counted before it goes out, so a client never gets ahead of it
        self.client_gone = threading.Event()  # the peer closed during a hold
        self._serve()

    def release(self, index):
        self.holds[index][1].set()

    def release_answer(self, request_index):
        self.held_answers[request_index].set()

    def _waiting(self):
        return [event for _, event in self.holds] + list(self.held_answers.values())

class ReceivedRequest:
    """What a test server saw of one request."""

    def __init__(self, path, headers):
        self.path = path
        self.range = headers.get("Range")
        self.if_range = headers.get("If-Range")
        self.at = time.monotonic()

    def __repr__(self):
        return f"<{self.path} Range={self.range!r} If-Range={self.if_range!r}>"

def _record(server, handler):
    """Notes a request; its index among the server's requests."""
    with server.lock:
        server.requests.append(handler.path)
        server.received.append(ReceivedRequest(handler.path, handler.headers))
        return len(server.requests) - 1

def _wait_for_test(release, stopping, limit=30):
    deadline = time.monotonic() + limit
    while not release.wait(0.01) and not stopping.is_set() and time.monotonic() < deadline:
        pass

class _BodyHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def _range_start(self):
        """Where the answer starts: the Range's first byte when it can be served, else 0."""
        server = self.server
        asked = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range") or "")
        if server.etag is None or server.chunked or not asked:
            return 0
        validator = self.headers.get("If-Range")
        start = int(asked.group(1))
        if (validator is not None and validator != server.etag) or start >= len(server.body):
            return 0
        return start

    def do_GET(self):
        server = self.server
        index = _record(server, self)
        if self.path != f"/files/{FILE_NAME}":
            self.send_error(404)
            return
        if index in server.held_answers:
            _wait_for_test(server.held_answers[index], server.stopping)
            if server.stopping.is_set():
                return
        total = len(server.body)
        start = self._range_start()
        if start:
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {start}-{total - 1}/{total}")
        else:
            self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if server.etag is not None:
            self.send_header("ETag", server.etag)
        if server.chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(total - start))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        position = start
        holds = [hold for hold in server.holds if hold[0] >= start]
        cut = server.cut_at if server.cuts is None or index < server.cuts else None
        try:
            while position < total:
                if position == cut:
                    break  # the connection closes here, short of the length it announced
                if holds and holds[0][0] == position:
                    self._hold(holds.pop(0)[1])
                    if server.stopping.is_set():
                        return
                end = min(position + server.chunk, total)
                if holds:
                    end = min(end, holds[0][0])
                if cut is not None and cut > position:
                    end = min(end, cut)
                server.sent = end
                piece = server.body[position:end]
                if server.chunked:
                    piece = b"%x\r\n%s\r\n" % (len(piece), piece)
                self.wfile.write(piece)
                self.wfile.flush()
                position = end
                time.sleep(server.pause)
            if server.chunked and position == total:
                self.wfile.write(b"0\r\n\r\n")
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            server.client_gone.set()
        self.close_connection = True

    def _hold(self, release):
        # Waits for the test, noticing meanwhile whether the client hangs up.
        deadline = time.monotonic() + 30
        while not release.wait(0.01) and time.monotonic() < deadline:
            if not self.server.client_gone.is_set() and self._peer_closed():
                self.server.client_gone.set()

    def _peer_closed(self):
        if not select.select([self.connection], [], [], 0)[0]:
            return False
        try:
            return self.connection.recv(1, socket.MSG_PEEK) == b""
        except OSError:
            return True

class NginxPeer:
    """Debian's nginx serving one file as /files/FILE_NAME on 127.0.0.1, each request
    capped at `limit_rate`, as mirrors and file hosts do: a peer that nobody here wrote.
    Its access log tells the Range and the body bytes sent of every request."""

    def __init__(self, body, limit_rate):
        self.prefix = tempfile.mkdtemp(prefix="zelk-x11-nginx-")
        os.makedirs(os.path.join(self.prefix, "www", "files"))
        with open(os.path.join(self.prefix, "www", "files", FILE_NAME), "wb") as served:
            served.write(body)
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        conf = os.path.join(self.prefix, "nginx.conf")
        temp = "\n".join(f"  {kind}_temp_path {self.prefix};"
                         for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        with open(conf, "w") as out:
            out.write(f"""daemon off;
master_process off;
user root;
pid {self.prefix}/nginx.pid;
error_log {self.prefix}/error.log;
events {{ worker_connections 64; }}
http {{
  default_type application/octet-stream;
  log_format transfer '$status "$http_range" $body_bytes_sent';
  access_log {self.prefix}/access.log transfer;
{temp}
  server {{
    listen 127.0.0.1:{self.port};
    root {self.prefix}/www;
    limit_rate {limit_rate};
  }}
}}
""")
        self.process = spawn(["timeout", "300", "/usr/sbin/nginx", "-e", "stderr", "-p",
                              self.prefix, "-c", conf],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self._accepts, 10, "nginx to take connections")

    def _accepts(self):
        check(self.process.poll() is None, "nginx ended at start")
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
            return True
        except OSError:
            return False

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}/files/{FILE_NAME}"

    def requests(self):
        """(status, Range asked for or None, body bytes sent) of each request logged."""
        found = []
        with open(os.path.join(self.prefix, "access.log")) as log:
            for line in log:
                status, rest = line.split(" ", 1)
                asked, sent = rest.rsplit(" ", 1)
                asked = asked.strip('"')
                found.append((int(status), None if asked == "-" else asked, int(sent)))
        return found

    def stop(self):
        stop_process(self.process)
        shutil.rmtree(self.prefix, ignore_errors=True)


class StatusServer(_TestServer):
    """Answers every request with one status and its headers, and no body; when gated,
    each answer waits until the test opens the gate."""

    def __init__(self, status, headers=(), gated=False):
        super().__init__(_StatusHandler)
        self.status = status
        self.answer_headers = list(headers)
        self.gate = threading.Event()
        if not gated:
            self.gate.set()
        self._serve()

    def _waiting(self):
        return [self.gate]

class _StatusHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        server = self.server
        _record(server, self)
        _wait_for_test(server.gate, server.stopping)
        self.send_response(server.status)
        for name, value in server.answer_headers:
            self.send_header(name, value)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

class Window:
    """The program's main window, read and driven through X."""

    def __init__(self, xdisplay, window, display_name):
        self.display = xdisplay
        self.window = window
        self.display_name = display_name

    def atom(self, name):
        return self.display.intern_atom(name)

    def text(self, name, kind="UTF8_STRING"):
        reply = self.window.get_full_property(self.atom(name), self.atom(kind))
        if reply is None:
            return None
        value = reply.value
        return value.decode("utf-8") if isinstance(value, bytes) else value

    def caption(self):
        return self.text("_NET_WM_NAME")

    def wm_name(self):
        reply = self.window.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
        return None if reply is None else reply.value.decode("latin-1")

    def icon_name(self):
        return self.text("_NET_WM_ICON_NAME")

    def viewable(self):
        return self.window.get_attributes().map_state == X.IsViewable

    def cardinals(self, name):
        reply = self.window.get_full_property(self.atom(name), X.AnyPropertyType)
        return None if reply is None else list(reply.value)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], check=True, timeout=20,
                       env=dict(os.environ, DISPLAY=self.display_name))

    def click(self, position):
        # Through XTEST, as a real pointer: Qt reads the pointer via XInput 2, which
        # ignores sent events.
        self.xdotool("mousemove", "--window", str(self.window.id), str(position[0]),
                     str(position[1]), "click", "1")

    def type(self, text):
        self.xdotool("type", "--delay", "5", text)

    def send_delete_window(self):
        # What a window manager sends when the close box is pressed.
        event = protocol.event.ClientMessage(
            window=self.window, client_type=self.atom("WM_PROTOCOLS"),
            data=(32, [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        self.window.send_event(event, event_mask=X.NoEventMask)
        self.display.sync()

    def send_close(self):
        # Asks the window manager, as a task bar does; it then sends WM_DELETE_WINDOW,
        # as it does when the close box is pressed.
        root = self.display.screen().root
        event = protocol.event.ClientMessage(
            window=self.window, client_type=self.atom("_NET_CLOSE_WINDOW"),
            data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        # A round trip, not a flush: the server has then read the request, which it
        # would drop unread if this connection closed first.
        self.display.sync()

    def frame_extents(self):
        """The window manager's frame around the window: left, right, top, bottom."""
        extents = self.cardinals("_NET_FRAME_EXTENTS")
        return tuple(extents) if extents and len(extents) == 4 else (0, 0, 0, 0)

class Session:
    """One program on its own X server, with its own home folder and HTTP server."""

    def __init__(self, program, server=None, program_env=None, program_args=None):
        self.program_path = program
        self.server = server
        self.program_env = program_env or {}
        self.program_args = list(program_args or [])
        self.folder = tempfile.mkdtemp(prefix="zelk-x11-")
        self.home = os.path.join(self.folder, "home")
        self.desktop = os.path.join(self.home, "Desktop")
        os.makedirs(self.desktop)
        os.makedirs(os.path.join(self.home, ".config"))
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.xserver = None
        self.desktop_session = None
        self.program = None
        self.xdisplay = None
        self.window = None
        self._runtime = runtime
        self._accessible = None

    def __enter__(self):
        try:
            self.xserver = XServer(os.path.join(self.folder, "xvfb.log"))
            self.xdisplay = display.Display(self.xserver.name)
            self.desktop_session = DesktopSession(self.folder, self.xserver.name)
            self._start_program()
            self.window = Window(self.xdisplay, wait_until(self._find_window, 15,
                                                           "the main window to show"),
                                 self.xserver.name)
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _start_program(self):
        env = {key: value for key, value in os.environ.items()
               if not key.lower().endswith("_proxy") and key not in (
                   "XDG_DESKTOP_DIR", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SESSION_MANAGER",
                   "NO_AT_BRIDGE", "QT_ACCESSIBILITY", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(
            DISPLAY=self.xserver.name, QT_QPA_PLATFORM="xcb", HOME=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, ".config"), XDG_RUNTIME_DIR=self._runtime,
            LC_ALL="C", LANG="C", no_proxy="127.0.0.1,localhost",
            DBUS_SESSION_BUS_ADDRESS=self.desktop_session.bus_address,
            # As where a screen reader runs: the bridge talks on the AT-SPI bus.
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            # Read by the sanitized build only.
            LSAN_OPTIONS="suppressions=" + LEAK_SUPPRESSIONS)
        # None takes a variable away, as where a desktop does not set it.
        for key, value in self.program_env.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        # Appended to: a program started again in the same session adds to the log.
        self._program_log = open(os.path.join(self.folder, "program.log"), "ab")
        self.program = spawn([self.program_path, *self.program_args], env=env, cwd=self.folder,
                             stdout=self._program_log, stderr=subprocess.STDOUT)

    def start_program_again(self):
        """Starts the program anew in the same home, as after a crash or a power cut; the
        earlier one must have ended."""
        check(self.program.poll() is not None, "the earlier program still runs")
        self._program_log.close()
        self._start_program()
        self.window = Window(self.xdisplay, wait_until(self._find_window, 15,
                                                       "the main window to show again"),
                             self.xserver.name)
        self._accessible = None

    def _find_window(self):
        check(self.program.poll() is None,
              f"the program ended at start with exit code {self.program.returncode}")
        windows = self.program_windows()
        return windows[0] if windows else None

    def program_windows(self):
        """The program's viewable top-level windows, in stacking order from the bottom."""
        root = self.xdisplay.screen().root
        pid_atom = self.xdisplay.intern_atom("_NET_WM_PID")
        # The window manager puts each window into a frame of its own.
        try:
            frames = root.query_tree().children
        except Exception:
            return []
        windows = []
        for frame in frames:
            try:
                candidates = [frame, *frame.query_tree().children]
            except Exception:
                continue  # a window that went away meanwhile
            for child in candidates:
                try:
                    pid = child.get_full_property(pid_atom, X.AnyPropertyType)
                    if (pid is not None and pid.value[0] == self.program.pid
                            and child.get_attributes().map_state == X.IsViewable):
                        windows.append(child)
                except Exception:
                    continue
        return windows

    def __exit__(self, *exc):
        if self.program is not None:
            stop_process(self.program)
            self._program_log.close()
        if self.xdisplay is not None:
            try:
                self.xdisplay.close()
            except Exception:
                pass
        if self.desktop_session is not None:
            self.desktop_session.stop()
        if self.xserver is not None:
            self.xserver.stop()
        if exc[0] is not None:
            self._dump_logs()
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def _dump_logs(self):
        for name in ("program.log", "desktop.log", "xvfb.log"):
            path = os.path.join(self.folder, name)
            if os.path.exists(path):
                with open(path, "rb") as log:
                    tail = log.read()[-4000:].decode("utf-8", "replace").strip()
                if tail:
                    print(f"--- {name} ---\n{tail}", file=sys.stderr)

    def program_log(self):
        with open(os.path.join(self.folder, "program.log"), "rb") as log:
            return log.read().decode("utf-8", "replace")

    @property
    def target_file(self):
        return os.path.join(self.desktop, FILE_NAME)

    @property
    def accessible(self):
        """The program's window as a screen reader reads it."""
        if self._accessible is None:
            self._accessible = AccessibleWindow(self)
        return self._accessible

    def type_url(self, url):
        """Replaces what the URL field holds; the window gets the input focus."""
        self.window.xdotool("windowactivate", "--sync", str(self.window.window.id))
        self.window.xdotool("windowfocus", "--sync", str(self.window.window.id))
        self.window.xdotool("key", "ctrl+a")
        self.window.type(url)

    def start_download(self):
        # The URL field has the focus when the window opens; a window manager would
        # give the window itself the input focus.
        self.window.xdotool("windowfocus", "--sync", str(self.window.window.id))
        self.window.type(self.server.url)
        self.window.click(DOWNLOAD_BUTTON)

    def wait_for_exit(self, timeout, what):
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise CheckFailed(f"the program still runs {timeout} s after {what}") from None

    def file_bytes(self):
        try:
            with open(self.target_file, "rb") as data:
                return data.read()
        except FileNotFoundError:
            return None

class AccessibleWindow:
    """The program's window read through AT-SPI, as a screen reader reads it. The
    library joins the accessibility bus of the first session it is used in, so a test
    process uses it for one session only."""

    _atspi = None

    def __init__(self, session):
        if AccessibleWindow._atspi is None:
            # The library finds the accessibility bus from the display and the session bus.
            os.environ["DISPLAY"] = session.xserver.name
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.desktop_session.bus_address
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import Atspi
            Atspi.init()
            AccessibleWindow._atspi = Atspi
        self._program = session.program
        # The bridge joins the bus a moment after the window shows.
        wait_until(self._frame, 15, "the program's window on the accessibility bus",
                   interval=0.05)

    def _frame(self):
        desktop = self._atspi.get_desktop(0)
        # Read afresh: nothing here runs the loop that would bring the changes.
        desktop.clear_cache()
        for index in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(index)
            try:
                if application is None or application.get_process_id() != self._program.pid:
                    continue
                if application.get_child_count():
                    return application.get_child_at_index(0)
            except Exception:
                continue  # an application that went away meanwhile
        return None

    def _children(self):
        frame = self._frame()
        check(frame is not None, "the program's window is not on the accessibility bus")
        return [frame.get_child_at_index(i) for i in range(frame.get_child_count())]

    def status(self):
        """The Status label's accessible name and description: the label after the one
        that reads "Status:"."""
        children = self._children()
        for index, child in enumerate(children[:-1]):
            if child.get_role() == self._atspi.Role.LABEL and child.get_name() == "Status:":
                return self._name_and_description(children[index + 1])
        raise CheckFailed("no label after \"Status:\" in the accessibility tree")

    @staticmethod
    def _name_and_description(accessible):
        """The two come in two calls, and the window may change between them: a pair
        counts once the next reading gives it again."""
        read = None
        while True:
            accessible.clear_cache()
            again = (accessible.get_name(), accessible.get_description())
            if again == read:
                return read
            read = again

    def wait_for_status(self, name, description, timeout):
        """Waits until the Status label reads name and is described as description (a
        compiled pattern matches it whole); its name and description then."""
        seen = []

        def reached():
            current = self.status()
            if not seen or seen[-1] != current:
                seen.append(current)
            text = current[1]
            described = (description.fullmatch(text) if hasattr(description, "fullmatch")
                         else text == description)
            return current[0] == name and described and current

        return wait_until(reached, timeout,
                          lambda: f"Status {name!r} described as {description!r} "
                                  f"(seen: {seen[-6:]})", interval=0.02)

    def window_active(self):
        frame = self._frame()
        check(frame is not None, "the program's window is not on the accessibility bus")
        return frame.get_state_set().contains(self._atspi.StateType.ACTIVE)

class CoverWindow:
    """A plain window of the test's own, mapped over the program's and made the active
    window, as when the user turns to another program."""

    def __init__(self, session):
        self._display = session.xdisplay
        self._name = session.xserver.name
        screen = self._display.screen()
        self.window = screen.root.create_window(
            0, 0, 1024, 768, 0, screen.root_depth, background_pixel=screen.white_pixel)
        self.window.set_wm_name("Another program")
        self.window.map()
        self._display.sync()
        wait_until(lambda: self.window.get_attributes().map_state == X.IsViewable, 15,
                   "the covering window to show", interval=0.05)
        self.activate()

    def activate(self):
        subprocess.run(["xdotool", "windowactivate", "--sync", str(self.window.id)], check=True,
                       timeout=20, env=dict(os.environ, DISPLAY=self._name))
        active = self._display.intern_atom("_NET_ACTIVE_WINDOW")
        reply = self._display.screen().root.get_full_property(active, X.AnyPropertyType)
        check(reply is not None and reply.value[0] == self.window.id,
              "the window manager did not make the covering window the active one")

class TaskbarWatch:
    """Reads the task-bar text and the caption over and over, checking every value."""

    def __init__(self, window):
        self.window = window
        self.seen = []  # each percentage text, once, in order

    def poll(self):
        caption = self.window.caption()
        check(caption == CAPTION and self.window.wm_name() == CAPTION,
              f"the caption changed during the transfer to {caption!r}")
        text = self.window.icon_name()
        if not self.seen and text == CAPTION:
            return text  # no report handled yet
        if not self.seen or self.seen[-1] != text:
            self.seen.append(text)
            match = TASKBAR_PATTERN.match(text or "")
            check(match and match.group(1),
                  f"task-bar text {text!r} during the transfer is not '<percent> % - HTTP "
                  f"Downloader' (seen so far: {self.seen})")
            value = float(match.group(1))
            check(0 < value <= 100, f"task-bar percentage out of range: {text!r}")
            if len(self.seen) > 1:
                previous = float(TASKBAR_PATTERN.match(self.seen[-2]).group(1))
                check(value >= previous, f"task-bar percentage went back: {self.seen}")
        return text

    def until(self, expected, timeout):
        wait_until(lambda: self.poll() == expected, timeout,
                   lambda: f"task-bar text {expected!r} (seen: {self.seen[-5:]})")

    def keeps(self, expected, seconds):
        """The text stays as it is for a while."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            text = self.poll()
            check(text == expected, f"task-bar text moved from {expected!r} to {text!r}")
            time.sleep(0.01)

    def values_between(self, low, high):
        values = {float(TASKBAR_PATTERN.match(t).group(1)) for t in self.seen}
        return sorted(v for v in values if low < v < high)


def case_main(doc, cases, extra_arguments=()):
    """What each test script's command line does: --program PATH --case NAME, and any
    (option, help) in extra_arguments, whose values go to the case after the program."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--case", choices=sorted(cases), required=True)
    for option, help_text in extra_arguments:
        parser.add_argument(option, required=True, help=help_text)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    extras = [getattr(args, option.lstrip("-")) for option, _ in extra_arguments]
    return run_checked(lambda: cases[args.case](program, *extras))


SESSION_TOOLS = ("Xvfb", "xdotool", "openbox", "dbus-daemon", "dbus-send", AT_SPI_BUS_LAUNCHER)


def run_checked(case, tools=SESSION_TOOLS, installer="scripts/install-deps"):
    """Runs one case as CTest needs it: cleaned up when CTest stops it with SIGTERM, a
    failed check printed, and the outcome as the exit code."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    for tool in tools:
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing: run {installer}")
    try:
        case()
    except CheckFailed as failure:
        traceback.print_exc()
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    return 0
