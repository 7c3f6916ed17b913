#!/usr/bin/python3
"""Checks how the real program gets over a transfer that breaks: a program killed
mid-download goes on from its part when started again, a broken connection is tried
again from where it broke while the window says "Reconnecting...", and the user can
stop or close the window while it waits for the next try.

    healing_test.py --program PATH --case NAME

Each run has its own X server, desktop session, home folder and HTTP server on
127.0.0.1, and stops all of them before it returns, also when a check fails.
"""

import glob
import os
import random
import re
import signal
import sys
import time

from x11session import (
    case_main,
    BODY_SIZE,
    BodyServer,
    check,
    DOWNLOAD_BUTTON,
    NginxPeer,
    Session,
    StatusServer,
    STOP_BUTTON,
    taskbar_text,
    wait_until,
)

STOPPED = "Error!  Stopped.  Ready."
RECONNECTING = "Reconnecting..."
ETAG = '"zelk-sample-v1"'
UNAVAILABLE = "The server answered 503 Service Unavailable"


def sample_body(seed):
    return random.Random(seed).randbytes(BODY_SIZE)


def part_files(session):
    return glob.glob(os.path.join(glob.escape(session.desktop), "*.part"))


def part_size(session):
    parts = part_files(session)
    return os.path.getsize(parts[0]) if len(parts) == 1 else None


# ---------------------------------------------------------------------------------
# Cases


def resumes_after_kill(program):
    """A program killed at 40 % leaves its part; started again on the same link it asks
    for the rest of that version only, and the file comes out byte for byte."""
    body = sample_body(21)
    hold = 640_000
    server = BodyServer(body, holds=(hold,), etag=ETAG)
    try:
        with Session(program, server) as session:
            session.start_download()
            # All that was sent has been received: the window counts it.
            held = taskbar_text(hold, len(body))
            wait_until(lambda: session.window.icon_name() == held, 15,
                       lambda: f"task-bar text {held!r} (is {session.window.icon_name()!r})")
            session.program.send_signal(signal.SIGKILL)
            session.program.wait(10)
            server.release(0)
            # What a kill leaves on disk, which may be less than what had arrived.
            kept = part_size(session)
            check(kept and 0 < kept <= hold,
                  f"the killed download left {part_files(session)} of {kept} bytes")

            session.start_program_again()
            session.start_download()
            wait_until(lambda: session.file_bytes() == body, 20,
                       f"{session.target_file} to hold the served bytes")
            received = server.received
            check(len(received) == 2, f"requests: {received}")
            check(received[0].range is None, f"the first request asked for {received[0].range}")
            check(received[1].range == f"bytes={kept}-" and received[1].if_range == ETAG,
                  f"with {kept} bytes in the part the second run asked for Range "
                  f"{received[1].range!r}, If-Range {received[1].if_range!r}")
            check(not part_files(session), f"a part is left: {part_files(session)}")
    finally:
        server.stop()


def read_map(part):
    """The ranges a part names as on disk, as (first, last) pairs; None without a map."""
    try:
        text = os.getxattr(part, "user.zelk-downloader.ranges").decode()
    except OSError:
        return None
    return [tuple(int(n) for n in item.split("-")) for item in text.split(",") if item]


def resumes_every_range_after_kill(program):
    """A file from a host that caps each request comes over several connections, and the
    window says how many. A program killed at 40 % leaves its part with the map of the
    ranges on disk; started again it asks for none of those bytes again, and the file
    comes out byte for byte."""
    size = 48 << 20
    body = random.Random(23).randbytes(size)
    server = NginxPeer(body, "2m")
    try:
        with Session(program, server) as session:
            session.start_download()
            several = re.compile(r"Copying\.\.\. \(([2-8]) connections\)")
            wait_until(lambda: several.fullmatch(session.accessible.status()[0]), 15,
                       lambda: f"the status to name the connections: "
                               f"{session.accessible.status()}")
            wait_until(lambda: percent_of(session.window.icon_name()) >= 40, 30,
                       lambda: f"40 % (is {session.window.icon_name()!r})")
            session.program.send_signal(signal.SIGKILL)
            session.program.wait(10)
            parts = part_files(session)
            check(len(parts) == 1, f"the killed download left {parts}")
            on_disk = read_map(parts[0])
            check(on_disk, f"the part has no map of its ranges: {on_disk}")
            kept = sum(last - first + 1 for first, last in on_disk)

            session.start_program_again()
            # The killed program's requests have been logged by now.
            before = len(server.requests())
            session.start_download()
            wait_until(lambda: session.file_bytes() == body, 30,
                       f"{session.target_file} to hold the served bytes")
            check(not part_files(session), f"a part is left: {part_files(session)}")
            again = server.requests()[before:]
            for status, asked, _ in again:
                check(status in (200, 206) and asked, f"the second run asked {asked}: {status}")
                first = int(re.fullmatch(r"bytes=(\d+)-\d*", asked).group(1))
                check(not any(a <= first <= b for a, b in on_disk),
                      f"the second run asked again for bytes the part held: {asked}")
            sent = sum(sent for _, _, sent in again)
            # Besides the missing bytes, only what was on its way when a connection
            # closed, its range taken over.
            check(sent <= size - kept + (4 << 20),
                  f"the second run was sent {sent} bytes for {size - kept} missing")
    finally:
        server.stop()


