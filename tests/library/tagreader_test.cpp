/*
 * Checks the tag reader and writer against real media: generated fixtures and sample files of
 * several formats, a FLAC named as MP3, legacy ID3v1, ID3v2 and WAVE INFO text held in code page
 * 936, Unicode round trips, and the refusal of cache tracks, junk, FIFOs and devices. The helpers
 * in the anonymous namespace build tag bytes by hand, so each test controls the exact layout and
 * encoding. PlainMp3 encodes one tagless MPEG stream and caches it, and the legacy tests append or
 * prepend helper-built tags to it. A missing encoder counts as a failure in the per-format loops,
 * while missing sample files or tools skip the test.
 */
#include "library/tagreader.h"
#include "library/addworker.h"
#include "library/entryfactory.h"
#include "library/filekind.h"
#include "net/cachescramble.h"
#include "platform/codepage.h"
#include "tests/common/testutil.h"
#include "tests/library/mediafixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>
#include <vector>

namespace {

// Fixed-width, NUL-padded legacy field.
QByteArray Field(const QByteArray &bytes, int width) {
    // Truncates to width first, then pads with NUL up to it. qMax keeps the pad count from going
    // negative when bytes is longer than width. Field("1999", 4) adds nothing, and Field("", 30)
    // is 30 NULs.
    return bytes.left(width) + QByteArray(qMax(0, width - int(bytes.size())), '\0');
}

// Builds the 128-byte ID3v1 trailer: "TAG" (3), then title, artist and album (30 each), year (4),
// comment (30) and one genre byte of 0xFF. Title and artist are raw code page 936 bytes, so the
// reader has to choose the code page itself.
QByteArray Id3v1(const QString &title, const QString &artist) {
    return "TAG" + Field(EncodeCodePage(title, 936), 30) + Field(EncodeCodePage(artist, 936), 30) +
           Field("", 30) + Field("1999", 4) + Field("", 30) + QByteArray(1, '\xFF');
}

// An ID3v2.3 tag of ISO-8859-1 text frames holding raw bytes.
QByteArray Id3v2Latin1(const std::vector<std::pair<const char *, QByteArray>> &texts) {
    // Each frame is a 4-byte id, the body size as four big-endian bytes, two zero flag bytes, then
    // the body.
    QByteArray frames;
    for (const auto &[frameId, text] : texts) {
        // Encoding byte 0 declares ISO-8859-1, yet text may hold code page bytes; the legacy-text
        // test relies on exactly that mismatch.
        const QByteArray body = QByteArray(1, '\0') + text;
        // Appends exactly four characters of the id, with no terminator.
        frames.append(frameId, 4);
        for (int shift : {24, 16, 8, 0})
            frames.append(char((body.size() >> shift) & 0xFF));
        frames += QByteArray(2, '\0') + body;
    }
    // The explicit length keeps the embedded NULs (version 3.0, no flags), which would otherwise
    // end the literal.
    QByteArray tag("ID3\x03\x00\x00", 6);
    // The tag size is written as four 7-bit bytes: 200 frame bytes become 0, 0, 1, 72 (1 × 128 +
    // 72).
    for (int shift : {21, 14, 7, 0})
        tag.append(char((frames.size() >> shift) & 0x7F));
    return tag + frames;
}

// Convenience form for a tag holding a single frame.
QByteArray Id3v2Latin1(const char frameId[4], const QByteArray &text) {
    return Id3v2Latin1({{frameId, text}});
}

// Lowest byte first, as RIFF sizes need: 16000 (0x3E80) gives 80 3E 00 00.
QByteArray LittleEndian32(quint32 value) {
    QByteArray bytes;
    for (int shift : {0, 8, 16, 24})
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// A RIFF chunk, padded to an even size.
QByteArray Chunk(const char id[4], const QByteArray &body) {
    // The size field counts the body only, not the pad byte: a 7-byte body gives size 7 and a
    // 16-byte chunk.
    QByteArray chunk = QByteArray(id, 4) + LittleEndian32(quint32(body.size())) + body;
    return body.size() % 2 ? chunk + '\0' : chunk;
}

// One second of 8 kHz mono 16-bit silence, then the given chunks.
QByteArray WaveWith(const QByteArray &chunks) {
    const QByteArray format = QByteArray::fromHex("01000100401f0000803e000002001000");
    // The extra chunks follow the data chunk, so the reader has to find tags placed after the
    // audio.
    const QByteArray body =
        "WAVE" + Chunk("fmt ", format) + Chunk("data", QByteArray(16000, '\0')) + chunks;
    // The RIFF size counts everything after its own field, starting with "WAVE".
    return "RIFF" + LittleEndian32(quint32(body.size())) + body;
}

// The MPEG audio of the generated MP3 without any tag.
QByteArray PlainMp3() {
    // The static lambda runs once per test process and later calls reuse its bytes. An empty
    // result (no WAVE fixture, or a failed lame run) makes the callers skip.
    static const QByteArray bytes = [] {
        const QString wave = GeneratedMedia("wav");
        const QString out = NewTempFolder() + "/plain.mp3";
        return !wave.isEmpty() && RunTool("lame", {"--quiet", wave, out}) ? ReadFileBytes(out)
                                                                          : QByteArray();
    }();
    return bytes;
}

}  // namespace

// Every format must give a 3-second duration. The loop then stops earlier for the formats that
// carry less, and a missing encoder is a failure rather than a skip.
TEST(TagReader, ReadsGeneratedFilesOfEveryFormat) {
    for (const QString format : {"mp3", "flac", "wv", "tta", "wma", "ogg", "wav"}) {
        SCOPED_TRACE(format.toStdString());
        const QString path = GeneratedMedia(format);
        if (path.isEmpty()) {
            ADD_FAILURE() << "encoder for " << format.toStdString() << " missing";
            continue;
        }
        TagInfo info;
        ASSERT_TRUE(ReadTagInfo(path, info));
        EXPECT_EQ(info.durationSec, 3);
        if (format == "wav")
            continue;  // WAVE files give their duration only
        EXPECT_GT(info.bitrate, 0);
        if (format == "tta")
            continue;  // TagLib reads no APE tag in TTA files
        EXPECT_EQ(info.title, "Fixture " + format);
        EXPECT_EQ(info.artist, QString("Fixture Artist"));
        EXPECT_EQ(info.album, QString("Fixture Album"));
        EXPECT_EQ(info.genre, QString("Pop"));
        if (format != "wma") {
            // The ASF muxer of ffmpeg stores neither the year nor the track
            // under the names this player reads.
            EXPECT_EQ(info.year, 2003u);
            EXPECT_EQ(info.track, 4u);
            EXPECT_EQ(info.sampleRate, 44100);
            EXPECT_EQ(info.channels, 2);
        }
    }
}

// Each present sample must be detected as the listed kind and give the listed duration and sample
// rate. The WMA cases expect a sample rate of 0 and click.mpc a duration of 0. Absent files are
// collected and reported once at the end.
TEST(TagReader, ReadsSampleFiles) {
    const struct {
        const char *name;
        int kind;
        int durationSec;
        int sampleRate;
    } cases[] = {
        {"click.mpc", kFileKindMpc, 0, 44100},     {"tagged.tta", kFileKindTta, 3, 44100},
        {"tagged.wv", kFileKindWavPack, 3, 44100}, {"sinewave.flac", kFileKindFlac, 3, 44100},
        {"mac-399.ape", kFileKindApe, 3, 44100},   {"mac-399-tagged.ape", kFileKindApe, 3, 44100},
        {"mac-396.ape", kFileKindApe, 3, 44100},   {"mac-390-hdr.ape", kFileKindApe, 15, 44100},
        {"silence-1.wma", kFileKindAsf, 3, 0},     {"lossless.wma", kFileKindAsf, 3, 0},
    };
    QStringList missing;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = SampleMedia(c.name);
        if (path.isEmpty()) {
            missing << c.name;
            continue;
        }
        EXPECT_EQ(DetectFileKind(path), c.kind);
        TagInfo info;
        ASSERT_TRUE(ReadTagInfo(path, info));
        EXPECT_EQ(info.durationSec, c.durationSec);
        EXPECT_EQ(info.sampleRate, c.sampleRate);
        // Exempts every name ending in hdr.ape, plus mac-396.ape by its exact name.
        if (!QString(c.name).endsWith("hdr.ape") && c.name != QString("mac-396.ape")) {
            EXPECT_GT(info.bitrate, 0);  // header-only files have no bitrate
        }
        // Only the files named tagged.* are required to carry a title.
        if (QString(c.name).startsWith("tagged")) {
            EXPECT_FALSE(info.title.isEmpty());
        }
    }
    // The skip comes after the loop, so the files that are present are still checked.
    if (!missing.isEmpty())
        QV_SKIP_MISSING("sample files " << missing.join(", ").toStdString());
}

