#!/usr/bin/env python3
"""A desktop of the tests' own: a private session bus, and on it only the services asked
for: a notification server, a file manager (FileManager1), the XDG portal's OpenURI, its
FileChooser and its ProxyResolver. Each records the calls it gets. The test reads the
record, presses notification buttons and answers the file chooser through
org.zelk.TestDesktop.

Prints the bus's address once every name is owned; stops on SIGTERM or when the bus
goes, and takes the bus with it. The bus activates nothing, so no real desktop service
ever starts in a test."""

import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile

from gi.repository import Gio, GLib

NOTIFICATIONS = """
<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
    <arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""

FILE_MANAGER = """
<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""

PORTAL = """
<node><interface name="org.freedesktop.portal.OpenURI">
  <method name="OpenFile">
    <arg type="s" direction="in"/><arg type="h" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/>
  </method>
</interface></node>"""

FILE_CHOOSER = """
<node><interface name="org.freedesktop.portal.FileChooser">
  <method name="OpenFile">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/>
  </method>
  <property name="version" type="u" access="read"/>
</interface></node>"""

PROXY_RESOLVER = """
<node><interface name="org.freedesktop.portal.ProxyResolver">
  <method name="Lookup">
    <arg type="s" direction="in"/><arg type="as" direction="out"/>
  </method>
  <property name="version" type="u" access="read"/>
</interface></node>"""

REQUEST = """
<node><interface name="org.freedesktop.portal.Request">
  <method name="Close"/>
  <signal name="Response"><arg type="u"/><arg type="a{sv}"/></signal>
</interface></node>"""

CONTROL = """
<node><interface name="org.zelk.TestDesktop">
  <method name="Calls"><arg type="s" direction="out"/></method>
  <method name="PressButton"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  <method name="PressButtonAsStranger">
    <arg type="u" direction="in"/><arg type="s" direction="in"/>
  </method>
  <method name="Close"><arg type="u" direction="in"/></method>
  <method name="AnswerChooser">
    <arg type="u" direction="in"/><arg type="as" direction="in"/>
  </method>
  <method name="StopPortal"/>
</interface></node>"""

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

PORTAL_PATH = "/org/freedesktop/portal/desktop"
PORTAL_NAME = "org.freedesktop.portal.Desktop"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"
NOTIFICATIONS_INTERFACE = "org.freedesktop.Notifications"
CLOSED_BY_CALL = 3


def proxy_answers(text):
    """The resolver's answers from their JSON: {"scheme://host:port" or "*": [proxy URI,
    ...]}."""
    answers = json.loads(text)
    if not isinstance(answers, dict) or not all(
            isinstance(proxies, list) and all(isinstance(p, str) for p in proxies)
            for proxies in answers.values()):
        raise ValueError(f"proxy answers must map prefixes to lists of URIs: {text}")
    return answers


def matches(prefix, uri):
    """Whether `prefix` names the URI's scheme, host or port as a whole: "http://h:80"
    is not a prefix of "http://h:8080/"; a prefix ending in "://" takes every host."""
    if prefix == "*":
        return True
    if not uri.startswith(prefix):
        return False
    rest = uri[len(prefix):]
    if not rest or prefix.endswith("://") or rest[0] in "/?#":
        return True
    # "scheme://host" without a port takes the host at any port.
    return rest[0] == ":" and ":" not in prefix.partition("://")[2]


