#!/usr/bin/python3
"""A drag source for the X11 tests: a small GTK window whose whole area starts a real
drag, offering raw targets the way browsers and file managers do.

    drag_source.py --link URL --title TITLE [--actions copy,move,link]
    drag_source.py --text TEXT [--actions ...]
    drag_source.py --files PATH... [--actions ...]

A link goes out as text/x-moz-url (UTF-16LE "URL\\nTITLE"), _NETSCAPE_URL (UTF-8
"URL\\nTITLE") and text/plain, and no text/uri-list, as Chromium does. Files go out as
text/uri-list (file: URIs, CR LF after each) and text/plain (the paths). Text goes out
as text/plain alone, as a text field's selection does. By default the drop side may
pick copy, move or link, as browsers and file managers allow.

Reports on stdout, one line each, flushed:
    ready WINDOW-ID      the window is mapped and can be dragged from
    sent TARGET SIZE     a target's bytes went to the drop side
    failed RESULT        the drag was cancelled or refused
    end ACTION           the drag ended with the action the drop side reported last
                         (none when it refused); the program exits right after
It also exits on SIGTERM, and by itself after --lifetime seconds.
"""

import argparse
import os
import signal
import sys
import urllib.parse

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
gi.require_version("Gtk", "3.0")
# GdkX11 is imported for what it adds: get_xid() on the windows.
from gi.repository import GLib, Gdk, GdkPixbuf, GdkX11, Gtk  # noqa: E402,F401

TITLE = "zelk drag source"
SIZE = (120, 80)

ACTION_NAMES = {"copy": Gdk.DragAction.COPY, "move": Gdk.DragAction.MOVE,
                "link": Gdk.DragAction.LINK}


def actions_of(text):
    actions = Gdk.DragAction(0)
    for name in text.split(","):
        actions |= ACTION_NAMES[name]
    return actions


def report(*words):
    print(*words, flush=True)


def link_targets(url, title):
    line = f"{url}\n{title}"
    return {
        "text/x-moz-url": line.encode("utf-16-le"),
        "_NETSCAPE_URL": line.encode("utf-8"),
        "text/plain": url.encode("utf-8"),
    }


def file_targets(paths):
    paths = [os.path.abspath(path) for path in paths]
    uris = "".join("file://" + urllib.parse.quote(path, safe="/") + "\r\n" for path in paths)
    return {
        "text/uri-list": uris.encode("utf-8"),
        "text/plain": "\n".join(paths).encode("utf-8"),
    }


def text_targets(text):
    return {"text/plain": text.encode("utf-8")}


class DragSource(Gtk.Window):
    def __init__(self, targets, actions):
        super().__init__(title=TITLE)
        self.targets = targets
        self.set_default_size(*SIZE)
        self.set_resizable(False)

        area = Gtk.EventBox()
        area.add(Gtk.Label(label="drag me"))
        area.set_size_request(*SIZE)
        entries = [Gtk.TargetEntry.new(name, 0, index)
                   for index, name in enumerate(targets)]
        area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, entries, actions)
        area.connect("drag-begin", self.on_begin)
        area.connect("drag-data-get", self.on_data_get)
        area.connect("drag-failed", self.on_failed)
        area.connect("drag-end", self.on_end)
        self.add(area)

        self.connect("map-event", self.on_mapped)
        self.connect("destroy", Gtk.main_quit)

    def on_mapped(self, *_):
        report("ready", self.get_window().get_xid())
        return False

    def on_begin(self, widget, context):
        # A plain icon of our own: the default one comes from an icon theme that a
        # bare test machine may lack.
        icon = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, 16, 16)
        icon.fill(0x3070c0ff)
        Gtk.drag_set_icon_pixbuf(context, icon, 0, 0)

    def on_data_get(self, widget, context, selection, info, time):
        name = selection.get_target().name()
        data = self.targets.get(name)
        if data is None:
            report("unknown", name)
            return
        selection.set(Gdk.Atom.intern(name, False), 8, data)
        report("sent", name, len(data))

    def on_failed(self, widget, context, result):
        report("failed", result.value_nick)
        return False

    def on_end(self, widget, context):
        report("end", context.get_selected_action().first_value_nick or "none")
        # Any last request of the drop side has been answered by now; let the X
        # connection drain before going.
        GLib.timeout_add(100, Gtk.main_quit)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--link", metavar="URL")
    group.add_argument("--files", nargs="+", metavar="PATH")
    group.add_argument("--text")
    parser.add_argument("--title", default="")
    parser.add_argument("--actions", default="copy,move,link",
                        help="what the drop side may pick, comma-separated")
    parser.add_argument("--lifetime", type=float, default=120,
                        help="seconds after which it exits anyway")
    args = parser.parse_args()

    if args.link:
        targets = link_targets(args.link, args.title)
    elif args.files:
        targets = file_targets(args.files)
    else:
        targets = text_targets(args.text)
    Gtk.init(sys.argv[:1])
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)
    GLib.timeout_add(int(args.lifetime * 1000), Gtk.main_quit)
    window = DragSource(targets, actions_of(args.actions))
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
