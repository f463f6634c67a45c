/*
 * Tests cue sheet parsing: time strings in minutes, seconds and frames at 75 frames a second;
 * sheets in a legacy code page and in UTF-8 with a byte order mark; and how tracks inherit
 * sheet-level fields and take their start, end and audio properties from the files they name. The
 * tests that need real audio build a temporary folder around the generated 3-second FLAC and skip
 * when it cannot be made.
 */
#include "library/cuesheet.h"
#include "platform/codepage.h"
#include "tests/common/testutil.h"
#include "tests/library/mediafixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A folder with a copy of the generated 3-second FLAC as "disc.flac" and in
// "sub/part2.flac"; empty when flac is missing.
QString DiscFolder() {
    const QString flac = GeneratedMedia("flac");
    if (flac.isEmpty())
        return {};
    const QString dir = NewTempFolder();
    QDir().mkpath(dir + "/sub");
    // A failed copy returns empty, so the callers skip rather than test against missing audio.
    if (!QFile::copy(flac, dir + "/disc.flac") || !QFile::copy(flac, dir + "/sub/part2.flac"))
        return {};
    return dir;
}

}  // namespace

// "01:02:03" is 62 seconds plus 3/75. A two-field or trailing-colon form is minutes and seconds.
// Four fields, non-digits and empty text give 0. Minutes are accepted up to 60000, that is 3600000
// seconds; 60001, and the 32-bit maximum, give 0 rather than a wrapped value.
TEST(CueSheet, TimesInFramesAndSeconds) {
    const struct {
        const char *text;
        double seconds;
    } cases[] = {{"01:02:03", 62 + 3 / 75.0},
                 {"01:02", 62},
                 {"01:02:", 62},
                 {"00:00:00", 0},
                 {"74:59:74", 74 * 60 + 59 + 74 / 75.0},
                 {"abc", 0},
                 {"1:2:3:4", 0},
                 {"", 0},
                 {"1:x:3", 0},
                 {"4294967295:00:00", 0},
                 {"60000:00:00", 3600000},
                 {"60001:00:00", 0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ParseCueTime(c.text), c.seconds) << c.text;
}

TEST(CueSheet, TracksAreCompletedFromTheirFiles) {
    const QString dir = DiscFolder();
    if (dir.isEmpty())
        QV_SKIP_MISSING("sox or flac");
    // The titles and performers are encoded in code page 936 and must be decoded back. The
    // sheet-level REM GENRE is not inherited (track 2's genre stays empty), while a lower-case
    // "rem genre" inside a track is read. Track 3's FILE line follows its TRACK line, and track 4
    // names a file that does not exist.
    const QByteArray sheet =
        "REM GENRE Ignored\r\n"
        "PERFORMER \"" +
        EncodeCodePage("群星", 936) +
        "\"\r\n"
        "TITLE \"" +
        EncodeCodePage("精选集", 936) +
        "\"\r\n"
        "FILE \"disc.flac\" WAVE\r\n"
        "  TRACK 01 AUDIO\r\n"
        "    TITLE \"" +
        EncodeCodePage("第一首", 936) +
        "\"\r\n"
        "    rem genre Pop\r\n"
        "    REM DATE 1998/05/01\r\n"
        "    REM COMMENT \"nice\"\r\n"
        "    INDEX 01 00:00:00\r\n"
        "  TRACK 02 AUDIO\r\n"
        "    TITLE \"Second\"\r\n"
        "    PERFORMER \"" +
        EncodeCodePage("歌手乙", 936) +
        "\"\r\n"
        "    INDEX 00 00:01:00\r\n"
        "    INDEX 01 00:01:37\r\n"
        "  TRACK 03 AUDIO\r\n"
        "FILE \"sub\\part2.flac\" WAVE\r\n"
        "    INDEX 01 00:00:30\r\n"
        "FILE \"missing.flac\" WAVE\r\n"
        "  TRACK 04 AUDIO\r\n"
        "    INDEX 01 00:00:00\r\n";
    ASSERT_TRUE(WriteFileBytes(dir + "/disc.cue", sheet));

    CueSheet cue;
    ASSERT_TRUE(ReadCueSheet(dir + "/disc.cue", cue));
    EXPECT_EQ(cue.performer, QString("群星"));
    EXPECT_EQ(cue.title, QString("精选集"));
    ASSERT_EQ(cue.tracks.size(), 4);

    const TagInfo &t1 = cue.tracks[0];
    EXPECT_EQ(t1.track, 1u);
    EXPECT_EQ(t1.title, QString("第一首"));
    // Artist and album fall back on the sheet's PERFORMER and TITLE when the track sets none.
    EXPECT_EQ(t1.artist, QString("群星"));
    EXPECT_EQ(t1.album, QString("精选集"));
    EXPECT_EQ(t1.genre, QString("Pop"));
    // Only the year is taken from the date "1998/05/01".
    EXPECT_EQ(t1.year, 1998u);
    EXPECT_EQ(t1.comment, QString("nice"));
    EXPECT_EQ(t1.filePath, dir + "/disc.flac");
    EXPECT_DOUBLE_EQ(t1.startSec, 0);
    EXPECT_DOUBLE_EQ(t1.endSec, 1.0);  // the next track's INDEX 00
    // The duration is the end minus the start, 1.0 - 0 = 1.
    EXPECT_EQ(t1.durationSec, 1);
    EXPECT_EQ(t1.sampleRate, 44100);
    EXPECT_EQ(t1.channels, 2);
    EXPECT_GT(t1.bitrate, 0);

    const TagInfo &t2 = cue.tracks[1];
    EXPECT_EQ(t2.artist, QString("歌手乙"));
    EXPECT_TRUE(t2.genre.isEmpty());
    // INDEX 00 at 00:01:00 is 1 second; INDEX 01 at 00:01:37 is 1 + 37/75, about 1.493 seconds,
    // and that is the start.
    EXPECT_DOUBLE_EQ(t2.pregapStartSec, 1.0);
    EXPECT_DOUBLE_EQ(t2.startSec, 1 + 37 / 75.0);
    EXPECT_DOUBLE_EQ(t2.endSec, 3.0);  // the file changes: its length
    // 3.0 - 1.493 is about 1.507, truncated to 1.
    EXPECT_EQ(t2.durationSec, 1);

    // The FILE line after TRACK 03 (before its INDEX 01) is its file.
    const TagInfo &t3 = cue.tracks[2];
    EXPECT_EQ(t3.filePath, dir + "/sub/part2.flac");
    // 00:00:30 is 30/75 = 0.4 seconds into part2.flac.
    EXPECT_DOUBLE_EQ(t3.startSec, 0.4);
    EXPECT_DOUBLE_EQ(t3.endSec, 3.0);
    // 3.0 - 0.4 = 2.6, truncated to 2.
    EXPECT_EQ(t3.durationSec, 2);

    // A missing file leaves its properties and the end unset.
    const TagInfo &t4 = cue.tracks[3];
    EXPECT_EQ(t4.filePath, dir + "/missing.flac");
    EXPECT_DOUBLE_EQ(t4.endSec, -1.0);
    EXPECT_EQ(t4.durationSec, 0);
    EXPECT_EQ(t4.sampleRate, 0);

    // Lookup is by TRACK number, which starts at 1, so 0 and 5 find nothing.
    ASSERT_TRUE(CueTrack(cue, 2).has_value());
    EXPECT_EQ(CueTrack(cue, 2)->title, QString("Second"));
    EXPECT_FALSE(CueTrack(cue, 0).has_value());
    EXPECT_FALSE(CueTrack(cue, 5).has_value());
}

TEST(CueSheet, LastTrackEndsAtTheFileLength) {
    const QString dir = DiscFolder();
    if (dir.isEmpty())
        QV_SKIP_MISSING("sox or flac");
    ASSERT_TRUE(WriteFileBytes(dir + "/one.cue",
                               "FILE disc.flac WAVE\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n"
                               "TRACK 2 AUDIO\nINDEX 01 00:02\n"));
    CueSheet cue;
    ASSERT_TRUE(ReadCueSheet(dir + "/one.cue", cue));
    ASSERT_EQ(cue.tracks.size(), 2);
    EXPECT_EQ(cue.tracks[0].filePath, dir + "/disc.flac");  // unquoted name
    // Without an INDEX 00 on track 2, track 1 ends at track 2's INDEX 01, where the two-field
    // "00:02" is 2 seconds.
    EXPECT_DOUBLE_EQ(cue.tracks[0].endSec, 2.0);            // no INDEX 00: the next start
    EXPECT_DOUBLE_EQ(cue.tracks[1].endSec, 3.0);
    // The last track ends at the 3-second file length, 3.0 - 2.0 = 1.
    EXPECT_EQ(cue.tracks[1].durationSec, 1);
}

TEST(CueSheet, Utf8WithByteOrderMarkAndFailures) {
    const QString dir = NewTempFolder();
    // The byte order mark is stripped and the rest decoded as UTF-8.
    ASSERT_TRUE(WriteFileBytes(dir + "/u.cue", "\xEF\xBB\xBFTITLE \"" + QString("日本語").toUtf8() +
                                                   "\"\nTRACK 01 AUDIO\nTITLE \"x\"\n"));
    CueSheet cue;
    ASSERT_TRUE(ReadCueSheet(dir + "/u.cue", cue));
    EXPECT_EQ(cue.title, QString("日本語"));
    ASSERT_EQ(cue.tracks.size(), 1);
    // The track's album comes from the sheet's TITLE even though the track sets its own title.
    EXPECT_EQ(cue.tracks[0].album, QString("日本語"));

    // A missing file fails, while an empty file and pure binary data both succeed with no tracks.
    // The reused sheet's earlier track does not linger after these reads.
    EXPECT_FALSE(ReadCueSheet(dir + "/missing.cue", cue));
    ASSERT_TRUE(WriteFileBytes(dir + "/empty.cue", ""));
    ASSERT_TRUE(ReadCueSheet(dir + "/empty.cue", cue));
    EXPECT_TRUE(cue.tracks.isEmpty());
    ASSERT_TRUE(WriteFileBytes(dir + "/binary.cue", QByteArray(5000, '\0') + "\xFF\xFE\n\n"));
    EXPECT_TRUE(ReadCueSheet(dir + "/binary.cue", cue));
    EXPECT_TRUE(cue.tracks.isEmpty());
}
