/*
 * Tests file kind detection, the extension tables and the dialog filters built from them, and the
 * display text for file properties. Detection must prefer the file's leading bytes to its
 * extension, look past an ID3v2 tag, fall back on the extension when the file is missing, shorter
 * than 16 bytes or unrecognised, and unscramble cache files before matching. The text helpers are
 * checked for units, thresholds and the leaving out of unknown values.
 */
#include "library/filekind.h"
#include "library/filepropertytext.h"
#include "library/taginfo.h"
#include "net/cachescramble.h"
#include "tests/common/testutil.h"
#include "tests/library/mediafixtures.h"

#include <gtest/gtest.h>

namespace {

// 32 trailing zero bytes keep every test file above the 16-byte minimum below which only the
// extension counts.
QByteArray Padded(const QByteArray &head) {
    return head + QByteArray(32, '\0');
}

const QByteArray kAsfGuid = QByteArray::fromHex("3026B2758E66CF11A6D900AA0062CE6C");

}  // namespace

// Each head is paired with an extension that disagrees with it, or with a neutral ".bin", so only
// the content can give the expected kind.
TEST(FileKind, ContentDecidesBeforeExtension) {
    const struct {
        QByteArray head;
        const char *name;
        int kind;
    } cases[] = {
        {QByteArray("\xFF\xFB\x90\x00", 4), "a.bin", kFileKindMpeg},
        {"ID3\x03", "a.wav", kFileKindMpeg},
        {kAsfGuid, "a.mp3", kFileKindAsf},
        {QByteArray("RIFF\x10\0\0\0WAVE", 12), "a.mp3", kFileKindWave},
        {QByteArray("RIFF\x10\0\0\0AVI ", 12), "a.bin", kFileKindWave},
        {"MThd", "a.bin", kFileKindMidi},
        {"MAC ", "a.bin", kFileKindApe},
        {"fLaC", "a.mp3", kFileKindFlac},
        {"OggS", "a.bin", kFileKindOgg},
        {"TTA1", "a.bin", kFileKindTta},
        {"MP+\x07", "a.bin", kFileKindMpc},
        {"wvpk", "a.bin", kFileKindWavPack},
        {"nothing known", "a.bin", kFileKindUnknown},
    };
    const QString dir = NewTempFolder();
    for (const auto &c : cases) {
        const QString path = dir + "/" + c.name;
        ASSERT_TRUE(WriteFileBytes(path, Padded(c.head)));
        EXPECT_EQ(DetectFileKind(path), c.kind) << c.head.toHex().constData() << " " << c.name;
    }
}

TEST(FileKind, KindAfterAnId3v2TagDecides) {
    // An ID3v2 tag of 20 bytes (syncsafe size) in front of the audio.
    const QByteArray tag = QByteArray("ID3\x03\x00\x00\x00\x00\x00\x14", 10) + QByteArray(20, '\0');
    const QString dir = NewTempFolder();
    ASSERT_TRUE(WriteFileBytes(dir + "/a.mp3", tag + Padded("fLaC")));
    ASSERT_TRUE(WriteFileBytes(dir + "/b.flac", tag + Padded("\xFF\xFB\x90")));
    // With nothing after the tag, the tag itself decides MPEG despite the ".flac" name.
    ASSERT_TRUE(WriteFileBytes(dir + "/c.flac", tag));  // nothing after the tag
    ASSERT_TRUE(WriteFileBytes(dir + "/d.tta", tag + Padded("TTA1")));
    EXPECT_EQ(DetectFileKind(dir + "/a.mp3"), kFileKindFlac);
    EXPECT_EQ(DetectFileKind(dir + "/b.flac"), kFileKindMpeg);
    EXPECT_EQ(DetectFileKind(dir + "/c.flac"), kFileKindMpeg);
    EXPECT_EQ(DetectFileKind(dir + "/d.tta"), kFileKindTta);
}

