/*
 * Tests the music-entry model and its helpers: id generation, making entries from text, paths and
 * cue tracks, listing a folder's files by extension, refreshing an entry from its file, and the
 * background add worker. EntryFromText chooses between URL entries (type 2) and local entries
 * (type 0) and fills in the name. RefreshEntry and MakeEntriesForAdd then take sizes and tags from
 * disk. CAddWorker runs a job off the calling thread and delivers exactly one result back on the
 * owner's thread, so the tests wait for it and then let events run.
 */
#include "library/musicentry.h"
#include "library/addworker.h"
#include "library/entryfactory.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <iterator>

TEST(MusicEntryIds, HaveTheDateFormAndNeverRepeatInABurst) {
    // An id is 10 to 17 digits not starting with 0, a dash, then more digits; the last check shows
    // the first part begins with the current year.
    const QRegularExpression form("^[1-9][0-9]{9,16}-[0-9]+$");
    QSet<QString> seen;
    // 5000 ids are made in a tight loop, so several fall within the same instant and must still
    // differ.
    for (int i = 0; i < 5000; ++i) {
        const QString id = GenerateId();
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        ASSERT_FALSE(seen.contains(id)) << "repeated id " << id.toStdString();
        seen.insert(id);
    }
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_TRUE(GenerateId().startsWith(year));
}

TEST(MusicEntryFromText, TypesAndNames) {
    struct Case {
        const char *text;
        const char *name;
        int type;
        const char *localPath;
        const char *onlinePath;
        const char *expectedName;
    };
    // The cases cover a scheme matched in any case, surrounding whitespace trimmed, a given name
    // winning over the derived one, a URL's name being the whole text, and a local name being the
    // file name with only its last extension removed (a.b.mp3 gives a.b). They also cover
    // backslash paths and a text that starts with "http" but has no scheme, which stays local.
    const Case cases[] = {
        {"HTTP://Example.com/Song.mp3", "", 2, "", "HTTP://Example.com/Song.mp3",
         "HTTP://Example.com/Song.mp3"},
        {"  ftp://h/x.wma ", "given", 2, "", "ftp://h/x.wma", "given"},
        {"https://h/a.mp3", "", 2, "", "https://h/a.mp3", "https://h/a.mp3"},
        {" /music/a.b.mp3\t", "", 0, "/music/a.b.mp3", "", "a.b"},
        {"C:\\Music\\歌曲.wma", "", 0, "C:\\Music\\歌曲.wma", "", "歌曲"},
        {"/music/noext", "", 0, "/music/noext", "", "noext"},
        {"/music/a.mp3", "标题", 0, "/music/a.mp3", "", "标题"},
        {"httpfoo.mp3", "", 0, "httpfoo.mp3", "", "httpfoo"},
    };
    for (const Case &c : cases) {
        const auto e = EntryFromText(QString::fromUtf8(c.text), QString::fromUtf8(c.name));
        SCOPED_TRACE(c.text);
        EXPECT_EQ(e->type, c.type);
        EXPECT_EQ(e->localPath, QString::fromUtf8(c.localPath));
        EXPECT_EQ(e->onlinePath, QString::fromUtf8(c.onlinePath));
        EXPECT_EQ(e->name, QString::fromUtf8(c.expectedName));
        EXPECT_FALSE(e->id.isEmpty());
        // subtk is 0 for plain entries; EntryFromCueTrack below sets it to the track number.
        EXPECT_EQ(e->subtk, 0);
    }
    MusicEntry e;
    e.name = "Name";
    EXPECT_EQ(e.DisplayName(), "Name");
    e.author = "Author";
    EXPECT_EQ(e.DisplayName(), "Author - Name");
}

TEST(MusicEntryFromPaths, PlainPathsBecomeOneEntryEachInOrder) {
    // The blank path "  " is dropped, so three entries come back, in input order.
    const auto entries = EntriesFromPaths({"/m/one.mp3", "  ", "http://h/two", "/m/three.flac"});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]->name, "one");
    EXPECT_EQ(entries[1]->type, kEntryUrl);
    EXPECT_EQ(entries[2]->localPath, "/m/three.flac");
    EXPECT_NE(entries[0]->id, entries[2]->id);

    // With an empty title the name falls back to the cue file's base name, "Live". The path stays
    // the sheet's own, and the track and duration are kept as given.
    const auto track = EntryFromCueTrack("/m/Live.cue", 3, "", "Band", 200);
    EXPECT_EQ(track->localPath, "/m/Live.cue");
    EXPECT_EQ(track->name, "Live");
    EXPECT_EQ(track->author, "Band");
    EXPECT_EQ(track->subtk, 3);
    EXPECT_EQ(track->durationSec, 200);
}

