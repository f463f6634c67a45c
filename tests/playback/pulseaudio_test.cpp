// Real output: plays tones through the PulseAudio renderer into a null sink
// of a private server (started by scripts/test.sh) and records the sink's
// monitor with parec. Skips when no server is reachable (fails under
// QV_STRICT_TESTS=1).
#include "tests/common/testutil.h"
#include "tests/playback/playbacktestutil.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

constexpr int kRecordRate = 44100;

// A server answers, and its monitor can be recorded.
bool PulseServerReachable() {
    return RunTool("pactl", {"info"}, 5000) && !QStandardPaths::findExecutable("parec").isEmpty();
}

struct Recording {
    double soundSec = 0;     // from the first to the last non-silent sample
    double frequencyHz = 0;  // from the periods between zero crossings
};

// Records a sink's monitor with parec as raw 16-bit samples at
// kRecordRate.
class MonitorRecorder {
public:
    // True once the recorder delivers samples.
    bool Start(const QString &monitor, int channels) {
        m_bytesPerSecond = kRecordRate * 2 * channels;
        m_parec.start("parec",
                      {"-d", monitor, "--format=s16le", "--rate=" + QString::number(kRecordRate),
                       "--channels=" + QString::number(channels), "--raw", "--latency-msec=20"});
        if (!m_parec.waitForStarted(5000) || !RecordedAtLeast(1))
            return false;
        m_recording.start();
        return true;
    }
    // The server keeps what it records while the test waits for the
    // player, so the recording is complete once it covers the time since it
    // started and half a second more, for the last buffers to reach the
    // monitor.
    QByteArray Finish() {
        RecordedAtLeast((m_recording.elapsed() + 500) * m_bytesPerSecond / 1000);
        m_parec.kill();
        m_parec.waitForFinished(3000);
        return m_bytes + m_parec.readAllStandardOutput();
    }

private:
    bool RecordedAtLeast(qint64 size) {
        return WaitFor(
            [&] {
                m_parec.waitForReadyRead(50);
                m_bytes += m_parec.readAllStandardOutput();
                return m_bytes.size() >= size;
            },
            15000);
    }

    QProcess m_parec;
    QByteArray m_bytes;
    QElapsedTimer m_recording;
    qint64 m_bytesPerSecond = 0;
};

QString NewSinkName() {
    static int sinks = 0;
    return QString("qv_pa_%1_%2").arg(QCoreApplication::applicationPid()).arg(++sinks);
}

std::vector<std::int16_t> Samples(const QByteArray &bytes) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Mono 16-bit samples recorded while qvplay plays the file into a null sink
// of this recording's own (the other audio tests may play beside it).
std::vector<std::int16_t> RecordPlayback(const QString &file, QvPlayResult *played) {
    ScopedNullSink sink(NewSinkName());
    MonitorRecorder recorder;
    if (!sink.Loaded() || !recorder.Start(sink.Monitor(), 1))
        return {};
    qputenv("PULSE_SINK", sink.Name().toUtf8());  // qvplay inherits it
    *played = RunQvPlay({"--renderer", "pulse", file}, 20000);
    qunsetenv("PULSE_SINK");
    return Samples(recorder.Finish());
}

Recording Analyse(const std::vector<std::int16_t> &s) {
    Recording r;
    const int threshold = 1500;
    std::size_t first = s.size(), last = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) > threshold) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first >= last)
        return r;
    r.soundSec = static_cast<double>(last - first) / kRecordRate;
    // The median distance between rising zero crossings: one period, even
    // if the recording has a short gap somewhere.
    std::vector<std::size_t> periods;
    std::size_t previous = 0;
    for (std::size_t i = first + 1; i <= last; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (previous)
                periods.push_back(i - previous);
            previous = i;
        }
    }
    if (periods.empty())
        return r;
    std::nth_element(periods.begin(),
                     periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2),
                     periods.end());
    const double period = static_cast<double>(periods[periods.size() / 2]);
    // Whole-sample periods quantise the estimate; average the neighbours.
    std::size_t near = 0;
    double sum = 0;
    for (std::size_t p : periods)
        if (p + 1 >= period && p <= period + 1) {
            sum += static_cast<double>(p);
            ++near;
        }
    r.frequencyHz = kRecordRate / (sum / static_cast<double>(near));
    return r;
}

}  // namespace