def percent_of(icon_name):
    match = re.match(r"(\d+)", icon_name or "")
    return int(match.group(1)) if match else 0


def heals_broken_connection(program):
    """A connection that breaks at half: the window says "Reconnecting..." and why until
    the next try answers, that try asks for exactly the missing bytes, and the file
    comes out byte for byte."""
    body = sample_body(22)
    half = BODY_SIZE // 2
    # The answer to the second request waits for the test, so that the wait can be read.
    server = BodyServer(body, chunk=100_000, etag=ETAG, cut_at=half, cuts=1, held_answers=(1,))
    try:
        with Session(program, server) as session:
            session.start_download()
            waiting = (RECONNECTING,
                       "Try 2 of 6 in 1 s: The connection closed after 800.0 kB of 1.6 MB")
            session.accessible.wait_for_status(*waiting, 15)
            wait_until(lambda: len(server.received) == 2, 15, "the second try")
            status = session.accessible.status()
            check(status == waiting, f"while the second try waits for its answer: {status}")

            server.release_answer(1)
            wait_until(lambda: session.file_bytes() == body, 20,
                       f"{session.target_file} to hold the served bytes")
            received = server.received
            check(received[1].range == f"bytes={half}-" and received[1].if_range == ETAG,
                  f"the second try asked for Range {received[1].range!r}, If-Range "
                  f"{received[1].if_range!r}")
            check(len(received) == 2, f"requests: {received}")
            wait_until(lambda: session.accessible.status()[0] == "Done.", 10,
                       lambda: f"Status 'Done.' (reads {session.accessible.status()})")
            # Healed: the wait is over, and nothing is said of the try that failed.
            _, description = session.accessible.status()
            check(description == "",
                  f"the healed download's Status 'Done.' is still described as {description!r}")
            check(not any(line.startswith("zelk-downloader: ")
                          for line in session.program_log().splitlines()),
                  f"a healed download was reported as failed:\n{session.program_log()}")
    finally:
        server.stop()


def close_while_waiting_to_retry(program):
    """Closing the window while the next try waits ends the program at once, with 0."""
    server = StatusServer(503, [("Retry-After", "30")])
    try:
        with Session(program, server) as session:
            session.start_download()
            session.accessible.wait_for_status(RECONNECTING, f"Try 2 of 6 in 30 s: {UNAVAILABLE}",
                                               15)
            session.window.send_close()
            code = session.wait_for_exit(10, "closing the window during the wait")
            check(code == 0, f"closing during the wait ended with exit code {code}")
            check(len(server.requests) == 1, f"requests: {server.requests}")
    finally:
        server.stop()


def stop_while_waiting_to_retry(program):
    """The stop button and Escape, during the wait for the next try, end the download:
    the status says why it failed, and no other try comes."""
    wait = 2
    server = StatusServer(503, [("Retry-After", str(wait))])
    try:
        with Session(program, server) as session:
            stops = [
                ("the stop button", lambda: session.window.click(STOP_BUTTON)),
                ("Escape", lambda: session.window.xdotool("key", "Escape")),
            ]
            for index, (how, stop) in enumerate(stops):
                if index == 0:
                    session.start_download()
                else:
                    session.window.click(DOWNLOAD_BUTTON)
                session.accessible.wait_for_status(
                    RECONNECTING, f"Try 2 of 6 in {wait} s: {UNAVAILABLE}", 15)
                stop()
                session.accessible.wait_for_status(STOPPED, UNAVAILABLE, 5)
                # Past the time the next try would have come.
                time.sleep(wait + 2)
                check(len(server.requests) == index + 1,
                      f"after {how} another try came: {len(server.requests)} requests")
                check(session.accessible.status() == (STOPPED, UNAVAILABLE),
                      f"after {how} the status reads {session.accessible.status()}")

            session.window.send_close()
            code = session.wait_for_exit(5, "closing the window after the stops")
            check(code == 0, f"the program ended with exit code {code}")
    finally:
        server.stop()


CASES = {
    "ResumesAfterKill": resumes_after_kill,
    "ResumesEveryRangeAfterKill": resumes_every_range_after_kill,
    "HealsBrokenConnection": heals_broken_connection,
    "CloseWhileWaitingToRetry": close_while_waiting_to_retry,
    "StopWhileWaitingToRetry": stop_while_waiting_to_retry,
}


if __name__ == "__main__":
    sys.exit(case_main(__doc__, CASES))
