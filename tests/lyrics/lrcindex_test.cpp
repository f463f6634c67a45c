// The lyric index and where a track's lyric is looked for and stored.

#include "lyrics/lrcindex.h"

#include "library/musicentry.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

namespace {

// Builds a track with only the fields the lyric lookup reads; an empty local path stands for a
// track with no file.
MusicEntry Track(const QString &author, const QString &name, const QString &localPath = {}) {
    MusicEntry entry;
    entry.author = author;
    entry.name = name;
    entry.localPath = localPath;
    return entry;
}

// Each test gets a fresh temporary folder, so index and lyric files from one test cannot affect
// another.
class LrcIndexTest : public ::testing::Test {
protected:
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    // EXPECT_TRUE is used because gtest's ASSERT macros cannot be used in a function that returns
    // a value; the returned path is the lyric just written.
    QString MakeFile(const QString &name) {
        EXPECT_TRUE(WriteFileBytes(Path(name), "[00:01.00]x\n"));
        return Path(name);
    }
    // The "config" subfolder is made only by the index itself in the first test, so saving has to
    // create it.
    QString IndexPath() const { return Path("config/lyrics.xml"); }

    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(LrcIndexTest, KeepsTheNewestEntryForAKeyAndSurvivesARestart) {
    const QString a = MakeFile("a.lrc"), b = MakeFile("b.lrc"), gone = MakeFile("gone.lrc");
    CLrcIndex index(IndexPath(), QString());
    // A path to a file that does not exist is refused, so "x" is still unset for the next Add.
    EXPECT_FALSE(index.Add("x", Path("missing.lrc"), 10, true));
    EXPECT_TRUE(index.Add("x", a, 10, false));
    // 5 is below the stored 10, so "x" keeps pointing at a.lrc, as the Lookup below shows.
    EXPECT_TRUE(index.Add("x", b, 5, false));  // older: ignored
    QString found;
    ASSERT_TRUE(index.Lookup("x", &found));
    EXPECT_EQ(found, a);
    // An equal time counts as newer: 10 against the stored 10 switches "x" to b.lrc.
    EXPECT_TRUE(index.Add("x", b, 10, false));  // as new: replaces
    EXPECT_TRUE(index.Add("Singer - Song", gone, 7, false));
    EXPECT_TRUE(index.Add("singer - song", a, 7, true));  // keys are case-sensitive
    // The three keys are "x", "Singer - Song" and "singer - song".
    EXPECT_EQ(index.Count(), 3);

    // The file is deleted after it was indexed, so the lookup has to check the disk rather than
    // trust the entry.
    ASSERT_TRUE(QFile::remove(gone));
    EXPECT_FALSE(index.Lookup("Singer - Song", &found));  // a vanished file is no answer
    // No save was called, yet adding has already written the XML file with lrc entries and id
    // children.
    EXPECT_TRUE(ReadFileBytes(IndexPath()).contains("<lrcs><lrc><id>"));

    CLrcIndex restarted(IndexPath(), QString());
    restarted.Load();
    // Count falls from 3 to 2 because loading skips the entry whose gone.lrc was deleted.
    EXPECT_EQ(restarted.Count(), 2);  // the entry of the vanished file is dropped
    ASSERT_TRUE(restarted.Lookup("x", &found));
    EXPECT_EQ(found, b);
    ASSERT_TRUE(restarted.Lookup("singer - song", &found));
    EXPECT_EQ(found, a);
}

TEST_F(LrcIndexTest, AnUnreadableIndexIsSetAsideBeforeItIsReplaced) {
    ASSERT_TRUE(WriteFileBytes(IndexPath(), "<lrcs><lrc><id>cut off"));
    CLrcIndex index(IndexPath(), QString());
    index.Load();
    // A file that does not parse loads as an empty index, not as a partial one.
    EXPECT_EQ(index.Count(), 0);
    EXPECT_TRUE(index.Add("k", MakeFile("k.lrc"), 1, true));
    // The first save renamed the damaged file with a "damaged-" suffix instead of overwriting it,
    // and left its bytes unchanged.
    const QStringList kept = QDir(Path("config")).entryList({"lyrics.xml.damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(ReadFileBytes(Path("config/" + kept[0])), "<lrcs><lrc><id>cut off");
    CLrcIndex again(IndexPath(), QString());
    again.Load();
    // Only the entry added after the damage comes back on reload.
    EXPECT_EQ(again.Count(), 1);
}

TEST_F(LrcIndexTest, FindsTheIndexedLyricThenTheOneBesideTheTrack) {
    CLrcIndex index(IndexPath(), QString());
    MakeFile("music/song.lrc");
    MakeFile("music/.hidden.lrc");
    const struct {
        const char *what;
        QString localPath;
        QString found;  // empty: none
    } cases[] = {
        {"beside the track", Path("music/song.mp3"), Path("music/song.lrc")},
        {"no lyric beside", Path("music/other.mp3"), QString()},
        {"a name that is only an extension", Path("music/.hidden"), QString()},
        {"no extension", Path("music/song"), QString()},
        {"no file", QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString found;
        // The return value and the output agree: true only when a path is expected, and otherwise
        // found stays empty.
        EXPECT_EQ(FindLyricFile(Track("A", "B", c.localPath), &found, index), !c.found.isEmpty());
        EXPECT_EQ(found, c.found);
    }
    // A registered lyric comes first; its key ignores spaces at the ends.
    const QString chosen = MakeFile("chosen.lrc");
    // Registering a lyric file that does not exist fails.
    EXPECT_FALSE(RegisterLyricFile(Track("A", "B"), Path("none.lrc"), index));
    ASSERT_TRUE(RegisterLyricFile(Track("", "Song"), chosen, index));
    QString found;
    // Author " " trims to empty and "Song " to "Song", giving the key "- Song" registered above,
    // so the indexed lyric beats song.lrc beside the track.
    ASSERT_TRUE(FindLyricFile(Track(" ", "Song ", Path("music/song.mp3")), &found, index));
    EXPECT_EQ(found, chosen);
    // An empty author still leaves the separator's dash in the key.
    EXPECT_EQ(LyricKey("", "Song"), "- Song");
    CLrcIndex saved(IndexPath(), QString());  // registering saved the index at once
    saved.Load();
    ASSERT_TRUE(saved.Lookup("- Song", &found));
    EXPECT_EQ(found, chosen);
}

TEST_F(LrcIndexTest, StoresLyricsInTheChosenFolderOrTheDefaultOne) {
    // A regular file named "blocker" makes any folder below it impossible to create.
    ASSERT_TRUE(WriteFileBytes(Path("blocker"), "a file, not a folder"));
    const QString fallback = Path("default");
    const struct {
        const char *what;
        QString folder, author, name;
        QString path;
    } cases[] = {
        {"chosen folder, made with its parents", Path("my/lyrics"), "Singer", "Song",
         Path("my/lyrics/Singer - Song.lrc")},
        {"no author", Path("my/lyrics/"), "  ", "Song", Path("my/lyrics/Song.lrc")},
        {"a folder that cannot be made", Path("blocker/sub"), "A", "B", Path("default/A - B.lrc")},
        {"no folder chosen", QString(), "A", "B", Path("default/A - B.lrc")},
        {"separators stay in the name", Path("my"), "AC/DC", "Back\\In",
         Path("my/AC_DC - Back_In.lrc")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fallback is used when no folder is chosen or the chosen one cannot be made. A blank
        // author drops the " - " joiner, and slashes and backslashes become underscores, so
        // "AC/DC" becomes "AC_DC".
        EXPECT_EQ(MakeLyricPath(c.folder, c.author, c.name, fallback), c.path);
    }
}