class Desktop:
    def __init__(self, address, capabilities, chooser_version=4, proxy_answers=None):
        self.address = address
        self.capabilities = capabilities
        self.chooser_version = chooser_version
        self.proxy_answers = proxy_answers or {}
        self.requests = []  # the file chooser's open requests: (path, registration)
        self.calls = []
        self.next_id = 1
        self.bus = self._connect()
        self.stranger = None

    def _connect(self):
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                 | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        return Gio.DBusConnection.new_for_address_sync(self.address, flags, None, None)

    def serve(self, xml, path, handler, name, get_property=None):
        info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        self.bus.register_object(path, info, handler, get_property, None)
        if name:
            self.own(name)

    def own(self, name):
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "RequestName",
                                   GLib.Variant("(su)", (name, 4)),  # do not queue
                                   GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            sys.exit(f"desktop_services: could not own {name}")

    def emit(self, connection, signal_name, value):
        connection.emit_signal(None, NOTIFICATIONS_PATH, NOTIFICATIONS_INTERFACE, signal_name,
                               value)

    def notifications(self, _connection, _sender, _path, _interface, method, parameters,
                      invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (self.capabilities,)))
        elif method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
            identifier = replaces or self.next_id
            self.next_id += 1
            self.calls.append({"method": method, "id": identifier, "app_name": app_name,
                               "app_icon": icon, "summary": summary, "body": body,
                               "actions": actions, "desktop_entry": hints.get("desktop-entry"),
                               "expire_timeout": timeout})
            invocation.return_value(GLib.Variant("(u)", (identifier,)))
        elif method == "CloseNotification":
            (identifier,) = parameters.unpack()
            self.calls.append({"method": method, "id": identifier})
            invocation.return_value(None)
            self.emit(self.bus, "NotificationClosed",
                      GLib.Variant("(uu)", (identifier, CLOSED_BY_CALL)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("tests", "zelk", "1", "1.2")))

    def file_manager(self, _connection, _sender, _path, _interface, method, parameters,
                     invocation):
        uris, startup_id = parameters.unpack()
        self.calls.append({"method": method, "uris": uris, "startup_id": startup_id})
        invocation.return_value(None)

    def portal(self, _connection, _sender, _path, _interface, method, parameters, invocation):
        parent_window, handle, options = parameters.unpack()
        descriptors = invocation.get_message().get_unix_fd_list()
        descriptor = descriptors.get(handle)
        try:
            path = os.readlink(f"/proc/self/fd/{descriptor}")
        finally:
            os.close(descriptor)
        self.calls.append({"method": method, "parent_window": parent_window, "path": path,
                           "options": sorted(options)})
        invocation.return_value(
            GLib.Variant("(o)", ("/org/freedesktop/portal/desktop/request/1_1/zelk",)))

    def file_chooser(self, _connection, sender, _path, _interface, method, parameters,
                     invocation):
        parent_window, title, options = parameters.unpack()
        # Where the portal puts a request: the caller's unique name and its token.
        token = options.get("handle_token", "t")
        path = f"{PORTAL_PATH}/request/{sender[1:].replace('.', '_')}/{token}"
        # A path as bytes ending in NUL, as the portal reads it; without the NUL it
        # reads none.
        folder = bytes(options.get("current_folder", b""))
        self.calls.append({"method": method, "parent_window": parent_window, "title": title,
                           "directory": options.get("directory"), "modal": options.get("modal"),
                           "current_folder": folder[:-1].decode() if folder.endswith(b"\0") else None,
                           "request": path})
        info = Gio.DBusNodeInfo.new_for_xml(REQUEST).interfaces[0]
        registration = self.bus.register_object(path, info, self.request, None, None)
        self.requests.append((path, registration))
        invocation.return_value(GLib.Variant("(o)", (path,)))

    def chooser_property(self, _connection, _sender, _path, _interface, name):
        return GLib.Variant("u", self.chooser_version) if name == "version" else None

    def proxy_resolver(self, _connection, _sender, _path, _interface, _method, parameters,
                       invocation):
        (uri,) = parameters.unpack()
        self.calls.append({"method": "Lookup", "uri": uri})
        keys = [key for key in self.proxy_answers if matches(key, uri)]
        # The longest prefix wins; "*" is the shortest of all.
        best = max(keys, key=lambda key: 0 if key == "*" else len(key), default=None)
        proxies = self.proxy_answers[best] if best is not None else ["direct://"]
        invocation.return_value(GLib.Variant("(as)", (proxies,)))

    def resolver_property(self, _connection, _sender, _path, _interface, name):
        return GLib.Variant("u", 1) if name == "version" else None

    def serve_portal(self, openuri, file_chooser, proxy_resolver):
        """The portal's interfaces asked for, all on one object under one name as in the
        portal itself."""
        if openuri:
            self.serve(PORTAL, PORTAL_PATH, self.portal, None)
        if file_chooser:
            self.serve(FILE_CHOOSER, PORTAL_PATH, self.file_chooser, None,
                       self.chooser_property)
        if proxy_resolver:
            self.serve(PROXY_RESOLVER, PORTAL_PATH, self.proxy_resolver, None,
                       self.resolver_property)
        if openuri or file_chooser or proxy_resolver:
            self.own(PORTAL_NAME)

    def request(self, _connection, _sender, path, _interface, method, _parameters, invocation):
        self.calls.append({"method": "Request." + method, "request": path})
        self._end_request(path)
        invocation.return_value(None)

    def _end_request(self, path):
        for entry in list(self.requests):
            if entry[0] == path:
                self.bus.unregister_object(entry[1])
                self.requests.remove(entry)

    def answer_chooser(self, response, uris):
        """As the portal does once the user chose or cancelled: the newest request
        answers, and goes."""
        if not self.requests:
            return
        path = self.requests[-1][0]
        results = {"uris": GLib.Variant("as", uris)} if response == 0 else {}
        self.bus.emit_signal(None, path, "org.freedesktop.portal.Request", "Response",
                             GLib.Variant("(ua{sv})", (response, results)))
        self._end_request(path)

    def control(self, _connection, _sender, _path, _interface, method, parameters, invocation):
        if method == "Calls":
            invocation.return_value(GLib.Variant("(s)", (json.dumps(self.calls),)))
            return
        if method == "PressButton":
            self.emit(self.bus, "ActionInvoked", GLib.Variant("(us)", parameters.unpack()))
        elif method == "PressButtonAsStranger":
            # Any client on the bus may send a signal that looks like the server's; the
            # bus has routed it once it has answered a call sent after it.
            if self.stranger is None:
                self.stranger = self._connect()
            self.emit(self.stranger, "ActionInvoked", GLib.Variant("(us)", parameters.unpack()))
            self.stranger.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "GetId", None, None,
                                    Gio.DBusCallFlags.NONE, -1, None)
        elif method == "Close":
            (identifier,) = parameters.unpack()
            self.emit(self.bus, "NotificationClosed", GLib.Variant("(uu)", (identifier, 2)))
        elif method == "AnswerChooser":
            self.answer_chooser(*parameters.unpack())
        elif method == "StopPortal":
            # As when the portal's process ends: its name goes, and with it any dialog.
            self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ReleaseName",
                               GLib.Variant("(s)", (PORTAL_NAME,)), GLib.VariantType("(u)"),
                               Gio.DBusCallFlags.NONE, -1, None)
        invocation.return_value(None)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--notifications", action="store_true")
    parser.add_argument("--capabilities", default="body,actions",
                        help="what GetCapabilities answers, comma-separated")
    parser.add_argument("--file-manager", action="store_true")
    parser.add_argument("--portal", action="store_true")
    parser.add_argument("--file-chooser", type=int, metavar="VERSION",
                        help="offer the portal's FileChooser at this version")
    parser.add_argument("--proxy-resolver", metavar="ANSWERS", type=proxy_answers,
                        help="offer the portal's ProxyResolver, answering as this JSON "
                             "object says: {\"scheme://host:port\" or \"*\": [proxy URI, ...]}"
                             "; the longest matching prefix wins, no match is direct://")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="zelk-bus-") as folder:
        config = os.path.join(folder, "bus.conf")
        with open(config, "w", encoding="utf-8") as out:
            out.write(BUS_CONFIG.format(socket=os.path.join(folder, "bus")))
        # Under `timeout` as well, so that the bus goes even if this script is killed.
        daemon = subprocess.Popen(["timeout", "120", "dbus-daemon", "--config-file=" + config,
                                   "--nofork", "--nopidfile", "--print-address"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            address = daemon.stdout.readline().strip()
            if not address:
                sys.exit("desktop_services: the bus did not start")
            capabilities = [c for c in args.capabilities.split(",") if c]
            desktop = Desktop(address, capabilities, args.file_chooser, args.proxy_resolver)
            desktop.serve(CONTROL, "/org/zelk/TestDesktop", desktop.control,
                          "org.zelk.TestDesktop")
            if args.notifications:
                desktop.serve(NOTIFICATIONS, NOTIFICATIONS_PATH, desktop.notifications,
                              "org.freedesktop.Notifications")
            if args.file_manager:
                desktop.serve(FILE_MANAGER, "/org/freedesktop/FileManager1",
                              desktop.file_manager, "org.freedesktop.FileManager1")
            # A file chooser comes with OpenURI, as in every portal.
            desktop.serve_portal(args.portal or bool(args.file_chooser), bool(args.file_chooser),
                                 args.proxy_resolver is not None)

            loop = GLib.MainLoop()
            desktop.bus.connect("closed", lambda *_: loop.quit())
            GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
            print(address, flush=True)
            loop.run()
        finally:
            daemon.terminate()
            daemon.wait()


if __name__ == "__main__":
    main()
