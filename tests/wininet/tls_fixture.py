#!/usr/bin/env python3
"""Starts and stops the test TLS server on the Linux side for the Windows tests, which
run under Wine and cannot start a Linux program themselves:

    tls_fixture.py start FOLDER    # a certificate, a file, the server; its port in FOLDER/port
    tls_fixture.py stop FOLDER

The server stops by itself after a minute anyway (tests/support/tls_http_server.py)."""

import os
import pathlib
import signal
import subprocess
import sys

SERVER = pathlib.Path(__file__).resolve().parent.parent / "support" / "tls_http_server.py"


def start(folder):
    folder.mkdir(parents=True, exist_ok=True)
    stop(folder)
    (folder / "file").write_bytes(b"secret")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
         "-keyout", str(folder / "key.pem"), "-out", str(folder / "cert.pem")],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server = subprocess.Popen(
        [sys.executable, str(SERVER), str(folder / "cert.pem"), str(folder / "key.pem"),
         str(folder)],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
        start_new_session=True, text=True)
    line = server.stdout.readline()
    port = line.rsplit("port", 1)[-1].split()[0] if "port" in line else ""
    if not port.isdigit():
        server.kill()
        sys.exit(f"tls_fixture: the server said {line!r}")
    (folder / "pid").write_text(str(server.pid))
    (folder / "port").write_text(port)


def stop(folder):
    pid_file = folder / "pid"
    if pid_file.exists():
        try:
            os.kill(int(pid_file.read_text()), signal.SIGTERM)
        except (ProcessLookupError, ValueError):
            pass
        pid_file.unlink()
    (folder / "port").unlink(missing_ok=True)


if __name__ == "__main__":
    action, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    {"start": start, "stop": stop}[action](folder)
