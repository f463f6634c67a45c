// The playback engine end to end (null renderer): the wave tap with the
// equaliser, every file kind through CDShowPlayerWrapper, cue spans, a file
// that grows while it plays, seeking rules, volume and the visualiser data.
#include "net/downloadbridge.h"
#include "playback/dshowplayerwrapper.h"
#include "playback/equalizer.h"
#include "playback/midiparser.h"
#include "playback/spectrum.h"
#include "playback/wavedatafilter.h"
#include "tests/common/testutil.h"
#include "tests/playback/playbacktestutil.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

const QString kProgramDir = QString(QV_DIST_DIR) + "/";

std::unique_ptr<CDShowPlayerWrapper> MakeEngine(DownloadStatusSource downloads = nullptr) {
    return std::make_unique<CDShowPlayerWrapper>(std::move(downloads), kProgramDir);
}

// A download whose expected size is known and that is still running.
class CFakeDownload : public IDownloadStatus {
public:
    explicit CFakeDownload(std::int64_t total) : m_total(total) {}
    std::int64_t ExpectedTotalBytes() override { return m_total; }
    bool IsDownloadActive() override { return true; }

private:
    std::int64_t m_total;
};

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Interleaved 16-bit stereo sine.
std::vector<std::int16_t> Sine(double hz, int frames, double amplitude) {
    std::vector<std::int16_t> pcm(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const auto v =
            static_cast<std::int16_t>(amplitude * 32767 * std::sin(2 * M_PI * hz * i / 44100.0));
        pcm[2 * i] = pcm[2 * i + 1] = v;
    }
    return pcm;
}

double Rms(const std::vector<std::int16_t> &pcm, size_t from) {
    double sum = 0;
    for (size_t i = from; i < pcm.size(); ++i)
        sum += static_cast<double>(pcm[i]) * pcm[i];
    return std::sqrt(sum / static_cast<double>(pcm.size() - from));
}

// Passes a sine through the tap in 4096-byte samples; returns the output
// RMS over the second half divided by the input RMS there.
double TapGain(CWaveDataFilter &tap, double hz) {
    const std::vector<std::int16_t> in = Sine(hz, 44100, 0.1);
    std::vector<std::int16_t> out;
    const size_t perSample = 1024 * 2;
    for (size_t at = 0; at < in.size(); at += perSample) {
        const size_t n = std::min(perSample, in.size() - at);
        CMediaSample sample(static_cast<long>(n * 2));
        std::memcpy(sample.GetPointer(), in.data() + at, n * 2);
        sample.SetActualDataLength(static_cast<long>(n * 2));
        EXPECT_EQ(tap.Transform(&sample), S_OK);
        const auto *data = reinterpret_cast<const std::int16_t *>(sample.GetPointer());
        out.insert(out.end(), data, data + n);
    }
    return Rms(out, out.size() / 2) / Rms(in, in.size() / 2);
}

QByteArray Be(quint32 v, int bytes) {
    QByteArray b;
    for (int i = bytes - 1; i >= 0; --i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    return b;
}

// One second of A4 at 120 bpm (960 ticks at 480 per quarter).
QByteArray OneNoteMidi() {
    QByteArray t;
    t += QByteArray("\x00\xFF\x51\x03", 4) + Be(500000, 3);
    t += QByteArray("\x00\xC0\x00\x00\x90\x45\x64", 7);
    t += QByteArray("\x87\x40\x80\x45\x00", 5);  // delta 960
    t += QByteArray("\x00\xFF\x2F\x00", 4);
    return QByteArray("MThd") + Be(6, 4) + Be(0, 2) + Be(1, 2) + Be(480, 2) + QByteArray("MTrk") +
           Be(static_cast<quint32>(t.size()), 4) + t;
}

}  // namespace

