"""The eighteen "tunaro." methods of the stand-in service.

Each method takes the call's parameters (already read off the wire) and the
request's base URL, and returns the answer value or raises Fault. Answers
follow the shapes the player's client checks; values the client does not
check (keys, ids, texts) are this service's own.
"""
import hashlib
import os
import threading
import time

import catalogue as cat

NAVIGATOR_MAX = 100
SEARCH_DEFAULT_MAX = 8
PLAYLIST_MAX_BYTES = 16 << 20
DUMP_MAX_BYTES = 8 << 20


class Fault(Exception):
    def __init__(self, code, text):
        super().__init__(text)
        self.code, self.text = code, text


def expect(params, *types):
    """Checks the parameters' count and types; returns them."""
    if len(params) != len(types) or not all(
            isinstance(p, t) and not (t is int and isinstance(p, bool))
            for p, t in zip(params, types)):
        raise Fault(-32602, "expected %d parameters of types %s" %
                    (len(types), ", ".join(t.__name__ for t in types)))
    return params


class Methods:
    def __init__(self, catalogue, data_dir):
        self.cat = catalogue
        self.data_dir = data_dir
        self.uploaded_lyrics = {}  # (name, author) lower-cased -> path
        self.lock = threading.Lock()
        self.table = {
            "tunaro.getLrcContent": self.get_lrc_content,
            "tunaro.searchMusicLrcList": self.search_music_lrc_list,
            "tunaro.getMusicNavigatorList": self.get_music_navigator_list,
            "tunaro.getCategoryMusicNavigatorList": self.get_category_music_navigator_list,
            "tunaro.getMusicCategoryList": self.get_music_category_list,
            "tunaro.getMusicListById": self.get_music_list_by_id,
            "tunaro.getMusicListByAlbumId": self.get_music_list_by_album_id,
            "tunaro.getMusicP2SPUrl": self.get_music_p2sp_url,
            "tunaro.checkUserPassword": self.check_user_password,
            "tunaro.checkUserEncryptPwd": self.check_user_encrypt_pwd,
            "tunaro.getUserMusicAlbums": self.get_user_music_albums,
            "tunaro.uploadUserPlayLists": self.upload_user_play_lists,
            "tunaro.downloadUserPlayLists": self.download_user_play_lists,
            "tunaro.getTunaroUpdateMessage": self.get_tunaro_update_message,
            "tunaro.getRecommendMusicAnnonce": self.get_recommend_music_annonce,
            "tunaro.reportErrorLrc": self.report_error_lrc,
            "tunaro.addUserListeningSong": self.add_user_listening_song,
            "tunaro.reportCrashDetailWithDump": self.report_crash_detail_with_dump,
        }

    def call(self, name, params, base):
        method = self.table.get(name)
        if not method:
            raise Fault(-32601, "no such method: %s" % name)
        return method(params, base)

    # ---- shapes

    def music(self, track, base):
        return {"id": track["id"], "name": track["name"], "author": track["author"],
                "url": "%s/media/%s" % (base, track["file"]),
                "lrc": "%s/lrc/%s" % (base, track["lrc"]) if track["lrc"] else "",
                "duration": track["duration"]}

    def music_list(self, tracks, base):
        return [self.music(t, base) for t in tracks]

    # ---- lyrics

    def lyric_file(self, name, author, reference):
        """The path of a lyric by its reference's last element, else by name and author."""
        ref = os.path.basename(reference.split("?")[0]) if reference else ""
        path = self.lyric_by_file_name(ref) if ref else None
        if path:
            return path
        with self.lock:
            uploaded = self.uploaded_lyrics.get((name.strip().lower(), author.strip().lower()))
        if uploaded:
            return uploaded
        track = self.cat.find(name, author)
        if track and track["lrc"]:
            return self.cat.lyric_path(track["lrc"])
        return None

    def lyric_by_file_name(self, file_name):
        """A catalogue lyric, or one uploaded through the lyric upload page."""
        for path in (self.cat.lyric_path(file_name), self.upload_path(file_name)):
            if os.path.isfile(path):
                return path
        return None

    def upload_path(self, file_name):
        return os.path.join(self.data_dir, "uploads", os.path.basename(file_name))

    def get_lrc_content(self, params, base):
        name, author, reference = expect(params, str, str, str)
        path = self.lyric_file(name, author, reference)
        if not path:
            raise Fault(2, "no lyric for %s - %s" % (author, name))
        with open(path, "rb") as f:
            return f.read()

    def search_music_lrc_list(self, params, base):
        name, author, limit = expect(params, str, str, int)
        name, author = name.strip().lower(), author.strip().lower()
        found = [{"name": t["name"], "author": t["author"],
                  "path": "%s/lrc/%s" % (base, t["lrc"])}
                 for t in self.cat.tracks if t["lrc"]
                 and (not name or name in t["name"].lower())
                 and (not author or author in t["author"].lower())]
        return found[:limit if limit > 0 else SEARCH_DEFAULT_MAX]

    def register_uploaded_lyric(self, name, author, data):
        """Stores an uploaded lyric; returns its file name under /lrc/."""
        key = (name.strip().lower(), author.strip().lower())
        file_name = "up-%s.lrc" % hashlib.sha1("\n".join(key).encode()).hexdigest()[:12]
        path = self.upload_path(file_name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)
        with self.lock:
            self.uploaded_lyrics[key] = path
        return file_name

    # ---- music lists

    def navigator(self, tracks, held, wanted, base):
        # The list goes round the catalogue, so a radio never runs dry.
        if not tracks:
            return []
        count = min(max(wanted, 0), NAVIGATOR_MAX, len(tracks))
        start = max(held, 0)
        return self.music_list([tracks[(start + i) % len(tracks)] for i in range(count)], base)

    def get_music_navigator_list(self, params, base):
        _, held, wanted = expect(params, str, int, int)
        return self.navigator(self.cat.tracks, held, wanted, base)

    def get_category_music_navigator_list(self, params, base):
        _, category, held, wanted = expect(params, str, str, int, int)
        if category == "全部":
            return self.navigator(self.cat.tracks, held, wanted, base)
        if category not in self.cat.categories:
            raise Fault(3, "no such category: %s" % category)
        tracks = [t for t in self.cat.tracks if t["category"] == category]
        return self.navigator(tracks, held, wanted, base)

    def get_music_category_list(self, params, base):
        expect(params)
        return ["全部"] + self.cat.categories

    def get_music_list_by_id(self, params, base):
        ids, others = expect(params, list, list)
        if not ids or len(ids) != len(others):
            raise Fault(-32602, "two lists of equal, non-zero length expected")
        return self.music_list([self.cat.by_id[i] for i in ids if i in self.cat.by_id], base)

    def get_music_list_by_album_id(self, params, base):
        album_id, _ = expect(params, str, str)
        tracks = self.cat.album_tracks(album_id)
        if not tracks:
            raise Fault(4, "no such album: %s" % album_id)
        return self.music_list(tracks, base)

    def get_music_p2sp_url(self, params, base):
        author, name = expect(params, str, str)
        track = self.cat.find(name, author)
        if not track:
            raise Fault(5, "no such music: %s - %s" % (author, name))
        url = "%s/media/%s" % (base, track["file"])
        urls, lengths = [url], [track["size"]]
        if int(track["id"][1:]) % 5 == 0:
            # Some tracks list a dead address first: a downloader moves on.
            urls.insert(0, "%s/media/gone/%s" % (base, track["file"]))
            lengths.insert(0, track["size"])
        return {"isGroup": False, "urlList": urls, "md5LengthList": lengths,
                "isWmaList": [False] * len(urls)}

    # ---- accounts

    def signed_in(self, name, key):
        acc = cat.account(name)
        return acc if acc and key == cat.account_key(acc) else None

    def check_user_password(self, params, base):
        name, password = expect(params, str, str)
        acc = cat.account(name)
        if acc and cat.password_accepted(acc, password):
            return cat.sign_in_answer(acc)
        return ["0"]  # a refusal: anything but four strings

    def check_user_encrypt_pwd(self, params, base):
        name, stored = expect(params, str, str)
        acc = cat.account(name)
        if acc and stored == cat.sid(acc):
            return cat.sign_in_answer(acc)
        return ["0"]

    def albums_document(self, acc, base):
        out = ["<?xml version='1.0'?>", "<albums>"]
        for album_id, album_name, ids in cat.USER_PAGE_ALBUMS.get(acc["name"], []):
            out.append("<album><id>%s</id><name>%s</name><modifiedTime>%d</modifiedTime><musics>"
                       % (album_id, xml_text(album_name), int(time.time())))
            for t in (self.cat.by_id[i] for i in ids):
                m = self.music(t, base)
                out.append(
                    "<music><id>%s</id><name>%s</name><author>%s</author><type>1</type>"
                    "<subtk>0</subtk><localPath></localPath><onlinePath>%s</onlinePath>"
                    "<fileSize>%d</fileSize><onlineLrc>%s</onlineLrc><duration>%d</duration>"
                    "</music>" % (m["id"], xml_text(m["name"]), xml_text(m["author"]),
                                  xml_text(m["url"]), t["size"], xml_text(m["lrc"]),
                                  m["duration"]))
            out.append("</musics></album>")
        out.append("</albums>")
        return "\r\n".join(out)

    def get_user_music_albums(self, params, base):
        name, key = expect(params, str, str)
        acc = self.signed_in(name, key)
        # Text in the player's legacy code page (GBK).
        text = self.albums_document(acc, base) if acc else "notLogin"
        return text.encode("gbk")

    def play_list_path(self, acc):
        return os.path.join(self.data_dir, "users", acc["name"], "playlist.xml")

    def upload_user_play_lists(self, params, base):
        name, key, data = expect(params, str, str, bytes)
        acc = self.signed_in(name, key)
        if not acc:
            return 1
        if len(data) > PLAYLIST_MAX_BYTES:
            raise Fault(6, "play list too large")
        path = self.play_list_path(acc)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)
        return 0

    def download_user_play_lists(self, params, base):
        name, key = expect(params, str, str)
        acc = self.signed_in(name, key)
        if not acc:
            return b"notLogin"
        try:
            with open(self.play_list_path(acc), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b"nolist"
        except OSError:
            return b"failed"

    def add_user_listening_song(self, params, base):
        name, key, song, author = expect(params, str, str, str, str)
        return 0 if self.signed_in(name, key) else 1

    # ---- notices and reports

    def get_tunaro_update_message(self, params, base):
        expect(params)
        return list(cat.UPDATE_NOTICE)

    def get_recommend_music_annonce(self, params, base):
        (last,) = expect(params, str)
        last_id = int(last) if last.strip().lstrip("-").isdigit() else 0
        # The first recommendation after the one the player knows, else the newest.
        rec = next((r for r in cat.RECOMMENDATIONS if r[0] > last_id), cat.RECOMMENDATIONS[-1])
        rec_id, title, album_id, description = rec
        return {"id": rec_id, "title": title, "albumName": self.cat.album_name(album_id),
                "imageUrl": "%s/images/%s.png" % (base, album_id),
                "link": "%s/music/album/%s.html" % (base, album_id),
                "description": description,
                "musicList": self.music_list(self.cat.album_tracks(album_id), base)}

    def report_error_lrc(self, params, base):
        expect(params, str, str)
        return 0

    def report_crash_detail_with_dump(self, params, base):
        *texts, dump = expect(params, str, str, str, str, bytes)
        if len(dump) > DUMP_MAX_BYTES:
            raise Fault(6, "dump too large")
        folder = os.path.join(self.data_dir, "crash")
        os.makedirs(folder, exist_ok=True)
        stem = os.path.join(folder, "%d-%d" % (int(time.time() * 1000), threading.get_ident()))
        with open(stem + ".txt", "w", encoding="utf-8") as f:
            f.write("\n".join(texts) + "\n")
        with open(stem + ".dmp", "wb") as f:
            f.write(dump)
        return 0


def xml_text(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