TEST(FilesInFolder, MatchesExtensionsAnyCaseRecursingOnlyWhenAsked) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path() + "/";
    for (const char *f : {"a.mp3", "B.MP3", "c.txt", "sub/d.Flac", "sub/deeper/e.mp3",
                          ".hidden.mp3", "mp3", "sub/x.mp3.bak"})
        ASSERT_TRUE(WriteFileBytes(root + f, "x"));
    // A link back to the root must not make the walk go round forever.
    ASSERT_TRUE(QFile::link(root, root + "sub/loop"));

    const QStringList exts = {".mp3", ".flac"};
    QStringList flat = FilesInFolder(root, exts, false);
    flat.sort();
    // Only the root's own files count. Extensions match in any case and hidden files are included,
    // while "mp3" (no dot) and c.txt are not.
    EXPECT_EQ(flat, QStringList({root + ".hidden.mp3", root + "B.MP3", root + "a.mp3"}));

    // Passed without the trailing slash, yet the results still compare as root plus the relative
    // name.
    QStringList deep = FilesInFolder(tmp.path(), exts, true);
    deep.sort();
    // Five files: the three at the root plus sub/d.Flac and sub/deeper/e.mp3. x.mp3.bak does not
    // end in a searched extension, and the loop link adds no repeats.
    EXPECT_EQ(deep.size(), 5) << deep.join(", ").toStdString();
    EXPECT_TRUE(deep.contains(root + "sub/deeper/e.mp3"));
    EXPECT_TRUE(deep.contains(root + "sub/d.Flac"));

    // A missing folder and an empty path both give an empty list rather than an error.
    EXPECT_TRUE(FilesInFolder(root + "missing", exts, true).isEmpty());
    EXPECT_TRUE(FilesInFolder("", exts, true).isEmpty());
}

TEST(RefreshEntry, OnlyLocalFilesTakeTheirSize) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/song.mp3";
    ASSERT_TRUE(WriteFileBytes(path, QByteArray(1234, 'x')));

    auto local = EntryFromText(path);
    RefreshEntry(*local, false);
    EXPECT_EQ(local->fileSize, 1234);
    EXPECT_EQ(local->name, "song");  // no tags: the file title stays

    // A download's size is the expected size, not the partial copy's.
    auto online = EntryFromText("http://h/song.mp3");
    online->localPath = path;
    online->fileSize = 999999;
    // For a URL entry with a local copy, RefreshEntry returns false and leaves fileSize as set.
    EXPECT_FALSE(RefreshEntry(*online, false));
    EXPECT_EQ(online->fileSize, 999999);

    // A .cue path that does not exist, with subtk set; RefreshEntry returns false and the given
    // name "Track 2" is kept.
    auto cueTrack = EntryFromText(tmp.path() + "/album.cue", "Track 2");
    cueTrack->subtk = 2;
    EXPECT_FALSE(RefreshEntry(*cueTrack, false));
    EXPECT_EQ(cueTrack->name, "Track 2");

    auto missing = EntryFromText(tmp.path() + "/gone.mp3");
    EXPECT_FALSE(RefreshEntry(*missing, false));
    EXPECT_EQ(missing->fileSize, 0);
}

TEST(AddWorker, MakesEntriesOnItsThreadAndReportsOnceOnTheOwnersThread) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/a.mp3";
    ASSERT_TRUE(WriteFileBytes(path, QByteArray(10, 'x')));

    // Each call to the callback is counted and its thread recorded, so the test can show it runs
    // exactly once and on this thread.
    int calls = 0;
    AddEntriesResult got;
    QThread *reportedOn = nullptr;
    CAddWorker worker;
    // The job holds a local file and a URL; true is the play flag, which comes back as got.play.
    ASSERT_TRUE(worker.Start({{path, "http://h/b"}, true}, [&](AddEntriesResult r) {
        got = std::move(r);
        ++calls;
        reportedOn = QThread::currentThread();
    }));
    EXPECT_TRUE(worker.IsRunning());
    // A second Start while the first job runs is refused and returns false.
    EXPECT_FALSE(worker.Start({{path}, false}, nullptr));  // one job at a time
    ASSERT_TRUE(WaitFor([&] { return calls > 0; }, 10000));
    // Running events once more gives any second, queued report a chance to arrive before calls is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reportedOn, QThread::currentThread());
    EXPECT_TRUE(got.play);
    EXPECT_FALSE(got.cancelled);
    ASSERT_EQ(got.entries.size(), 2u);
    // Entries come back in job order: the local file with its 10-byte size first, then the URL.
    EXPECT_EQ(got.entries[0]->fileSize, 10);
    EXPECT_EQ(got.entries[1]->type, kEntryUrl);
    EXPECT_FALSE(worker.IsRunning());

    // With the flag already set, MakeEntriesForAdd reports cancelled and builds no entries.
    std::atomic<bool> cancel{true};
    const AddEntriesResult none = MakeEntriesForAdd({{path}, false}, &cancel);
    EXPECT_TRUE(none.cancelled);
    EXPECT_TRUE(none.entries.empty());
}