TEST(TagReader, ContentDecidesTheTagLibClass) {
    // A FLAC file named ".mp3" is read as FLAC.
    const QString path = TempCopy(GeneratedMedia("flac"), "disguised.mp3");
    // Without the copy the test is skipped rather than failed.
    if (path.isEmpty())
        QV_SKIP_MISSING("flac");
    TagInfo info;
    ASSERT_TRUE(ReadTagInfo(path, info));
    EXPECT_EQ(info.title, QString("Fixture flac"));
    EXPECT_EQ(info.durationSec, 3);
}

// ID3v1 text sits in the trailer appended after the audio, and ID3v2 text in a tag placed before
// it. Both hold code page 936 bytes and must come back as the original Chinese.
TEST(TagReader, LegacyTextIsReadInTheAnsiCodePage) {
    const QByteArray mp3 = PlainMp3();
    if (mp3.isEmpty())
        QV_SKIP_MISSING("sox or lame");
    const QString dir = NewTempFolder();

    ASSERT_TRUE(WriteFileBytes(dir + "/v1.mp3", mp3 + Id3v1("中文标题", "歌手")));
    TagInfo v1;
    ASSERT_TRUE(ReadTagInfo(dir + "/v1.mp3", v1));
    EXPECT_EQ(v1.title, QString("中文标题"));
    EXPECT_EQ(v1.artist, QString("歌手"));
    // The year comes from the four ASCII digits that Id3v1 writes.
    EXPECT_EQ(v1.year, 1999u);

    ASSERT_TRUE(WriteFileBytes(dir + "/v2.mp3",
                               Id3v2Latin1("TIT2", EncodeCodePage("月亮代表我的心", 936)) + mp3));
    TagInfo v2;
    ASSERT_TRUE(ReadTagInfo(dir + "/v2.mp3", v2));
    EXPECT_EQ(v2.title, QString("月亮代表我的心"));
}

