/*
 * Tests ImportPlaylistFile on M3U, WPL and QVPL lists, and tests ResolveEntryPath. Each test
 * builds a fresh folder with ListFolder, writes a list into it, imports into a vector of
 * PlaylistItem and compares Describe's text form. A cue sheet named in a list becomes one item per
 * selected track, carrying that track's cue tags. Entries resolve against the list's own folder.
 */
#include "library/playlistimport.h"
#include "platform/codepage.h"
#include "tests/common/testutil.h"
#include "tests/library/mediafixtures.h"

#include <gtest/gtest.h>

namespace {

// A play-list folder: Music/a.mp3, Music/b.flac, 歌曲.mp3 and a two-track
// cue sheet disc.cue (the audio files only need to exist).
QString ListFolder() {
    // A new folder on each call, so tests never see each other's files.
    const QString dir = NewTempFolder();
    WriteFileBytes(dir + "/Music/a.mp3", "x");
    WriteFileBytes(dir + "/Music/b.flac", "x");
    WriteFileBytes(dir + "/歌曲.mp3", "x");
    // Two tracks titled One and Two under the album title Disc; disc.wav is not written, and the
    // import does not need it.
    WriteFileBytes(dir + "/disc.cue",
                   "TITLE \"Disc\"\nFILE \"disc.wav\" WAVE\n"
                   "TRACK 01 AUDIO\nTITLE \"One\"\nINDEX 01 00:00:00\n"
                   "TRACK 02 AUDIO\nTITLE \"Two\"\nINDEX 01 01:00:00\n");
    return dir;
}

// "path#track" for each item, the folder shown as "@".
QStringList Describe(const QVector<PlaylistItem> &items, const QString &dir) {
    QStringList out;
    for (const PlaylistItem &item : items) {
        QString path = item.path;
        // Replaces the folder wherever it occurs, so an item outside it keeps its full path.
        path.replace(dir, "@");
        // For example, track 2 of the sheet becomes "@/disc.cue#2 Two".
        out << (item.cueTrack
                    ? QString("%1#%2 %3").arg(path).arg(item.cueTrack).arg(item.cueTag.title)
                    : path);
    }
    return out;
}

}  // namespace

TEST(PlaylistImport, M3uInTheAnsiCodePageWithCueRuleAndExtensionFilter) {
    const QString dir = ListFolder();
    // #EXTINF lines in any case and other # lines are skipped, except "#odd.mp3", which is kept as
    // a path. Blank lines are skipped and padding trimmed, and backslash paths resolve under the
    // folder. disc.cue expands into both tracks the first time and adds nothing the second time.
    // cover.jpg is dropped by extension, and the missing .WMA outside the folder is kept as
    // written.
    const QByteArray list =
        "#EXTM3U\r\n"
        "#EXTINF:123,Song A\r\n"
        "Music\\a.mp3\r\n"
        "\r\n"
        "  " +
        EncodeCodePage("歌曲.mp3", 936) +
        "  \r\n"
        "#extinf:1,lower case\r\n"
        "#Not an entry\r\n"
        "#odd.mp3\r\n"
        "disc.cue\r\n"
        "cover.jpg\r\n"
        "/elsewhere/missing.WMA\r\n"
        "Music/b.flac\r\n"
        "disc.cue\r\n";
    for (const QString name : {"list.m3u", "list.M3U8"}) {  // no byte-order mark: ANSI for both
        ASSERT_TRUE(WriteFileBytes(dir + "/" + name, list));
        QVector<PlaylistItem> items;
        ASSERT_TRUE(ImportPlaylistFile(dir + "/" + name, items));
        EXPECT_EQ(Describe(items, dir),
                  QStringList({"@/Music/a.mp3", "@/歌曲.mp3", "#odd.mp3", "@/disc.cue#1 One",
                               "@/disc.cue#2 Two", "/elsewhere/missing.WMA", "@/Music/b.flac"}))
            << name.toStdString();
        // items[3] is the first cue track; it also carries the sheet's album title.
        EXPECT_EQ(items[3].cueTag.album, QString("Disc"));
    }
}

