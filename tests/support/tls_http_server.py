#!/usr/bin/env python3
"""Python's stock http.server behind TLS, for tests: serves FOLDER on 127.0.0.1 with
the given certificate, prints the port the way `python3 -m http.server` does, and stops
by itself after a minute."""

import functools
import http.server
import ssl
import sys
import time

certificate, key, folder = sys.argv[1:4]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
server = http.server.HTTPServer(("127.0.0.1", 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.timeout = 0.5
print(f"Serving HTTPS on 127.0.0.1 port {server.server_address[1]}", flush=True)
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    server.handle_request()
