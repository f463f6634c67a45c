#!/usr/bin/env python3
"""A small HTTP file server on 127.0.0.1 for the downloader's tests.

Serves the files of --root with byte ranges ("Range: bytes=N-"), optionally
throttled to --rate bytes per second so a download takes a while, and
optionally dropping each connection after --stop-after bytes. Prints
"PORT <n>" once it listens, then one line per request:
"GET <path> <range header or ->". Exits after --lifetime seconds at the
latest, so a forgotten server never lingers.
"""
import argparse
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CHUNK = 16384


def make_handler(root, rate, stop_after):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

        def do_GET(self):
            rng = self.headers.get("Range")
            print("GET %s %s" % (self.path, rng or "-"), flush=True)
            name = os.path.basename(self.path.split("?")[0])
            path = os.path.join(root, name)
            if not name or not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                data = f.read()
            start = 0
            if rng and rng.startswith("bytes=") and rng[6:].split("-")[0].isdigit():
                start = int(rng[6:].split("-")[0])
                if start >= len(data):
                    self.send_response(416)
                    self.send_header("Content-Range", "bytes */%d" % len(data))
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(206)
                self.send_header("Content-Range",
                                 "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
            else:
                self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data) - start))
            self.end_headers()
            pos = start
            sent = 0
            while pos < len(data):
                if stop_after and sent >= stop_after:
                    # A server that gives up mid-file: drop the connection.
                    self.close_connection = True
                    return
                piece = data[pos:pos + CHUNK]
                try:
                    self.wfile.write(piece)
                    self.wfile.flush()
                except OSError:
                    return
                pos += len(piece)
                sent += len(piece)
                if rate > 0:
                    time.sleep(len(piece) / rate)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--rate", type=float, default=0)
    parser.add_argument("--lifetime", type=float, default=120)
    parser.add_argument("--stop-after", type=int, default=0)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(args.root, args.rate, args.stop_after))
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
