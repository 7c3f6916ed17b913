#!/usr/bin/python3
"""Downloads of the real program through the proxy that the desktop's settings name: the
tests' own proxy resolver on the desktop session's bus (session_services.py) answers as
the XDG portal's does, and the tests' own proxy (tests/support/test_proxy.py) logs what
passes through it. The program's environment names no proxy.

    proxy_test.py --program PATH --case NAME

Each run has its own X server, desktop session, home folder, HTTP server and proxy on
127.0.0.1, and stops all of them before it returns, also when a check fails.
"""

import json
import os
import random
import re
import socket
import subprocess
import sys
import tempfile

from session_services import SessionServices
from x11session import (
    case_main,
    BODY_SIZE,
    BodyServer,
    check,
    CoverWindow,
    DOWNLOAD_BUTTON,
    FILE_NAME,
    read_line,
    Session,
    spawn,
    stop_process,
    taskbar_text,
    wait_until,
)

PROXY_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                            "test_proxy.py")
STOPPED = "Error!  Stopped.  Ready."
USER, PASSWORD = "zelkuser", "s3cr3t-w0rd"
HOLD = 640_000
# The desktop's session names no proxy in the environment; the program's would
# otherwise send 127.0.0.1 straight.
NO_PROXY_VARIABLES = {"no_proxy": None, "NO_PROXY": None}


class Proxy:
    """test_proxy.py as a child: where it listens and what it logged."""

    def __init__(self, credentials=None):
        self._folder = tempfile.mkdtemp(prefix="zelk-proxy-")
        self._log = os.path.join(self._folder, "proxy.log")
        command = [sys.executable, PROXY_SCRIPT, "--log", self._log, "--lifetime", "90"]
        if credentials:
            command += ["--credentials", credentials]
        self._process = spawn(command, stdout=subprocess.PIPE)
        line = read_line(self._process.stdout.fileno(), 15, "the proxy")
        match = re.fullmatch(r"Proxying on port (\d+)", line)
        check(match is not None, f"the proxy said {line!r}")
        self.port = int(match.group(1))
        self.address = f"127.0.0.1:{self.port}"

    def log(self):
        if not os.path.exists(self._log):
            return []
        with open(self._log, encoding="utf-8") as log:
            return [json.loads(line) for line in log if line.strip()]

    def stop(self):
        stop_process(self._process)
        self._process.stdout.close()


def closed_port():
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        return listener.getsockname()[1]


def shown_texts(session, services):
    """Everything the program shows or tells: the accessible names and descriptions of
    its window's controls, its caption and task-bar text, standard error and the
    notifications."""
    texts = [session.window.caption(), session.window.icon_name(), session.program_log()]
    for child in session.accessible._children():
        texts += [child.get_name() or "", child.get_description() or ""]
    for notification in services.notifications():
        texts += [notification["summary"], notification["body"]]
    return texts


def download(session, url):
    session.type_url(url)
    session.window.click(DOWNLOAD_BUTTON)


# ---------------------------------------------------------------------------------
# Cases


def through_the_desktops_proxy(program):
    """The resolver names the proxy for the server's URL: the file comes through it, byte
    for byte, and the resolver was asked once."""
    body = random.Random(41).randbytes(BODY_SIZE)
    server = BodyServer(body)
    proxy = Proxy()
    try:
        with Session(program, server, program_env=NO_PROXY_VARIABLES) as session:
            services = SessionServices(
                session, proxy_resolver={"*": ["socks://127.0.0.1:1", f"http://{proxy.address}"]})
            try:
                session.start_download()
                wait_until(lambda: session.file_bytes() == body, 20, "the file to arrive")
                (entry,) = proxy.log()
                check(entry["method"] == "GET" and entry["target"] == server.url,
                      f"the proxy saw {entry}")
                lookups = services.lookups()
                check(len(lookups) == 1 and f"127.0.0.1:{server.server_address[1]}" in lookups[0],
                      f"the resolver was asked {lookups}")
            finally:
                services.stop()
    finally:
        proxy.stop()
        server.stop()


def credentials_never_shown(program):
    """The proxy's URL carries a user name and password: they get the file through the
    proxy that asks for them, and when the next proxy refuses, its reason names it by
    host and port alone. Neither the window, standard error nor a notification shows
    them."""
    body = random.Random(43).randbytes(BODY_SIZE)
    server = BodyServer(body, holds=(HOLD,))
    proxy = Proxy(credentials=f"{USER}:{PASSWORD}")
    refused = closed_port()
    port = server.server_address[1]
    answers = {
        f"http://127.0.0.1:{port}": [f"http://{USER}:{PASSWORD}@{proxy.address}"],
        f"http://localhost:{port}": [f"http://{USER}:{PASSWORD}@127.0.0.1:{refused}"],
    }
    try:
        with Session(program, server, program_env=NO_PROXY_VARIABLES) as session:
            services = SessionServices(session, proxy_resolver=answers)
            try:
                # Finished behind another window, so that a notification tells of it.
                session.start_download()
                held = taskbar_text(HOLD, len(body))
                wait_until(lambda: session.window.icon_name() == held, 15,
                           f"task-bar text {held!r}")
                CoverWindow(session)
                wait_until(lambda: not session.accessible.window_active(), 10,
                           "the program's window to be inactive")
                server.release(0)
                wait_until(lambda: session.file_bytes() == body, 20, "the file to arrive")
                (entry,) = proxy.log()
                check(entry["authorized"], f"the proxy did not get the credentials: {entry}")
                wait_until(services.notifications, 10, "the notification of the download")

                reason = f"The proxy 127.0.0.1:{refused} refused the connection"
                url = f"http://localhost:{port}/files/{FILE_NAME}"
                download(session, url)
                session.accessible.wait_for_status(STOPPED, reason, 20)
                check(f"zelk-downloader: {url}: {reason}" in session.program_log(),
                      "standard error does not give the reason")

                for text in shown_texts(session, services):
                    check(PASSWORD not in text and USER not in text,
                          f"the credentials show in {text!r}")
            finally:
                services.stop()
    finally:
        proxy.stop()
        server.stop()


def proxy_asks_for_credentials(program):
    """A proxy that wants credentials that the desktop does not give: the Status label
    says so, naming the proxy, and nothing is saved."""
    server = BodyServer(random.Random(47).randbytes(BODY_SIZE))
    proxy = Proxy(credentials=f"{USER}:{PASSWORD}")
    try:
        with Session(program, server, program_env=NO_PROXY_VARIABLES) as session:
            services = SessionServices(session, proxy_resolver={"*": [f"http://{proxy.address}"]})
            try:
                session.start_download()
                session.accessible.wait_for_status(
                    STOPPED, f"The proxy {proxy.address} asks for credentials", 20)
                check(not os.path.exists(session.target_file), "a file was saved")
                check([entry["status"] for entry in proxy.log()] == [407],
                      f"the proxy answered {proxy.log()}")
            finally:
                services.stop()
    finally:
        proxy.stop()
        server.stop()


CASES = {
    "DownloadThroughDesktopProxy": through_the_desktops_proxy,
    "ProxyCredentialsNeverShown": credentials_never_shown,
    "ProxyAsksForCredentials": proxy_asks_for_credentials,
}

if __name__ == "__main__":
    sys.exit(case_main(__doc__, CASES))