TEST(PulseAudioRenderer, PlaysToneWithItsFrequencyAndLength) {
    if (!PulseServerReachable())
        QV_SKIP_MISSING("a PulseAudio server, pactl or parec (scripts/test.sh starts the server)");
    QTemporaryDir dir;
    for (const char *name : {"tone.mp3", "tone.flac"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        ASSERT_TRUE(MakeTone(path, 2.0, 1000));
        QvPlayResult played;
        std::vector<std::int16_t> samples = RecordPlayback(path, &played);
        EXPECT_EQ(played.exitCode, 0);
        Recording rec = Analyse(samples);
        EXPECT_NEAR(rec.frequencyHz, 1000.0, 10.0);
        EXPECT_NEAR(rec.soundSec, 2.0, 0.15);
    }
}

TEST(PulseAudioRenderer, PlaysMonkeysAudioFixtureToItsLength) {
    if (!PulseServerReachable())
        QV_SKIP_MISSING("a PulseAudio server, pactl or parec (scripts/test.sh starts the server)");
    const QString fixture = FixturePath("media/mac-399.ape");
    if (fixture.isEmpty())
        QV_SKIP_MISSING("sample file mac-399.ape");
    QvPlayResult played;
    std::vector<std::int16_t> samples = RecordPlayback(fixture, &played);
    EXPECT_EQ(played.exitCode, 0);
    // 3.55 s of music; quiet passages at either end may fall below the
    // threshold.
    Recording rec = Analyse(samples);
    EXPECT_GT(rec.soundSec, 2.5);
    EXPECT_LT(rec.soundSec, 3.7);
}

// Pausing corks the stream: the sink falls silent at once, the renderer's
// clock stands still, and resuming plays on from where it stopped. Every
// frame carries its own number (left: 1 + number % 30000, right:
// 1 + number / 30000), so the recording shows frames lost or played twice;
// silence is 0.
TEST(PulseAudioOutput, PauseSilencesAtOnceAndResumesWithoutLossOrRepeat) {
    if (!PulseServerReachable())
        QV_SKIP_MISSING("a PulseAudio server, pactl or parec (scripts/test.sh starts the server)");
    // The sink's own format, so that the server passes the frames unchanged.
    ScopedNullSink sink(NewSinkName(), {"rate=44100", "format=s16le", "channels=2"});
    ASSERT_TRUE(sink.Loaded());
    MonitorRecorder recorder;
    ASSERT_TRUE(recorder.Start(sink.Monitor(), 2));

    constexpr int kFrames = kRecordRate * 3 / 2;
    std::vector<std::int16_t> frames(static_cast<std::size_t>(kFrames) * 2);
    for (int i = 0; i < kFrames; ++i) {
        frames[static_cast<std::size_t>(i) * 2] = static_cast<std::int16_t>(1 + i % 30000);
        frames[static_cast<std::size_t>(i) * 2 + 1] = static_cast<std::int16_t>(1 + i / 30000);
    }
    std::unique_ptr<CAudioOutput> output = CreatePulseAudioOutput();
    qputenv("PULSE_SINK", sink.Name().toUtf8());
    const bool opened = output->Open(kRecordRate, 2);
    qunsetenv("PULSE_SINK");
    ASSERT_TRUE(opened);
    // Written in steps of 10 ms, as a renderer does with small samples.
    std::atomic<bool> abort{false};
    std::atomic<int> written{0};
    std::atomic<bool> writeFailed{false};
    std::thread writer([&] {
        for (int i = 0; i < kFrames && !abort; i += kRecordRate / 100) {
            const int n = std::min(kRecordRate / 100, kFrames - i);
            if (!output->Write(&frames[static_cast<std::size_t>(i) * 2], n, abort)) {
                writeFailed = true;
                return;
            }
            written = i + n;
        }
    });
    // The renderer's clock: written less what is not heard yet.
    const auto playedMs = [&] {
        return static_cast<double>(written) * 1000 / kRecordRate -
               static_cast<double>(output->DelayUs()) / 1000;
    };
    const bool started = WaitFor([&] { return playedMs() >= 500; }, 10000);
    output->SetPaused(true);
    QElapsedTimer paused;
    paused.start();
    // The pause under test lasts 400 ms. The clock may be off by the one
    // step the writer is in the middle of.
    const double clockEarly = playedMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const double clockLate = playedMs();
    const qint64 pauseMs = paused.elapsed();
    output->SetPaused(false);
    if (!started)
        abort = true;
    writer.join();
    ASSERT_TRUE(started);
    ASSERT_FALSE(writeFailed);
    EXPECT_NEAR(clockLate, clockEarly, 12.0);
    output->StartDrain();
    const std::vector<std::int16_t> recorded = Samples(recorder.Finish());
    output->Close();

    // The monitor does not show the first few milliseconds of a stream that
    // starts or resumes (the sink mixes it into what the monitor has already
    // delivered), so a number may jump ahead there by up to the sink's
    // latency, but never back (heard twice) and never by more (a pause that
    // dropped the buffered 250 ms).
    constexpr int kBlindFrames = kRecordRate / 20;
    int first = -1;          // the number of the first frame heard
    int last = -1;           // of the latest
    int longestJump = 0;     // frames missing between two heard
    int backwards = 0;       // frames heard again
    int silence = 0;         // silent frames since the last sounding one
    int longestSilence = 0;  // between sounding frames
    for (std::size_t f = 0; f + 1 < recorded.size(); f += 2) {
        const int left = recorded[f], right = recorded[f + 1];
        if (left == 0 && right == 0) {
            ++silence;
            continue;
        }
        const int number = (right - 1) * 30000 + (left - 1);
        if (first < 0) {
            first = number;
        } else {
            longestSilence = std::max(longestSilence, silence);
            longestJump = std::max(longestJump, number - last - 1);
            backwards += number <= last;
        }
        last = number;
        silence = 0;
    }
    EXPECT_GE(first, 0);
    EXPECT_LT(first, kBlindFrames);
    EXPECT_EQ(last, kFrames - 1);
    EXPECT_EQ(backwards, 0);
    EXPECT_LT(longestJump, kBlindFrames);
    // Silent from the pause to the resumption: corking takes effect before
    // SetPaused returns (a pause that only stopped writing would still play
    // the 250 ms buffered).
    const double gapMs = longestSilence * 1000.0 / kRecordRate;
    EXPECT_GT(gapMs, static_cast<double>(pauseMs) - 40);
    EXPECT_LT(gapMs, static_cast<double>(pauseMs) + 500);
}