TEST(FileKind, ExtensionDecidesWhenNoMagicOrUnreadable) {
    const struct {
        const char *name;
        int kind;
    } cases[] = {{"a.MP3", 1},  {"a.wma", 2}, {"a.WMV", 2},  {"a.wav", 3}, {"a.mid", 4},
                 {"a.midi", 4}, {"a.ape", 5}, {"a.flac", 6}, {"a.ogg", 7}, {"a.tta", 8},
                 {"a.mpc", 9},  {"a.wv", 10}, {"a.txt", 0},  {"noext", 0}};
    const QString dir = NewTempFolder();
    for (const auto &c : cases) {
        // Missing, too short (under 16 bytes, even with a magic), and unknown content.
        const QString missing = dir + "/missing/" + c.name;
        const QString shortFile = dir + "/short/" + c.name;
        const QString plain = dir + "/plain/" + c.name;
        // "fLaC" alone is 4 bytes, under 16, so its magic is ignored and the extension decides.
        ASSERT_TRUE(WriteFileBytes(shortFile, "fLaC"));
        ASSERT_TRUE(WriteFileBytes(plain, QByteArray(64, 'x')));
        EXPECT_EQ(DetectFileKind(missing), c.kind) << c.name;
        EXPECT_EQ(DetectFileKind(shortFile), c.kind) << c.name;
        EXPECT_EQ(DetectFileKind(plain), c.kind) << c.name;
    }
    EXPECT_EQ(DetectFileKind(QString()), kFileKindUnknown);
}

TEST(FileKind, CacheFilesAreUnscrambledFirst) {
    // The test relies on this transform being its own inverse: the ".idx" file is unscrambled back
    // to "fLaC", while the ".bin" file is matched on its scrambled bytes.
    QByteArray bytes = Padded("fLaC");
    UnscrambleCacheBytes(bytes.data(), bytes.size(), 0);
    const QString dir = NewTempFolder();
    ASSERT_TRUE(WriteFileBytes(dir + "/track.idx", bytes));
    ASSERT_TRUE(WriteFileBytes(dir + "/track.bin", bytes));
    EXPECT_EQ(DetectFileKind(dir + "/track.idx"), kFileKindFlac);
    EXPECT_EQ(DetectFileKind(dir + "/track.bin"), kFileKindUnknown);  // scrambled bytes only
}

TEST(FileKind, ExtensionTablesAndPredicates) {
    // The player's own kinds first, in their order, then what the engine's
    // general decoder plays.
    EXPECT_EQ(PlayableExtensions().mid(0, 10),
              QStringList({".mp3", ".wma", ".asf", ".ape", ".cue", ".flac", ".tta", ".wv", ".wav",
                           ".mid"}));
    EXPECT_EQ(PlaylistExtensions(), QStringList({".wpl", ".m3u", ".m3u8", ".qvpl"}));
    EXPECT_EQ(FileTypeDescriptions()[1].extensions, QStringList({"wma", "asf"}));
    EXPECT_EQ(FileTypeDescriptions()[1].text, QString("Windows Media 音频文件(wma;asf)"));
    // Every playable extension is described for the dialogs and associations.
    QStringList described;
    for (const FileTypeDescription &d : FileTypeDescriptions())
        for (const QString &e : d.extensions)
            described << "." + e;
    for (const QString &e : PlayableExtensions())
        EXPECT_TRUE(described.contains(e)) << e.toStdString();
    // The filters are music files, play lists and all files; the first lists the player's own
    // kinds first and also includes engine-decoded ones such as ".opus".
    const QStringList filters = OpenFileDialogFilters();
    ASSERT_EQ(filters.size(), 3);
    EXPECT_TRUE(filters[0].startsWith("音乐文件 (*.mp3 *.wma") && filters[0].contains("*.opus"));
    EXPECT_EQ(filters[1], QString("播放列表 (*.wpl *.m3u *.m3u8 *.qvpl)"));
    EXPECT_EQ(filters[2], QString("所有文件 (*)"));

    EXPECT_TRUE(IsPlayableFile("/m/A.FLAC"));
    for (const char *name : {"/m/a.ogg", "/m/a.opus", "/m/a.M4A", "/m/a.aiff", "/m/a.xm"})
        EXPECT_TRUE(IsPlayableFile(name)) << name;
    EXPECT_FALSE(IsPlayableFile("/m/a.txt"));
    // Only the last path component is searched for an extension, so a dot in a folder name does
    // not count.
    EXPECT_FALSE(IsPlayableFile("/m.mp3/noext"));
    EXPECT_TRUE(IsTagWritableFile("/m/a.Wv"));
    EXPECT_FALSE(IsTagWritableFile("/m/a.ape"));
    EXPECT_TRUE(IsCueSheet("/m/disc.CUE"));
    EXPECT_FALSE(IsCueSheet("/m/disc.cue.bak"));
    EXPECT_TRUE(IsCachedTrack("/c/1234.IDX"));
    EXPECT_TRUE(IsCachedTrack("/c/1234.seg"));
    EXPECT_FALSE(IsCachedTrack("/c/1234.mp3"));
    // Both slash kinds separate components, and the extension comes back in lower case with its
    // dot.
    EXPECT_EQ(FileExtension("C:\\Music.d\\song"), QString());
    EXPECT_EQ(FileExtension("Music\\Song.MP3"), QString(".mp3"));
}

