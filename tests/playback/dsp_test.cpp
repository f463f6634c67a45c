// The equaliser, the real FFT and the spectrum columns.
#include "playback/equalizer.h"
#include "playback/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Interleaved, with the same value in every channel; the cast truncates toward zero. The vector
// holds frames × channels samples.
std::vector<std::int16_t> Sine(double hz, int rate, int frames, double amplitude, int channels) {
    std::vector<std::int16_t> s(static_cast<size_t>(frames * channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s[static_cast<size_t>(f * channels + c)] =
                static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * hz * f / rate));
    return s;
}

// from must be below s.size(), or the division is by zero; skipping the start leaves out the
// filters' settling.
double Rms(const std::vector<std::int16_t> &s, size_t from) {
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(s.size() - from));
}

// Runs a whole sine through the equaliser with one band set; returns the
// output level relative to the input (after the filters settled).
double Response(double hz, int band, float dB) {
    CEqualizer eq;
    eq.InitEqualizer(kEqBands);
    eq.ResetLimiter();
    eq.SetEnabled(true);
    eq.SetBandGain(band, dB);
    // One second of stereo: 44100 frames, 88200 samples. Skipping 20000 samples drops the first
    // 10000 frames.
    auto s = Sine(hz, 44100, 44100, 4000, 2);
    const double in = Rms(s, 20000);
    for (size_t at = 0; at < s.size(); at += 2048)
        eq.Process(&s[at], static_cast<int>(std::min<size_t>(2048, s.size() - at) / 2), 2, 44100);
    eq.SetEnabled(false);
    return Rms(s, 20000) / in;
}

}  // namespace

TEST(Equalizer, FlatGainsLeaveTheSignalUntouched) {
    CEqualizer eq;
    eq.InitEqualizer(kEqBands);
    eq.SetEnabled(true);
    auto s = Sine(440, 44100, 4096, 20000, 2);
    const auto original = s;
    // With every band at 0 dB the output must be bit-identical, not merely close.
    eq.Process(s.data(), 4096, 2, 44100);
    EXPECT_EQ(s, original);
    eq.SetEnabled(false);
}

TEST(Equalizer, OnlyMonoAndStereoAreProcessed) {
    CEqualizer eq;
    eq.InitEqualizer(kEqBands);
    eq.ResetLimiter();
    eq.SetEnabled(true);
    eq.SetBandGain(4, 12);  // 1 kHz: the tone below changes wherever it is processed
    // One equaliser serves all channel counts in turn; with 3 or 6 channels the samples must come
    // back unchanged.
    for (int channels : {1, 2, 3, 6}) {
        SCOPED_TRACE(channels);
        auto s = Sine(1000, 44100, 4096, 4000, channels);
        const auto original = s;
        eq.Process(s.data(), 4096, channels, 44100);
        if (channels <= 2)
            EXPECT_NE(s, original);
        else
            EXPECT_EQ(s, original);
    }
    eq.SetEnabled(false);
}

TEST(Equalizer, BandsBoostAndCutTheirOwnFrequencies) {
    // Band 4 of the 44.1 kHz set is centred at 1 kHz, band 0 at 60 Hz.
    EXPECT_GT(Response(1000, 4, 12), 2.0);
    EXPECT_LT(Response(1000, 4, -12), 0.6);
    // Band 0 boosted leaves a 6 kHz tone within 10% of its level.
    EXPECT_NEAR(Response(6000, 0, 12), 1.0, 0.1);
}

TEST(Equalizer, LoudBoostsSaturateAndTheLimiterOnlyFalls) {
    CEqualizer eq;
    eq.InitEqualizer(kEqBands);
    eq.ResetLimiter();
    eq.SetEnabled(true);
    // Every band is set to +16.8 dB, so a 30000-amplitude tone overflows and the limiter must act.
    for (int b = 0; b < kEqBands; ++b)
        eq.SetBandGain(b, 16.8f);
    auto s = Sine(1000, 44100, 8192, 30000, 1);
    const auto original = s;
    eq.Process(s.data(), 8192, 1, 44100);
    const double first = eq.Limiter();
    EXPECT_LT(first, 1.0);
    // Only samples above 20000 in magnitude are checked, where overflow can happen.
    for (size_t i = 0; i < s.size(); ++i) {
        // Saturated, never wrapped around: the sign follows the input.
        if (std::abs(original[i]) > 20000) {
            EXPECT_EQ(s[i] > 0, original[i] > 0) << i;
        }
    }
    auto quiet = Sine(1000, 44100, 4096, 100, 1);
    eq.Process(quiet.data(), 4096, 1, 44100);
    // A quiet block does not raise the limiter: it only falls until reset.
    EXPECT_EQ(eq.Limiter(), first);

    // A new track starts over: the quiet passage is no longer held down to
    // the loud one's level.
    // Process works in place, so every block is a fresh faint tone.
    const auto processFaint = [&eq] {
        auto faint = Sine(1000, 44100, 4096, 1, 1);
        eq.Process(faint.data(), 4096, 1, 44100);
    };
    processFaint();
    EXPECT_EQ(eq.Limiter(), first);  // held down by the loud passage
    eq.ResetLimiter();
    processFaint();
    EXPECT_EQ(eq.Limiter(), 1.0);
    // So does a new preset.
    auto loud = Sine(1000, 44100, 8192, 30000, 1);
    eq.Process(loud.data(), 8192, 1, 44100);
    // Three faint blocks follow the loud one, and the limiter must still be below 1 before the
    // gain change.
    for (int i = 0; i < 3; ++i)
        processFaint();  // the loud passage rings out
    ASSERT_LT(eq.Limiter(), 1.0);
    // Changing a band gain resets the limiter, as ResetLimiter does.
    eq.SetBandGain(0, 3.0f);
    processFaint();
    EXPECT_EQ(eq.Limiter(), 1.0);
    eq.SetEnabled(false);
}

