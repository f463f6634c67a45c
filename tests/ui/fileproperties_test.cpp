// The file-properties window's logic on the offscreen platform: tags of
// real MP3 and FLAC files written through the window, the entries whose
// tags stay read-only, and failures that must leave the file untouched.
#include "ui/filepropertiesdlg.h"

#include "library/musicentry.h"
#include "library/tagreader.h"
#include "platform/messagebox.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Fixture that sends every message the window would show into m_messages instead of a dialog. It
// keeps all generated audio in the temporary folder m_dir. SetUp and TearDown swap the global
// presenter in and then back.
class FilePropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous presenter is kept so TearDown can restore it. Answering Ok accepts any
        // question, so no test blocks waiting for a user.
        m_previous = SetMessagePresenter([this](const MessageRequest &request) {
            m_messages << request.text;
            return MessageAnswer::Ok;
        });
    }
    void TearDown() override { SetMessagePresenter(m_previous); }

    // A two-second tone encoded as the given kind ("mp3", "flac", "wav").
    QString Tone(const QString &name, const QString &kind) {
        // The sox call makes a 2 s, 44.1 kHz, stereo, 16-bit, 440 Hz sine WAV as the source. A
        // failure of sox, lame, flac or the copy returns an empty path, which every caller asserts
        // against.
        const QString wav = m_dir.filePath(name + ".src.wav");
        const QString out = m_dir.filePath(name + "." + kind);
        if (!RunTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine",
                             "440"}))
            return {};
        bool ok = true;
        if (kind == "mp3")
            ok = RunTool("lame", {"--quiet", "-b", "64", wav, out});
        else if (kind == "flac")
            ok = RunTool("flac", {"--silent", "-o", out, wav});
        else
            ok = QFile::copy(wav, out);
        // The source WAV is removed whatever the outcome, so Leftovers later sees only the
        // converted file.
        QFile::remove(wav);
        return ok ? out : QString();
    }

    // The entry's name comes from FileTitle of the path; the failure test expects "tone" for
    // tone.mp3, the file's base name.
    static MusicEntry LocalEntry(const QString &path) {
        MusicEntry entry;
        entry.type = kEntryLocalFile;
        entry.localPath = path;
        entry.name = FileTitle(path);
        return entry;
    }

    // Files in the folder besides the ones the test made (left-over copies).
    QStringList Leftovers(const QStringList &expected) const {
        // Hidden files are listed too, so dot-named temporary copies also count. After the
        // expected names are removed, an empty list means nothing else stayed in the folder.
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : expected)
            names.removeAll(name);
        return names;
    }

    QTemporaryDir m_dir;
    QStringList m_messages;
    MessagePresenter m_previous;
};

}  // namespace