TEST(WaveTap, AcceptsOnlyPcmEqualisesAndCapturesOrDrops) {
    CEqualizer eq;
    eq.InitEqualizer(kEqBands);
    CWaveDataFilter tap(&eq);
    EXPECT_EQ(tap.CheckInputType(MakePcmMediaType(2, 44100, 2, false)), S_OK);
    EXPECT_EQ(tap.CheckInputType(MakePcmMediaType(2, 44100, 3, false)),
              S_OK);  // 24-bit: passed, not captured
    EXPECT_EQ(tap.CheckInputType(MakePcmMediaType(2, 44100, 4, true)), E_INVALIDARG);
    EXPECT_EQ(tap.CheckInputType(MakePcmMediaType(6, 44100, 2, false)),
              E_INVALIDARG);  // extensible
    CMediaType stream;
    stream.majortype = MEDIATYPE_Stream;
    EXPECT_EQ(tap.CheckInputType(stream), E_INVALIDARG);

    ASSERT_EQ(tap.SetCaptureFormat(MakePcmMediaType(2, 44100, 2, false)), S_OK);
    EXPECT_EQ(tap.ChannelCount(), 2);

    eq.SetEnabled(true);
    // All bands at 0 dB: the samples pass untouched.
    EXPECT_NEAR(TapGain(tap, 1000), 1.0, 1e-9);
    // +12 dB on the 1 kHz band raises a 1 kHz tone, not a 100 Hz one.
    eq.SetBandGain(4, 12.0f);
    const double at1k = TapGain(tap, 1000);
    const double at100 = TapGain(tap, 100);
    EXPECT_GT(at1k, 2.5);
    EXPECT_NEAR(at100, 1.0, 0.15);

    // The captured ring holds the equalised signal; buffering zeroes it.
    std::vector<float> slice(64);
    int counter = 0;
    tap.ReadSlice(slice.data(), 64, 0, counter);
    float peak = 0;
    for (float v : slice)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
    tap.SetBuffering(true);
    TapGain(tap, 1000);
    tap.ReadSlice(slice.data(), 64, 0, counter);
    for (float v : slice)
        EXPECT_EQ(v, 0.0f);
    tap.SetBuffering(false);

    // While stopping, samples are accepted and neither changed nor captured.
    tap.SetStopping(true);
    auto sample = std::make_shared<CMediaSample>(8);
    std::memset(sample->GetPointer(), 0x11, 8);
    sample->SetActualDataLength(8);
    EXPECT_EQ(tap.Receive(sample), S_OK);
    EXPECT_EQ(sample->GetPointer()[0], 0x11);
    tap.SetStopping(false);
}

TEST(Engine, EveryFileKindPlaysToTheEndWithItsDuration) {
    QTemporaryDir dir;
    struct Case {
        QString file;
        double seconds;
    };
    std::vector<Case> cases;
    for (const char *name : {"tone.mp3", "tone.wav", "tone.flac", "tone.wv", "tone.ogg"}) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(MakeTone(path, 1.0)) << name;
        cases.push_back({path, 1.0});
    }
    // A cached track whose first bytes are not recognised still plays as MPEG.
    const QByteArray mp3 = ReadFileBytes(dir.filePath("tone.mp3"));
    ASSERT_TRUE(WriteFileBytes(dir.filePath("cached.seg"), QByteArray(3, '\0') + mp3));
    cases.push_back({dir.filePath("cached.seg"), 1.0});
    // What the test cannot make itself; a missing piece is reported after
    // the other cases ran.
    QStringList missing;
    if (FindSoundFont().isEmpty()) {
        missing << "a General MIDI SoundFont";
    } else {
        ASSERT_TRUE(WriteFileBytes(dir.filePath("note.mid"), OneNoteMidi()));
        cases.push_back({dir.filePath("note.mid"), 1.0});
    }
    const std::pair<const char *, double> samples[] = {
        {"mac-399.ape", 3.55}, {"tagged.tta", 3.68}, {"lossless.wma", 3.55}};
    for (const auto &[name, seconds] : samples) {
        const QString path = FixturePath(QString("media/") + name);
        if (path.isEmpty())
            missing << QString("sample file ") + name;
        else
            cases.push_back({path, seconds});
    }

    auto engine = MakeEngine();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ASSERT_TRUE(engine->Open(c.file, 0));
        EXPECT_EQ(engine->GetState(), Opened);
        EXPECT_NEAR(engine->GetDuration(), c.seconds, 0.1);
        ASSERT_TRUE(engine->Play());
        const std::vector<int> seen =
            PollUntilEnd(*engine, static_cast<int>(c.seconds * 1000) + 8000);
        EXPECT_EQ(seen, (std::vector<int>{Playing, Stopped}));
        EXPECT_EQ(engine->GetChannelCount(), 2);  // the tap sits in front of the renderer
        EXPECT_TRUE(engine->Stop());
        EXPECT_EQ(engine->GetState(), Stopped);
    }

    // Nothing playable: a clear failure.
    ASSERT_TRUE(WriteFileBytes(dir.filePath("noise.bin"), QByteArray(4096, '\x5A')));
    EXPECT_FALSE(engine->OpenAndPlay(dir.filePath("noise.bin"), 0));
    EXPECT_EQ(engine->GetState(), Error);
    EXPECT_FALSE(engine->Open(dir.filePath("missing.mp3"), 0));
    EXPECT_EQ(engine->GetState(), Error);
    if (!missing.isEmpty())
        QV_SKIP_MISSING(missing.join(", ").toStdString());
}

