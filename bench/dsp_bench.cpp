// Cost of the wave tap's per-buffer work and of one spectrum read.
//   build/bench/dsp_bench
// The equaliser and capture process one second of 44.1 kHz stereo per
// iteration: the time per iteration divided by one second is the share of
// one core they take while playing.
#include "playback/equalizer.h"
#include "playback/spectrum.h"
#include "playback/wavecapture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

static void BM_EqualizerAndCaptureOneSecond(benchmark::State &state) {
    CEqualizer eq;
    eq.InitEqualizer(kEqBands);
    eq.SetEnabled(true);
    const auto preset = ChooseEqPreset(5);
    for (int b = 0; b < kEqBands; ++b)
        eq.SetBandGain(b, preset.gains[static_cast<size_t>(b)]);
    CWaveCapture capture;
    capture.SetFormat(2, 44100, 16, 4);
    std::vector<std::int16_t> second(44100 * 2);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
    const int framesPerBuffer = 4410;  // 100 ms buffers, as the decoders deliver
    for (auto _ : state) {
        for (int at = 0; at < 44100; at += framesPerBuffer) {
            std::int16_t *buffer = second.data() + at * 2;
            eq.Process(buffer, framesPerBuffer, 2, 44100);
            capture.Capture(reinterpret_cast<const std::uint8_t *>(buffer), framesPerBuffer * 4);
        }
        benchmark::DoNotOptimize(second.data());
    }
    eq.SetEnabled(false);
}
BENCHMARK(BM_EqualizerAndCaptureOneSecond)->Unit(benchmark::kMillisecond);

static void BM_SpectrumRead512(benchmark::State &state) {
    CWaveCapture capture;
    capture.SetFormat(2, 44100, 16, 4);
    std::vector<std::int16_t> second(44100 * 2);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
    capture.Capture(reinterpret_cast<const std::uint8_t *>(second.data()), 44100 * 4);
    std::vector<float> values(512);
    int slice = 0;
    for (auto _ : state) {
        capture.ReadSlice(values.data(), 512, 0, slice);
        RealFft(values.data(), 512);
        for (float &v : values)
            v = std::fabs(2 * v / 512);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_SpectrumRead512)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
