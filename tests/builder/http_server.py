#!/usr/bin/env python3
"""Loopback HTTP server for the download tests.

Usage: http_server.py --root DIR [--timeout SECONDS] [--tls PEM]

Listens on 127.0.0.1 on a free port and prints the port number as the first
line of standard output, followed by a space and the port of a second
listener that accepts connections and then never says or reads anything
(for a stalled connection or TLS set-up). Serves the files of DIR (read at
request time):

  /files/NAME     200 with Content-Length
  /nolength/NAME  200 without Content-Length (the body ends when the
                  connection closes)
  /redirect/NAME  302 to /files/NAME
  /short/NAME     claims the full length, sends half of the body, closes
  /slow/NAME      200 with Content-Length, the body in 1 KiB pieces with
                  0.1 s pauses
  /broken/NAME    200 chunked: the first half of the body as one chunk, then
                  a malformed chunk header, then the connection closes
  /stall/NAME     200 with Content-Length, then nothing more
  /hang/NAME      reads the request and never answers
  /drip/NAME      200 without Content-Length, the body one byte every 0.5 s
  /endless/NAME   200 without Content-Length, the file over and over without end
  /loop/NAME      302 to itself
  /toftp/NAME     302 to ftp://127.0.0.1/NAME
  /reset/NAME     reads the request, then resets the connection (TCP RST)
  /toreset/NAME   302 to /reset/NAME
  /nothing/NAME   reads the request, then closes the connection unanswered

Anything else, and a missing file, is 404. The server exits on its own after
the timeout (default 120 s) or when its standard input, if a pipe, closes.
With --tls it speaks HTTPS with the certificate and key in the PEM file.
"""

import argparse
import http.server
import os
import socket
import ssl
import stat
import struct
import sys
import threading
import time

SLOW_PIECE = 1024
SLOW_PAUSE = 0.1
DRIP_PAUSE = 0.5
STALL = 3600


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, format, *args):  # keep the test output clean
        pass

    def read_file(self, name):
        if not name or "/" in name or "\\" in name or name in (".", ".."):
            return None
        try:
            with open(os.path.join(self.root, name), "rb") as f:
                return f.read()
        except OSError:
            return None

    def send_body_headers(self, status, length=None, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not None:
            self.send_header("Content-Length", str(length))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        for key, value in extra:
            self.send_header(key, value)
        self.end_headers()

    def not_found(self):
        body = b"not found\n"
        self.send_body_headers(404, len(body))
        self.wfile.write(body)

    def do_GET(self):
        parts = self.path.split("?", 1)[0].split("/")
        if len(parts) != 3 or parts[0] != "":
            return self.not_found()
        route, name = parts[1], parts[2]
        if route not in ("files", "nolength", "redirect", "short", "slow", "broken", "stall", "hang", "drip",
                         "endless", "loop", "toftp", "reset", "toreset", "nothing"):
            return self.not_found()
        data = self.read_file(name)
        if data is None:
            return self.not_found()
        try:
            if route == "files":
                self.send_body_headers(200, len(data))
                self.wfile.write(data)
            elif route == "nolength":
                self.send_body_headers(200)
                self.wfile.write(data)
            elif route == "redirect":
                self.send_body_headers(302, 0, [("Location", "/files/" + name)])
            elif route == "loop":
                self.send_body_headers(302, 0, [("Location", "/loop/" + name)])
            elif route == "toftp":
                self.send_body_headers(302, 0, [("Location", "ftp://127.0.0.1/" + name)])
            elif route == "toreset":
                self.send_body_headers(302, 0, [("Location", "/reset/" + name)])
            elif route in ("reset", "nothing"):
                if route == "reset":
                    # A zero linger time makes the close send a reset.
                    self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.connection.close()
                self.close_connection = True
            elif route == "stall":
                self.send_body_headers(200, len(data))
                self.wfile.flush()
                time.sleep(STALL)
            elif route == "hang":
                time.sleep(STALL)
            elif route == "drip":
                self.send_body_headers(200)
                for at in range(len(data)):
                    self.wfile.write(data[at : at + 1])
                    self.wfile.flush()
                    time.sleep(DRIP_PAUSE)
            elif route == "endless":
                self.send_body_headers(200)
                piece = (data or b"\0") * max(1, 65536 // max(1, len(data)))
                while True:
                    self.wfile.write(piece)
            elif route == "short":
                self.send_body_headers(200, len(data))
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                self.close_connection = True
            elif route == "broken":
                half = data[: len(data) // 2]
                self.send_body_headers(200, None, [("Transfer-Encoding", "chunked")])
                self.wfile.write(b"%x\r\n%s\r\nzz-not-a-size\r\n" % (len(half), half))
                self.wfile.flush()
            else:
                self.send_body_headers(200, len(data))
                for at in range(0, len(data), SLOW_PIECE):
                    self.wfile.write(data[at : at + SLOW_PIECE])
                    self.wfile.flush()
                    time.sleep(SLOW_PAUSE)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


def hold_connections(listener):
    """Accepts connections and keeps them open without a word."""
    held = []
    while True:
        try:
            connection, _ = listener.accept()
            held.append(connection)
        except OSError:
            return


def watch_stdin():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except OSError:
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--timeout", type=float, default=120.0)
    parser.add_argument("--tls")
    args = parser.parse_args()

    Handler.root = os.path.abspath(args.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    silent.bind(("127.0.0.1", 0))
    silent.listen(16)
    threading.Thread(target=hold_connections, args=(silent,), daemon=True).start()
    print(server.server_address[1], silent.getsockname()[1], flush=True)

    timer = threading.Timer(args.timeout, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    try:
        if stat.S_ISFIFO(os.fstat(0).st_mode):
            threading.Thread(target=watch_stdin, daemon=True).start()
    except OSError:
        pass
    server.serve_forever()


if __name__ == "__main__":
    main()
