#!/usr/bin/env python3
"""Checks the online service's stand-in (tools/service) over 127.0.0.1: the
answers have the shapes the player's client relies on, files are served in
byte ranges a downloader can resume from, and every mode misbehaves as
named."""
import hashlib
import http.client
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import xmlrpc.client

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SERVICE = os.path.join(ROOT, "tools", "service", "qvservice.py")
START_TIMEOUT_SEC = 180  # the first start generates the catalogue
CALL_TIMEOUT_SEC = 30

server = None
port = 0
data_dir = None


def setUpModule():
    global server, port, data_dir
    data_dir = tempfile.mkdtemp(prefix="qvservice-test-")
    server = subprocess.Popen([sys.executable, SERVICE, "--port", "0", "--data", data_dir,
                               "--lifetime", "900", "--silent-hold", "60"],
                              stdout=subprocess.PIPE, text=True)
    ready, _, _ = select.select([server.stdout], [], [], START_TIMEOUT_SEC)
    line = server.stdout.readline() if ready else ""
    if not line.startswith("listening on http://127.0.0.1:"):
        tearDownModule()
        raise RuntimeError("the service did not start: %r" % line)
    port = int(line.rstrip().rstrip("/").rsplit(":", 1)[1])


def tearDownModule():
    if server:
        server.terminate()
        server.wait(timeout=30)
        server.stdout.close()
    shutil.rmtree(data_dir, ignore_errors=True)


def connection(timeout=CALL_TIMEOUT_SEC):
    return http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)


def get(path, headers=None):
    c = connection()
    try:
        c.request("GET", path, headers=headers or {})
        r = c.getresponse()
        return r, r.read()
    finally:
        c.close()


def post_call(method, *params, timeout=CALL_TIMEOUT_SEC):
    """Posts a call and returns the raw answer bytes."""
    body = xmlrpc.client.dumps(params, method).encode("utf-8")
    c = connection(timeout)
    c.request("POST", "/s/xmlrpc/tn.s", body, {"Content-Type": "text/xml"})
    try:
        r = c.getresponse()
        if r.status != 200:
            raise AssertionError("status %d" % r.status)
        return r.read()
    finally:
        c.close()


def call(method, *params):
    return xmlrpc.client.loads(post_call(method, *params))[0][0]


def control(query):
    r, body = get("/_control?" + query)
    assert r.status == 200, body


MUSIC_MEMBERS = {"id": str, "name": str, "author": str, "url": str, "lrc": str, "duration": int}


class Answers(unittest.TestCase):
    def setUp(self):
        control("reset=1")

    def assertMusicList(self, items):
        self.assertTrue(items)
        for item in items:
            self.assertEqual({k: type(v) for k, v in item.items()}, MUSIC_MEMBERS)

    def test_every_value_is_typed_and_booleans_are_digits(self):
        # An untyped value reads as "none" in the player; "true" reads as false.
        root = ET.fromstring(post_call("tunaro.getMusicP2SPUrl", "the lanterns", "night drive"))
        for value in root.iter("value"):
            self.assertEqual(len(value), 1, ET.tostring(value))
        self.assertEqual([b.text for b in root.iter("boolean")], ["0", "0"])

    def test_catalogue_lists(self):
        categories = call("tunaro.getMusicCategoryList")
        self.assertGreaterEqual(len(categories), 4)
        self.assertTrue(all(isinstance(c, str) for c in categories))
        tracks = call("tunaro.getMusicNavigatorList", "", 0, 100)
        self.assertMusicList(tracks)
        self.assertGreaterEqual(len(tracks), 30)
        names = " ".join(t["name"] for t in tracks)
        self.assertRegex(names, "[\u4e00-\u9fff]")
        self.assertRegex(names, "[A-Za-z]{4}")
        rock = call("tunaro.getCategoryMusicNavigatorList", "", categories[2], 0, 3)
        self.assertMusicList(rock)
        self.assertEqual(len(rock), 3)
        self.assertMusicList(call("tunaro.getMusicListById", ["t01", "t02"], ["a", "b"]))
        self.assertMusicList(call("tunaro.getMusicListByAlbumId", "a1", "0"))
        rec = call("tunaro.getRecommendMusicAnnonce", "0")
        self.assertIsInstance(rec["id"], int)
        self.assertMusicList(rec["musicList"])
        self.assertTrue(all(isinstance(s, str) for s in call("tunaro.getTunaroUpdateMessage")))

    def test_download_addresses_are_parallel_lists(self):
        answer = call("tunaro.getMusicP2SPUrl", "林小雨", "晨光")
        self.assertIs(answer["isGroup"], False)
        self.assertEqual(len(answer["urlList"]), len(answer["md5LengthList"]))
        self.assertEqual(len(answer["urlList"]), len(answer["isWmaList"]))
        r, body = get(answer["urlList"][-1].split(str(port), 1)[1])
        self.assertEqual((r.status, len(body)), (200, answer["md5LengthList"][-1]))

    def test_lyrics_in_gbk_and_with_word_times(self):
        # Not every track has a lyric: asking for one that has none is a fault.
        self.assertRaises(xmlrpc.client.Fault, call, "tunaro.getLrcContent", "小河淌水", "周远", "")
        text = call("tunaro.getLrcContent", "山歌", "周远", "").data.decode("gbk")
        self.assertIn("[ar:周远]", text)
        words = call("tunaro.getLrcContent", "", "", "http://old.host:1/lrc/t01.lrc").data
        self.assertRegex(words.decode("utf-8"), r"\[00:00\.50\]<00:00\.50>")
        found = call("tunaro.searchMusicLrcList", "", "周远", 2)
        self.assertEqual([sorted(f) for f in found], [["author", "name", "path"]] * 2)

    def test_sign_in_and_album_exchange(self):
        refused = call("tunaro.checkUserPassword", "demo", "wrong")
        self.assertNotEqual(len(refused), 4)
        # The second account's password is longer than 16 characters.
        hashed = hashlib.md5(b"listen-to-the-ra").hexdigest()
        user_id, key, sid, display = call("tunaro.checkUserPassword", "linyu", hashed)
        self.assertEqual(call("tunaro.checkUserEncryptPwd", "linyu", sid)[1], key)
        self.assertEqual(call("tunaro.downloadUserPlayLists", "linyu", "bad").data, b"notLogin")
        self.assertEqual(call("tunaro.downloadUserPlayLists", "linyu", key).data, b"nolist")
        doc = "<?xml version='1.0'?><albums><album><id>1</id></album></albums>".encode()
        self.assertEqual(call("tunaro.uploadUserPlayLists", "linyu", key,
                              xmlrpc.client.Binary(doc)), 0)
        self.assertEqual(call("tunaro.downloadUserPlayLists", "linyu", key).data, doc)
        albums = call("tunaro.getUserMusicAlbums", "linyu", key).data.decode("gbk")
        self.assertEqual(len(ET.fromstring(albums).findall("album/musics/music")), 3)
        self.assertEqual(call("tunaro.addUserListeningSong", "linyu", "bad", "a", "b"), 1)

    def test_bad_calls_answer_faults(self):
        for body in (b"<methodCall><methodName>tunaro.nothing</methodName></methodCall>",
                     b"<methodCall><methodName>tunaro.getLrcContent</methodName>"
                     b"<params><param><value><i4>1</i4></value></param></params></methodCall>",
                     b"not xml"):
            c = connection()
            c.request("POST", "/s/xmlrpc/tn.s", body)
            with self.subTest(body=body):
                self.assertRaises(xmlrpc.client.Fault, xmlrpc.client.loads, c.getresponse().read())
            c.close()