// WAVE files keep their tags in a LIST/INFO chunk (texts in the local code
// page) and in an "id3 " chunk, whose values win where both have one.
TEST(TagReader, WaveTagsComeFromInfoAndId3Chunks) {
    // INAM holds code page 936 bytes and IART a NUL-terminated ASCII name. The explicit length 7
    // keeps that NUL, which a plain literal would drop.
    const QByteArray info =
        Chunk("LIST", "INFO" + Chunk("INAM", EncodeCodePage("标题", 936) + '\0') +
                          Chunk("IART", QByteArray("Singer\0", 7)));
    // The id3 chunk sets a title, disc "2/3" and a track, but no artist.
    const QByteArray id3 =
        Chunk("id3 ", Id3v2Latin1({{"TIT2", "Id3 Title"}, {"TPOS", "2/3"}, {"TRCK", "5"}}));
    // With only INFO, disc and track stay 0. With both chunks the id3 title replaces INAM while
    // the artist still comes from IART, so the two sources are merged field by field.
    const struct {
        QByteArray chunks;
        const char *title;
        unsigned disc, track;
    } cases[] = {
        {info, "标题", 0, 0},
        {info + id3, "Id3 Title", 2, 5},
    };
    // The same path is overwritten for each case.
    const QString path = NewTempFolder() + "/tagged.wav";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(WriteFileBytes(path, WaveWith(c.chunks)));
        TagInfo tags;
        ASSERT_TRUE(ReadTagInfo(path, tags));
        EXPECT_EQ(tags.title, QString(c.title));
        EXPECT_EQ(tags.artist, QString("Singer"));
        EXPECT_EQ(tags.disc, c.disc);
        EXPECT_EQ(tags.track, c.track);
        // One second: the 16000 data bytes hold 8000 two-byte samples.
        EXPECT_EQ(tags.durationSec, 1);
    }
}

// Each format gets a fresh copy of its fixture and is written with Chinese and accented Latin text
// plus a year and a track. It must read back the same values and keep its 3-second duration.
TEST(TagReader, WritesAndReadsBackUnicodeText) {
    TagInfo tags;
    tags.title = "中文标题";
    tags.artist = "Café Müller";
    tags.album = "专辑";
    tags.comment = "备注";
    tags.genre = "Rock";
    tags.year = 1987;
    tags.track = 7;
    for (const QString format : {"mp3", "flac", "wv", "tta", "ogg"}) {
        SCOPED_TRACE(format.toStdString());
        const QString path = TempCopy(GeneratedMedia(format));
        if (path.isEmpty()) {
            ADD_FAILURE() << "encoder for " << format.toStdString() << " missing";
            continue;
        }
        ASSERT_TRUE(WriteTagInfo(path, tags));
        TagInfo back;
        ASSERT_TRUE(ReadTagInfo(path, back));
        EXPECT_EQ(back.title, tags.title);
        EXPECT_EQ(back.artist, tags.artist);
        EXPECT_EQ(back.album, tags.album);
        EXPECT_EQ(back.comment, tags.comment);
        EXPECT_EQ(back.genre, tags.genre);
        EXPECT_EQ(back.year, 1987u);
        EXPECT_EQ(back.track, 7u);
        EXPECT_EQ(back.durationSec, 3);
    }
}

