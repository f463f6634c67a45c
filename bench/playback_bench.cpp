// CPU cost of playback: seconds of CPU per minute of audio for an MP3 and a
// FLAC file played through the media graph into the null renderer (which
// consumes audio in real time), against `ffmpeg -v error -i F -f null -`
// decoding the same files. The MP3 plays through the MPEG splitter and
// decoder, the FLAC through the BASS source, as the player plays them. Test
// files are made with sox and lame in a temporary folder.
//
// The machine is shared and noisy, so each case alternates the two sides:
// every round plays the 60 s file through the graph, then decodes it with
// ffmpeg right after, under the same load; the figures are the medians over
// the rounds (after one short unmeasured play that loads what a first play
// loads), and the ratio is graph over ffmpeg.
//
// Run: build/bench/playback_bench   (about three minutes per case)
#include "playback/asyncfilestream.h"
#include "playback/bassource.h"
#include "playback/ffmpegparser.h"
#include "playback/filtergraph.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char **environ;

namespace {

constexpr int kAudioSeconds = 60;
constexpr int kRounds = 3;
constexpr int kWarmUpSeconds = 1;

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString CodecDir() {
    // build/bench/playback_bench -> build/dist/codecs/
    return QFileInfo("/proc/self/exe").canonicalPath() + "/../dist/codecs/";
}

struct Files {
    QTemporaryDir dir;
    QString mp3;
    QString flac;
    bool ok = false;
    Files() {
        const QString wav = dir.filePath("music.wav");
        mp3 = dir.filePath("music.mp3");
        flac = dir.filePath("music.flac");
        // A chord over pink noise: busier than a pure tone, like music.
        ok = QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                                       QString::number(kAudioSeconds), "pinknoise", "sine", "440",
                                       "sine", "660", "vol", "0.4"}) == 0 &&
             QProcess::execute("lame", {"--quiet", "-b", "192", wav, mp3}) == 0 &&
             QProcess::execute("sox", {wav, flac}) == 0;
    }
};

Files &TestFiles() {
    static Files files;
    return files;
}

// Plays the file to its end; false when the graph cannot be built or the
// end is not reached in twice the audio's length. With a limit, plays only
// that many seconds and stops.
bool PlayThroughGraph(const QString &path, bool bass, int limitSeconds = 0) {
    CAsyncFileStream stream;
    if (!stream.OpenStream(0, path))
        return false;
    CFilterGraph graph;
    HRESULT hr;
    if (bass) {
        auto source = std::make_shared<CBassSource>(CodecDir());
        graph.AddFilter(source, "bass source");
        hr = source->Load(path, nullptr);
        if (SUCCEEDED(hr))
            hr = graph.Render(source->GetPin(0));
    } else {
        auto reader = std::make_shared<CFileStreamReader>(&stream);
        FilterPtr splitter = CreateMpegAudioSplitter();
        graph.AddFilter(reader);
        graph.AddFilter(splitter);
        hr = graph.ConnectDirect(reader->GetPin(0), splitter->GetPin(0));
        if (SUCCEEDED(hr))
            hr = graph.Render(splitter->GetPin(1));
    }
    if (FAILED(hr) || FAILED(graph.Run()))
        return false;
    if (limitSeconds > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(limitSeconds));
        return graph.Stop() == S_OK;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(kAudioSeconds * 2);
    // A slow poll, so that the figure is the graph's and not the poll's.
    while (!graph.IsComplete() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bool complete = graph.IsComplete();
    graph.Stop();
    return complete;
}

double PerMinute(double cpuSeconds) {
    return cpuSeconds * 60.0 / kAudioSeconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// CPU seconds of `ffmpeg -v error -i path -f null -`; negative on failure.
double FfmpegCpuSeconds(const QString &file) {
    const QByteArray path = file.toLocal8Bit();
    char *argv[] = {const_cast<char *>("ffmpeg"),
                    const_cast<char *>("-v"),
                    const_cast<char *>("error"),
                    const_cast<char *>("-i"),
                    const_cast<char *>(path.constData()),
                    const_cast<char *>("-f"),
                    const_cast<char *>("null"),
                    const_cast<char *>("-"),
                    nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv, environ) != 0)
        return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One iteration: a short warm-up play, then kRounds rounds of a whole graph
// play (this process's CPU time, all threads) followed by ffmpeg decoding
// the same file (the child's CPU time).
void PlaybackCase(benchmark::State &state, bool flac) {
    Files &files = TestFiles();
    if (!files.ok) {
        state.SkipWithError("sox or lame failed");
        return;
    }
    setenv("QVTUNARO_AUDIO", "null", 1);
    const QString &path = flac ? files.flac : files.mp3;
    for (auto _ : state) {
        if (!PlayThroughGraph(path, flac, kWarmUpSeconds)) {
            state.SkipWithError("the graph could not be built");
            return;
        }
        std::vector<double> graphCpu, ffmpegCpu;
        for (int round = 0; round < kRounds; ++round) {
            const double before = CpuSeconds(RUSAGE_SELF);
            if (!PlayThroughGraph(path, flac)) {
                state.SkipWithError("the graph did not play the file to its end");
                return;
            }
            graphCpu.push_back(PerMinute(CpuSeconds(RUSAGE_SELF) - before));
            const double ffmpeg = FfmpegCpuSeconds(path);
            if (ffmpeg < 0) {
                state.SkipWithError("ffmpeg failed or was not found");
                return;
            }
            ffmpegCpu.push_back(PerMinute(ffmpeg));
        }
        const double graph = Median(graphCpu);
        const double ffmpeg = Median(ffmpegCpu);
        state.counters["graph_cpu_s_per_audio_min"] = graph;
        state.counters["ffmpeg_cpu_s_per_audio_min"] = ffmpeg;
        state.counters["graph_over_ffmpeg"] = ffmpeg > 0 ? graph / ffmpeg : 0.0;
    }
}

void BM_PlaybackMp3(benchmark::State &state) {
    PlaybackCase(state, false);
}
void BM_PlaybackFlac(benchmark::State &state) {
    PlaybackCase(state, true);
}

}  // namespace

BENCHMARK(BM_PlaybackMp3)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PlaybackFlac)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