TEST(Engine, CueTrackPlaysOnlyItsSpan) {
    QTemporaryDir dir;
    ASSERT_TRUE(MakeTone(dir.filePath("album.wav"), 3.0));
    const QString cue = dir.filePath("album.cue");
    ASSERT_TRUE(WriteFileBytes(cue,
                               "FILE \"album.wav\" WAVE\r\n"
                               "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                               "  TRACK 02 AUDIO\r\n    INDEX 01 00:01:00\r\n"));
    auto engine = MakeEngine();
    EXPECT_FALSE(engine->OpenAndPlay(cue, 0));
    EXPECT_EQ(engine->GetState(), Error);
    EXPECT_FALSE(engine->OpenAndPlay(cue, 3));
    EXPECT_EQ(engine->GetState(), Error);

    ASSERT_TRUE(engine->OpenAndPlay(cue, 2));
    EXPECT_NEAR(engine->GetDuration(), 2.0, 0.05);
    EXPECT_LT(engine->GetPosition(), 0.3);  // position 0 is the span's start
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(PollUntilEnd(*engine, 8000), (std::vector<int>{Playing, Stopped}));
    EXPECT_NEAR(timer.elapsed() / 1000.0, 2.0, 0.5);
    EXPECT_NEAR(engine->GetPosition(), 2.0, 0.05);

    ASSERT_TRUE(engine->OpenAndPlay(cue, 1));
    EXPECT_NEAR(engine->GetDuration(), 1.0, 0.05);
    timer.restart();
    EXPECT_EQ(PollUntilEnd(*engine, 8000), (std::vector<int>{Playing, Stopped}));
    EXPECT_NEAR(timer.elapsed() / 1000.0, 1.0, 0.5);  // ends at the span's end, not the file's
}

TEST(Engine, SeeksVolumeAndSpectrum) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wav");
    ASSERT_TRUE(MakeTone(path, 3.0, 1000));
    auto engine = MakeEngine();

    // Before any file and before playing, the visualiser reads zeros.
    std::vector<float> values(kSpectrumValues, 1.0f);
    EXPECT_TRUE(engine->GetSpectrumData(values.data(), kSpectrumValues, 0));
    for (float v : values)
        ASSERT_EQ(v, 0.0f);
    EXPECT_FALSE(engine->GetSpectrumData(nullptr, kSpectrumValues, 0));
    EXPECT_EQ(engine->GetChannelCount(), 0);

    ASSERT_TRUE(engine->Open(path, 0));
    std::fill(values.begin(), values.end(), 1.0f);
    EXPECT_TRUE(engine->GetSpectrumData(values.data(), kSpectrumValues, 0));
    for (float v : values)
        ASSERT_EQ(v, 0.0f);
    EXPECT_FALSE(engine->GetSpectrumData(values.data(), 500, 0));  // not a power of two

    // Seeking to where the track stands (0 right after opening) issues no seek.
    EXPECT_TRUE(engine->SetPosition(0));
    EXPECT_EQ(engine->SeekCount(), 0);
    EXPECT_TRUE(engine->SetPosition(1.0));
    EXPECT_EQ(engine->SeekCount(), 1);
    EXPECT_TRUE(engine->SetPosition(1.0));
    EXPECT_EQ(engine->SeekCount(), 1);
    EXPECT_EQ(engine->GetState(), Opened);  // restored after seeking
    ASSERT_TRUE(engine->Play());
    ASSERT_TRUE(WaitFor([&] { return engine->GetPosition() > 2.2; }, 5000));
    // Played past it, the same target seeks again.
    EXPECT_TRUE(engine->SetPosition(1.0));
    EXPECT_EQ(engine->SeekCount(), 2);
    EXPECT_LT(engine->GetPosition(), 2.0);
    ASSERT_TRUE(WaitFor([&] { return engine->GetPosition() > 2.2; }, 5000));

    // The whole ring now holds the tone: every tenth of it peaks at 1 kHz.
    // A tenth (4410 samples) thinned to 512 values is sampled at 5120 Hz,
    // so 1 kHz falls in bin 100.
    for (int slice = 0; slice < 10; ++slice) {
        ASSERT_TRUE(engine->GetSpectrumData(values.data(), kSpectrumValues, slice % 2));
        int best = 1;
        double bestMagnitude = 0;
        for (int k = 1; k < kSpectrumValues / 2; ++k) {
            const double m = std::hypot(values[2 * k], values[2 * k + 1]);
            if (m > bestMagnitude) {
                bestMagnitude = m;
                best = k;
            }
        }
        EXPECT_NEAR(best, 100, 2);
        EXPECT_GT(bestMagnitude, 0.05);
    }
    std::vector<float> wave(256);
    ASSERT_TRUE(engine->GetWaveData(wave.data(), 256, 0));
    float peak = 0;
    for (float v : wave)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5 * 0.5 * 1.2, 0.05);  // half scale over 65536, times 1.2

    // Volume through the renderer reads back unchanged; muting holds until
    // a forced volume.
    for (int v : {100, 50, 5, 4, 0}) {
        EXPECT_TRUE(engine->SetVolume(v, true));
        EXPECT_EQ(engine->GetVolume(), v);
    }
    EXPECT_TRUE(engine->SetVolume(70, true));
    EXPECT_TRUE(engine->SetMute(true));
    EXPECT_TRUE(engine->IsMuted());
    EXPECT_TRUE(engine->SetVolume(60, false));
    EXPECT_TRUE(engine->IsMuted());
    EXPECT_TRUE(engine->SetVolume(60, true));
    EXPECT_EQ(engine->GetVolume(), 60);
    EXPECT_TRUE(engine->SetBalance(-30));
    EXPECT_EQ(engine->GetBalance(), -30);

    EXPECT_TRUE(engine->TogglePause());
    EXPECT_EQ(engine->GetState(), Paused);
    EXPECT_TRUE(engine->TogglePause());
    EXPECT_EQ(engine->GetState(), Playing);
    EXPECT_TRUE(engine->Uninitialize());
    EXPECT_EQ(engine->GetState(), Closed);
}