class Files(unittest.TestCase):
    def setUp(self):
        control("reset=1")
        self.path = "/media/t02.wav"
        self.whole = get(self.path)[1]

    def test_ranges(self):
        size = len(self.whole)
        for header, status, want in [("bytes=100-", 206, self.whole[100:]),
                                     ("bytes=10-19", 206, self.whole[10:20]),
                                     ("bytes=-5", 206, self.whole[-5:]),
                                     ("bytes=%d-" % size, 416, b"")]:
            with self.subTest(range=header):
                r, body = get(self.path, {"Range": header})
                self.assertEqual((r.status, body), (status, want))
                if status == 206:
                    start = size - 5 if header == "bytes=-5" else int(header[6:].split("-")[0])
                    self.assertEqual(r.getheader("Content-Range"),
                                     "bytes %d-%d/%d" % (start, start + len(want) - 1, size))

    def test_a_cut_transfer_resumes(self):
        control("cut=1000")
        c = connection()
        c.request("GET", self.path)
        r = c.getresponse()
        self.assertEqual(r.getheader("Content-Length"), str(len(self.whole)))
        self.assertRaises(http.client.IncompleteRead, r.read)
        c.close()
        control("cut=0")
        r, rest = get(self.path, {"Range": "bytes=1000-"})
        self.assertEqual(self.whole[:1000] + rest, self.whole)

    def test_pages(self):
        r, body = get("/music/lrc_upload.html?musicName=%E6%99%A8&musicArtist=A")
        self.assertIn("value='晨'", body.decode())
        r, _ = get("/passportIn.do?target=http%3A%2F%2F127.0.0.1%2Fmusic%2F&t=10001")
        self.assertEqual((r.status, r.getheader("Location")), (302, "http://127.0.0.1/music/"))
        r, body = get("/update/UpdateInfo.xml")
        info = ET.fromstring(body)
        r, archive = get("/update/" + info.findtext("file"))
        self.assertEqual((r.status, archive[:2]), (200, b"PK"))


class Modes(unittest.TestCase):
    def tearDown(self):
        control("reset=1")

    def answer_of(self, mode, timeout=CALL_TIMEOUT_SEC):
        control("mode=" + mode)
        return post_call("tunaro.getMusicCategoryList", timeout=timeout)

    def test_each_mode_misbehaves_as_named(self):
        control("delay=1&huge=2")
        started = time.monotonic()
        self.assertTrue(call_loads(self.answer_of("slow")))
        self.assertGreaterEqual(time.monotonic() - started, 1.0)
        self.assertTrue(is_fault(self.answer_of("fault")))
        self.assertRaises(ET.ParseError, ET.fromstring, self.answer_of("malformed"))
        huge = self.answer_of("huge")
        self.assertGreaterEqual(len(huge), 2 << 20)
        ET.fromstring(huge)
        self.assertRaises(http.client.RemoteDisconnected, self.answer_of, "close")
        self.assertRaises(socket.timeout, self.answer_of, "silent", 1.5)

    def test_a_mode_for_one_method_leaves_the_others_alone(self):
        control("mode=fault&method=tunaro.getTunaroUpdateMessage")
        self.assertTrue(call("tunaro.getMusicCategoryList"))
        self.assertTrue(is_fault(post_call("tunaro.getTunaroUpdateMessage")))
        r, _ = get("/_control?mode=loud")
        self.assertEqual(r.status, 400)


def call_loads(answer):
    return xmlrpc.client.loads(answer)[0][0]


def is_fault(answer):
    # A fault that also carries params: Python's own client would take the
    # params, so the fault is looked for directly.
    root = ET.fromstring(answer)
    return root.find("fault") is not None and root.find("params") is not None


if __name__ == "__main__":
    unittest.main(verbosity=2)
