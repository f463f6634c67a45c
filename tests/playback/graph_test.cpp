// The media graph end to end through the null renderer: parsers, decoders,
// rendering, the file fallback, state changes, seeking and volume.
#include "playback/asyncfilestream.h"
#include "playback/audiorenderer.h"
#include "playback/ffmpegparser.h"
#include "playback/filtergraph.h"
#include "playback/wmdemux.h"
#include "tests/common/testutil.h"
#include "tests/playback/playbacktestutil.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Length of the tone in the first test. Both its end-position bound and its last-status bound are
// measured against it.
constexpr double kToneSec = 1.5;

// Keeps the position of the last line that starts with "state=", which is where the player stood
// at its final status report. It gives -1 when there is no such line or that line has no pos=
// value, and -1 fails every positive bound below.
double LastStatusPosition(const QvPlayResult &r) {
    double last = -1;
    for (const QString &line : r.lines)
        if (line.startsWith("state="))
            last = PositionOf(line);
    return last;
}

// reader -> MPEG splitter -> rendered, over a stream the caller keeps.
HRESULT BuildMpegGraph(CFilterGraph &graph, CAsyncFileStream &stream) {
    // The reader is handed the address of the caller's stream, so that stream has to stay open for
    // as long as the graph uses it.
    auto reader = std::make_shared<CFileStreamReader>(&stream);
    FilterPtr splitter = CreateMpegAudioSplitter();
    graph.AddFilter(reader);
    graph.AddFilter(splitter);
    // Only the reader-to-splitter link is made by hand. Render then completes the chain from the
    // splitter's output pin, pin 1. A failed connection is returned at once, without rendering.
    HRESULT hr = graph.ConnectDirect(reader->GetPin(0), splitter->GetPin(0));
    return SUCCEEDED(hr) ? graph.Render(splitter->GetPin(1)) : hr;
}

// Gives the current position in 100 ns units. The HRESULT is ignored, so a call that writes
// nothing reads as 0.
REFERENCE_TIME Position(CFilterGraph &graph) {
    REFERENCE_TIME p = 0;
    graph.GetCurrentPosition(&p);
    return p;
}

}  // namespace

// Each case runs qvplay with the null renderer and compares the graph kind named on its "graph"
// line, so a file that falls to the wrong graph fails even if it plays.
TEST(MediaGraph, EveryFormatPlaysToTheEndWithItsDuration) {
    QTemporaryDir dir;
    struct Case {
        const char *file;
        const char *graph;
    };
    const Case cases[] = {{"tone.mp3", "mpeg"}, {"tone.wav", "wave"}, {"tone.ogg", "file->file"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        ASSERT_TRUE(MakeTone(path, kToneSec));
        // 15 s is the kill limit. A killed run leaves exitCode at -1, so the expectation of 0 also
        // catches a hang.
        QvPlayResult r = RunQvPlay({"--renderer", "null", path}, 15000);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.graph, c.graph);
        // MP3 adds an encoder delay and padding of a few frames.
        EXPECT_NEAR(r.endPositionSec, kToneSec, 0.1);
        // The position moved in real time up to the end.
        EXPECT_GT(LastStatusPosition(r), kToneSec - 0.4);
        // Ten or more lines shows the tool kept reporting while it played, not only at its start
        // and end.
        EXPECT_GE(r.lines.size(), 10);
    }
}

TEST(MediaGraph, DamagedFilesFailOrEndEarlyWithoutHanging) {
    QTemporaryDir dir;
    const QString mp3 = dir.filePath("tone.mp3");
    ASSERT_TRUE(MakeTone(mp3, 3.0));
    // Every damaged variant is cut from this one 3 s MP3, so each keeps a valid start.
    const QByteArray bytes = ReadFileBytes(mp3);

    // Cut in half: plays what is there and ends.
    const QString cut = dir.filePath("cut.mp3");
    // Half of a 3 s file holds about 1.5 s of audio, so a last position above 1.0 s shows that
    // most of what is left was played.
    ASSERT_TRUE(WriteFileBytes(cut, bytes.left(bytes.size() / 2)));
    QvPlayResult r = RunQvPlay({"--renderer", "null", cut}, 15000);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GT(LastStatusPosition(r), 1.0);

    // A valid start followed by garbage: decodes the good part, skips the rest.
    QByteArray garbage = bytes.left(bytes.size() / 3);
    // The bytes come from a fixed formula, so the damaged file is the same on every run.
    for (int i = 0; i < 20000; ++i)
        garbage.append(static_cast<char>((i * 7919) & 0xFF));
    const QString mixed = dir.filePath("mixed.mp3");
    ASSERT_TRUE(WriteFileBytes(mixed, garbage));
    r = RunQvPlay({"--renderer", "null", mixed}, 15000);
    // Only a hang is ruled out here. Any exit code passes except the -1 that RunQvPlay leaves
    // after killing the tool.
    EXPECT_NE(r.exitCode, -1);

    // Nothing playable at all: a clear failure.
    struct Bad {
        const char *name;
        QByteArray content;
    };
    // The three inputs are an empty file, a 16-byte RIFF/WAVE header that stops at the fmt chunk
    // id, and 4096 identical bytes. Each must end with exit code 2.
    const Bad bad[] = {{"empty.mp3", QByteArray()},
                       {"text.wav", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16)},
                       {"noise.bin", QByteArray(4096, '\x5A')}};
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        const QString path = dir.filePath(b.name);
        ASSERT_TRUE(WriteFileBytes(path, b.content));
        r = RunQvPlay({"--renderer", "null", path}, 15000);
        EXPECT_EQ(r.exitCode, 2);
    }
}