TEST(Engine, GrowingFileBuffersResumesAndGivesUp) {
    QTemporaryDir dir;
    const QString source = dir.filePath("long.mp3");
    ASSERT_TRUE(MakeTone(source, 20.0));
    const QByteArray bytes = ReadFileBytes(source);
    const std::int64_t total = bytes.size();
    const QString path = dir.filePath("growing.mp3");
    ASSERT_TRUE(WriteFileBytes(path, bytes.left(48 * 1024)));

    auto engine =
        MakeEngine([total](const QString &) { return std::make_shared<CFakeDownload>(total); });
    ASSERT_TRUE(engine->OpenAndPlay(path, 0));
    // Plays what has arrived, then waits for the download.
    bool playedFirst = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            const PlayerState s = engine->GetState();
            playedFirst = playedFirst || s == Playing;
            return s == Buffering;
        },
        15000));
    EXPECT_TRUE(playedFirst);
    EXPECT_NEAR(engine->GetDownloadProgress(), 48.0 * 1024 / total, 0.01);
    EXPECT_FALSE(engine->SetPosition(15.0));  // beyond what has arrived
    EXPECT_EQ(engine->GetState(), Buffering);

    // A writer appends the rest while the engine keeps polling.
    std::thread writer([&] {
        QFile file(path);
        if (!file.open(QIODevice::Append))
            return;
        for (qint64 at = 48 * 1024; at < total; at += 32 * 1024) {
            file.write(bytes.mid(at, 32 * 1024));
            file.flush();
            Sleep(20);
        }
    });
    const bool resumed = WaitFor([&] { return engine->GetState() == Playing; }, 15000);
    writer.join();
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(engine->SetPosition(15.0));  // the file is complete now
    EXPECT_EQ(engine->GetDownloadProgress(), 1.0);
    EXPECT_TRUE(engine->Stop());

    // Less than 32 KB that never grows: buffering gives up after 160 polls.
    ASSERT_TRUE(WriteFileBytes(path, bytes.left(20 * 1024)));
    ASSERT_TRUE(engine->OpenAndPlay(path, 0));
    ASSERT_TRUE(WaitFor([&] { return engine->GetState() == Buffering; }, 15000));
    int polls = 1;
    while (engine->GetState() == Buffering && polls < 1000)
        ++polls;
    EXPECT_EQ(engine->GetState(), Stopped);
    // The first buffering poll starts the count; the 161st after it gives up.
    EXPECT_NEAR(polls, 1 + CDShowPlayerWrapper::kMaxBufferingPolls, 1);
}