TEST(Equalizer, CoefficientSetChoice) {
    struct Case {
        int rate, bands, set;
    };
    for (const Case &c :
         {Case{8000, 10, 2}, Case{44100, 10, 2}, Case{48000, 10, 7}, Case{48000, 15, 9},
          Case{44100, 25, 5}, Case{11025, 31, 0}, Case{22050, 10, 1}, Case{96000, 31, 6}})
        EXPECT_EQ(CEqualizer::SelectSet(c.rate, c.bands), c.set) << c.rate << "/" << c.bands;
}

TEST(Equalizer, PresetChoices) {
    const EqPresetChoice custom = ChooseEqPreset(0);
    EXPECT_FALSE(custom.enabled);
    EXPECT_EQ(custom.sliders[0], 20);
    const EqPresetChoice flat = ChooseEqPreset(1);  // "推荐配置"
    EXPECT_EQ(flat.eqStyle, 1);
    EXPECT_FALSE(flat.enabled);
    const EqPresetChoice bass = ChooseEqPreset(5);  // "重低"
    EXPECT_STREQ(EqPresets()[5].name, "重低");
    EXPECT_TRUE(bass.enabled);
    EXPECT_FLOAT_EQ(bass.gains[1], 9.6f);
    EXPECT_EQ(bass.sliders[0], 12);
    EXPECT_EQ(EqPresets().size(), 14u);
}

TEST(RealFftTest, MatchesTheDirectTransform) {
    const int n = 512;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> dist(-1, 1);
    std::vector<float> x(n);
    for (float &v : x)
        v = dist(random);
    std::vector<float> data = x;
    // Output is packed: data[0] holds bin 0, data[1] the real part of bin n/2, and data[2m],
    // data[2m+1] the real and imaginary parts of bin m.
    ASSERT_TRUE(RealFft(data.data(), n));
    auto direct = [&](int m, bool imaginary) {
        double sum = 0;
        for (int j = 0; j < n; ++j) {
            const double a = 2 * M_PI * j * m / n;
            // Imaginary parts are compared with the +sin sum, which fixes the transform's sign
            // convention.
            sum += x[j] * (imaginary ? std::sin(a) : std::cos(a));
        }
        return sum;
    };
    EXPECT_NEAR(data[0], direct(0, false), 1e-3);
    EXPECT_NEAR(data[1], direct(n / 2, false), 1e-3);
    // Checks every seventh bin, 1, 8, … 253, against the direct sum; the fixed seed 7 keeps the
    // input repeatable.
    for (int m = 1; m < n / 2; m += 7) {
        EXPECT_NEAR(data[2 * m], direct(m, false), 2e-3) << m;
        EXPECT_NEAR(data[2 * m + 1], direct(m, true), 2e-3) << m;
    }
    // 6 is not a power of two; 2 is one, yet it is still refused.
    EXPECT_FALSE(RealFft(data.data(), 6));
    EXPECT_FALSE(RealFft(data.data(), 2));
}

