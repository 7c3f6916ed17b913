#!/usr/bin/python3
"""Checks what the real program tells the desktop around it: the progress that docks
read from the session bus (com.canonical.Unity.LauncherEntry) and XApp's task lists
from the window (_NET_WM_XAPP_PROGRESS), the window's icon, and the X11 backend in a
Wayland session.

    desktop_test.py --program PATH --case NAME

Each run has its own X server, session bus, home folder and HTTP server, and stops all
of them before it returns, also when a check fails.
"""

import contextlib
import random
import re
import subprocess
import sys
import threading
import time

from x11session import (
    case_main,
    BODY_SIZE,
    BodyServer,
    CAPTION,
    check,
    Session,
    spawn,
    STOP_BUTTON,
    stop_process,
    taskbar_text,
    TaskbarWatch,
    wait_until,
)

APP_URI = "application://zelk-downloader.desktop"
LAUNCHER_INTERFACE = "com.canonical.Unity.LauncherEntry"
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
HOLD = 640_000  # 40 % of the body


class LauncherMonitor:
    """Every launcher-entry Update signal on a session bus, read through dbus-monitor:
    each as (application URI, progress, progress-visible)."""

    _VALUE = re.compile(r'^\s*variant\s+(double|boolean)\s+(\S+)$')
    _STRING = re.compile(r'^\s*string "(.*)"$')
    _PROPERTIES_END = re.compile(r'^\s*\]$')

    def __init__(self, bus_address):
        self.updates = []
        self._lock = threading.Lock()
        self._process = spawn(
            ["dbus-monitor", "--address", bus_address,
             f"type='signal',interface='{LAUNCHER_INTERFACE}',member='Update'"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # Listening once a signal of our own comes through.
        try:
            wait_until(lambda: self._probe(bus_address), 10, "dbus-monitor to listen",
                       interval=0.1)
        except BaseException:
            self.stop()
            raise
        with self._lock:
            self.updates.clear()

    def _probe(self, bus_address):
        subprocess.run(["dbus-send", f"--bus={bus_address}", "--type=signal", "/probe",
                        f"{LAUNCHER_INTERFACE}.Update", "string:probe"],
                       check=True, timeout=10)
        time.sleep(0.05)
        with self._lock:
            return any(update.get("uri") == "probe" for update in self.updates)

    def _read(self):
        current = None
        key = None
        for line in self._process.stdout:
            if line.startswith("signal "):
                current = {}
                with self._lock:
                    self.updates.append(current)
                key = None
                continue
            if current is None:
                continue
            string = self._STRING.match(line)
            value = self._VALUE.match(line)
            if string:
                if "uri" not in current:
                    current["uri"] = string.group(1)
                else:
                    key = string.group(1)
            elif value and key:
                kind, text = value.groups()
                current[key] = float(text) if kind == "double" else text == "true"
            elif self._PROPERTIES_END.match(line):
                current["complete"] = True

    def snapshot(self):
        """The program's updates read whole so far; a late answer to a probe is left out.
        dbus-monitor writes a signal over several lines, which may come apart."""
        with self._lock:
            return [(u.get("uri"), u.get("progress"), u.get("progress-visible"))
                    for u in self.updates if u.get("complete") and u.get("uri") != "probe"]

    def stop(self):
        stop_process(self._process)


def xapp_progress(window):
    value = window.cardinals("_NET_WM_XAPP_PROGRESS")
    return None if value is None else value[0]


@contextlib.contextmanager
def watched_transfer(program, program_env=None):
    """A transfer held at 40 %, with a launcher monitor on the session's bus."""
    body = random.Random(7).randbytes(BODY_SIZE)
    server = BodyServer(body, holds=(HOLD,))
    try:
        with Session(program, server, program_env=program_env) as session:
            monitor = LauncherMonitor(session.desktop_session.bus_address)
            try:
                watch = TaskbarWatch(session.window)
                session.start_download()
                watch.until(taskbar_text(HOLD, len(body)), 15)
                yield session, server, body, monitor
            finally:
                monitor.stop()
    finally:
        server.stop()


def check_updates_rise(updates):
    """Every update so far names the program's entry, shows the bar and rises."""
    check(updates, "no launcher-entry update during the transfer")
    previous = 0.0
    for uri, progress, visible in updates:
        check(uri == APP_URI, f"an update names {uri!r}, not {APP_URI!r}")
        check(visible is True, f"an update during the transfer hides the bar: {updates}")
        check(progress is not None and previous <= progress <= 1,
              f"progress does not rise within 0..1: {[u[1] for u in updates]}")
        previous = progress


def wait_for_held_bar(session, monitor):
    """Both bars reach 40 % while the server holds the body, and stay still meanwhile."""
    wait_until(lambda: monitor.snapshot() and monitor.snapshot()[-1][1] == 0.4, 10,
               lambda: f"a launcher update at 0.4 (got {monitor.snapshot()[-3:]})")
    wait_until(lambda: xapp_progress(session.window) == 40, 10,
               lambda: f"_NET_WM_XAPP_PROGRESS 40 (is {xapp_progress(session.window)})")
    held = monitor.snapshot()
    check_updates_rise(held)
    time.sleep(0.5)
    check(monitor.snapshot() == held,
          f"updates went on while nothing changed: {monitor.snapshot()[len(held):]}")
    check(len(held) < 200, f"{len(held)} updates for 40 % of a transfer")


def check_bar_gone(session, monitor, what):
    wait_until(lambda: monitor.snapshot()[-1][2] is False, 10,
               lambda: f"an update that hides the bar after {what} "
                       f"(last: {monitor.snapshot()[-3:]})")
    check(monitor.snapshot()[-1][0] == APP_URI, "the hiding update names another entry")
    wait_until(lambda: xapp_progress(session.window) is None, 10,
               f"_NET_WM_XAPP_PROGRESS to go after {what}")


# ---------------------------------------------------------------------------------
# Cases


def progress_follows_transfer(program):
    """Both bars rise with the transfer, hold still while it waits, and go at its end;
    the task-bar text keeps its last value."""
    with watched_transfer(program) as (session, server, body, monitor):
        wait_for_held_bar(session, monitor)
        server.release(0)
        wait_until(lambda: session.file_bytes() == body, 15, "the file to arrive")
        check_bar_gone(session, monitor, "completion")
        updates = monitor.snapshot()
        check_updates_rise(updates[:-1])
        check(updates[-1][1] == 1.0, f"the bar went at {updates[-1][1]}, not at 1")
        check(session.window.icon_name() == "100 % - HTTP Downloader",
              f"task-bar text after completion is {session.window.icon_name()!r}")


def progress_ends_on_error(program):
    """A transfer that breaks off takes both bars away."""
    with watched_transfer(program) as (session, server, _, monitor):
        wait_for_held_bar(session, monitor)
        server.stop()  # the rest of the body never comes
        check_bar_gone(session, monitor, "the error")
        check(session.program.poll() is None, "the program ended after the error")


def progress_ends_on_stop(program):
    """The stop button takes both bars away; the task-bar text stays."""
    with watched_transfer(program) as (session, server, body, monitor):
        wait_for_held_bar(session, monitor)
        session.window.click(STOP_BUTTON)
        check_bar_gone(session, monitor, "stop")
        check(session.window.icon_name() == taskbar_text(HOLD, len(body)),
              f"task-bar text after stop is {session.window.icon_name()!r}")


def downloads_without_session_bus(program):
    """With no session bus at all the transfer and the window's own bar still work."""
    body = random.Random(8).randbytes(BODY_SIZE)
    server = BodyServer(body, holds=(HOLD,))
    try:
        with Session(program, server,
                     program_env={"DBUS_SESSION_BUS_ADDRESS": None}) as session:
            session.start_download()
            wait_until(lambda: xapp_progress(session.window) == 40, 15,
                       "_NET_WM_XAPP_PROGRESS 40")
            server.release(0)
            wait_until(lambda: session.file_bytes() == body, 15, "the file to arrive")
            wait_until(lambda: xapp_progress(session.window) is None, 10,
                       "_NET_WM_XAPP_PROGRESS to go")
            check(session.program.poll() is None, "the program ended")
    finally:
        server.stop()


def unknown_length_shows_bytes(program):
    """A body without a length: the task-bar text counts kilobytes, and no dock or task
    list shows a bar, for there is no share to show."""
    body = random.Random(9).randbytes(BODY_SIZE)
    server = BodyServer(body, holds=(HOLD,), chunked=True)
    try:
        with Session(program, server) as session:
            monitor = LauncherMonitor(session.desktop_session.bus_address)
            try:
                session.start_download()
                held = f"{HOLD // 1024}Kb - HTTP Downloader"
                wait_until(lambda: session.window.icon_name() == held, 15,
                           lambda: f"task-bar text {held!r} "
                                   f"(is {session.window.icon_name()!r})")
                time.sleep(0.5)
                check(xapp_progress(session.window) is None,
                      f"_NET_WM_XAPP_PROGRESS {xapp_progress(session.window)} with no total")
                shown = [u for u in monitor.snapshot() if u[2] is True]
                check(not shown, f"a launcher update shows a bar with no total: {shown}")
                server.release(0)
                wait_until(lambda: session.file_bytes() == body, 15, "the file to arrive")
                final = f"{len(body) // 1024}Kb - HTTP Downloader"
                wait_until(lambda: session.window.icon_name() == final, 5,
                           lambda: f"task-bar text {final!r} after completion "
                                   f"(is {session.window.icon_name()!r})")
            finally:
                monitor.stop()
    finally:
        server.stop()


def no_whole_bar_before_the_end(program):
    """Both bars stop at 99 while the last half percent is still to come: a dock shows a
    whole bar only for a whole file, and both agree on the step."""
    body = random.Random(10).randbytes(BODY_SIZE)
    almost = BODY_SIZE - BODY_SIZE // 250  # 99.6 %
    server = BodyServer(body, holds=(almost,))
    try:
        with Session(program, server) as session:
            monitor = LauncherMonitor(session.desktop_session.bus_address)
            try:
                session.start_download()
                wait_until(lambda: xapp_progress(session.window) == 99, 15,
                           lambda: f"_NET_WM_XAPP_PROGRESS 99 (is {xapp_progress(session.window)})")
                wait_until(lambda: monitor.snapshot() and monitor.snapshot()[-1][1] == 0.99, 10,
                           lambda: f"a launcher update at 0.99 (got {monitor.snapshot()[-3:]})")
                server.release(0)
                wait_until(lambda: session.file_bytes() == body, 15, "the file to arrive")
            finally:
                monitor.stop()
    finally:
        server.stop()


def window_icon(program):
    """The window carries its icon at every usual size, each with something drawn, and
    the class by which docks find its desktop entry (StartupWMClass)."""
    with Session(program) as session:
        wm_class = session.window.window.get_wm_class()
        check(wm_class == ("zelk-downloader", "zelk-downloader"), f"WM_CLASS is {wm_class}")
        data = session.window.cardinals("_NET_WM_ICON")
        check(data, "the window has no _NET_WM_ICON")
        sizes = []
        position = 0
        while position + 2 <= len(data):
            width, height = data[position], data[position + 1]
            pixels = data[position + 2:position + 2 + width * height]
            check(len(pixels) == width * height, f"a {width}x{height} icon is cut short")
            check(any(pixel >> 24 for pixel in pixels), f"the {width}x{height} icon is empty")
            sizes.append((width, height))
            position += 2 + width * height
        check(sorted(sizes) == [(n, n) for n in ICON_SIZES],
              f"_NET_WM_ICON holds {sorted(sizes)}")


def wayland_session_runs_on_x(program):
    """In a Wayland session with XWayland the program opens on X, as where it is tested,
    without trying Qt's Wayland backend first (installed by scripts/install-deps, as on
    desktops that run Wayland: Qt takes it when it finds a compositor)."""
    env = {"QT_QPA_PLATFORM": None, "WAYLAND_DISPLAY": "wayland-zelk-none",
           "XDG_SESSION_TYPE": "wayland"}
    with Session(program, program_env=env) as session:
        check(session.window.icon_name() == CAPTION,
              f"task-bar text is {session.window.icon_name()!r}")
        log = session.program_log()
        check("wayland" not in log.lower(), f"the program tried Wayland first:\n{log}")


CASES = {
    "DockProgressFollowsTransfer": progress_follows_transfer,
    "DockProgressEndsOnError": progress_ends_on_error,
    "DockProgressEndsOnStop": progress_ends_on_stop,
    "DownloadsWithoutSessionBus": downloads_without_session_bus,
    "UnknownLengthShowsBytes": unknown_length_shows_bytes,
    "DockShowsNoWholeBarBeforeTheEnd": no_whole_bar_before_the_end,
    "WindowIcon": window_icon,
    "WaylandSessionRunsOnX": wayland_session_runs_on_x,
}


if __name__ == "__main__":
    sys.exit(case_main(__doc__, CASES))
