"""The stand-in service's sample catalogue: albums, tracks, lyrics, accounts.

The audio and lyric files are generated once into a folder of their own
(short melodies of sine tones, WAV, one track per album as MP3 when ffmpeg is
installed) and reused by later starts. Generation writes into a temporary
folder and renames it into place, so two services starting at once on the
same data folder never see half a catalogue.
"""
import array
import hashlib
import json
import math
import os
import shutil
import subprocess
import tempfile
import wave

FORMAT = 1  # bump when the generated files change
RATE = 16000
NOTE_SEC = 0.4
SCALE_HZ = [262, 294, 330, 392, 440, 523, 587, 659, 784, 880]

# (album id, album name, artist, category, track names)
ALBUMS = [
    ("a1", "晨光", "林小雨", "流行",
     ["晨光", "Morning Window", "旧街道", "纸飞机", "Paper Moon", "晚安"]),
    ("a2", "Night Drive", "The Lanterns", "摇滚",
     ["Night Drive", "Highway 9", "雨夜公路", "Neon Rain", "Last Exit", "回声"]),
    ("a3", "山歌集", "周远", "民谣",
     ["山歌", "小河淌水", "Autumn Field", "远方的信", "茶马古道", "月亮湾"]),
    ("a4", "Morning Etudes", "Clara Weiss", "古典",
     ["Etude in C", "Prelude No. 2", "Nocturne", "小夜曲", "Rondo", "Air"]),
    ("a5", "霓虹城市 Neon City", "Pulse 9", "电子",
     ["霓虹", "Circuit", "Bassline 88", "夜行者", "Starlight Grid", "Echo Chamber"]),
    ("a6", "Seaside Letters", "陈默", "流行",
     ["海边来信", "Seaside", "浪花", "Blue Hour", "灯塔", "Goodbye Summer"]),
]

ACCOUNTS = [
    {"name": "demo", "password": "demo1234", "userId": "10001", "displayName": "演示用户"},
    # Longer than 16 characters: a client cuts it before hashing.
    {"name": "linyu", "password": "listen-to-the-rain-9", "userId": "10002",
     "displayName": "林雨"},
]

# Albums on each account's page of the service (getUserMusicAlbums).
USER_PAGE_ALBUMS = {
    "demo": [("u-demo-1", "我喜欢的歌", ["t01", "t02", "t08", "t15"]),
             ("u-demo-2", "Road Trip", ["t07", "t08", "t09", "t31"])],
    "linyu": [("u-linyu-1", "雨天", ["t03", "t09", "t33"])],
}

RECOMMENDATIONS = [
    (1, "新歌速递：晨光", "a1", "林小雨的新专辑《晨光》，清晨的第一缕阳光。"),
    (2, "Night Drive", "a2", "The Lanterns: songs for the road after dark."),
    (3, "民谣推荐：山歌集", "a3", "周远走过的山路与小河。"),
]

UPDATE_NOTICE = [
    "QvTunaro 新版本发布",
    "新增：在线音乐分类浏览",
    "改进：歌词下载更快、更准确",
    "修复：若干播放问题",
]
UPDATE_DESCRIPTION = "\n".join(UPDATE_NOTICE[1:])

LYRIC_LINES_ZH = ["晨光照进窗台", "风吹过旧街道", "你的声音很远", "我在原地等待",
                  "夜色慢慢落下", "灯火一盏一盏", "明天还会再来", "歌声留在心里"]
LYRIC_LINES_EN = ["Light comes through the window", "The road is long tonight",
                  "I hear you in the rain", "Every song goes home",
                  "Stars above the city", "Hold on to the morning",
                  "We sing until the end", "The echo fades away"]


def track_id(index):
    return "t%02d" % (index + 1)


def has_cjk(text):
    return any("\u4e00" <= ch <= "\u9fff" for ch in text)


def plan():
    """The catalogue's tracks in order, without file details."""
    tracks, index = [], 0
    for album_id, album, artist, category, names in ALBUMS:
        for position, name in enumerate(names):
            tracks.append({
                "id": track_id(index), "name": name, "author": artist,
                "album": album_id, "albumName": album, "category": category,
                "duration": 6 + (index * 5) % 9,
                # Every seventh track has no lyric; album a3 and t02 are GBK;
                # album a5 and t01 carry word times.
                "lrcEncoding": None if index % 7 == 6 else
                ("gbk" if album_id == "a3" or index == 1 else "utf-8"),
                "wordTimes": album_id == "a5" or index == 0,
                "mp3": position == 2,
            })
            index += 1
    return tracks


def melody(index, duration):
    """Samples of a short tune, whole sine periods per note so notes join at zero."""
    out = array.array("h")
    notes = int(duration / NOTE_SEC)
    for n in range(notes):
        hz = SCALE_HZ[(index * 3 + n * (index % 4 + 1)) % len(SCALE_HZ)]
        period = max(2, round(RATE / hz))
        one = array.array("h", (int(6000 * math.sin(2 * math.pi * k / period))
                                for k in range(period)))
        out.extend(one * max(1, int(NOTE_SEC * RATE / period)))
    return out


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())


