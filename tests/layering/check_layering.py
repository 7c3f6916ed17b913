#!/usr/bin/env python3
"""Fails, naming file:line, when system code includes anything but the standard
library and the project's own headers.

Only platform/ may talk to Qt, libcurl, xcb, GLib, D-Bus and the like. Qt is kept out
by private linking, but the others' headers sit on the compiler's default include
path, so nothing else would stop an #include of them in the code above the platform
layers. An allow-list, not a deny-list: a new library is kept out before anyone thinks
of naming it. No system header either, POSIX's or Windows': the system code reaches
files and folders through platform/files/, so that the same code builds on both.
"""

import argparse
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inl"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])\s*([^>"]*?)\s*[>"]')

# The C++ standard library's headers, C++20.
STANDARD = set("""
    algorithm any array atomic barrier bit bitset cassert cctype cerrno cfloat charconv
    chrono cinttypes climits clocale cmath codecvt compare complex concepts
    condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib
    cstring ctime cuchar cwchar cwctype deque exception execution filesystem format
    forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
    istream iterator latch limits list locale map memory memory_resource mutex new numbers
    numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore
    set shared_mutex source_location span sstream stack stdexcept stop_token streambuf
    string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
    unordered_map unordered_set utility valarray variant vector version
""".split())

# Quoted includes name the project's own headers, from its root.
PROJECT_FOLDERS = ("platform/", "httpreader/", "droptargets/", "app/")


def refused(kind, header, root):
    """Why the include may not stand in system code, or None when it may."""
    if kind == "<":
        if header in STANDARD:
            return None
        return f"<{header}> is not a header of the standard library"
    if not header.startswith(PROJECT_FOLDERS) or ".." in header.split("/"):
        return f'"{header}" is not a project header'
    if not (root / header).is_file():
        return f'"{header}" names no file of the project'
    return None


def violations(folder, root):
    for path in sorted(folder.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), start=1):
            match = INCLUDE.match(line)
            if match:
                why = refused(match.group(1), match.group(2), root)
                if why:
                    yield path, number, why


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, type=pathlib.Path)
    parser.add_argument("--stamp", type=pathlib.Path,
                        help="touched when the check passes, for the build")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()

    found = 0
    for folder in args.folders:
        for path, number, why in violations(args.root / folder, args.root):
            print(f"{path}:{number}: error: {why}; only platform/ may use other "
                  f"libraries", file=sys.stderr)
            found += 1
    if found:
        return 1
    if args.stamp:
        args.stamp.touch()
    return 0


if __name__ == "__main__":
    sys.exit(main())
