#!/usr/bin/env python3
"""A local stand-in of the online music service, for tests and demonstrations.

    python3 tools/service/qvservice.py [--port 0] [--data DIR] [--mode MODE]

Listens on 127.0.0.1 and prints "listening on http://127.0.0.1:PORT/" as its
first line. It serves the XML-RPC endpoint /s/xmlrpc/tn.s with the service's
eighteen methods, the catalogue's audio files (/media/, with byte ranges) and
lyrics (/lrc/), the music pages (/music/, /live/), the lyric upload page, the
sign-in pass-through page (/passportIn.do), the update description and
archive (/update/) and album pictures (/images/).

Modes make the XML-RPC answers misbehave: slow (wait --delay seconds first),
fault (a fault that also carries a result), malformed (the answer cut in
half), huge (a valid answer of --huge-mb megabytes), silent (never answer,
keep the connection open), close (drop the connection unanswered).
GET /_control?mode=slow&delay=12 changes them at run time (also: method=NAME
to affect only that method, scope=all to make slow, silent and close apply to
every page and file, rate=BYTES per second and cut=BYTES for the audio and
update files, update=VERSION for the offered version, reset=1); it answers
the current switches as JSON. GET /_requests lists the last calls received
(method and request text; clear=1 empties the list).
"""
import argparse
import collections
import json
import os
import re
import select
import signal
import socket
import struct
import sys
import threading
import time
import zipfile
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

import catalogue as cat
import pages
import wire
from methods import Fault, Methods

RPC_PATH = "/s/xmlrpc/tn.s"
MODES = ("normal", "slow", "fault", "malformed", "huge", "silent", "close")
MAX_BODY = 32 << 20
LOG_KEEP = 100
LOG_TEXT_MAX = 65536
CHUNK = 16384


class Switches:
    """The misbehaviour switches, changed at run time by /_control."""

    FIELDS = {"mode": str, "delay": float, "huge": float, "method": str, "scope": str,
              "rate": int, "cut": int, "update": str}

    def __init__(self, args):
        self.lock = threading.Lock()
        self.initial = {"mode": args.mode, "delay": args.delay, "huge": args.huge_mb,
                        "method": "", "scope": "rpc", "rate": args.rate, "cut": 0,
                        "update": args.update_version}
        self.values = dict(self.initial)

    def get(self):
        with self.lock:
            return dict(self.values)

    def apply(self, query):
        """Applies the query's switches; raises ValueError for a bad one."""
        changes = dict(self.initial) if query.get("reset", ["0"])[-1] == "1" else {}
        for key, convert in self.FIELDS.items():
            if key in query:
                changes[key] = convert(query[key][-1])
        if changes.get("mode", "normal") not in MODES:
            raise ValueError("mode must be one of " + ", ".join(MODES))
        if changes.get("scope", "rpc") not in ("rpc", "all"):
            raise ValueError("scope must be rpc or all")
        if any(changes.get(k, 0) < 0 for k in ("delay", "huge", "rate", "cut")):
            raise ValueError("delay, huge, rate and cut must not be negative")
        if "update" in changes and not re.fullmatch(r"\d+(\.\d+){3}", changes["update"]):
            raise ValueError("update must be a version of four numbers")
        with self.lock:
            self.values.update(changes)
            return dict(self.values)


