// The program's own parsers (Monkey's Audio, WAVE, MIDI) on real, crafted,
// truncated and corrupted files.

#include "library/apeparser.h"
#include "library/asfparser.h"
#include "library/midiparser.h"
#include "library/waveparser.h"
#include "tests/common/testutil.h"
#include "tests/library/mediafixtures.h"

#include <QtEndian>

#include <climits>
#include <functional>
#include <memory>
#include <random>

#include <gtest/gtest.h>

namespace {

QByteArray U16LE(quint16 v) {
    return QByteArray(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 2);
}
QByteArray U32LE(quint32 v) {
    return QByteArray(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 4);
}
QByteArray U16BE(quint16 v) {
    return QByteArray(reinterpret_cast<const char *>(&(v = qToBigEndian(v))), 2);
}
QByteArray U32BE(quint32 v) {
    return QByteArray(reinterpret_cast<const char *>(&(v = qToBigEndian(v))), 4);
}

QByteArray Chunk(const char *id, const QByteArray &body) {
    return QByteArray(id, 4) + U32BE(body.size()) + body;
}

QByteArray Midi(quint16 division, const QVector<QByteArray> &tracks, quint16 format = 1) {
    QByteArray file = Chunk("MThd", U16BE(format) + U16BE(tracks.size()) + U16BE(division));
    for (const QByteArray &track : tracks)
        file += Chunk("MTrk", track);
    return file;
}

QByteArray Tempo(quint32 us) {
    return QByteArray("\xFF\x51\x03", 3) + U32BE(us).mid(1);
}
const QByteArray kEndOfTrack("\xFF\x2F\x00", 3);

// A Monkey's Audio 3.98+ descriptor and header.
QByteArray NewApeHeader(quint32 descriptorBytes, quint32 blocksPerFrame, quint32 finalBlocks,
                        quint32 totalFrames, quint32 sampleRate) {
    QByteArray d = "MAC " + U16LE(3990) + U16LE(0) + U32LE(descriptorBytes) + U32LE(24) +
                   QByteArray(20, '\0') + QByteArray(16, '\0');
    const QByteArray h = U16LE(2000) + U16LE(0) + U32LE(blocksPerFrame) + U32LE(finalBlocks) +
                         U32LE(totalFrames) + U16LE(16) + U16LE(2) + U32LE(sampleRate);
    return d + h;
}

QByteArray Wave(quint32 riffSize, quint32 bytesPerSecond) {
    return "RIFF" + U32LE(riffSize) + "WAVEfmt " + U32LE(16) + U16LE(1) + U16LE(2) + U32LE(44100) +
           U32LE(bytesPerSecond) + U16LE(4) + U16LE(16) + "data" + U32LE(riffSize - 36) +
           QByteArray(4, '\0');
}

using ParserFactory = std::function<std::unique_ptr<CTagParserBase>(const QString &)>;
template <class Parser>
ParserFactory Factory() {
    return [](const QString &path) { return std::make_unique<Parser>(path); };
}

bool ReadWith(const ParserFactory &make, const QString &path, TagInfo &info) {
    return make(path)->Read(info);
}

}  // namespace

TEST(MidiParser, LengthFollowsTheTempoMap) {
    // Division 480: two beats at 120 bpm (1.0 s), tempo doubles, two beats
    // (0.5 s); the second track (running status) ends at tick 2880, 960 ticks
    // after the first (0.5 s more).
    const QByteArray conductor = QByteArray(1, '\0') + Tempo(500000) + QByteArray("\x87\x40", 2) +
                                 Tempo(250000) + QByteArray("\x87\x40", 2) + kEndOfTrack;
    const QByteArray notes =
        QByteArray("\x00\x90\x3C\x64\x92\x60\x3C\x00\x00\xC0\x05\x83\x60", 13) +
        kEndOfTrack;  // note on, note off (running) at 2400, program change, end at 2880
    const struct {
        QByteArray file;
        int lengthMs;
        int durationSec;
    } cases[] = {
        {Midi(480, {conductor, notes}), 2000, 2},
        {Midi(480, {conductor}), 1500, 2},
        // Two beats at the default tempo exactly: 1.0 s is 1 whole second.
        {Midi(480, {QByteArray("\x87\x40", 2) + kEndOfTrack}), 1000, 1},
        // SMPTE: 25 frames of 40 ticks = 1000 ticks a second; 2500 ticks.
        {Midi(0xE728, {QByteArray("\x93\x44", 2) + kEndOfTrack}), 2500, 3},
        // An unknown chunk before the track is skipped.
        {Chunk("MThd", U16BE(0) + U16BE(1) + U16BE(96)) + Chunk("XFIH", "junk") +
             Chunk("MTrk", QByteArray("\x81\x40", 2) + kEndOfTrack),
         1000, 1},
    };
    const QString dir = NewTempFolder();
    for (const auto &c : cases) {
        const QString path = dir + "/tune.mid";
        ASSERT_TRUE(WriteFileBytes(path, c.file));
        EXPECT_EQ(CMidiParser(path).LengthMs(), c.lengthMs) << c.file.toHex().constData();
        TagInfo info;
        EXPECT_TRUE(CMidiParser(path).Read(info));
        EXPECT_EQ(info.durationSec, c.durationSec);
    }
}

