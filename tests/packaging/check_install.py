#!/usr/bin/python3
"""Installs the build into a scratch prefix and checks what a desktop finds there:
the program, its desktop entry, its AppStream metadata and its icon at every size,
then runs Debian's validators over the installed files."""

import argparse
import glob
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile

NAME = "zelk-downloader"
# The fixed sizes desktops, docks and task switchers look up in the hicolor theme.
PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}", file=sys.stderr)


def png_size(path):
    with open(path, "rb") as png:
        head = png.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                entry.setdefault(key, value)
    return entry


def run_validator(command, package):
    if shutil.which(command[0]) is None:
        fail(f"{command[0]} is missing: install {package} (scripts/install-deps does)")
        return None
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def check(prefix):
    share = os.path.join(prefix, "share")
    program = os.path.join(prefix, "bin", NAME)
    desktop = os.path.join(share, "applications", f"{NAME}.desktop")
    # Named after the AppStream id, which the build configures.
    metainfos = glob.glob(os.path.join(share, "metainfo", "*.metainfo.xml"))
    metainfo = metainfos[0] if metainfos else os.path.join(share, "metainfo", "*.metainfo.xml")
    if len(metainfos) > 1:
        fail(f"more than one AppStream metainfo installed: {metainfos}")
    icons = os.path.join(share, "icons", "hicolor")
    svg = os.path.join(icons, "scalable", "apps", f"{NAME}.svg")

    if not os.access(program, os.X_OK):
        fail(f"no executable program at {program}")
    for path, what in ((desktop, "desktop entry"), (metainfo, "AppStream metainfo"),
                       (svg, "scalable icon")):
        if not os.path.isfile(path):
            fail(f"no {what} at {path}")
    for size in PNG_SIZES:
        png = os.path.join(icons, f"{size}x{size}", "apps", f"{NAME}.png")
        if not os.path.isfile(png):
            fail(f"no {size} px icon at {png}")
        elif (actual := png_size(png)) != (size, size):
            fail(f"{png} should be a {size}x{size} PNG, is " +
                 ("no PNG" if actual is None else "%dx%d" % actual))

    if not os.path.isfile(desktop):
        return
    # The validators take the entry on its own; whether it starts and shows what
    # was installed beside it is only seen here.
    entry = desktop_entry(desktop)
    exec_words = shlex.split(entry.get("Exec", ""))
    if not exec_words or not os.path.isfile(os.path.join(prefix, "bin", exec_words[0])):
        fail(f"Exec={entry.get('Exec', '')} names no program installed in {prefix}/bin")
    icon = entry.get("Icon", "")
    if not os.path.isfile(os.path.join(icons, "scalable", "apps", f"{icon}.svg")):
        fail(f"Icon={icon} names no icon installed under {icons}")

    result = run_validator(["desktop-file-validate", desktop], "desktop-file-utils")
    # It exits 0 on warnings and hints, which still fail here.
    if result is not None and (result.returncode != 0 or result.stdout.strip()):
        fail(f"desktop-file-validate {desktop} (exit {result.returncode}):\n{result.stdout}")

    # validate-tree also checks that the launchable names a desktop entry installed in
    # the same tree. Both exit non-zero on warnings too.
    if os.path.isfile(metainfo):
        for command in (["validate", "--no-net", metainfo],
                        ["validate-tree", "--no-net", prefix]):
            result = run_validator(["appstreamcli", *command], "appstream")
            if result is not None and result.returncode != 0:
                fail(f"appstreamcli {' '.join(command)} (exit {result.returncode}):\n"
                     f"{result.stdout}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build-dir", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="zelk-install-") as scratch:
        prefix = os.path.join(scratch, "prefix")
        environment = dict(os.environ)
        environment.pop("DESTDIR", None)  # would move the tree away from the prefix
        install = subprocess.run([args.cmake, "--install", args.build_dir, "--prefix", prefix],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                 env=environment)
        if install.returncode != 0:
            print(f"FAIL: cmake --install {args.build_dir} (exit {install.returncode}; is "
                  f"{NAME} built?):\n{install.stdout}", file=sys.stderr)
            return 1
        check(prefix)

    if failures:
        return 1
    print("installed tree complete and valid")
    return 0


if __name__ == "__main__":
    sys.exit(main())
