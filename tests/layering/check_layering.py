#!/usr/bin/env python3
"""Fails, naming file:line, when system code includes a toolkit or libcurl header.

Only platform/ may talk to Qt, libcurl and xcb. Qt is kept out by private linking, but
libcurl's and xcb's headers sit on the compiler's default include path, so nothing
else would stop an #include of them in the code above the platform layers.
"""

import argparse
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inl"}
# <curl/...>, <xcb/...>, and Qt's <QString>, <QtCore/...>, <qglobal.h> alike; quoted
# includes too, since they fall back to the same search path.
FORBIDDEN = re.compile(r'^\s*#\s*include\s*[<"]\s*((?:curl|xcb)/[^>"]*|[Qq][^>"]*)[>"]')


def violations(folder):
    for path in sorted(folder.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), start=1):
            match = FORBIDDEN.match(line)
            if match:
                yield path, number, match.group(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, type=pathlib.Path)
    parser.add_argument("--stamp", type=pathlib.Path,
                        help="touched when the check passes, for the build")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()

    found = 0
    for folder in args.folders:
        for path, number, header in violations(args.root / folder):
            print(f"{path}:{number}: error: system code includes <{header}>; only "
                  f"platform/ may use Qt, libcurl or xcb", file=sys.stderr)
            found += 1
    if found:
        return 1
    if args.stamp:
        args.stamp.touch()
    return 0


if __name__ == "__main__":
    sys.exit(main())