TEST(FileKind, FileDialogFilter) {
    // The format is: description with the patterns in parentheses, a pipe, the patterns joined by
    // semicolons, the all-files entry, and a closing double pipe; a missing dot is added, so "cue"
    // becomes "*.cue".
    EXPECT_EQ(MakeFileDialogFilter("音频文件", {".mp3", ".wma"}),
              QString("音频文件 (*.mp3;*.wma)|*.mp3;*.wma|所有文件 (*.*)|*.*||"));
    EXPECT_EQ(MakeFileDialogFilter("CUE", {"cue"}),
              QString("CUE (*.cue)|*.cue|所有文件 (*.*)|*.*||"));
}

TEST(FilePropertyText, DisplayRules) {
    // Up to 1024 bytes are shown in bytes; above that, K with two decimals up to 1048576 (shown as
    // 1024.00 K); above that, M, where 1572865 / 1048576 rounds to 1.50.
    EXPECT_EQ(FileSizeText(0), QString("0 字节"));
    EXPECT_EQ(FileSizeText(1024), QString("1024 字节"));
    EXPECT_EQ(FileSizeText(1025), QString("1.00 K"));
    EXPECT_EQ(FileSizeText(1048576), QString("1024.00 K"));
    EXPECT_EQ(FileSizeText(1048577 + 1048576 / 2), QString("1.50 M"));
    // With the Windows Media flag, 128000 becomes 128, but 320 stays 320, so small values are
    // taken as already in kbps.
    EXPECT_EQ(BitrateText(128000, true), QString("128 Kbps"));  // Windows Media: bit/s
    EXPECT_EQ(BitrateText(320, true), QString("320 Kbps"));
    EXPECT_EQ(BitrateText(320, false), QString("320 Kbps"));
    EXPECT_EQ(BitrateText(2304, false), QString("2304 Kbps"));  // hi-res FLAC
    EXPECT_EQ(BitrateText(5645, false), QString("5645 Kbps"));  // DSD WavPack
    EXPECT_EQ(BitrateText(0, false), QString());
    EXPECT_EQ(SampleRateText(44100), QString("44100 Hz"));
    EXPECT_EQ(SampleRateText(0), QString());
    // Any count above one is shown as stereo, six channels included.
    EXPECT_EQ(ChannelsText(6), QString("立体声"));
    EXPECT_EQ(ChannelsText(1), QString("单声道"));
    EXPECT_EQ(ChannelsText(0), QString());
    EXPECT_EQ(YearOrTrackText(2003), QString("2003"));
    EXPECT_EQ(YearOrTrackText(0), QString());
}

// Parts are joined with " · ". An unknown kind, such as 0 or 42, gives no format name, zero values
// are left out, and sample rates appear in kHz without trailing zeros (44100 as 44.1, 48000 as
// 48).
TEST(FilePropertyText, FormatLineLeavesOutUnknownParts) {
    struct Case {
        int kind;
        int bitrate, sampleRate, channels;
        const char *line;
    };
    const Case cases[] = {
        {kFileKindMpeg, 320, 44100, 2, "MP3 · 320 kbps · 44.1 kHz · 立体声"},
        {kFileKindAsf, 128000, 48000, 1, "WMA · 128 kbps · 48 kHz · 单声道"},
        {kFileKindFlac, 0, 96000, 0, "FLAC · 96 kHz"},
        {0, 0, 0, 0, ""},
        {42, 192, 0, 0, "192 kbps"},
    };
    for (const Case &c : cases) {
        TagInfo info;
        info.bitrate = c.bitrate;
        info.sampleRate = c.sampleRate;
        info.channels = c.channels;
        EXPECT_EQ(AudioFormatLine(c.kind, info), QString::fromUtf8(c.line)) << c.kind;
    }
}