// Each format runs the same sequence: known tags are written directly, the window shows them, and
// an unchanged Apply writes nothing. An edited Apply then changes both the file and the in-memory
// entry.
TEST_F(FilePropertiesTest, WritesEditedTagsIntoRealFilesAndRefreshesTheEntry) {
    struct Case {
        const char *kind;
        const char *typeText;
    };
    const Case cases[] = {{"mp3", "MP3 音频文件(mp3)"}, {"flac", "FLAC 音频文件(flac)"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString path = Tone(QStringLiteral("tone"), c.kind);
        ASSERT_FALSE(path.isEmpty());
        // The tags are set through WriteTagInfo first, so the fields the window shows can be
        // checked against known values (1999, 7, Jazz, live).
        TagInfo before;
        ASSERT_TRUE(ReadTagInfo(path, before));
        before.genre = QStringLiteral("Jazz");
        before.year = 1999;
        before.track = 7;
        before.comment = QStringLiteral("live");
        ASSERT_TRUE(WriteTagInfo(path, before));

        MusicEntry entry = LocalEntry(path);
        CFilePropertiesDlg dialog(&entry);
        ASSERT_TRUE(dialog.Editable());
        EXPECT_EQ(dialog.InfoText(CFilePropertiesDlg::kType), QString::fromUtf8(c.typeText));
        // The 2-second tone is shown as minutes:seconds.
        EXPECT_EQ(dialog.InfoText(CFilePropertiesDlg::kDuration), QStringLiteral("00:02"));
        EXPECT_EQ(dialog.InfoText(CFilePropertiesDlg::kLocation), path);
        EXPECT_TRUE(dialog.RevealButton()->isEnabled());
        EXPECT_EQ(dialog.YearEdit()->text(), QStringLiteral("1999"));
        EXPECT_EQ(dialog.TrackEdit()->text(), QStringLiteral("7"));
        EXPECT_EQ(dialog.GenreEdit()->text(), QStringLiteral("Jazz"));
        EXPECT_EQ(dialog.CommentEdit()->text(), QStringLiteral("live"));
        // Nothing changed: nothing is written.
        EXPECT_FALSE(dialog.Apply());

        dialog.TitleEdit()->setText(QStringLiteral("月亮代表我的心"));
        dialog.ArtistEdit()->setText(QStringLiteral("邓丽君"));
        dialog.AlbumEdit()->setText(QStringLiteral("淡淡幽情"));
        dialog.YearEdit()->setText(QStringLiteral("1977"));
        // An emptied track field is read back from the file as track 0, as checked further down.
        dialog.TrackEdit()->setText(QString());  // emptied: no track number
        dialog.GenreEdit()->setText(QStringLiteral("Pop"));
        dialog.CommentEdit()->setText(QStringLiteral("经典"));
        ASSERT_TRUE(dialog.Apply());
        EXPECT_EQ(entry.name, QStringLiteral("月亮代表我的心"));
        EXPECT_EQ(entry.author, QStringLiteral("邓丽君"));
        ASSERT_TRUE(entry.tags);
        EXPECT_EQ(entry.tags->album, QStringLiteral("淡淡幽情"));

        TagInfo after;
        ASSERT_TRUE(ReadTagInfo(path, after));
        EXPECT_EQ(after.title, QStringLiteral("月亮代表我的心"));
        EXPECT_EQ(after.artist, QStringLiteral("邓丽君"));
        EXPECT_EQ(after.album, QStringLiteral("淡淡幽情"));
        EXPECT_EQ(after.genre, QStringLiteral("Pop"));
        EXPECT_EQ(after.year, 1977u);
        EXPECT_EQ(after.track, 0u);
        EXPECT_EQ(after.comment, QStringLiteral("经典"));
        // The same duration after writing shows that only the tags changed, not the audio.
        EXPECT_EQ(after.durationSec, before.durationSec);
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
        // The removal keeps the folder clean for the next format's case, whose Leftovers check
        // expects only its own file.
        EXPECT_EQ(Leftovers({QFileInfo(path).fileName()}), QStringList());
        QFile::remove(path);
    }
}

// Every case must show a read-only window: Apply fails even after the title text is changed. The
// entry's name and the file's bytes stay as they were, and no message is shown.
TEST_F(FilePropertiesTest, EntriesWhoseTagsCannotBeWrittenAreReadOnly) {
    const QString wav = Tone(QStringLiteral("wave"), QStringLiteral("wav"));
    ASSERT_FALSE(wav.isEmpty());
    // A WAVE file under a writable extension: the content decides.
    const QString fakeMp3 = m_dir.filePath(QStringLiteral("wave-named.mp3"));
    // The extension says MP3 but the content is WAVE, so only reading the content can refuse the
    // write.
    ASSERT_TRUE(QFile::copy(wav, fakeMp3));
    const QString cue = m_dir.filePath(QStringLiteral("album.cue"));
    // A one-track cue sheet; cueTrack.subtk = 1 points the entry at that track.
    ASSERT_TRUE(WriteFileBytes(cue, "FILE \"wave.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"));

    MusicEntry cueTrack = LocalEntry(cue);
    cueTrack.subtk = 1;
    MusicEntry online;
    online.type = kEntryOnlineTrack;
    online.name = QStringLiteral("歌");
    online.onlinePath = QStringLiteral("123456");
    MusicEntry url;
    url.type = kEntryUrl;
    url.name = QStringLiteral("stream");
    url.onlinePath = QStringLiteral("http://example.invalid/a.mp3");
    // The file track.idx is never created.
    MusicEntry cached = LocalEntry(m_dir.filePath(QStringLiteral("track.idx")));
    MusicEntry midi = LocalEntry(m_dir.filePath(QStringLiteral("song.mid")));
    // A 14-byte MIDI header: chunk id, length 6, then the format, track-count and division fields.
    ASSERT_TRUE(WriteFileBytes(midi.localPath, QByteArray("MThd\0\0\0\6\0\0\0\1\0\x60", 14)));

    struct Case {
        const char *name;
        MusicEntry entry;
    };
    Case cases[] = {{"wav", LocalEntry(wav)},
                    {"wav named mp3", LocalEntry(fakeMp3)},
                    {"cue track", cueTrack},
                    {"online", online},
                    {"url", url},
                    {"cached", cached},
                    {"midi", midi},
                    {"missing", LocalEntry(m_dir.filePath("gone.mp3"))}};
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // For entries with an empty or missing local path, both reads must simply agree.
        const QByteArray bytes = ReadFileBytes(c.entry.localPath);
        CFilePropertiesDlg dialog(&c.entry);
        EXPECT_FALSE(dialog.Editable());
        EXPECT_TRUE(dialog.TitleEdit()->isReadOnly());
        dialog.TitleEdit()->setText(QStringLiteral("changed"));
        EXPECT_FALSE(dialog.Apply());
        EXPECT_NE(c.entry.name, QStringLiteral("changed"));
        EXPECT_EQ(ReadFileBytes(c.entry.localPath), bytes);
    }
    EXPECT_TRUE(m_messages.isEmpty());
    // The online entry shows its title after the service prefix, and its address.
    CFilePropertiesDlg onlineDialog(&online);
    // The online title is shown behind a prefix, and the location shows onlinePath rather than a
    // local file.
    EXPECT_EQ(onlineDialog.TitleEdit()->text(), QStringLiteral("在线音乐：歌"));
    EXPECT_EQ(onlineDialog.InfoText(CFilePropertiesDlg::kLocation), QStringLiteral("123456"));
    EXPECT_FALSE(onlineDialog.RevealButton()->isEnabled());
}