TEST(Engine, QvPlayDrivesTheEngineAndPrintsSpectrumColumns) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.mp3");
    ASSERT_TRUE(MakeTone(path, 1.5));
    const QvPlayResult r = RunQvPlay({"--engine", "--renderer", "null", path}, 15000);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.graph, "engine");
    ASSERT_FALSE(r.lines.isEmpty());
    EXPECT_TRUE(r.lines.last().startsWith("end state=8")) << r.lines.last().toStdString();
    int lit = 0;
    for (const QString &line : r.lines) {
        const int at = line.indexOf("spectrum=");
        if (!line.startsWith("state=5") || at < 0)
            continue;
        const QStringList columns = line.mid(at + 9).split(',');
        ASSERT_EQ(columns.size(), 16) << line.toStdString();
        for (const QString &c : columns)
            lit += c.toInt() > 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 0);

    const QvPlayResult missing =
        RunQvPlay({"--engine", "--renderer", "null", dir.filePath("none.mp3")}, 15000);
    EXPECT_EQ(missing.exitCode, 2);
}

TEST(Engine, BridgeWithoutThisDownloadLeavesTheFileComplete) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wav");
    ASSERT_TRUE(MakeTone(path, 1.0));
    DownloadBridgeOptions options;
    options.installDir = dir.path() + "/";
    options.socketPath = dir.filePath("sock");
    CDownloadBridge bridge(options);
    bridge.ResetStatus();
    CDownloadBridgeStatus status(&bridge, path);
    EXPECT_EQ(status.ExpectedTotalBytes(), 0);
    EXPECT_FALSE(status.IsDownloadActive());

    CDShowPlayerWrapper engine(&bridge, kProgramDir);
    ASSERT_TRUE(engine.OpenAndPlay(path, 0));
    EXPECT_EQ(engine.GetDownloadProgress(), 1.0);
    EXPECT_TRUE(engine.SetPosition(0.5));
}
