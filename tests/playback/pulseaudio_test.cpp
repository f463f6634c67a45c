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
#include <cmath>
#include <cstring>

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

// Mono 16-bit samples recorded while qvplay plays the file into a null sink
// of this recording's own (the other audio tests may play beside it).
std::vector<std::int16_t> RecordPlayback(const QString &file, QvPlayResult *played) {
    static int recordings = 0;
    ScopedNullSink sink(
        QString("qv_pa_%1_%2").arg(QCoreApplication::applicationPid()).arg(++recordings));
    if (!sink.Loaded())
        return {};
    QProcess parec;
    parec.start("parec",
                {"-d", sink.Monitor(), "--format=s16le", "--rate=" + QString::number(kRecordRate),
                 "--channels=1", "--raw", "--latency-msec=20"});
    if (!parec.waitForStarted(5000))
        return {};
    QByteArray bytes;
    const auto recordedAtLeast = [&](qsizetype size) {
        return WaitFor(
            [&] {
                parec.waitForReadyRead(50);
                bytes += parec.readAllStandardOutput();
                return bytes.size() >= size;
            },
            15000);
    };
    // The music starts once the recorder delivers samples. The server keeps
    // what it records while this thread waits for the player, so the
    // recording is complete once it covers the time since it started and
    // half a second more, for the last buffers to reach the monitor.
    recordedAtLeast(1);
    QElapsedTimer recording;
    recording.start();
    qputenv("PULSE_SINK", sink.Name().toUtf8());  // qvplay inherits it
    *played = RunQvPlay({"--renderer", "pulse", file}, 20000);
    qunsetenv("PULSE_SINK");
    const qint64 bytesPerSecond = kRecordRate * 2;  // mono 16-bit
    recordedAtLeast((recording.elapsed() + 500) * bytesPerSecond / 1000);
    parec.kill();
    parec.waitForFinished(3000);
    bytes += parec.readAllStandardOutput();
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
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
