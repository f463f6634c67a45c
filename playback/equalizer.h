#pragma once
// The ten-band graphic equaliser applied to 16-bit PCM as it passes the wave
// tap. The engine owns one and hands it to each wave tap it builds: the
// settings side writes the enabled flag and the band gains; the streaming
// thread runs Process(). The coefficient sets are designed when the
// equaliser is made (and again by InitEqualizer), never on the streaming
// thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

constexpr int kEqMaxBands = 32;
constexpr int kEqBands = 10;

// One designed band filter: the stored values are 2β, 2α and 2γ.
struct EqCoefficients {
    float beta2 = 0;
    float alpha2 = 0;
    float gamma2 = 0;
};

// A coefficient set: band centres, octave width, band count, sample rate.
struct EqCoefficientSet {
    std::vector<double> centres;
    double octaveWidth = 1.0;
    int sampleRate = 44100;
    std::vector<EqCoefficients> bands;
};

class CEqualizer {
public:
    CEqualizer();
    CEqualizer(const CEqualizer &) = delete;
    CEqualizer &operator=(const CEqualizer &) = delete;

    // Designs every coefficient set, sets all gains and the preamplifier to
    // 0 dB, the band count, sample rate 44100 with its set, and clears the
    // histories.
    void InitEqualizer(int bandCount);

    void SetEnabled(bool enabled) { m_enabled.store(enabled); }
    bool Enabled() const { return m_enabled.load(); }
    void SetBandGain(int band, float dB);
    float BandGain(int band) const;
    // Sets the limiter back to 1.0 before the next block (a new track, a new
    // preset); any thread. Without it one loud boosted passage would keep
    // every later track quieter.
    void ResetLimiter() { m_limiterReset.store(true); }
    // The limiter's factor (the streaming thread's value; for tests).
    double Limiter() const { return m_limiter; }

    // Equalises interleaved 16-bit samples in place. Does nothing unless the
    // equaliser is enabled and the format has one or two channels.
    void Process(std::int16_t *samples, int frames, int channels, int sampleRate);

    // The set chosen for a sample rate and band count (index into Sets()).
    static int SelectSet(int sampleRate, int bandCount);
    const std::vector<EqCoefficientSet> &Sets() const { return m_sets; }

    // dB to the linear gain the filters use (0 dB gives 0).
    static double LinearGain(float dB);
    // Designs one band; false (all zero) when the design has no real root.
    static bool DesignBand(double centre, double octaveWidth, int sampleRate, EqCoefficients &out);

private:
    void UseSet(int sampleRate);

    struct History {
        double x[3];
        double y[3];
        double spare[2];
    };

    std::atomic<bool> m_enabled{false};
    std::array<std::atomic<float>, kEqMaxBands> m_gainDb{};
    double m_gain[kEqMaxBands][2] = {};
    double m_preamp[2] = {};
    std::vector<EqCoefficientSet> m_sets;
    int m_setIndex = 2;
    int m_sampleRate = 44100;
    int m_bandCount = kEqBands;
    History m_history[kEqMaxBands][2] = {};
    History m_history2[kEqMaxBands][2] = {};
    int m_i = 2, m_j = 1, m_k = 0;
    double m_limiter = 1.0;  // owned by the streaming thread
    std::atomic<bool> m_limiterReset{false};
    std::vector<double> m_results;
};

// The preset table of the equaliser dialog: "自定义" first, then thirteen
// named presets with ten gains in dB each.
struct EqPreset {
    const char *name;  // UTF-8
    std::array<float, kEqBands> gains;
};
const std::vector<EqPreset> &EqPresets();

// What choosing entry `index` of the preset list sets: the gains, whether
// the equaliser is on, and the slider positions (gain + 20, at least 0).
struct EqPresetChoice {
    int eqStyle = 0;
    std::array<float, kEqBands> gains{};
    bool enabled = false;
    std::array<int, kEqBands> sliders{};
};
EqPresetChoice ChooseEqPreset(int index);
