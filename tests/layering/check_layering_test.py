#!/usr/bin/env python3
"""The layering check itself: what it lets through and what it refuses, on a small
tree of its own."""

import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).with_name("check_layering.py")

CASES = [
    # (include line, allowed)
    ("#include <queue>", True),
    ("#include <string_view>", True),
    # Files and folders go through platform/files/, on POSIX as on Windows.
    ("#include <sys/xattr.h>", False),
    ("#include <unistd.h>", False),
    ("#include <fcntl.h>", False),
    ("#include <dirent.h>", False),
    ("#include <windows.h>", False),
    ('#include "platform/vcl/Forms.h"', True),
    ("#include <QString>", False),
    ("#include <qglobal.h>", False),
    ("#include <curl/curl.h>", False),
    ("#include <xcb/xcb.h>", False),
    ("#include <X11/Xlib.h>", False),
    ("#include <gtk/gtk.h>", False),
    ("#include <glib.h>", False),
    ("#include <dbus/dbus.h>", False),
    ('#include "glib.h"', False),
    ('#include "platform/vcl/NoSuchHeader.h"', False),
    ('#include "platform/../../etc/passwd"', False),
]


def main():
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / "platform/vcl").mkdir(parents=True)
        (root / "platform/vcl/Forms.h").write_text("")
        (root / "app").mkdir()
        for line, allowed in CASES:
            (root / "app/Unit.cpp").write_text(line + "\n")
            result = subprocess.run([sys.executable, str(CHECK), "--root", str(root), "app"],
                                    capture_output=True, text=True)
            if (result.returncode == 0) != allowed:
                failures.append(f"{line!r}: {'refused' if allowed else 'let through'} "
                                f"({result.stderr.strip()})")
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(CASES) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
