// MIDI: the file reader's tempo map and bounds, the same length for the tag
// reader and playback, and synthesis through the graph into PCM.
#include "library/midiparser.h"
#include "library/tagreader.h"
#include "playback/asyncfilestream.h"
#include "playback/audiorenderer.h"
#include "playback/filtergraph.h"
#include "playback/midiparser.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include "tests/playback/playbacktestutil.h"

#include <cmath>

namespace {

// Encodes n as a MIDI variable-length quantity: seven bits per byte, most significant first, with
// the high bit set on every byte but the last. For example, 960 = 0x3C0 becomes 0x87 0x40, and 0
// becomes the single byte 0x00.
QByteArray VarLen(quint32 n) {
    QByteArray b(1, static_cast<char>(n & 0x7F));
    while (n >>= 7)
        b.prepend(static_cast<char>((n & 0x7F) | 0x80));
    return b;
}

// Writes the low `bytes` bytes of v big-endian, as MIDI header and chunk fields are stored;
// Be(500000, 3) gives 07 A1 20.
QByteArray Be(quint32 v, int bytes) {
    QByteArray b;
    for (int i = bytes - 1; i >= 0; --i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    return b;
}

// One second of A4 at 120 bpm, then half a second of C5 at 240 bpm (960
// ticks each at 480 per quarter); the second note ends by running status.
QByteArray TwoNoteTrack() {
    QByteArray t;
    // A tempo of 500000 µs per quarter: the 960 ticks that follow are two quarters at 480 per
    // quarter, one second.
    t += VarLen(0) + QByteArray("\xFF\x51\x03", 3) + Be(500000, 3);
    t += VarLen(0) + QByteArray("\xC0\x00", 2) + VarLen(0) + QByteArray("\x90\x45\x64", 3);
    t += VarLen(960) + QByteArray("\x80\x45\x00", 3);
    // 250000 µs per quarter halves each tick, so the next 960 ticks take 0.5 s and the track ends
    // at 1.5 s, which is 15000000 in 100 ns units.
    t += VarLen(0) + QByteArray("\xFF\x51\x03", 3) + Be(250000, 3);
    t += VarLen(0) + QByteArray("\x90\x48\x64", 3);
    // Two data bytes with no status byte. The parser must reuse the previous status, 0x90, and
    // with velocity 0 that ends the note.
    t += VarLen(960) + QByteArray("\x48\x00", 2);
    t += VarLen(0) + QByteArray("\xFF\x2F\x00", 3);
    return t;
}

// A format 0 header with one track and 480 ticks per quarter, followed by a single MTrk chunk. The
// chunk's length field is a separate argument, so a case can make it disagree with the bytes.
QByteArray MidiFile(const QByteArray &track, quint32 declaredLength) {
    return QByteArray("MThd") + Be(6, 4) + Be(0, 2) + Be(1, 2) + Be(480, 2) + QByteArray("MTrk") +
           Be(declaredLength, 4) + track;
}

bool Parse(const QByteArray &bytes, MidiTimeline *timeline) {
    return ParseMidiFile(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                         static_cast<std::size_t>(bytes.size()), timeline);
}

// The length the MIDI parser filter of playback gives the file, or -1 when
// it refuses it.
qint64 PlaybackLengthMs(const QString &path) {
    CAsyncFileStream stream;
    if (!stream.OpenStream(0, path))
        return -1;
    CFilterGraph graph;
    auto reader = std::make_shared<CFileStreamReader>(&stream);
    reader->SetSubtype(MEDIATYPE_Midi);
    FilterPtr parser = CreateMidiParser();
    graph.AddFilter(reader);
    graph.AddFilter(parser);
    if (graph.ConnectDirect(reader->GetPin(0), parser->GetPin(0)) != S_OK)
        return -1;
    REFERENCE_TIME duration = -1;
    // The duration comes from the parser's output pin straight after the input connects, with no
    // Render. Dividing by 10000 turns 100 ns units into milliseconds.
    if (static_cast<CMidiParserOutputPin *>(parser->GetPin(1))->GetDuration(&duration) != S_OK)
        return -1;
    return duration / 10000;
}

// Root mean square over [from, to). Indices past the end of pcm add nothing but still count in the
// divisor, and an empty range gives 0.
double Rms(const std::vector<std::int16_t> &pcm, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to && i < pcm.size(); ++i)
        sum += static_cast<double>(pcm[i]) * pcm[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

}  // namespace

TEST(MidiFile, SumsTheTempoMapAndBoundsEveryLength) {
    const QByteArray track = TwoNoteTrack();
    MidiTimeline timeline;
    ASSERT_TRUE(Parse(MidiFile(track, static_cast<quint32>(track.size())), &timeline));
    EXPECT_EQ(timeline.duration, 15000000);
    // Five events are expected: the program change, two note-ons and two note ends. The tempo and
    // end-of-track meta events are not counted among them.
    ASSERT_EQ(timeline.events.size(), 5u);
    EXPECT_EQ(timeline.events[2].time, 10000000);  // the first note off, at 1 s
    EXPECT_EQ(timeline.events[4].status, 0x90);    // running status kept
    EXPECT_EQ(timeline.events[4].time, 15000000);

    // A track that claims more bytes than the file has: read up to the end.
    ASSERT_TRUE(Parse(MidiFile(track.left(track.size() - 6), 100000), &timeline));
    EXPECT_EQ(timeline.events.size(), 4u);

    struct Bad {
        const char *name;
        QByteArray bytes;
    };
    const Bad bad[] = {
        {"header only", QByteArray("MThd") + Be(6, 4) + Be(0, 2) + Be(1, 2) + Be(480, 2)},
        {"not midi", QByteArray("RIFF0000WAVEfmt ")},
        {"format 2",
         QByteArray("MThd") + Be(6, 4) + Be(2, 2) + Be(1, 2) + Be(480, 2) + "MTrk" + Be(0, 4)},
        {"running status first", MidiFile(VarLen(0) + QByteArray("\x45\x64", 2), 3)},
        {"endless var length", MidiFile(QByteArray(8, '\xFF'), 8)},
        // No time: nothing to play.
        {"tempo and end at the start",
         MidiFile(VarLen(0) + QByteArray("\xFF\x51\x03", 3) + Be(500000, 3) + VarLen(0) +
                      QByteArray("\xFF\x2F\x00", 3),
                  13)},
        // The slowest tempo over the longest deltas: far past any 100 ns time.
        {"time past the 100 ns range",
         [] {
             // Three deltas of 0x0FFFFFFF, the largest value four variable-length bytes hold, at
             // tempo 0xFFFFFF, the largest three bytes hold.
             QByteArray t = VarLen(0) + QByteArray("\xFF\x51\x03", 3) + Be(0xFFFFFF, 3);
             for (int i = 0; i < 3; ++i)
                 t += VarLen(0x0FFFFFFF) + QByteArray("\x90\x45\x64", 3);
             return MidiFile(t, static_cast<quint32>(t.size()));
         }()},
    };
    // Each input must make ParseMidiFile fail. "endless var length" has the continuation bit set
    // on all eight bytes, and "running status first" gives data bytes with no earlier status to
    // reuse.
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        MidiTimeline t;
        EXPECT_FALSE(Parse(b.bytes, &t));
    }
}

// The tag reader and playback read every file through the same reader: the
// same length, or both refuse it.
TEST(MidiFile, TagsAndPlaybackAgreeOnLengthAndLimits) {
    const QByteArray track = TwoNoteTrack();  // 1.5 s
    const QByteArray whole = MidiFile(track, static_cast<quint32>(track.size()));
    const QByteArray noteOn = VarLen(0) + QByteArray("\x90\x45\x64", 3);
    const QByteArray endOfTrack = VarLen(0) + QByteArray("\xFF\x2F\x00", 3);
    // A note-on at tick 0, its end after `ticks`, then the end of the track. With no tempo event,
    // 480 ticks are expected to last 500 ms.
    const auto note = [&](quint32 ticks) {
        return noteOn + VarLen(ticks) + QByteArray("\x80\x45\x00", 3) + endOfTrack;
    };
    const auto header = [](quint32 tracks) {
        return QByteArray("MThd") + Be(6, 4) + Be(1, 2) + Be(tracks, 2) + Be(480, 2);
    };
    const auto chunk = [](const char *id, const QByteArray &body) {
        return QByteArray(id) + Be(static_cast<quint32>(body.size()), 4) + body;
    };
    // The most tracks a header can declare, each half a second long but the
    // last, which lasts one second.
    QByteArray manyTracks = header(65535);
    // 65535 chunks, the most a 16-bit count allows, with only the last at 960 ticks. The expected
    // 1000 ms shows the length is that of the longest track, not a sum.
    for (int i = 0; i < 65535; ++i)
        manyTracks += chunk("MTrk", note(i == 65534 ? 960 : 480));
    // Appends an unknown "XFIH" chunk of zeros so that the file is exactly `size` bytes: 8 bytes
    // of id and length plus a body of size - whole.size() - 8.
    const auto padded = [&](qint64 size) {
        return whole +
               chunk("XFIH", QByteArray(static_cast<qsizetype>(size - whole.size() - 8), 0));
    };
    // In the tempo 0 case, 960 ticks at the earlier 250000 µs per quarter give 500 ms. The extra
    // chunk beyond the declared count would add 9600 ticks, yet the expected 500 ms shows it is
    // ignored. Cutting to 12 bytes stops inside the 14-byte header.
    const struct {
        const char *name;
        QByteArray bytes;
        qint64 lengthMs;  // -1: refused
    } cases[] = {
        {"whole", whole, 1500},
        {"cut off inside the last note", whole.left(whole.size() - 6), 1000},
        {"cut off inside the header", whole.left(12), -1},
        {"tempo 0 keeps the tempo before it",
         header(1) +
             chunk("MTrk", VarLen(0) + QByteArray("\xFF\x51\x03", 3) + Be(250000, 3) + VarLen(0) +
                               QByteArray("\xFF\x51\x03", 3) + Be(0, 3) + note(960)),
         500},
        {"65535 tracks", manyTracks, 1000},
        {"tracks beyond the declared count",
         header(1) + chunk("MTrk", note(480)) + chunk("MTrk", note(9600)), 500},
        {"at the size limit", padded(kMaxMidiFileBytes), 1500},
        {"above the size limit", padded(kMaxMidiFileBytes + 1), -1},
        {"empty file", QByteArray(), -1},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("tune.mid");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        // The library parser, the playback filter and the tag reader must agree. The tag duration
        // rounds up to whole seconds (1500 ms gives 2, 500 gives 1), and it must be 0 for a
        // refused file.
        EXPECT_EQ(CMidiParser(path).LengthMs(), c.lengthMs);
        EXPECT_EQ(PlaybackLengthMs(path), c.lengthMs);
        TagInfo info;
        EXPECT_EQ(ReadTagInfo(path, info), c.lengthMs >= 0);
        EXPECT_EQ(info.durationSec, c.lengthMs >= 0 ? (c.lengthMs + 999) / 1000 : 0);
    }
}

TEST(MidiSynthesis, GraphTurnsMidiIntoPcmAndSeeks) {
    // Synthesis needs a SoundFont, so without one the test is skipped.
    if (FindSoundFont().isEmpty())
        QV_SKIP_MISSING("a General MIDI SoundFont (timgm6mb-soundfont)");
    QTemporaryDir dir;
    const QString path = dir.filePath("two.mid");
    const QByteArray track = TwoNoteTrack();
    ASSERT_TRUE(WriteFileBytes(path, MidiFile(track, static_cast<quint32>(track.size()))));
    std::vector<std::int16_t> pcm;
    CAsyncFileStream stream;
    ASSERT_TRUE(stream.OpenStream(0, path));
    CFilterGraph graph;
    graph.SetRendererFactory([&pcm] {
        return std::make_shared<CAudioRenderer>("recorder",
                                                std::make_unique<CRecordingOutput>(&pcm));
    });
    auto reader = std::make_shared<CFileStreamReader>(&stream);
    reader->SetSubtype(MEDIATYPE_Midi);
    FilterPtr parser = CreateMidiParser();
    graph.AddFilter(reader);
    graph.AddFilter(parser);
    ASSERT_EQ(graph.ConnectDirect(reader->GetPin(0), parser->GetPin(0)), S_OK);
    ASSERT_EQ(graph.Render(parser->GetPin(1)), S_OK);
    // Render must insert the synthesizer as the third filter, after the reader and the parser.
    EXPECT_EQ(graph.EnumFilters()[2]->Name(), "MIDI Synthesizer");
    REFERENCE_TIME duration = 0;
    graph.GetDuration(&duration);
    EXPECT_EQ(duration, 15000000);

    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return graph.IsComplete(); }, 5000));
    graph.Stop();
    // 1.5 s of stereo frames, sounding in both notes.
    EXPECT_NEAR(static_cast<double>(pcm.size()), 1.5 * 44100 * 2, 2 * 4410);
    // The first window is the first second, the A4 note. The second window runs from 1.05 s (44100
    // × 2 + 4410 samples) to 1.5 s, inside the C5 note.
    EXPECT_GT(Rms(pcm, 0, 44100 * 2), 50);
    EXPECT_GT(Rms(pcm, 44100 * 2 + 4410, 44100 * 3), 50);

    // From 1.0 s: only the second note remains.
    pcm.clear();
    REFERENCE_TIME target = 10000000;
    ASSERT_EQ(graph.SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                 AM_SEEKING_NoPositioning),
              S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return graph.IsComplete(); }, 5000));
    graph.Stop();
    // From 1.0 s only 0.5 s is left, 44100 samples, with the same 0.1 s tolerance.
    EXPECT_NEAR(static_cast<double>(pcm.size()), 0.5 * 44100 * 2, 2 * 4410);
}