TEST(MidiParser, RefusesBrokenFiles) {
    const QByteArray good = Midi(480, {QByteArray("\x87\x40", 2) + kEndOfTrack});
    const QByteArray cases[] = {
        Midi(0, {kEndOfTrack}),                              // division 0
        Midi(480, {}),                                       // no track
        Midi(480, {QByteArray("\x00\x3C\x64", 3)}),          // data byte without status
        Midi(480, {QByteArray("\x00\xFF\x01\x7F", 4)}),      // meta length past the chunk
        Midi(480, {QByteArray("\xFF\xFF\xFF\xFF\x7F", 5)}),  // quantity of five bytes
        Chunk("MThd", U16BE(1) + U16BE(1) + U16BE(480)) + QByteArray("MTrk\xFF\xFF\xFF\xF0", 8),
        good.left(good.size() - 3),  // chunk claims more than the file
    };
    const QString dir = NewTempFolder();
    for (const QByteArray &bytes : cases) {
        ASSERT_TRUE(WriteFileBytes(dir + "/bad.mid", bytes));
        TagInfo info;
        EXPECT_FALSE(CMidiParser(dir + "/bad.mid").Read(info)) << bytes.toHex().constData();
    }
}

TEST(WaveParser, DurationFromRiffSizeAndByteRate) {
    const QString dir = NewTempFolder();
    const struct {
        QByteArray bytes;
        bool ok;
        int durationSec;
    } cases[] = {
        {Wave(176400 * 5 + 36, 176400), true, 5},
        {Wave(176400 * 5 + 36, 0), true, 0},  // no byte rate: duration 0
        {"RIFX" + Wave(100, 176400).mid(4), false, 0},
        {Wave(100, 176400).replace(8, 4, "AVI "), false, 0},
        {Wave(100, 176400).left(47), false, 0},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteFileBytes(dir + "/a.wav", c.bytes));
        TagInfo info;
        EXPECT_EQ(CWaveParser(dir + "/a.wav").Read(info), c.ok);
        EXPECT_EQ(info.durationSec, c.durationSec);
    }
    const QString generatedWave = GeneratedMedia("wav");
    ASSERT_FALSE(generatedWave.isEmpty()) << "sox missing";
    TagInfo generated;
    EXPECT_TRUE(CWaveParser(generatedWave).Read(generated));
    EXPECT_EQ(generated.durationSec, 3);
}