TEST(MediaGraph, RenderBuildsDecoderAndRendererAndRunsPausesSeeksStops) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.mp3");
    ASSERT_TRUE(MakeTone(path, 4.0));
    CAsyncFileStream stream;
    ASSERT_TRUE(stream.OpenStream(0, path));
    CFilterGraph graph;
    // Exactly S_OK is required, not just any success code.
    ASSERT_EQ(BuildMpegGraph(graph, stream), S_OK);
    std::vector<std::string> names;
    // The expected order is the two filters added by hand, then the decoder and the renderer that
    // Render inserted. The removal step below relies on the renderer being last.
    for (const FilterPtr &f : graph.EnumFilters())
        names.push_back(f->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"File Stream Reader", "MPEG-I Stream Splitter",
                                               "MPEG Layer-3 Decoder", "Default Audio Renderer"}));

    REFERENCE_TIME duration = 0;
    ASSERT_EQ(graph.GetDuration(&duration), S_OK);
    // REFERENCE_TIME counts 100 ns units, so 1e7 is one second. The waits and seeks below use
    // 3000000 = 0.3 s, 25000000 = 2.5 s and 30000000 = 3.0 s.
    EXPECT_NEAR(duration / 1e7, 4.0, 0.1);

    ASSERT_EQ(graph.Run(), S_OK);
    // Playback must have passed 0.3 s, so the pause below stops a clock that is really moving.
    ASSERT_TRUE(WaitFor([&] { return Position(graph) > 3000000; }, 5000));
    // Paused: the position stands still.
    ASSERT_EQ(graph.Pause(), S_OK);
    FILTER_STATE state;
    ASSERT_EQ(graph.GetState(10, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    // The first sleep lets the pause settle. The position is then sampled twice, 300 ms apart, and
    // may drift by less than 200000 units, that is 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const REFERENCE_TIME paused = Position(graph);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(std::llabs(Position(graph) - paused), 200000);

    // Seeking while paused, then running from there.
    REFERENCE_TIME target = 25000000;
    // Only the current position moves. AM_SEEKING_NoPositioning leaves the stop position as it
    // was.
    ASSERT_EQ(graph.SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                 AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_NEAR(Position(graph) / 1e7, 2.5, 0.15);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return graph.IsComplete(); }, 5000));
    // At completion the position must equal the duration exactly, not approximately.
    EXPECT_EQ(Position(graph), duration);

    // Seeking back after the end plays again.
    target = 30000000;
    // The graph is still running after completion. This seek to 3.0 s must clear IsComplete and
    // reach the end again with no further Run call.
    ASSERT_EQ(graph.SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                 AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_FALSE(graph.IsComplete());
    ASSERT_TRUE(WaitFor([&] { return graph.IsComplete(); }, 5000));

    ASSERT_EQ(graph.Stop(), S_OK);
    ASSERT_EQ(graph.GetState(10, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    // Removing a filter disconnects it from its neighbours.
    FilterPtr renderer = graph.EnumFilters().back();
    ASSERT_EQ(graph.RemoveFilter(renderer), S_OK);
    EXPECT_FALSE(renderer->GetPin(0)->IsConnected());
    EXPECT_EQ(graph.EnumFilters().size(), 3u);
}

TEST(MediaGraph, VolumeAndBalanceAreAppliedInSoftware) {
    // 0.5 full scale on both channels, through a renderer that records.
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wav");
    ASSERT_TRUE(MakeTone(path, 0.5));
    struct Case {
        long volume, balance;
        double leftGain, rightGain;
    };
    // Settings are in hundredths of a decibel. -600 gives 10^(-0.3) ≈ 0.501, and a balance of 2000
    // cuts the left side by 20 dB to 0.1 while the right stays at 1.0. A negative balance cuts the
    // right side, and -10000 is expected to be silence.
    const Case cases[] = {{0, 0, 1.0, 1.0},
                          {-600, 0, 0.501, 0.501},
                          {0, 2000, 0.1, 1.0},
                          {0, -600, 1.0, 0.501},
                          {-10000, 0, 0.0, 0.0}};
    // The first case, at full volume and centred, fills reference, so every case is compared
    // sample by sample with unattenuated output.
    std::vector<std::int16_t> reference;
    for (const Case &c : cases) {
        // Packs both settings into one trace value, volume × 100000 + balance; for example, -600
        // and 0 give -60000000.
        SCOPED_TRACE(c.volume * 100000 + c.balance);
        std::vector<std::int16_t> pcm;
        CAsyncFileStream stream;
        ASSERT_TRUE(stream.OpenStream(0, path));
        CFilterGraph graph;
        // Each case's graph gets its own recorder writing into that case's pcm vector, so no sound
        // device is involved.
        graph.SetRendererFactory([&pcm] {
            return std::make_shared<CAudioRenderer>("recorder",
                                                    std::make_unique<CRecordingOutput>(&pcm));
        });
        // This value is the one the recorded gains must show, because the only other put_Volume
        // call, below, is rejected.
        EXPECT_EQ(graph.put_Volume(c.volume), E_NOTIMPL);  // stored; no renderer yet
        auto reader = std::make_shared<CFileStreamReader>(&stream);
        reader->SetSubtype(MEDIASUBTYPE_WAVE);
        FilterPtr parser = CreateWaveParser();
        graph.AddFilter(reader);
        graph.AddFilter(parser);
        ASSERT_EQ(graph.ConnectDirect(reader->GetPin(0), parser->GetPin(0)), S_OK);
        ASSERT_EQ(graph.Render(parser->GetPin(1)), S_OK);
        EXPECT_EQ(graph.put_Balance(c.balance), S_OK);
        // A positive volume is out of range. It must be rejected and leave the volume set earlier
        // in force.
        EXPECT_EQ(graph.put_Volume(20), E_INVALIDARG);
        ASSERT_EQ(graph.Run(), S_OK);
        ASSERT_TRUE(WaitFor([&] { return graph.IsComplete(); }, 5000));
        graph.Stop();
        ASSERT_EQ(pcm.size(), 44100u);  // 0.5 s of stereo frames
        if (reference.empty())
            reference = pcm;
        // Every 997th sample from index 1000 is checked. Even indices are left and odd are right,
        // so 1000 is left and 1997 is right. The tolerance is 2 plus 1% of the reference sample.
        for (std::size_t i = 1000; i < pcm.size(); i += 997) {
            const double gain = (i % 2 == 0) ? c.leftGain : c.rightGain;
            EXPECT_NEAR(pcm[i], reference[i] * gain, 2 + std::abs(reference[i]) * 0.01);
        }
    }
}

// Each present fixture must report its graph kind and end within 20 ms of its known length.
TEST(MediaGraph, FixtureFormatsPlayToTheEnd) {
    struct Case {
        const char *file;
        const char *graph;
        double seconds;
    };
    const Case cases[] = {{"mac-399.ape", "bass", 3.55}, {"sinewave.flac", "bass", 3.55},
                          {"tagged.tta", "bass", 3.68},  {"tagged.wv", "bass", 3.55},
                          {"lossless.wma", "asf", 3.55}, {"silence-1.wma", "asf", 3.71}};
    QStringList missing;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = FixturePath(QString("media/") + c.file);
        // Missing fixtures are collected rather than failing. The skip happens only after every
        // present fixture was checked.
        if (path.isEmpty()) {
            missing << c.file;
            continue;
        }
        QvPlayResult r = RunQvPlay({"--renderer", "null", path}, 15000);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.graph, c.graph);
        EXPECT_NEAR(r.endPositionSec, c.seconds, 0.02);
        // The same scan as LastStatusPosition: the last status position must come within 0.4 s of
        // the end.
        double last = -1;
        for (const QString &line : r.lines)
            if (line.startsWith("state="))
                last = PositionOf(line);
        EXPECT_GT(last, c.seconds - 0.4);
    }
    if (!missing.isEmpty())
        QV_SKIP_MISSING("sample files " << missing.join(", ").toStdString());
}

TEST(MediaGraph, WindowsMediaDemuxComesFromItsLibrary) {
    FilterPtr demux;
    EXPECT_EQ(CreateWindowsMediaDemux(QString(QV_DIST_DIR) + "/", &demux), S_OK);
    ASSERT_NE(demux, nullptr);
    EXPECT_EQ(demux->GetPinCount(), 1);  // the input; outputs come with a connection

    QTemporaryDir dir;
    // The directory holds no demux library, so creation fails. The output pointer must come back
    // null even though it held a demux before the call.
    EXPECT_EQ(CreateWindowsMediaDemux(dir.path() + "/", &demux), REGDB_E_KEYMISSING);
    EXPECT_EQ(demux, nullptr);
    // A library without the entry point.
    ASSERT_TRUE(QFile::copy(QString(QV_DIST_DIR) + "/codecs/libbass_ape.so",
                            dir.path() + "/" + kWindowsMediaDemuxLibrary));
    // Here the library loads but the entry point lookup fails, and that must report the same code
    // as a missing library.
    EXPECT_EQ(CreateWindowsMediaDemux(dir.path() + "/", &demux), REGDB_E_KEYMISSING);
}
