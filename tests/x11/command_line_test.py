#!/usr/bin/python3
"""Starts the real program with command lines and checks what it makes of them: help
and version with no display at all, usage errors, and a URL that lands in the URL
field of the window.

    command_line_test.py --program PATH --version VERSION --case NAME

Each run that needs a display has its own X server, and stops it before it returns,
also when a check fails.
"""

import os
import random
import subprocess
import sys
import tempfile

from drag_test import url_field_text
from x11session import BodyServer, case_main, check, Session, XServer

USAGE = ("Usage: zelk-downloader [OPTION]... [URL]\n"
         "Opens the Zelk HTTP Downloader window, with URL in its URL field.\n"
         "\n"
         "  -h, --help           show this help and exit\n"
         "      --version        show the version and exit\n"
         "      --connections=N  fetch one file over at most N connections (1 to 16, default 8)\n")

# Whatever would name a display or a backend to the program.
DISPLAY_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM")


def run_program(program, args, env):
    """Runs the program to its end; gives its exit code, standard output and error."""
    try:
        done = subprocess.run([program, *args], env=env, capture_output=True, timeout=20,
                              stdin=subprocess.DEVNULL, check=False)
    except subprocess.TimeoutExpired:
        check(False, f"{args} still runs after 20 s")
    return (done.returncode, done.stdout.decode("utf-8", "replace"),
            done.stderr.decode("utf-8", "replace"))


def environment_without_display(**extra):
    env = {key: value for key, value in os.environ.items() if key not in DISPLAY_VARIABLES}
    env.update(extra)
    return env


# ---------------------------------------------------------------------------------
# Cases


def help_and_version(program, version):
    """Help and version print to standard output and end with 0, with no display at all."""
    cases = [
        (["--help"], USAGE),
        (["-h"], USAGE),
        (["--version"], f"zelk-downloader {version}\n"),
        (["http://127.0.0.1:9/files/a.bin", "--version", "--bogus"],
         f"zelk-downloader {version}\n"),
    ]
    for args, text in cases:
        code, out, err = run_program(program, args, environment_without_display())
        check(code == 0, f"{args} ended with exit code {code}; standard error: {err!r}")
        check(out == text, f"{args} printed {out!r}, not {text!r}")
        check(err == "", f"{args} printed to standard error: {err!r}")


def usage_errors(program, version):
    """An unknown option or a second URL: the complaint and the usage on standard error,
    exit code 2, and no window, with a display or without. Qt's own options are no
    error, -display among them."""
    with tempfile.TemporaryDirectory(prefix="zelk-x11-") as folder:
        xserver = XServer(os.path.join(folder, "xvfb.log"))
        try:
            cases = [
                (["--bogus"], "zelk-downloader: unknown option '--bogus'\n"),
                (["--connections", "17", "http://127.0.0.1:9/a"],
                 "zelk-downloader: option '--connections' takes a whole number from 1 to 16, "
                 "not '17'\n"),
                (["-platform", "xcb", "-session", "zelk-1", "--colour=red"],
                 "zelk-downloader: unknown option '--colour=red'\n"),
                (["http://127.0.0.1:9/a", "http://127.0.0.1:9/b"],
                 "zelk-downloader: one URL at most; 'http://127.0.0.1:9/b' is one too many\n"),
                (["-display", xserver.name, "http://127.0.0.1:9/a", "-v"],
                 "zelk-downloader: unknown option '-v'\n"),
            ]
            for args, complaint in cases:
                for display in (True, False):
                    # Without a display too, as over ssh or on a text console: the
                    # program could not open its window, but the answer is the same.
                    env = environment_without_display(XDG_RUNTIME_DIR=folder, HOME=folder)
                    if display and "-display" not in args:
                        env["DISPLAY"] = xserver.name
                    if not display and ("-display" in args or "-platform" in args):
                        continue  # names a display or backend: Qt's to answer for
                    what = f"{args} {'with' if display else 'without'} a display"
                    code, out, err = run_program(program, args, env)
                    check(code == 2, f"{what} ended with exit code {code}; standard error: "
                                     f"{err!r}")
                    check(complaint + USAGE in err, f"{what} printed to standard error: {err!r}")
                    check(out == "", f"{what} printed to standard output: {out!r}")
        finally:
            xserver.stop()


def url_in_url_field(program, version):
    """A URL on the command line, after Qt's own options, shows in the URL field; nothing
    is fetched until the user asks."""
    server = BodyServer(random.Random(3).randbytes(1000))
    try:
        args = ["-platform", "xcb", "-session", "zelk-restored", server.url]
        with Session(program, program_args=args) as session:
            text = url_field_text(session)
            check(text == server.url, f"the URL field holds {text!r}, not {server.url!r}")
            check(not server.requests, f"the program sent requests by itself: {server.requests}")
            check(session.program.poll() is None, "the program ended")
    finally:
        server.stop()


CASES = {
    "CommandLineHelpAndVersion": help_and_version,
    "CommandLineUsageErrors": usage_errors,
    "CommandLineUrl": url_in_url_field,
}


if __name__ == "__main__":
    sys.exit(case_main(__doc__, CASES, [("--version", "the version the program must name")]))