def to_mp3(wav_path, track):
    """Converts to MP3 with ffmpeg; returns the new path, or None."""
    ffmpeg = shutil.which("ffmpeg")
    if not ffmpeg:
        return None
    mp3_path = wav_path[:-4] + ".mp3"
    cmd = [ffmpeg, "-nostdin", "-loglevel", "error", "-y", "-i", wav_path,
           "-codec:a", "libmp3lame", "-b:a", "64k",
           "-metadata", "title=" + track["name"], "-metadata", "artist=" + track["author"],
           "-metadata", "album=" + track["albumName"], mp3_path]
    try:
        subprocess.run(cmd, check=True, timeout=60, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    except (OSError, subprocess.SubprocessError):
        return None
    os.remove(wav_path)
    return mp3_path


def lrc_stamp(sec):
    return "%02d:%05.2f" % (int(sec) // 60, sec - 60 * (int(sec) // 60))


def lrc_text(index, track):
    pool = LYRIC_LINES_ZH if has_cjk(track["name"]) else LYRIC_LINES_EN
    lines = [pool[(index + k) % len(pool)] for k in range(5)]
    step = (track["duration"] - 1.0) / len(lines)
    out = ["[ti:%s]" % track["name"], "[ar:%s]" % track["author"],
           "[al:%s]" % track["albumName"], "[by:qvservice]", ""]
    for k, line in enumerate(lines):
        start = 0.5 + k * step
        if not track["wordTimes"]:
            out.append("[%s]%s" % (lrc_stamp(start), line))
            continue
        # One word per character for Chinese, per space-separated word else.
        words = list(line) if has_cjk(line) else [w + " " for w in line.split()]
        word_step = step * 0.8 / len(words)
        timed = "".join("<%s>%s" % (lrc_stamp(start + w * word_step), word)
                        for w, word in enumerate(words))
        out.append("[%s]%s" % (lrc_stamp(start), timed.rstrip()))
    return "\r\n".join(out) + "\r\n"


def generate(folder):
    os.makedirs(os.path.join(folder, "media"))
    os.makedirs(os.path.join(folder, "lrc"))
    tracks = plan()
    for index, track in enumerate(tracks):
        wav_path = os.path.join(folder, "media", track["id"] + ".wav")
        write_wav(wav_path, melody(index, track["duration"]))
        path = (track["mp3"] and to_mp3(wav_path, track)) or wav_path
        track["file"] = os.path.basename(path)
        track["size"] = os.path.getsize(path)
        track["lrc"] = ""
        if track["lrcEncoding"]:
            track["lrc"] = track["id"] + ".lrc"
            with open(os.path.join(folder, "lrc", track["lrc"]), "wb") as f:
                f.write(lrc_text(index, track).encode(track["lrcEncoding"]))
    with open(os.path.join(folder, "catalogue.json"), "w", encoding="utf-8") as f:
        json.dump({"format": FORMAT, "tracks": tracks}, f, ensure_ascii=False, indent=1)


def ensure(data_dir):
    """Returns the folder of the generated catalogue, generating it when missing."""
    folder = os.path.join(data_dir, "catalogue-%d" % FORMAT)
    if os.path.isfile(os.path.join(folder, "catalogue.json")):
        return folder
    os.makedirs(data_dir, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix=".catalogue-", dir=data_dir)
    try:
        generate(os.path.join(scratch, "c"))
        try:
            os.rename(os.path.join(scratch, "c"), folder)
        except OSError:
            pass  # another start won the race; its catalogue is the same
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return folder


class Catalogue:
    def __init__(self, folder):
        self.folder = folder
        with open(os.path.join(folder, "catalogue.json"), encoding="utf-8") as f:
            self.tracks = json.load(f)["tracks"]
        self.by_id = {t["id"]: t for t in self.tracks}
        self.categories = []
        for t in self.tracks:
            if t["category"] not in self.categories:
                self.categories.append(t["category"])

    def find(self, name, author):
        """The track with this name and author, compared without letter case."""
        name, author = name.strip().lower(), author.strip().lower()
        for t in self.tracks:
            if t["name"].lower() == name and (not author or t["author"].lower() == author):
                return t
        return None

    def album_tracks(self, album_id):
        return [t for t in self.tracks if t["album"] == album_id]

    def album_name(self, album_id):
        return next((a[1] for a in ALBUMS if a[0] == album_id), None)

    def media_path(self, file_name):
        return os.path.join(self.folder, "media", os.path.basename(file_name))

    def lyric_path(self, file_name):
        return os.path.join(self.folder, "lrc", os.path.basename(file_name))


def account(name):
    """The account of a name, of "name@domain", or of a user id."""
    name = name.strip().split("@")[0].lower()
    return next((a for a in ACCOUNTS if name in (a["name"], a["userId"])), None)


def password_accepted(acc, password):
    """A password as typed, or as a client sends it for the service's own
    mail domain: the MD5 hex digest of its first 16 characters."""
    if password == acc["password"]:
        return True
    cut = acc["password"][:16]
    digests = {hashlib.md5(cut.encode(enc)).hexdigest() for enc in ("gbk", "utf-8")}
    return password.lower() in digests


def _derive(kind, acc):
    return hashlib.sha1(("%s:%s:%s" % (kind, acc["name"], acc["password"])).encode()).hexdigest()


def account_key(acc):
    return "k" + _derive("key", acc)[:23]


def sid(acc):
    return _derive("sid", acc)[:32]


def sign_in_answer(acc):
    return [acc["userId"], account_key(acc), sid(acc), acc["displayName"]]
