#!/usr/bin/env python3
"""An HTTP proxy of the tests' own on 127.0.0.1, behaving as a squid-like proxy does:
it forwards absolute-form requests in origin form without the hop-by-hop headers and
with a Via, tunnels CONNECT, may ask for Basic credentials (407), may refuse tunnels
(403), and answers 502 when the server cannot be reached.

    test_proxy.py [--credentials USER:PASS] [--refuse-connect] [--log FILE]
                  [--lifetime SECONDS]

Prints "Proxying on port N" first. Serves one request per client connection, which it
closes after the answer. With --log, every request adds one JSON line to FILE before
any of its answer is sent: method, target, host (host:port), authorized (it passed the
credentials check, true when none is asked for), proxy_authorization (the header as
sent, or null) and status (what the proxy answered). Stops on SIGTERM and after
--lifetime seconds."""

import argparse
import base64
import binascii
import json
import signal
import socket
import struct
import sys
import threading
import time
from urllib.parse import urlsplit

VIA = "1.1 zelk-test-proxy"
HEAD_LIMIT = 64 * 1024  # a request or response head longer than that is refused
LINE_LIMIT = 8 * 1024
CHUNK = 64 * 1024
CONNECT_TIMEOUT = 15
# A client or server that sends nothing for that long is given up: it only guards
# against threads that would wait forever, the lifetime ends the process anyway.
IDLE_TIMEOUT = 120
LINGER_TIMEOUT = 10  # for a client to close after a refusal
HOP_BY_HOP = {"connection", "proxy-connection", "keep-alive", "te", "trailer", "upgrade",
              "proxy-authorization", "proxy-authenticate"}
REASONS = {200: "OK", 400: "Bad Request", 403: "Forbidden",
           407: "Proxy Authentication Required", 501: "Not Implemented",
           502: "Bad Gateway"}


class BadMessage(Exception):
    pass


class Reader:
    """Buffered reads from a socket that keep what was read past a head, for a tunnel
    to pass on."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = bytearray()
        self.ended = False

    def _fill(self):
        data = self.sock.recv(CHUNK)
        if not data:
            self.ended = True
        self.buffer += data
        return bool(data)

    def _through(self, marker, limit, what):
        """The bytes up to and with `marker`; None when the peer closed before any."""
        while True:
            end = self.buffer.find(marker, 0, limit)
            if end >= 0:
                found = bytes(self.buffer[:end + len(marker)])
                del self.buffer[:end + len(marker)]
                return found
            if len(self.buffer) >= limit:
                raise BadMessage(f"{what} too long")
            if not self._fill():
                if self.buffer:
                    raise BadMessage(f"{what} cut short")
                return None

    def head(self):
        """The bytes up to and with the blank line; None when the peer closed first."""
        return self._through(b"\r\n\r\n", HEAD_LIMIT, "head")

    def line(self):
        line = self._through(b"\n", LINE_LIMIT, "line")
        if line is None:
            raise BadMessage("line cut short")
        return line

    def some(self, limit=CHUNK):
        """Up to `limit` bytes; empty at the end."""
        if not self.buffer and not self._fill():
            return b""
        data = bytes(self.buffer[:limit])
        del self.buffer[:limit]
        return data

    def take_buffer(self):
        data = bytes(self.buffer)
        self.buffer.clear()
        return data


def copy_exactly(reader, sink, count):
    """Sends the next count bytes from reader on to sink; whether they all came."""
    while count > 0:
        data = reader.some(min(count, CHUNK))
        if not data:
            return False
        sink.sendall(data)
        count -= len(data)
    return True


def parse_head(head, request):
    """(start line parts, [(name, value)]) of a head; BadMessage when it is none."""
    text = head.decode("iso-8859-1")
    lines = text[:-4].split("\r\n")
    start = lines[0].split(" ", 2)
    if request:
        if len(start) != 3 or not start[0].isalpha() or not start[2].startswith("HTTP/1."):
            raise BadMessage("bad request line")
    elif len(start) < 2 or not start[0].startswith("HTTP/1.") or not (
            len(start[1]) == 3 and start[1].isdigit()):
        raise BadMessage("bad status line")
    headers = []
    for line in lines[1:]:
        name, colon, value = line.partition(":")
        if not colon or not name or name != name.strip() or any(c in name for c in " \t"):
            raise BadMessage("bad header line")
        headers.append((name, value.strip()))
    return start, headers


def values(headers, name):
    return [value for key, value in headers if key.lower() == name]


def without_hop_by_hop(headers):
    named = {token.strip().lower() for value in values(headers, "connection")
             for token in value.split(",")}
    return [(key, value) for key, value in headers
            if key.lower() not in HOP_BY_HOP and key.lower() not in named]


def serialize(start_line, headers):
    lines = [start_line] + [f"{key}: {value}" for key, value in headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("iso-8859-1")


def split_host(authority, default_port):
    """(host, port) of "host[:port]" or "[v6][:port]"; BadMessage when it is none."""
    try:
        parts = urlsplit("//" + authority)
        host, port = parts.hostname, parts.port
    except ValueError as error:
        raise BadMessage(str(error)) from error
    if not host or parts.path or parts.query or parts.fragment or parts.username:
        raise BadMessage("bad host")
    return host, port if port is not None else default_port


def reset(sock):
    """Closes with a reset, as the server did to us."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    sock.close()