TEST(ApeParser, HeadersOfBothLayouts) {
    const QString dir = NewTempFolder();
    const struct {
        QByteArray bytes;
        bool ok;
        int durationSec;
    } cases[] = {
        // 10 frames of 44100 blocks + 22050: 9.5 s at 44.1 kHz.
        {NewApeHeader(52, 44100, 22050, 10, 44100), true, 9},
        {NewApeHeader(52, 44100, 22050, 0, 44100), true, 0},
        {NewApeHeader(52, 44100, 22050, 10, 0), false, 0},
        // A duration beyond the int range becomes the smallest int.
        {NewApeHeader(52, 0xFFFFFFFF, 0, 0xFFFFFFFF, 1), true, INT_MIN},
        // A descriptor that claims to reach past the end of the file.
        {NewApeHeader(0xFFFFFFF0, 44100, 22050, 10, 44100), false, 0},
        {NewApeHeader(52, 44100, 22050, 10, 44100).left(60), false, 0},
        // An ID3v2 tag (or two) in front of the header, as some taggers write.
        {QByteArray("ID3\x03\x00\x00\x00\x00\x01\x00", 10) + QByteArray(128, '\0') +
             NewApeHeader(52, 44100, 22050, 10, 44100),
         true, 9},
        {QByteArray("ID3\x04\x00\x10\x00\x00\x00\x05", 10) + QByteArray(15, '\0') +
             QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10) +
             NewApeHeader(52, 44100, 22050, 10, 44100),
         true, 9},
        {QByteArray("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10), false, 0},  // a tag past the end
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteFileBytes(dir + "/a.ape", c.bytes));
        TagInfo info;
        EXPECT_EQ(CApeParser(dir + "/a.ape").Read(info), c.ok) << c.bytes.toHex().constData();
        if (c.ok) {
            EXPECT_EQ(info.durationSec, c.durationSec);
            EXPECT_EQ(info.channels, 2);
        }
    }
    const QString real = SampleMedia("mac-399.ape");
    if (real.isEmpty())
        QV_SKIP_MISSING("sample file mac-399.ape");
    TagInfo info;
    ASSERT_TRUE(CApeParser(real).Read(info));
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.durationSec, 3);
}

// Every own parser on truncated and corrupted copies of real files: a
// clean false or a result, never a crash or a hang.
TEST(OwnParsers, SurviveTruncatedAndCorruptedFiles) {
    const struct {
        const char *name;  // what is missing when path is empty
        QString path;
        ParserFactory make;
    } sources[] = {
        {"sample file mac-399.ape", SampleMedia("mac-399.ape"), Factory<CApeParser>()},
        {"sample file mac-390-hdr.ape", SampleMedia("mac-390-hdr.ape"), Factory<CApeParser>()},
        {"sample file real_example.wma", SampleMedia("real_example.wma"), Factory<CAsfParser>()},
        {"ffmpeg (WMA encoder)", GeneratedMedia("wma"), Factory<CAsfParser>()},
        {"sox (WAVE generator)", GeneratedMedia("wav"), Factory<CWaveParser>()},
    };
    const QString dir = NewTempFolder();
    const QByteArray midi =
        Midi(480, {QByteArray(1, '\0') + Tempo(400000) +
                   QByteArray("\x83\x60\x90\x3C\x64\x83\x60\x3C\x00", 9) + kEndOfTrack});
    ASSERT_TRUE(WriteFileBytes(dir + "/src.mid", midi));
    std::mt19937 random(1234);
    QStringList missing;
    for (const auto &source : sources) {
        QByteArray bytes = ReadFileBytes(source.path);
        if (bytes.isEmpty()) {
            missing << source.name;
            continue;
        }
        bytes.truncate(qMin<qsizetype>(bytes.size(), 64 * 1024));
        TagInfo info;
        // No format's header fits in 30 bytes; longer cuts may still hold a
        // whole header and read.
        for (int cut : {0, 1, 4, 6, 16, 29, 31, 40, 51, 75, 100, 200, 1000}) {
            ASSERT_TRUE(WriteFileBytes(dir + "/cut", bytes.left(cut)));
            const bool read = ReadWith(source.make, dir + "/cut", info);
            if (cut < 30) {
                EXPECT_FALSE(read) << source.path.toStdString() << " " << cut;
            }
        }
        for (int round = 0; round < 200; ++round) {
            QByteArray broken = bytes;
            for (int i = 0; i < 4; ++i)
                broken[random() % qMin<qsizetype>(broken.size(), 600)] = char(random());
            ASSERT_TRUE(WriteFileBytes(dir + "/broken", broken));
            ReadWith(source.make, dir + "/broken", info);
        }
    }
    // A cut-off MIDI file is read up to its last whole event: never longer
    // than the whole file, and refused while no time is left.
    const qint64 wholeMs = CMidiParser(dir + "/src.mid").LengthMs();
    EXPECT_EQ(wholeMs, 800);
    for (int cut = 0; cut < midi.size(); ++cut) {
        ASSERT_TRUE(WriteFileBytes(dir + "/cut.mid", midi.left(cut)));
        const qint64 cutMs = CMidiParser(dir + "/cut.mid").LengthMs();
        EXPECT_TRUE(cutMs == -1 || (cutMs > 0 && cutMs <= wholeMs)) << cut << " " << cutMs;
    }
    if (!missing.isEmpty())
        QV_SKIP_MISSING(missing.join(", ").toStdString());
}
