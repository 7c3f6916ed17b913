#!/usr/bin/env python3
"""Python's stock http.server behind TLS, for tests: serves FOLDER on 127.0.0.1 with
the given certificate, prints the port the way `python3 -m http.server` does, and stops
by itself after a minute.

A file asked for with the query "close-notify" or "no-close-notify" comes without a
length, its end marked by the connection's close: after TLS's close-notify, as a server
that ends in order sends it, or without one, as when the connection is cut."""

import functools
import http.server
import os
import ssl
import sys
import time

certificate, key, folder = sys.argv[1:4]


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        path, _, query = self.path.partition("?")
        if query not in ("close-notify", "no-close-notify"):
            super().do_GET()
            return
        with open(os.path.join(folder, os.path.basename(path)), "rb") as file:
            body = file.read()
        self.protocol_version = "HTTP/1.0"
        self.send_response(200)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True
        if query == "close-notify":
            self.request.settimeout(5)
            try:
                self.request.unwrap()
            except (OSError, ValueError):
                pass  # the client closed first, having read the close-notify


handler = functools.partial(Handler, directory=folder)
server = http.server.HTTPServer(("127.0.0.1", 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.timeout = 0.5
print(f"Serving HTTPS on 127.0.0.1 port {server.server_address[1]}", flush=True)
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    server.handle_request()