// Rewriting a file that already ends in an ID3v1 trailer must keep the title there in code page
// 936. The last 128 bytes start with "TAG", and the title fills bytes 3 to 32, NUL-padded as Field
// does.
TEST(TagReader, Id3v1IsWrittenInTheAnsiCodePage) {
    const QByteArray mp3 = PlainMp3();
    if (mp3.isEmpty())
        QV_SKIP_MISSING("sox or lame");
    const QString path = NewTempFolder() + "/v1.mp3";
    ASSERT_TRUE(WriteFileBytes(path, mp3 + Id3v1("old", "old")));
    TagInfo tags;
    tags.title = "新标题";
    ASSERT_TRUE(WriteTagInfo(path, tags));
    const QByteArray bytes = ReadFileBytes(path);
    const QByteArray v1 = bytes.right(128);
    ASSERT_TRUE(v1.startsWith("TAG"));
    EXPECT_EQ(v1.mid(3, 30), Field(EncodeCodePage("新标题", 936), 30));
}

// A cache-track name is refused even though its content is a valid FLAC copy. An empty path, a
// missing file and 4096 bytes of junk fail too, and the failed write must leave the junk file's
// bytes untouched.
TEST(TagReader, RefusesCachedTracksAndUnreadableFiles) {
    const QString dir = NewTempFolder();
    // A real FLAC file named as a cache track gives nothing.
    const QString idx = TempCopy(GeneratedMedia("flac"), "1234.idx");
    ASSERT_FALSE(idx.isEmpty()) << "flac missing";
    TagInfo info;
    EXPECT_FALSE(ReadTagInfo(idx, info));
    EXPECT_FALSE(ReadTagInfo(QString(), info));
    EXPECT_FALSE(ReadTagInfo(dir + "/missing.mp3", info));
    ASSERT_TRUE(WriteFileBytes(dir + "/junk.flac", QByteArray(4096, 'j')));
    EXPECT_FALSE(ReadTagInfo(dir + "/junk.flac", info));
    EXPECT_FALSE(WriteTagInfo(dir + "/junk.flac", TagInfo()));
    EXPECT_EQ(ReadFileBytes(dir + "/junk.flac"), QByteArray(4096, 'j'));
}

// A FIFO or device named like a music, play-list or cue file is refused at
// once: nothing blocks in open() and nothing reads an endless stream.
TEST(TagReader, FifosAndDevicesNamedLikeMusicNeitherBlockNorSpin) {
    // QTemporaryDir removes the FIFOs and the link when it goes out of scope.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QStringList specials;
    for (const char *name : {"song.mp3", "list.m3u", "disc.cue", "list.wpl", "clip.ape"}) {
        const QString fifo = tmp.filePath(name);
        // QFile::encodeName gives the path in the local 8-bit form that mkfifo takes.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        specials << fifo;
    }
    // A .flac name linked to /dev/zero gives a device that yields zeros without end.
    ASSERT_TRUE(QFile::link("/dev/zero", tmp.filePath("zero.flac")));
    specials << tmp.filePath("zero.flac");
    for (const QString &path : specials) {
        SCOPED_TRACE(path.toStdString());
        TagInfo info;
        // For each special path, reading, writing and refreshing an entry must all return false.
        EXPECT_FALSE(ReadTagInfo(path, info));
        EXPECT_FALSE(WriteTagInfo(path, info));
        DetectFileKind(path);  // returns (by the name alone)
        MusicEntry entry;
        entry.localPath = path;
        EXPECT_FALSE(RefreshEntry(entry, false));
    }
    // A whole folder of them, with one real file, is added without hanging.
    ASSERT_TRUE(MakeTone(tmp.filePath("real.wav"), 0.2));
    // Adding the folder must still yield the real WAVE file, so the specials are passed over
    // rather than stalling the scan.
    const AddEntriesResult made = MakeEntriesForAdd({{tmp.path()}, false});
    bool realFound = false;
    for (const auto &entry : made.entries)
        realFound = realFound || entry->localPath.endsWith("real.wav");
    EXPECT_TRUE(realFound);
}
