// Cost of the engine calls the main window makes every 100 ms while a file
// plays: the state poll (with position, duration and download progress)
// and one spectrum read of 512 values per channel.
//   build/bench/engine_bench
// A 30-second WAV tone is made with sox and played through the null output.
#include "playback/dshowplayerwrapper.h"
#include "playback/spectrum.h"

#include <benchmark/benchmark.h>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// One engine playing a tone, shared by the benchmarks.
struct PlayingEngine {
    QTemporaryDir dir;
    std::unique_ptr<CDShowPlayerWrapper> engine;
    bool ok = false;

    PlayingEngine() {
        setenv("QVTUNARO_AUDIO", "null", 1);
        const QString wav = dir.filePath("tone.wav");
        if (QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                                      "30", "sine", "1000", "vol", "0.5"}) != 0)
            return;
        // build/bench/engine_bench -> build/dist/
        const QString programDir = QFileInfo("/proc/self/exe").canonicalPath() + "/../dist/";
        engine = std::make_unique<CDShowPlayerWrapper>(DownloadStatusSource(), programDir);
        ok = engine->OpenAndPlay(wav, 0);
        // Let the tap fill its rings.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    }
};

PlayingEngine &Engine() {
    static PlayingEngine playing;
    return playing;
}

}  // namespace

static void BM_StatePoll(benchmark::State &state) {
    PlayingEngine &p = Engine();
    if (!p.ok || p.engine->GetState() != Playing) {
        state.SkipWithError("the engine is not playing");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.engine->GetState());
        benchmark::DoNotOptimize(p.engine->GetPosition());
        benchmark::DoNotOptimize(p.engine->GetDuration());
        benchmark::DoNotOptimize(p.engine->GetDownloadProgress());
    }
}
BENCHMARK(BM_StatePoll)->Unit(benchmark::kMicrosecond);

static void BM_GetSpectrumData512(benchmark::State &state) {
    PlayingEngine &p = Engine();
    if (!p.ok) {
        state.SkipWithError("no engine");
        return;
    }
    std::vector<float> values(kSpectrumValues);
    int channel = 0;
    for (auto _ : state) {
        p.engine->GetSpectrumData(values.data(), kSpectrumValues, channel);
        channel ^= 1;
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_GetSpectrumData512)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
