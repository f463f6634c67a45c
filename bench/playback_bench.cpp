// CPU cost of playback: seconds of CPU per minute of audio for an MP3 and a
// FLAC file played through the media graph into the null renderer (which
// consumes audio in real time), against `ffmpeg -v error -i F -f null -`
// decoding the same files in the same run. The MP3 plays through the MPEG
// splitter and decoder, the FLAC through the BASS source, as the player
// plays them. Test files are made with sox and lame in a temporary folder.
//
// Run: build/bench/playback_bench   (each graph case plays its 60 s file twice,
// the figure is the second, warm play)
#include "playback/asyncfilestream.h"
#include "playback/bassource.h"
#include "playback/ffmpegparser.h"
#include "playback/filtergraph.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char **environ;

namespace {

constexpr int kAudioSeconds = 60;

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
                                       QString::number(kAudioSeconds), "pinknoise", "sine", "440", "sine", "660",
                                       "vol", "0.4"}) == 0 &&
             QProcess::execute("lame", {"--quiet", "-b", "192", wav, mp3}) == 0 &&
             QProcess::execute("sox", {wav, flac}) == 0;
    }
};

Files &TestFiles() {
    static Files files;
    return files;
}

// Plays the file to its end; false when the graph cannot be built or the
// end is not reached in twice the audio's length.
bool PlayThroughGraph(const QString &path, bool bass) {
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kAudioSeconds * 2);
    // A slow poll, so that the figure is the graph's and not the poll's.
    while (!graph.IsComplete() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bool complete = graph.IsComplete();
    graph.Stop();
    return complete;
}

// The counter keeps the last iteration's figure.
void ReportPerMinute(benchmark::State &state, double cpuSeconds) {
    state.counters["cpu_s_per_audio_min"] = cpuSeconds * 60.0 / kAudioSeconds;
}

void GraphCase(benchmark::State &state, bool flac) {
    Files &files = TestFiles();
    if (!files.ok) {
        state.SkipWithError("sox or lame failed");
        return;
    }
    setenv("QVTUNARO_AUDIO", "null", 1);
    for (auto _ : state) {
        const double before = CpuSeconds(RUSAGE_SELF);
        if (!PlayThroughGraph(flac ? files.flac : files.mp3, flac)) {
            state.SkipWithError("the graph did not play the file to its end");
            return;
        }
        ReportPerMinute(state, CpuSeconds(RUSAGE_SELF) - before);
    }
}

void FfmpegCase(benchmark::State &state, bool flac) {
    Files &files = TestFiles();
    if (!files.ok) {
        state.SkipWithError("sox or lame failed");
        return;
    }
    const QByteArray path = (flac ? files.flac : files.mp3).toLocal8Bit();
    for (auto _ : state) {
        char *argv[] = {const_cast<char *>("ffmpeg"), const_cast<char *>("-v"), const_cast<char *>("error"),
                        const_cast<char *>("-i"), const_cast<char *>(path.constData()), const_cast<char *>("-f"),
                        const_cast<char *>("null"), const_cast<char *>("-"), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("ffmpeg not found");
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        ReportPerMinute(state, cpu);
    }
}

void BM_GraphMp3(benchmark::State &state) { GraphCase(state, false); }
void BM_FfmpegMp3(benchmark::State &state) { FfmpegCase(state, false); }
void BM_GraphFlac(benchmark::State &state) { GraphCase(state, true); }
void BM_FfmpegFlac(benchmark::State &state) { FfmpegCase(state, true); }

}  // namespace

BENCHMARK(BM_GraphMp3)->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_FfmpegMp3)->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_GraphFlac)->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_FfmpegFlac)->Iterations(3)->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