TEST(SpectrumColumns, LevelsRowsAndPeaks) {
    std::vector<int> levels(4, kSpectrumNoLevel);
    AccumulateSpectrumLevels(std::vector<float>(512, 0.00005f), 0, 2, levels);
    EXPECT_EQ(levels, std::vector<int>(4, kSpectrumNoLevel));  // silent channel skipped
    AccumulateSpectrumLevels(std::vector<float>(512, 0.125f), 0, 2, levels);
    AccumulateSpectrumLevels(std::vector<float>(512, 0.0625f), 1, 2, levels);
    // Channel 0 and channel 1 of two are averaged into each column.
    EXPECT_EQ(levels, std::vector<int>(4, -20));  // (-17 + -23) / 2, each rounded toward 0
    std::vector<int> loud(2, kSpectrumNoLevel);
    AccumulateSpectrumLevels(std::vector<float>(512, 10.0f), 0, 1, loud);
    EXPECT_EQ(loud[0], 0);  // capped at 0 dB

    struct Case {
        int level, rows;
    };
    // The cases fit rows = 10 × (level + 120) / 120, truncated and never below 0: −30 gives 7.5,
    // read as 7.
    for (const Case &c : {Case{0, 10}, Case{-60, 5}, Case{-120, 0}, Case{-200, 0}, Case{-30, 7}})
        EXPECT_EQ(SpectrumRows(c.level, 10), c.rows) << c.level;

    SpectrumPeak peak;
    // A new peak starts 12 dB above the level, at −18, then falls by growing steps: −19, −23, and
    // then no lower than −30.
    UpdateSpectrumPeak(peak, -30, 10);
    EXPECT_EQ(peak.level, -18);
    for (int expected : {-19, -23, -30}) {
        UpdateSpectrumPeak(peak, -30, 10);
        EXPECT_EQ(peak.level, expected);
    }
}

#include "playback/mediacorecontroller.h"

TEST(VolumeMapping, GraphLevelsAndTheWayBack) {
    struct Case {
        int volume, level;
    };
    // The mapping jumps between 5 (−2850) and 4 (−9600). The loop below checks that every volume
    // from 0 to 100 maps back to itself.
    for (const Case &c :
         {Case{100, 0}, Case{5, -2850}, Case{4, -9600}, Case{0, -10000}, Case{50, -1500}}) {
        EXPECT_EQ(VolumeToGraphLevel(c.volume), c.level) << c.volume;
    }
    for (int v = 0; v <= 100; ++v)
        EXPECT_EQ(GraphLevelToVolume(VolumeToGraphLevel(v)), v) << v;
}

#include "playback/wavecapture.h"

TEST(WaveCapture, ScalesSamplesAndServesTenthsOfTheRing) {
    CWaveCapture capture;
    ASSERT_TRUE(capture.SetFormat(2, 20, 8, 2));  // 8-bit stereo, a 20-frame ring
    const std::uint8_t eight[] = {127, 0, 128, 255};
    // Two frames of 8-bit stereo. Channel 0 holds the bytes 127 and 128, which read as 0 and
    // 1/256.
    capture.Capture(eight, sizeof eight);
    int slice = 0;
    float out[2];
    ASSERT_TRUE(capture.ReadSlice(out, 2, 0, slice));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 1 / 256.0f);
    ASSERT_TRUE(capture.SetFormat(1, 10, 16, 2));
    ASSERT_TRUE(capture.ReadSlice(out, 2, 0, slice));  // a ring of 10 samples or less: zeros

    ASSERT_TRUE(capture.SetFormat(2, 1000, 16, 4));
    std::vector<std::int16_t> frames;
    for (int i = 0; i < 1000; ++i) {
        // Left is i × 32 and right is −i × 32, so 1000 frames fill 4000 bytes and each tenth of
        // the ring is 100 frames.
        frames.push_back(static_cast<std::int16_t>(i * 32));
        frames.push_back(static_cast<std::int16_t>(-i * 32));
    }
    capture.Capture(reinterpret_cast<const std::uint8_t *>(frames.data()), 4000);
    slice = 0;
    float left[50], right[50];
    ASSERT_TRUE(capture.ReadSlice(left, 50, 0, slice));  // slice 1: samples 0…99, every second
    EXPECT_EQ(slice, 1);
    // Every second sample of slice 1: left[1] is frame 2, 64 / 65536.
    EXPECT_FLOAT_EQ(left[1], 64 / 65536.0f);
    ASSERT_TRUE(capture.ReadSlice(right, 50, 1, slice));  // slice 2: samples 100…199
    // right[0] is frame 100: −100 × 32 = −3200.
    EXPECT_FLOAT_EQ(right[0], -3200 / 65536.0f);
    slice = 10;
    // A counter of 10 reads the first tenth, then leaves the counter at 1.
    capture.ReadSlice(left, 50, 0, slice);
    EXPECT_EQ(slice, 1);  // wraps after ten

    CWaveCapture mono;
    ASSERT_TRUE(mono.SetFormat(1, 1000, 16, 2));
    EXPECT_TRUE(mono.ReadSlice(right, 50, 1, slice));  // no right ring: zeros
    EXPECT_EQ(right[10], 0.0f);
    EXPECT_FALSE(mono.ReadSlice(nullptr, 50, 0, slice));
    EXPECT_FALSE(CWaveCapture().SetFormat(2, 0, 16, 4));
}