class Proxy:
    def __init__(self, credentials, refuse_connect, log):
        self.expected = None
        if credentials is not None:
            self.expected = base64.b64encode(credentials.encode()).decode()
        self.refuse_connect = refuse_connect
        self.log_path = log
        self.log_lock = threading.Lock()

    def log(self, entry):
        if not self.log_path:
            return
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")
            out.flush()

    def authorized(self, headers):
        if self.expected is None:
            return True
        given = values(headers, "proxy-authorization")
        if len(given) != 1:
            return False
        scheme, _, token = given[0].partition(" ")
        if scheme.lower() != "basic":
            return False
        try:
            token = base64.b64encode(base64.b64decode(token.strip(), validate=True)).decode()
        except (binascii.Error, ValueError):
            return False
        return token == self.expected

    @staticmethod
    def answer(client, status, extra=(), body=None):
        reason = REASONS[status]
        if body is None:
            body = f"{status} {reason}\n"
        data = body.encode()
        headers = list(extra) + [("Content-Type", "text/plain"),
                                 ("Content-Length", str(len(data))), ("Via", VIA),
                                 ("Connection", "close")]
        client.sendall(serialize(f"HTTP/1.1 {status} {reason}", headers) + data)
        # A close with the rest of the request unread would reset the connection, and
        # the client might lose the answer with it: read on until the client closes.
        client.shutdown(socket.SHUT_WR)
        client.settimeout(LINGER_TIMEOUT)
        while client.recv(CHUNK):
            pass

    def serve(self, client):
        client.settimeout(IDLE_TIMEOUT)
        entry = {"method": None, "target": None, "host": None, "authorized": False,
                 "proxy_authorization": None, "status": 400}
        reader = Reader(client)
        try:
            head = reader.head()
            if head is None:
                return
            (method, target, _), headers = parse_head(head, request=True)
            entry["method"], entry["target"] = method, target
            given = values(headers, "proxy-authorization")
            entry["proxy_authorization"] = given[0] if given else None
            if method == "CONNECT":
                host, port = split_host(target, None)
                if port is None:
                    raise BadMessage("CONNECT without a port")
            else:
                url = urlsplit(target)
                if url.scheme.lower() != "http" or not url.netloc:
                    raise BadMessage("not an absolute http URL")
                host, port = split_host(url.netloc, 80)
            entry["host"] = f"[{host}]:{port}" if ":" in host else f"{host}:{port}"
        except BadMessage as error:
            self.log(entry)
            self.answer(client, 400, body=f"400 Bad Request: {error}\n")
            return

        entry["authorized"] = self.authorized(headers)
        if not entry["authorized"]:
            entry["status"] = 407
            self.log(entry)
            self.answer(client, 407, [("Proxy-Authenticate", 'Basic realm="zelk"')])
            return
        if method == "CONNECT" and self.refuse_connect:
            entry["status"] = 403
            self.log(entry)
            self.answer(client, 403)
            return
        try:
            upstream = socket.create_connection((host, port), timeout=CONNECT_TIMEOUT)
        except OSError as error:
            entry["status"] = 502
            self.log(entry)
            self.answer(client, 502, body=f"502 Bad Gateway: {entry['host']}: {error}\n")
            return
        with upstream:
            upstream.settimeout(IDLE_TIMEOUT)
            if method == "CONNECT":
                entry["status"] = 200
                self.log(entry)
                client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                self.tunnel(client, reader, upstream)
            else:
                self.forward(client, reader, upstream, entry, method, url, headers)

    def forward(self, client, reader, upstream, entry, method, url, headers):
        length = values(headers, "content-length")
        if values(headers, "transfer-encoding"):
            entry["status"] = 501
            self.log(entry)
            self.answer(client, 501, body="501 Not Implemented: a request body in chunks\n")
            return
        if len(set(length)) > 1 or (length and not length[0].isdigit()):
            entry["status"] = 400
            self.log(entry)
            self.answer(client, 400, body="400 Bad Request: Content-Length\n")
            return
        body_left = int(length[0]) if length else 0
        path = url.path or "/"
        if url.query:
            path += "?" + url.query
        forwarded = without_hop_by_hop(headers)
        if not values(forwarded, "host"):
            forwarded.insert(0, ("Host", url.netloc))
        forwarded += [("Via", VIA), ("Connection", "close")]
        upstream.sendall(serialize(f"{method} {path} HTTP/1.1", forwarded))
        if not copy_exactly(reader, upstream, body_left):
            return

        answer = Reader(upstream)
        try:
            head = answer.head()
            if head is None:
                raise BadMessage("no answer")
            start, answer_headers = parse_head(head, request=False)
            status = int(start[1])
            framing = self.framing(method, status, answer_headers)
        except (BadMessage, OSError) as error:
            entry["status"] = 502
            self.log(entry)
            self.answer(client, 502, body=f"502 Bad Gateway: {error}\n")
            return
        entry["status"] = status
        self.log(entry)
        relayed = without_hop_by_hop(answer_headers) + [("Via", VIA), ("Connection", "close")]
        client.sendall(serialize(" ".join(start), relayed))
        try:
            self.relay_body(client, answer, framing)
        except ConnectionResetError:
            reset(client)
        except BadMessage:
            pass  # the body's framing broke: the client sees the connection end early

    @staticmethod
    def framing(method, status, headers):
        """How the answer's body ends: ("none",), ("chunked",), ("length", n), ("close",)."""
        if method == "HEAD" or status < 200 or status in (204, 304):
            return ("none",)
        encodings = [token.strip().lower() for value in values(headers, "transfer-encoding")
                     for token in value.split(",")]
        if encodings:
            return ("chunked",) if encodings[-1] == "chunked" else ("close",)
        length = values(headers, "content-length")
        if length:
            if len(set(length)) > 1 or not length[0].isdigit():
                raise BadMessage("bad Content-Length")
            return ("length", int(length[0]))
        return ("close",)

    @staticmethod
    def relay_body(client, answer, framing):
        if framing[0] == "none":
            return
        if framing[0] == "length":
            copy_exactly(answer, client, framing[1])
        elif framing[0] == "chunked":
            while True:
                line = answer.line()
                client.sendall(line)
                try:
                    size = int(line.split(b";", 1)[0].strip(), 16)
                except ValueError as error:
                    raise BadMessage("bad chunk size") from error
                if size == 0:
                    break
                if not copy_exactly(answer, client, size + 2):  # the chunk and its line end
                    return
            while True:  # trailers, to the blank line
                line = answer.line()
                client.sendall(line)
                if line in (b"\r\n", b"\n"):
                    break
        else:
            while data := answer.some():
                client.sendall(data)

    @staticmethod
    def tunnel(client, reader, upstream):
        pending = reader.take_buffer()
        if pending:
            upstream.sendall(pending)

        def pump(source, target):
            try:
                while data := source.recv(CHUNK):
                    target.sendall(data)
                target.shutdown(socket.SHUT_WR)
            except OSError:
                # One side broke: both are ended, which stops the other pump too.
                for sock in (source, target):
                    try:
                        sock.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass

        other = threading.Thread(target=pump, args=(upstream, client), daemon=True)
        other.start()
        pump(client, upstream)
        other.join()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--credentials", metavar="USER:PASS",
                        help="ask every request for these Basic credentials")
    parser.add_argument("--refuse-connect", action="store_true",
                        help="answer CONNECT with 403 Forbidden")
    parser.add_argument("--log", metavar="FILE", help="append a JSON line per request")
    parser.add_argument("--lifetime", type=float, default=120,
                        help="seconds after which the proxy stops by itself")
    args = parser.parse_args()

    proxy = Proxy(args.credentials, args.refuse_connect, args.log)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)

    def accept():
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(client,), daemon=True).start()

    def serve(client):
        try:
            proxy.serve(client)
        except OSError:
            pass  # a peer went away; its connection goes with it
        finally:
            client.close()

    # The handler only raises, so that it may come at any point: the main thread does
    # nothing but sleep once it has told the port.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    threading.Thread(target=accept, daemon=True).start()
    print(f"Proxying on port {listener.getsockname()[1]}", flush=True)
    time.sleep(args.lifetime)


if __name__ == "__main__":
    main()