class Service(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, args):
        super().__init__(("127.0.0.1", port), Handler)
        self.data_dir = args.data
        self.catalogue = cat.Catalogue(cat.ensure(args.data))
        self.methods = Methods(self.catalogue, args.data)
        self.switches = Switches(args)
        self.silent_hold = args.silent_hold
        self.stopping = threading.Event()
        self.calls = collections.deque(maxlen=LOG_KEEP)
        self.calls_lock = threading.Lock()
        self.images = {}

    def record_call(self, method, body):
        with self.calls_lock:
            self.calls.append({"method": method, "time": time.time(),
                               "body": body[:LOG_TEXT_MAX].decode("utf-8", "replace")})

    def handle_error(self, request, client_address):
        # A client that hangs up mid-answer (a time-out, a cancelled download)
        # is ordinary here, not worth a traceback.
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)

    def stop(self):
        self.stopping.set()
        threading.Thread(target=self.shutdown, daemon=True).start()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "qvservice/1.0"

    def log_message(self, fmt, *args):
        pass

    # ---- sending

    def base_url(self):
        host = self.headers.get("Host", "")
        if not re.fullmatch(r"[A-Za-z0-9.\-\[\]:]+", host):
            host = "127.0.0.1:%d" % self.server.server_address[1]
        return "http://" + host

    def send_bytes(self, status, data, content_type, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def send_text(self, status, text):
        self.send_bytes(status, (text + "\n").encode("utf-8"), "text/plain; charset=utf-8")

    def send_json(self, value):
        self.send_bytes(200, json.dumps(value, ensure_ascii=False, indent=1).encode("utf-8"),
                        "application/json; charset=utf-8")

    def send_html(self, data):
        if data is None:
            self.send_text(404, "not found")
        else:
            self.send_bytes(200, data, "text/html; charset=utf-8")

    def send_file(self, path, content_type):
        """Sends a file, or the part a "Range: bytes=" header asks for."""
        try:
            f = open(path, "rb")
        except OSError:
            self.send_text(404, "not found")
            return
        with f:
            size = os.fstat(f.fileno()).st_size
            span = byte_range(self.headers.get("Range"), size)
            if span == "unsatisfiable":
                self.send_bytes(416, b"", content_type, [("Content-Range", "bytes */%d" % size)])
                return
            start, end = span or (0, size - 1)
            self.send_response(206 if span else 200)
            self.send_header("Content-Type", content_type)
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("Content-Length", str(end - start + 1))
            if span:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
            self.end_headers()
            if self.command != "HEAD":
                f.seek(start)
                self.stream(f, end - start + 1)

    def stream(self, f, count):
        switches = self.server.switches.get()
        rate, cut = switches["rate"], switches["cut"]
        sent = 0
        while sent < count:
            if cut and sent >= cut:
                # A server that gives up mid-file: the client has to resume.
                self.close_connection = True
                return
            piece = f.read(min(CHUNK, count - sent, (cut - sent) if cut else CHUNK))
            if not piece:
                return
            self.wfile.write(piece)
            sent += len(piece)
            if rate and self.server.stopping.wait(len(piece) / rate):
                return

    # ---- misbehaviour

    def misbehave(self, mode):
        """Acts out slow, silent and close; True when nothing more is to be sent."""
        if mode == "slow":
            self.server.stopping.wait(self.server.switches.get()["delay"])
            return False
        if mode == "silent":
            self.hold_silently()
            return True
        if mode == "close":
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return True
        return False

    def hold_silently(self):
        # Keeps the connection open without a byte of answer until the client
        # gives up, the service stops or the hold time runs out.
        self.close_connection = True
        deadline = time.monotonic() + self.server.silent_hold
        while not self.server.stopping.is_set() and time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 0.5)
            if readable:
                try:
                    if not self.connection.recv(4096):
                        return
                except OSError:
                    return

    def page_mode(self):
        s = self.server.switches.get()
        return s["mode"] if s["scope"] == "all" and not s["method"] else "normal"

    # ---- requests

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        url = urlsplit(self.path)
        query = parse_qs(url.query)
        if url.path == "/_control":
            return self.control(query)
        if url.path == "/_requests":
            return self.requests(query)
        if self.misbehave(self.page_mode()):
            return
        self.route_get(url.path, query)

    def route_get(self, path, query):
        c = self.server.catalogue
        arg = lambda key: query.get(key, [""])[-1]
        if path.startswith("/media/") and path.count("/") == 2:
            return self.send_file(c.media_path(path[7:]), media_type(path))
        if path.startswith("/lrc/") and path.count("/") == 2:
            lyric = self.server.methods.lyric_by_file_name(path[5:])
            return self.send_file(lyric or "", "text/plain")
        if path.startswith("/images/") and path.endswith(".png"):
            return self.send_bytes(200, self.album_image(path[8:-4]), "image/png")
        if path.startswith("/update/"):
            return self.update_file(path[8:])
        if path.endswith("/passportIn.do"):
            return self.pass_through(arg("target"))
        html = {
            "/": lambda: pages.index(),
            "/music/": lambda: pages.music_home(c),
            "/music/lrc_upload.html": lambda: pages.lrc_upload_form(arg("musicName"),
                                                                    arg("musicArtist")),
            "/music/tunaro_feedback.html": lambda: pages.simple("意见反馈", "感谢您的反馈。"),
            "/music/forum/": lambda: pages.simple("论坛", "论坛正在建设中。"),
            "/live/": lambda: pages.live_start(c, arg("username")),
            "/live/search/": lambda: pages.live_search(c, arg("key")),
        }.get(path)
        if html:
            return self.send_html(html())
        album = re.fullmatch(r"/music/album/(\w+)\.html", path)
        if album:
            return self.send_html(pages.album_page(c, album.group(1)))
        self.send_text(404, "not found")

    def do_POST(self):
        body = self.read_body()
        if body is None:
            return
        path = urlsplit(self.path).path
        if path == RPC_PATH:
            self.rpc(body)
        elif path == "/music/lrc_upload":
            if not self.misbehave(self.page_mode()):
                self.lrc_upload(body)
        else:
            self.send_text(404, "not found")

    def read_body(self):
        try:
            length = int(self.headers.get("Content-Length", ""))
        except ValueError:
            self.close_connection = True
            self.send_text(411, "Content-Length required")
            return None
        if not 0 <= length <= MAX_BODY:
            self.close_connection = True
            self.send_text(413, "request too large")
            return None
        return self.rfile.read(length)

    # ---- XML-RPC

    def rpc(self, body):
        try:
            name, params = wire.parse_call(body)
            error = None
        except wire.WireError as e:
            name, params, error = "", [], Fault(-32700, "parse error: %s" % e)
        self.server.record_call(name, body)
        s = self.server.switches.get()
        mode = s["mode"] if not s["method"] or s["method"] == name else "normal"
        if self.misbehave(mode):
            return
        value = None
        try:
            if error:
                raise error
            value = self.server.methods.call(name, params, self.base_url())
            answer = wire.response(value)
        except Fault as f:
            answer = wire.fault(f.code, f.text)
        except Exception as e:  # a bug here must not take the service down
            answer = wire.fault(1, "internal error: %s" % e)
        if mode == "fault":
            answer = wire.fault_with_params(7, "fault mode", value if value is not None else "")
        elif mode == "malformed":
            answer = answer[:len(answer) // 2]
        elif mode == "huge":
            return self.huge_answer(s["huge"])
        self.send_bytes(200, answer, "text/xml; charset=utf-8")

    def huge_answer(self, megabytes):
        """A well-formed answer: an array of the same music struct, megabytes long."""
        item = wire.value_xml(self.server.methods.music(self.server.catalogue.tracks[0],
                                                        self.base_url())).encode("utf-8")
        head = (wire.RESPONSE_HEAD + "<params><param><value><array><data>").encode("utf-8")
        tail = b"</data></array></value></param></params></methodResponse>\n"
        count = max(1, int(megabytes * (1 << 20)) // len(item))
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(head) + count * len(item) + len(tail)))
        self.end_headers()
        self.wfile.write(head)
        block = item * 256
        for _ in range(count // 256):
            self.wfile.write(block)
        self.wfile.write(item * (count % 256) + tail)

    # ---- pages and files

    def lrc_upload(self, body):
        form = parse_qs(body.decode("utf-8", "replace"))
        field = lambda key: form.get(key, [""])[-1].strip()
        name, artist, text = field("musicName"), field("musicArtist"), field("lrc")
        if not name or not text:
            return self.send_html(pages.simple("上传失败", "请填写歌名和歌词。"))
        file_name = self.server.methods.register_uploaded_lyric(name, artist,
                                                                text.encode("utf-8"))
        self.send_html(pages.lrc_upload_done(name, artist,
                                             "%s/lrc/%s" % (self.base_url(), file_name)))

    def pass_through(self, target):
        if not re.match(r"https?://", target):
            return self.send_text(400, "target must be an http address")
        self.send_bytes(302, b"", "text/plain", [("Location", target)])

    def update_file(self, name):
        version = self.server.switches.get()["update"]
        archive = "QvTunaro-%s.zip" % version
        if name == "UpdateInfo.xml":
            text = ("<?xml version='1.0' encoding='UTF-8'?>\n<updateInfo><version>%s</version>"
                    "<file>%s</file><description>%s</description></updateInfo>\n" %
                    (version, archive, cat.UPDATE_DESCRIPTION))
            return self.send_bytes(200, text.encode("utf-8"), "text/xml; charset=utf-8")
        if name == archive:
            return self.send_file(self.update_archive(version, archive), "application/zip")
        self.send_text(404, "not found")

    def update_archive(self, version, archive):
        # A harmless archive: unpacking it over an installation adds one note.
        path = os.path.join(self.server.data_dir, "update", archive)
        if not os.path.isfile(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            part = "%s.%d.part" % (path, threading.get_ident())
            with zipfile.ZipFile(part, "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr("update-notes.txt", "QvTunaro %s\n%s\n" %
                           (version, cat.UPDATE_DESCRIPTION))
            os.replace(part, path)
        return path

    def album_image(self, album_id):
        with self.server.calls_lock:
            if album_id not in self.server.images:
                rgb = zlib.crc32(album_id.encode()).to_bytes(4, "big")[1:]
                self.server.images[album_id] = solid_png(100, 100, rgb)
            return self.server.images[album_id]

    # ---- control

    def control(self, query):
        try:
            state = self.server.switches.apply(query)
        except ValueError as e:
            return self.send_text(400, str(e))
        self.send_json(state)

    def requests(self, query):
        with self.server.calls_lock:
            calls = list(self.server.calls)
            if query.get("clear", ["0"])[-1] == "1":
                self.server.calls.clear()
        self.send_json(calls)


def byte_range(header, size):
    """(start, end) of a single "bytes=" range, None for the whole file, or
    "unsatisfiable"."""
    m = re.fullmatch(r"\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*", header or "")
    if not m or (not m.group(1) and not m.group(2)):
        return None  # absent, or a form this server does not split (several ranges)
    if not m.group(1):
        suffix = int(m.group(2))
        return (max(0, size - suffix), size - 1) if suffix and size else "unsatisfiable"
    start = int(m.group(1))
    end = min(int(m.group(2)), size - 1) if m.group(2) else size - 1
    return (start, end) if start < size and start <= end else "unsatisfiable"


def media_type(path):
    return {"wav": "audio/wav", "mp3": "audio/mpeg"}.get(path.rsplit(".", 1)[-1],
                                                        "application/octet-stream")


def solid_png(width, height, rgb):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def default_data_dir():
    cache = os.environ.get("XDG_CACHE_HOME") or (
        os.path.join(os.path.expanduser("~"), ".cache") if os.path.expanduser("~") != "~"
        else "/tmp")
    return os.path.join(cache, "qvservice")


def parse_args(argv):
    p = argparse.ArgumentParser(description="Local stand-in of the online music service.")
    p.add_argument("--port", type=int, default=0, help="0: any free port (default)")
    p.add_argument("--data", default=default_data_dir(),
                   help="catalogue and account files (default: %(default)s)")
    p.add_argument("--mode", choices=MODES, default="normal")
    p.add_argument("--delay", type=float, default=5.0, help="seconds the slow mode waits")
    p.add_argument("--huge-mb", type=float, default=8.0, help="size of a huge answer")
    p.add_argument("--rate", type=int, default=0, help="bytes per second for files, 0: no limit")
    p.add_argument("--silent-hold", type=float, default=600.0,
                   help="seconds the silent mode keeps a connection open")
    p.add_argument("--update-version", default="1.0.0.0",
                   help="version offered by UpdateInfo.xml (higher: an update is offered)")
    p.add_argument("--lifetime", type=float, default=0,
                   help="stop after this many seconds (0: run until stopped)")
    args = p.parse_args(argv)
    Switches(args).apply({"update": [args.update_version]})  # same checks as /_control
    return args


def main(argv):
    args = parse_args(argv)
    try:
        service = Service(args.port, args)
    except OSError as e:
        print("qvservice: cannot start: %s" % e, file=sys.stderr)
        return 1
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda *_: service.stop())
    if args.lifetime > 0:
        timer = threading.Timer(args.lifetime, service.stop)
        timer.daemon = True
        timer.start()
    print("listening on http://127.0.0.1:%d/" % service.server_address[1], flush=True)
    service.serve_forever(poll_interval=0.2)
    service.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