TEST(PlaylistImport, Utf8AndUtf16ListsReadAsSuchLegacyOnesInTheCodePage) {
    const QString dir = ListFolder();
    const QString name = QString::fromUtf8("歌曲.mp3\r\n");
    // Every case must give the same single item. So unmarked UTF-8 is recognised even in a .m3u,
    // and code-page bytes are read in code page 936.
    const struct {
        const char *file;
        QByteArray bytes;
    } cases[] = {
        {"bom.m3u8", "\xEF\xBB\xBF" + name.toUtf8()},
        {"plain.m3u8", name.toUtf8()},  // no mark: still UTF-8, never mojibake
        {"plain.m3u", name.toUtf8()},
        {"utf16.m3u",
         QByteArray("\xFF\xFE") +
             QByteArray(reinterpret_cast<const char *>(name.utf16()), name.size() * 2)},
        {"gbk.m3u", EncodeCodePage(name, 936)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(WriteFileBytes(dir + "/" + c.file, c.bytes));
        QVector<PlaylistItem> items;
        ASSERT_TRUE(ImportPlaylistFile(dir + "/" + c.file, items));
        EXPECT_EQ(Describe(items, dir), QStringList{"@/歌曲.mp3"});
    }
}

TEST(PlaylistImport, WplTakesMediaSourcesAndEachCueSheetOnce) {
    const QString dir = ListFolder();
    // src values are trimmed and backslashes resolved, and notes.txt is dropped. The second
    // disc.cue adds no items.
    ASSERT_TRUE(
        WriteFileBytes(dir + "/list.wpl",
                       "<?wpl version=\"1.0\"?><smil><head><title>x</title></head><body><seq>"
                       "<media src=\" Music\\a.mp3 \"/><media src=\"disc.cue\"/>"
                       "<media src=\"notes.txt\"/><media src=\"disc.cue\"/>"
                       "<media src=\"歌曲.mp3\"/></seq></body></smil>"));
    QVector<PlaylistItem> items;
    ASSERT_TRUE(ImportPlaylistFile(dir + "/list.wpl", items));
    EXPECT_EQ(Describe(items, dir),
              QStringList({"@/Music/a.mp3", "@/disc.cue#1 One", "@/disc.cue#2 Two", "@/歌曲.mp3"}));
}

TEST(PlaylistImport, QvplSelectsCueTracks) {
    const QString dir = ListFolder();
    // The three disc.cue items give #2, #1, #2: the padded " 2 " selects track 2, and the empty
    // and out-of-range subtk values account for the other two. a.exe is dropped.
    ASSERT_TRUE(WriteFileBytes(dir + "/list.qvpl",
                               "<?xml version='1.0'?><list>"
                               "<item file=\"disc.cue\" subtk=\" 2 \"/>"
                               "<item file=\"disc.cue\" subtk=\"\"/>"
                               "<item file=\"disc.cue\" subtk=\"7\"/>"
                               "<item file=\"Music\\b.flac\"/>"
                               "<item file=\"a.exe\" subtk=\"0\"/></list>"));
    QVector<PlaylistItem> items;
    ASSERT_TRUE(ImportPlaylistFile(dir + "/list.qvpl", items));
    EXPECT_EQ(Describe(items, dir), QStringList({"@/disc.cue#2 Two", "@/disc.cue#1 One",
                                                 "@/disc.cue#2 Two", "@/Music/b.flac"}));
}

TEST(PlaylistImport, FailuresAddNothing) {
    const QString dir = ListFolder();
    // An unclosed WPL, a non-XML QVPL, a missing file and an unsupported .txt list each make the
    // import return false.
    ASSERT_TRUE(WriteFileBytes(dir + "/broken.wpl", "<smil><seq><media src=\"Music/a.mp3\"/>"));
    ASSERT_TRUE(WriteFileBytes(dir + "/broken.qvpl", "not xml at all"));
    ASSERT_TRUE(WriteFileBytes(dir + "/list.txt", "Music/a.mp3\n"));
    // A pre-filled item shows that a failure neither clears nor appends to the vector.
    QVector<PlaylistItem> items{PlaylistItem{"kept", 0, {}}};
    EXPECT_FALSE(ImportPlaylistFile(dir + "/broken.wpl", items));
    EXPECT_FALSE(ImportPlaylistFile(dir + "/broken.qvpl", items));
    EXPECT_FALSE(ImportPlaylistFile(dir + "/missing.m3u", items));
    EXPECT_FALSE(ImportPlaylistFile(dir + "/list.txt", items));
    EXPECT_EQ(items.size(), 1);
}

TEST(PlaylistImport, ResolveEntryPath) {
    const QString dir = ListFolder();
    // When the file exists, backslashes become slashes, .. is collapsed, and an absolute path is
    // kept whatever the folder.
    EXPECT_EQ(ResolveEntryPath(dir, "Music\\a.mp3"), dir + "/Music/a.mp3");
    EXPECT_EQ(ResolveEntryPath(dir, "Music/../Music/a.mp3"), dir + "/Music/a.mp3");
    EXPECT_EQ(ResolveEntryPath(dir + "/Music", dir + "/歌曲.mp3"), dir + "/歌曲.mp3");
    // A path that resolves to no existing file comes back with only its slashes normalised; a
    // folder counts as no file.
    EXPECT_EQ(ResolveEntryPath(dir, "Other\\x.mp3"), QString("Other/x.mp3"));
    EXPECT_EQ(ResolveEntryPath(dir, "C:\\Music\\x.mp3"), QString("C:/Music/x.mp3"));
    EXPECT_EQ(ResolveEntryPath(dir, "Music"), QString("Music"));  // a folder is no file
}