namespace {

// A short tone, tagged with disc and track numbers where they are not 0.
bool MakeTaggedTone(const QString &path, int disc, int track) {
    // A 0.2 s sine from ffmpeg's lavfi source; the container comes from the output path's
    // extension, which is appended last.
    QStringList args = {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.2"};
    if (disc != 0)
        args += {"-metadata", "disc=" + QString::number(disc)};
    if (track != 0)
        args += {"-metadata", "track=" + QString::number(track)};
    return RunTool("ffmpeg", args << path);
}

}  // namespace

// Whatever order the paths and the file system give, files come folder by
// folder, each folder by disc and track when all its files are tagged with
// a track number, else by name as people read numbers.
TEST(AddWorker, FilesComeInPathOrderThenByDiscAndTrack) {
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/";
    // disc 9 and disc 10 check number-aware folder order: as plain text, "disc 10" would sort
    // before "disc 9".
    QDir(root).mkpath("album/disc 9");
    QDir(root).mkpath("album/disc 10");
    const struct {
        const char *path;
        int disc, track;
    } files[] = {
        {"album/b.mp3", 1, 2},
        {"album/a.mp3", 2, 1},
        {"album/c.flac", 1, 1},
        {"album/disc 9/b.mp3", 0, 1},
        {"album/disc 9/a.wav", 0, 0},  // one untagged: names
        {"album/disc 10/10 ten.wav", 0, 0},
        {"album/disc 10/2 two.wav", 0, 0},
        {"loose.wav", 0, 0},
    };
    for (const auto &f : files)
        ASSERT_TRUE(MakeTaggedTone(root + f.path, f.disc, f.track)) << f.path;
    ASSERT_TRUE(WriteFileBytes(root + "album/cover.jpg", "x"));

    // The album folder is listed first, yet the expected order puts the directly given loose.wav
    // before the folder's contents.
    const AddEntriesResult made = MakeEntriesForAdd({{root + "album", root + "loose.wav"}, false});
    QStringList added;
    for (const auto &entry : made.entries) {
        added << entry->localPath.mid(root.size());
        // Every file is a real tone, so none may be marked unplayable.
        EXPECT_FALSE(entry->Unplayable()) << added.back().toStdString();
    }
    // In album, every file has a track tag, so the order is by disc then track: c (1,1), b (1,2),
    // a (2,1), and cover.jpg is left out. In disc 9, a.wav is untagged, so the order is by name.
    // In disc 10, "2 two" comes before "10 ten" by number.
    EXPECT_EQ(added, QStringList({"loose.wav", "album/c.flac", "album/b.mp3", "album/a.mp3",
                                  "album/disc 9/a.wav", "album/disc 9/b.mp3",
                                  "album/disc 10/2 two.wav", "album/disc 10/10 ten.wav"}));
}

// A file with a music extension that cannot be played is added as a marked
// entry at once. Formats the tag reader has no reader for are left to the
// engine unless they are empty.
TEST(AddWorker, FilesThatCannotBePlayedAreAddedMarked) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    const struct {
        const char *name;
        QByteArray bytes;  // empty: a real tone made by ffmpeg
        bool marked;
    } cases[] = {
        {"tone.wav", {}, false},
        {"tone.mp3", {}, false},
        {"tone.opus", {}, false},
        {"tone.m4a", {}, false},
        {"empty.mp3", "", true},
        {"junk.flac", QByteArray(4096, 'j'), true},
        {"cut.wav", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16), true},
        {"junk.ac3", QByteArray(4096, 'j'), false},
    };
    QStringList paths;
    for (const auto &c : cases) {
        paths << dir + c.name;
        // A null QByteArray ({}) means a generated tone, while "" is non-null and writes an empty
        // file.
        const bool made = c.bytes.isNull() ? MakeTaggedTone(paths.back(), 0, 0)
                                           : WriteFileBytes(paths.back(), c.bytes);
        ASSERT_TRUE(made) << c.name;
    }
    const AddEntriesResult result = MakeEntriesForAdd({paths, false});
    // All eight files come back, marked ones included. Order is not relied on, so each entry is
    // matched to its case by file name.
    ASSERT_EQ(result.entries.size(), std::size(cases));
    for (const auto &entry : result.entries) {
        const QString name = QFileInfo(entry->localPath).fileName();
        const auto c = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const auto &row) { return name == row.name; });
        ASSERT_NE(c, std::end(cases));
        EXPECT_EQ(entry->Unplayable(), c->marked) << c->name;
    }
}
