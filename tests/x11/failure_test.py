#!/usr/bin/python3
"""Makes downloads of the real program fail and reads why as a screen reader does:
the Status label keeps "Error!  Stopped.  Ready." as its accessible name and carries
the reason as its accessible description (AT-SPI), and the program prints the reason on
standard error.

    failure_test.py --program PATH --case NAME

Each run has its own X server, desktop session, home folder and servers on 127.0.0.1,
and stops all of them before it returns, also when a check fails.
"""

import os
import random
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading

from x11session import (
    case_main,
    BODY_SIZE,
    BodyServer,
    check,
    CheckFailed,
    DOWNLOAD_BUTTON,
    FILE_NAME,
    Session,
    StatusServer,
    wait_until,
)

STOPPED = "Error!  Stopped.  Ready."
RECONNECTING = "Reconnecting..."
TRIES = 6


def refused_port():
    """A port on 127.0.0.1 that nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class UntrustedTlsServer:
    """Takes TLS connections on 127.0.0.1 with a certificate that it signed itself, which
    no client trusts; the handshake is as far as any connection goes."""

    def __init__(self):
        self._folder = tempfile.mkdtemp(prefix="zelk-tls-")
        certificate = os.path.join(self._folder, "certificate.pem")
        key = os.path.join(self._folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
                        certificate, "-subj", "/CN=127.0.0.1", "-addext",
                        "subjectAltName=IP:127.0.0.1", "-days", "2"],
                       check=True, capture_output=True, timeout=30)
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(certificate, key)
        self._socket = socket.create_server(("127.0.0.1", 0))
        self._socket.settimeout(0.05)
        self.port = self._socket.getsockname()[1]
        self._stopping = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stopping.is_set():
            try:
                connection, _ = self._socket.accept()
            except OSError:
                continue
            connection.settimeout(10)
            try:
                with self._context.wrap_socket(connection, server_side=True):
                    pass
            except OSError:
                connection.close()  # the client turned the certificate down

    def stop(self):
        self._stopping.set()
        self._thread.join(5)
        self._socket.close()
        shutil.rmtree(self._folder, ignore_errors=True)


def error_lines(session):
    return [line for line in session.program_log().splitlines()
            if line.startswith("zelk-downloader: ")]


def check_reported(session, url, reason, lines_before):
    """The line for this failure is the one new line on standard error."""
    lines = error_lines(session)
    check(len(lines) == lines_before + 1,
          f"{len(lines) - lines_before} lines on standard error for one failure: "
          f"{lines[lines_before:]}")
    prefix = f"zelk-downloader: {url}: "
    line = lines[-1]
    check(line.startswith(prefix) and re.fullmatch(reason, line[len(prefix):]),
          f"standard error reads {line!r}, not {prefix}{reason}")


# ---------------------------------------------------------------------------------
# Cases


def failure_reasons(program):
    """Each failure in turn, in one window: the Status label's name stays the same and
    its description says why this download failed, replacing the reason before."""
    body = random.Random(3).randbytes(50_000)
    files = BodyServer(body)
    loop = StatusServer(302, [("Location", f"/files/{FILE_NAME}")])
    tls = UntrustedTlsServer()
    closed_port = refused_port()
    try:
        with Session(program) as session:
            files_port = files.server_address[1]

            def remove_target_folder():
                # The folder field still names it, as when a folder goes away between
                # the start of the program and the download.
                shutil.rmtree(session.desktop)

            # (what, URL, reason as a pattern, what to do before the download)
            table = [
                ("a missing file", f"http://127.0.0.1:{files_port}/files/missing.bin",
                 re.escape("The server answered 404 Not Found"), None),
                ("a host that does not exist", f"http://zelk-test.invalid/files/{FILE_NAME}",
                 re.escape('The host "zelk-test.invalid" could not be found'), None),
                ("a port that refuses", f"http://127.0.0.1:{closed_port}/files/{FILE_NAME}",
                 re.escape(f"The connection to 127.0.0.1:{closed_port} was refused"), None),
                ("a certificate signed by nobody trusted",
                 f"https://127.0.0.1:{tls.port}/files/{FILE_NAME}",
                 re.escape(f"The certificate of 127.0.0.1:{tls.port} is not trusted: ") + r".+",
                 None),
                ("a redirect to itself", loop.url,
                 re.escape(f"Too many redirects from 127.0.0.1:{loop.server_address[1]}"), None),
                ("an FTP link", f"ftp://127.0.0.1:{closed_port}/files/{FILE_NAME}",
                 re.escape("The URL cannot be used: only http and https links can be "
                           "downloaded"), None),
                ("a target folder that went away", files.url,
                 re.escape(f"The folder {session.desktop} does not exist"), remove_target_folder),
            ]
            for what, url, reason, before in table:
                lines_before = len(error_lines(session))
                if before:
                    before()
                session.type_url(url)
                session.window.click(DOWNLOAD_BUTTON)
                try:
                    # Its name stays its text; the reason is its description.
                    session.accessible.wait_for_status(STOPPED, re.compile(reason), 20)
                    check_reported(session, url, reason, lines_before)
                except CheckFailed as failure:
                    raise CheckFailed(f"{what}: {failure}") from failure
            check(not os.path.exists(session.desktop),
                  "the failed download made the target folder again")
            check(session.program.poll() is None, "the program ended after the failures")
    finally:
        for server in (files, loop, tls):
            server.stop()


def cut_short_tried_to_the_end(program):
    """A body that every answer breaks off at half, from a server that names no version:
    the window says "Reconnecting..." and which try comes when, each try starts over,
    and after the sixth the status says why it failed."""
    body = random.Random(4).randbytes(BODY_SIZE)
    half = BODY_SIZE // 2
    reason = "The connection closed after 800.0 kB of 1.6 MB"
    server = BodyServer(body, chunk=100_000, cut_at=half, cuts=None)
    try:
        with Session(program, server) as session:
            seen = []

            def ended():
                status = session.accessible.status()
                if not seen or seen[-1] != status:
                    seen.append(status)
                return status[0] == STOPPED

            session.start_download()
            # 1 + 2 + 4 + 8 + 16 s of waits, and six halves of the body.
            wait_until(ended, 75, lambda: f"the last try to fail (seen: {seen[-4:]})",
                       interval=0.02)

            check(seen[-1] == (STOPPED, reason),
                  f"after the last try the Status label reads {seen[-1]}")
            waits = [(name, text) for name, text in seen if name == RECONNECTING]
            pattern = re.compile(rf"Try (\d) of {TRIES} in (\d+) s: " + re.escape(reason))
            tries = []
            for name, text in waits:
                match = pattern.fullmatch(text)
                check(match, f"while reconnecting the Status label is described as {text!r}")
                attempt, wait = int(match.group(1)), int(match.group(2))
                check(wait == 2 ** (attempt - 2), f"{text!r}: try {attempt} comes after {wait} s")
                tries.append(attempt)
            check(tries == sorted(set(tries)) and tries and tries[-1] == TRIES,
                  f"the tries announced: {tries}")
            check(seen.index((STOPPED, reason)) == len(seen) - 1,
                  f"the status said the download had failed before the last try: {seen}")

            received = server.received
            check(len(received) == TRIES, f"{len(received)} requests: {received}")
            check(all(r.range is None and r.if_range is None for r in received),
                  f"a try asked for a range of a body that names no version: {received}")
            for index in range(1, TRIES):
                # A lower bound only: the program waits at least this long.
                gap = received[index].at - received[index - 1].at
                check(gap >= 2 ** (index - 1) * 0.9,
                      f"try {index + 1} came {gap:.2f} s after the one before")
            check(session.file_bytes() is None, "a failed download left the file")
            check_reported(session, server.url, re.escape(reason), 0)
    finally:
        server.stop()


CASES = {
    "FailureReasonsReadAloud": failure_reasons,
    "CutShortBodyTriedToTheEnd": cut_short_tried_to_the_end,
}


if __name__ == "__main__":
    sys.exit(case_main(__doc__, CASES))
