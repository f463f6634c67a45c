"""The stand-in service's web pages: music pages, search, lyric upload.

Pages hand tracks to the player through links of the player's "vidovev:"
scheme whose text is a web command ("vidovev:playMusic&ID&NAME", ...), and
use the player's page object (window.external) where the embedding browser
offers it; without it they still work as plain pages.
"""
from html import escape
from urllib.parse import quote

STYLE = ("body{font-family:sans-serif;margin:16px;background:#fafafa;color:#222}"
         "a{color:#06c}table{border-collapse:collapse}td,th{padding:3px 10px;"
         "border-bottom:1px solid #ddd;text-align:left}")

LOGIN_SCRIPT = """<script>
function qvExternal(){try{return window.external&&window.external.GetLoginInfo?window.external:null}
catch(e){return null}}
window.addEventListener('load',function(){var x=qvExternal();var el=document.getElementById('who');
if(!el)return;var info=x?String(x.GetLoginInfo()||''):'';
el.textContent=info?('已登录：'+info.split('\\t')[1]):'未登录';});
</script>"""


def page(title, body, script=""):
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>%s</title>"
            "<style>%s</style>%s%s</head><body><h2>%s</h2>"
            "<p id='who'></p>%s</body></html>" %
            (escape(title), STYLE, LOGIN_SCRIPT, script, escape(title), body)).encode("utf-8")


def command_link(command, a, b, label):
    # The web command's tokens are joined with "&"; a token must not hold one.
    text = "%s&%s&%s" % (command, a.replace("&", " "), b.replace("&", " "))
    return "<a href='vidovev:%s'>%s</a>" % (escape(quote(text, safe="&:")), escape(label))


def track_rows(tracks):
    rows = ["<table><tr><th>歌名</th><th>歌手</th><th>专辑</th><th>时长</th><th></th></tr>"]
    for t in tracks:
        rows.append("<tr><td>%s</td><td>%s</td><td><a href='/music/album/%s.html'>%s</a></td>"
                    "<td>%ds</td><td>%s %s</td></tr>" %
                    (escape(t["name"]), escape(t["author"]), t["album"],
                     escape(t["albumName"]), t["duration"],
                     command_link("playMusic", t["id"], t["name"], "试听"),
                     command_link("addMusic", t["id"], t["name"], "添加")))
    rows.append("</table>")
    return "".join(rows)


def search_form(key=""):
    return ("<form action='/live/search/' method='get'><input name='key' value='%s'>"
            "<button>搜索</button></form>" % escape(key))


def music_home(cat):
    albums = []
    seen = set()
    for t in cat.tracks:
        if t["album"] not in seen:
            seen.add(t["album"])
            albums.append("<li><a href='/music/album/%s.html'>%s</a> — %s（%s） %s</li>" %
                          (t["album"], escape(t["albumName"]), escape(t["author"]),
                           escape(t["category"]),
                           command_link("playAlbum", t["album"], "0", "播放专辑")))
    body = (search_form() + "<h3>专辑</h3><ul>%s</ul><h3>全部歌曲</h3>%s" %
            ("".join(albums), track_rows(cat.tracks)))
    return page("在线音乐", body)


def album_page(cat, album_id):
    tracks = cat.album_tracks(album_id)
    if not tracks:
        return None
    body = ("<p><img src='/images/%s.png' width='100' height='100'> %s %s</p>%s" %
            (album_id, escape(tracks[0]["author"]),
             command_link("addAlbum", album_id, "0", "添加专辑"), track_rows(tracks)))
    return page(tracks[0]["albumName"], body)


def live_start(cat, user):
    hello = "<p>欢迎，%s</p>" % escape(user) if user else ""
    return page("音乐直播间", hello + search_form() + track_rows(cat.tracks[:12]))


def live_search(cat, key):
    k = key.strip().lower()
    found = [t for t in cat.tracks if k and (k in t["name"].lower() or k in t["author"].lower()
                                             or k in t["albumName"].lower())]
    body = search_form(key) + (track_rows(found) if found else "<p>没有找到相关歌曲。</p>")
    return page("搜索：%s" % key, body)


UPLOAD_SCRIPT = """<script>
function qvLogin(){var x=qvExternal();if(x&&x.DoLogin)x.DoLogin();}
function qvFeedBack(name,artist,url){var x=qvExternal();
if(x&&x.FeedBackLrcInfo)x.FeedBackLrcInfo(1,url,name,artist);}
</script>"""


def lrc_upload_form(name, artist):
    body = ("<form method='post' action='/music/lrc_upload'>"
            "<p>歌名 <input name='musicName' value='%s'> 歌手 "
            "<input name='musicArtist' value='%s'></p>"
            "<p><textarea name='lrc' rows='16' cols='60' placeholder='[00:01.00]歌词'>"
            "</textarea></p><button>上传歌词</button> "
            "<button type='button' onclick='qvLogin()'>登录</button></form>" %
            (escape(name), escape(artist)))
    return page("上传歌词", body, UPLOAD_SCRIPT)


def lrc_upload_done(name, artist, url):
    script = UPLOAD_SCRIPT + (
        "<script>window.addEventListener('load',function(){qvFeedBack(%s,%s,%s);});</script>" %
        tuple(js_string(s) for s in (name, artist, url)))
    return page("上传成功", "<p>《%s》(%s) 的歌词已上传。</p>" % (escape(name), escape(artist)),
                script)


def js_string(s):
    return "'" + "".join(c if c.isalnum() or c in " -_.:/" else "\\u%04x" % ord(c)
                         for c in s) + "'"


def simple(title, text):
    return page(title, "<p>%s</p>" % escape(text))


def index():
    links = [("/music/", "音乐主页"), ("/live/", "音乐直播间"),
             ("/music/lrc_upload.html", "上传歌词"), ("/music/tunaro_feedback.html", "意见反馈"),
             ("/update/UpdateInfo.xml", "UpdateInfo.xml"), ("/_control", "开关 (JSON)")]
    return page("QvTunaro 本地服务",
                "<ul>%s</ul>" % "".join("<li><a href='%s'>%s</a></li>" % (u, escape(t))
                                        for u, t in links))