// Each case breaks the file, presses OK and then repairs it. It then expects exactly one message,
// a Rejected result, no write, an unchanged entry name, identical bytes and no leftover copy.
TEST_F(FilePropertiesTest, FailedWritesShowAMessageAndLeaveTheFileAlone) {
    const QString path = Tone(QStringLiteral("tone"), QStringLiteral("mp3"));
    ASSERT_FALSE(path.isEmpty());
    const QByteArray original = ReadFileBytes(path);

    struct Case {
        const char *name;
        std::function<void()> breakIt;
        std::function<void()> repair;
        const char *message;
    };
    // limit is declared outside the cases so that breakIt can install a ScopedFileSizeLimit and
    // repair can reset it; both lambdas capture it by reference.
    std::unique_ptr<ScopedFileSizeLimit> limit;
    const Case cases[] = {
        {"read-only file",
         [&] { QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup); },
         [&] { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); },
         "文件是只读的，无法保存歌曲信息！"},
        {"vanished file", [&] { QFile::rename(path, path + ".away"); },
         [&] { QFile::rename(path + ".away", path); }, "文件不存在，无法保存歌曲信息！"},
        // The disk fills up while the copy is written.
        {"full disk", [&] { limit = std::make_unique<ScopedFileSizeLimit>(original.size() / 2); },
         [&] { limit.reset(); }, "保存歌曲信息失败，文件没有被修改！"},
        // The tag grows past the room left after the copy.
        {"full disk while tagging",
         [&] { limit = std::make_unique<ScopedFileSizeLimit>(original.size() + 16); },
         [&] { limit.reset(); }, "保存歌曲信息失败，文件没有被修改！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the messages per case lets the exact single-message comparison see only this
        // case's text.
        m_messages.clear();
        MusicEntry entry = LocalEntry(path);
        CFilePropertiesDlg dialog(&entry);
        ASSERT_TRUE(dialog.Editable());
        // The long title makes the new tag grow by more than the 16 spare bytes the last case
        // allows.
        dialog.TitleEdit()->setText(
            QStringLiteral("新的标题 with a rather long text to grow the tag"));
        c.breakIt();
        // OK: the failure is told once and the window stays open.
        dialog.accept();
        // The repair runs before the checks, so the renamed file is back, permissions are restored
        // and the size limit is lifted when the file is read again.
        c.repair();
        EXPECT_FALSE(dialog.Written());
        // A failed accept must not close the window with Accepted; the result stays Rejected.
        EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
        EXPECT_EQ(m_messages, QStringList{QString::fromUtf8(c.message)});
        // The entry is refreshed only after a successful write, so its name stays the file-derived
        // "tone".
        EXPECT_EQ(entry.name, QStringLiteral("tone"));
        EXPECT_EQ(ReadFileBytes(path), original);
        EXPECT_EQ(Leftovers({QFileInfo(path).fileName()}), QStringList());
    }
}
