/*
 * Equalises interleaved 16-bit PCM over ten or more bands, and holds the preset table behind the
 * dialog. InitEqualizer designs band-pass coefficients through DesignBand for every set in
 * SetSpecs. UseSet then picks one set with SelectSet and clears the filter histories. Process
 * reads the dB gains, converts them with LinearGain, runs each sample through two banks of the
 * band filters and adds the limited result onto the dry sample. SetEnabled, SetBandGain and
 * ResetLimiter touch only atomics; the histories, set index and limiter belong to the thread
 * calling Process.
 */
#include "playback/equalizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// 2π rounded to seven decimals, as the band filters have always been
// computed: the same rounding gives the same coefficients as before.
constexpr double kTwoPi = 6.2831852;
// The two terms add to about 0.9999998, so samples enter the filters practically unscaled.
constexpr double kPreamp = 0.9999994649721758 + 3.7119444716771826e-7;  // 0 dB

// One coefficient set to design: the rate it is designed for, each band's width in octaves, and
// the centre frequencies in Hz.
struct SetSpec {
    int sampleRate;
    double octaveWidth;
    std::vector<double> centres;
};

// SelectSet returns this set for any band count other than 15, 25 or 31.
const std::vector<double> kTenBandsA = {60, 170, 310, 600, 1000, 3000, 6000, 12000, 14000, 16000};
const std::vector<double> kTenBandsB = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
const std::vector<double> kFifteenBands = {25,   40,   63,   100,  160,  250,   400,  630,
                                           1000, 1600, 2500, 4000, 6300, 10000, 16000};
const std::vector<double> kTwentyFiveBands = {
    20,   31.5, 40,   50,   80,   100,  125,  160,  250,   315,   400,   500,  800,
    1000, 1250, 1600, 2500, 3150, 4000, 5000, 8000, 10000, 12500, 16000, 20000};
const std::vector<double> kThirtyOneBands = {
    20,  25,   31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

// The two low-rate sets, then the same five sets for 44100 and for 48000
// (SelectSet relies on this order).
const std::vector<SetSpec> &SetSpecs() {
    // Built once on first use as a function-local static. It holds twelve entries: indices 0–1 for
    // the low rates, 2–6 for 44100 and 7–11 for 48000.
    static const std::vector<SetSpec> specs = [] {
        std::vector<SetSpec> list = {
            {11025, 1.0, {31, 62, 125, 250, 500, 1000, 2000, 3000, 4000, 5500}},
            {22050, 1.0, {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 11000}},
        };
        for (int rate : {44100, 48000}) {
            list.push_back({rate, 1.0, kTenBandsA});
            list.push_back({rate, 1.0, kTenBandsB});
            list.push_back({rate, 2.0 / 3.0, kFifteenBands});
            list.push_back({rate, 1.0 / 3.0, kTwentyFiveBands});
            list.push_back({rate, 1.0 / 3.0, kThirtyOneBands});
        }
        return list;
    }();
    return specs;
}

}  // namespace

// Leaves the equaliser at ten bands, 44100 Hz and 0 dB, and disabled, since m_enabled starts
// false.
CEqualizer::CEqualizer() {
    InitEqualizer(kEqBands);
}

// The two terms nearly cancel at 0 dB, giving about 4e-11, so a flat band adds almost nothing to
// the change Process applies. Positive dB grows the gain exponentially, and negative dB tends
// towards -0.2522, which subtracts that band's share.
double CEqualizer::LinearGain(float dB) {
    return 0.2522020785706145518 * std::exp(0.08017836180235399 * dB) - 0.2522020785283656;
}

// theta0 is the centre and theta the lower band edge, centre / 2^(width/2), both in radians per
// sample. For 1000 Hz, one octave and 44100 Hz the edge is about 707 Hz and theta0 is about
// 0.1425. The -3 dB point is put at that edge by solving a quadratic in beta; the doubled values
// are stored for Process to use directly.
bool CEqualizer::DesignBand(double centre, double octaveWidth, int sampleRate,
                            EqCoefficients &out) {
    const double theta0 = kTwoPi * centre / sampleRate;
    const double theta = kTwoPi * (centre / std::pow(2.0, octaveWidth / 2.0)) / sampleRate;
    const double g1 = 0.5;  // G1², the -3 dB point
    const double g0 = 1.0;  // G0²
    const double c0 = std::cos(theta0), c = std::cos(theta), s = std::sin(theta);
    const double q2 = g1 * c0 * c0 - 2 * g1 * c * c0 + g1 - g0 * s * s;
    const double q1 = 2 * g1 * c * c + g1 * c0 * c0 - 2 * g1 * c * c0 - g1 + g0 * s * s;
    const double q0 = 0.25 * g1 * c0 * c0 - 0.5 * g1 * c * c0 + 0.25 * g1 - 0.25 * g0 * s * s;
    // The smaller root of q2·β² + q1·β + q0, through the normalised form.
    const double k = q0 / q2, l = q1 / q2;
    const double discriminant = l * l - 4 * k;
    // Written as !(d >= 0) so that a NaN discriminant, e.g. from q2 being zero, also fails.
    // InitEqualizer ignores the result, so such a band keeps all-zero coefficients and its filter
    // output stays 0.
    if (!(discriminant >= 0)) {
        out = {};
        std::fputs("  **** Where are the roots?\n", stdout);
        return false;
    }
    // The smaller root is taken; alpha and gamma then follow from beta and cos(theta0).
    const double beta =
        std::min((-l + std::sqrt(discriminant)) / 2, (-l - std::sqrt(discriminant)) / 2);
    const double alpha = (0.5 - beta) / 2;
    const double gamma = (0.5 + beta) * c0;
    out.beta2 = static_cast<float>(2 * beta);
    out.alpha2 = static_cast<float>(2 * alpha);
    out.gamma2 = static_cast<float>(2 * gamma);
    return true;
}

int CEqualizer::SelectSet(int sampleRate, int bandCount) {
    if (sampleRate == 11025)
        return 0;
    if (sampleRate == 22050)
        return 1;
    // Any rate other than 11025, 22050 and 48000 uses the 44100 sets; e.g. 96000 with 31 bands
    // gives 2 + 4 = 6. The low rates have one set each, so bandCount is ignored for them.
    const int base = sampleRate == 48000 ? 7 : 2;
    switch (bandCount) {
        case 15:
            return base + 2;
        case 25:
            return base + 3;
        case 31:
            return base + 4;
        default:
            return base;  // the 60 Hz … 16 kHz ten-band set
    }
}

// Clears m_sets and the gain arrays that Process reads, so it must not run alongside Process.
// bandCount is clamped to 1..32 before the set is chosen: 0 becomes 1 and 40 becomes 32.
void CEqualizer::InitEqualizer(int bandCount) {
    m_sets.clear();
    for (const SetSpec &spec : SetSpecs()) {
        EqCoefficientSet set;
        set.centres = spec.centres;
        set.octaveWidth = spec.octaveWidth;
        set.sampleRate = spec.sampleRate;
        for (double centre : spec.centres) {
            EqCoefficients c;
            DesignBand(centre, spec.octaveWidth, spec.sampleRate, c);
            set.bands.push_back(c);
        }
        m_sets.push_back(std::move(set));
    }
    for (int b = 0; b < kEqMaxBands; ++b) {
        m_gainDb[static_cast<size_t>(b)].store(0.0f);
        m_gain[b][0] = m_gain[b][1] = 0.0;
    }
    // The per-band linear gains start at 0. Process overwrites the first kEqBands of them from
    // m_gainDb on every block.
    m_preamp[0] = m_preamp[1] = kPreamp;
    m_bandCount = std::clamp(bandCount, 1, kEqMaxBands);
    UseSet(44100);
}

// The set index is chosen before the low rates force ten bands. Both history arrays are zeroed so
// that filter state from the old rate does not carry into the new one.
void CEqualizer::UseSet(int sampleRate) {
    m_sampleRate = sampleRate;
    m_setIndex = SelectSet(sampleRate, m_bandCount);
    if (sampleRate == 11025 || sampleRate == 22050)
        m_bandCount = kEqBands;
    std::memset(m_history, 0, sizeof m_history);
    std::memset(m_history2, 0, sizeof m_history2);
}

// exchange returns the previous value, so setting a band to the gain it already has leaves the
// limiter alone; out-of-range bands are ignored.
void CEqualizer::SetBandGain(int band, float dB) {
    if (band < 0 || band >= kEqMaxBands)
        return;
    // New gains (a preset) start from a limiter that has not been lowered.
    if (m_gainDb[static_cast<size_t>(band)].exchange(dB) != dB)
        ResetLimiter();
}

// Out-of-range bands read as 0 dB.
float CEqualizer::BandGain(int band) const {
    return band >= 0 && band < kEqMaxBands ? m_gainDb[static_cast<size_t>(band)].load() : 0.0f;
}

// Frames are interleaved, with sample index f·channels + ch. When disabled, with no samples, or
// with any format other than one or two channels, the buffer is left untouched.
void CEqualizer::Process(std::int16_t *samples, int frames, int channels, int sampleRate) {
    if (!m_enabled.load() || !samples || frames <= 0 || channels < 1 || channels > 2)
        return;
    if (m_sets.empty())
        return;
    // The reset request is consumed here, so m_limiter itself is only written by the streaming
    // thread.
    if (m_limiterReset.exchange(false))
        m_limiter = 1.0;
    // Gains are re-read on every block, so a SetBandGain takes effect at the next call.
    for (int b = 0; b < kEqBands; ++b) {
        const double gain = LinearGain(m_gainDb[static_cast<size_t>(b)].load());
        for (int ch = 0; ch < channels; ++ch)
            m_gain[b][ch] = gain;
    }
    if (sampleRate != m_sampleRate)
        UseSet(sampleRate);
    const EqCoefficientSet &set = m_sets[static_cast<size_t>(m_setIndex)];
    // A band count above the set's size is capped: 31 bands on a ten-band set run ten filters.
    const int bands = std::min<int>(m_bandCount, static_cast<int>(set.bands.size()));

    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    m_results.assign(count, 0.0);
    for (int f = 0; f < frames; ++f) {
        for (int ch = 0; ch < channels; ++ch) {
            const size_t at = static_cast<size_t>(f) * static_cast<size_t>(channels) + ch;
            const double p = m_preamp[ch] * samples[at];
            double out = 0.0;
            // Each band computes y[n] = α2(x[n] − x[n−2]) + γ2·y[n−1] − β2·y[n−2] over a
            // three-slot ring. m_i is the current slot, m_j one frame back and m_k two back; the
            // outputs are summed, weighted by linear gain.
            for (int b = 0; b < bands; ++b) {
                const EqCoefficients &c = set.bands[static_cast<size_t>(b)];
                History &h = m_history[b][ch];
                h.x[m_i] = p;
                h.y[m_i] =
                    c.alpha2 * (h.x[m_i] - h.x[m_k]) + c.gamma2 * h.y[m_j] - c.beta2 * h.y[m_k];
                out += h.y[m_i] * m_gain[b][ch];
            }
            // A second bank with its own histories passes the summed first-stage output through
            // every band again, adding each weighted result onto that sum.
            for (int b = 0; b < bands; ++b) {
                const EqCoefficients &c = set.bands[static_cast<size_t>(b)];
                History &h = m_history2[b][ch];
                h.x[m_i] = out;
                h.y[m_i] =
                    c.alpha2 * (h.x[m_i] - h.x[m_k]) + c.gamma2 * h.y[m_j] - c.beta2 * h.y[m_k];
                out += h.y[m_i] * m_gain[b][ch];
            }
            // The result holds only the change to the sample and is added to the dry input below,
            // which is why 0 dB (gain ≈ 0) leaves the sample as it was.
            m_results[at] = out * 4.0;
        }
        // The ring advances once per frame, after all channels: each channel has its own history
        // but shares the slot indices.
        m_i = (m_i + 1) % 3;
        m_j = (m_j + 1) % 3;
        m_k = (m_k + 1) % 3;
    }

    // The limiter only ever lowers its factor within a track.
    double peak = 0.0;
    for (double r : m_results)
        peak = std::max(peak, std::fabs(r));
    // Blocks whose peak is 1e-6 or less leave the limiter alone. Otherwise d scales the peak down
    // to 24576; e.g. a peak of 49152 gives 0.5. d is taken only while the factor is still 1 or
    // when d is lower, so the factor only falls until ResetLimiter.
    if (peak > 1e-6) {
        const double d = std::min(24576.0 / peak, 1.0);
        if (std::fabs(m_limiter - 1.0) <= 1e-6 || d <= m_limiter)
            m_limiter = d;
    }
    // trunc rounds towards zero and the sum is clamped to the int16 range; e.g. 32000 + 1500
    // becomes 32767.
    for (size_t n = 0; n < count; ++n) {
        const long long value =
            samples[n] + static_cast<long long>(std::trunc(m_limiter * m_results[n]));
        samples[n] = static_cast<std::int16_t>(std::clamp<long long>(value, -32768, 32767));
    }
}

const std::vector<EqPreset> &EqPresets() {
    static const std::vector<EqPreset> presets = {
        {"自定义", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"推荐配置", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"古典", {0, 0, 0, 6.6f, 6.6f, 6.6f, 0, 3.3f, 5, 6.6f}},
        {"语音", {-6.6f, 0, 3.3f, 1.6f, 0, 0, 0, 0, -6.6f, -10}},
        {"舞曲", {-3.3f, 5, 6.6f, 1.3f, -3.3f, -3.3f, 0, 0, 6.6f, 6.6f}},
        {"重低", {-8, 9.6f, 9.6f, 5.6f, 1.6f, -4, -8, -10.4f, -11.2f, -11.2f}},
        {"重高", {-9.6f, -9.6f, -9.6f, -4, 2.4f, 11.2f, 16, 16, 16, 16.8f}},
        {"歌剧", {0, 0, 0, 6.6f, 8.3f, 5, 10, 5, 0, 0}},
        {"乡村音乐", {-3.3f, 0, 0, 3.3f, 3.3f, 0, 0, 0, 6.6f, 6.6f}},
        {"流行", {5, 1.6f, 0, -3.3f, -6.6f, -6.6f, -3.3f, 0, 1.6f, 3.3f}},
        {"摇滚", {-3.3f, 0, 3.3f, 6.6f, -3.3f, -3.3f, 0, 0, 6.6f, 6.6f}},
        {"瑞格", {0, 0, 0, -5.6f, 0, 6.4f, 6.4f, 0, 0, 0}},
        {"金属", {-10, 0, 0, 0, 0, 0, 6.6f, 0, 6.6f, 0}},
        {"爵士", {0, 0, 0, 6.6f, 6.6f, 6.6f, 0, 3.3f, 5, 6.6f}},
    };
    return presets;
}

// Index 0, a negative index or one past the table gives the defaults: style 0, zero gains,
// disabled, sliders at 20. Otherwise the equaliser is enabled only if some gain is non-zero, so
// entry 1 (all zeros) is chosen but left off. Sliders are gain + 20 truncated: -10.4 gives 9 and
// -8 gives 12.
EqPresetChoice ChooseEqPreset(int index) {
    EqPresetChoice choice;
    const auto &presets = EqPresets();
    if (index <= 0 || index >= static_cast<int>(presets.size())) {
        // "自定义": flat and off.
        choice.sliders.fill(20);
        return choice;
    }
    choice.eqStyle = index;
    choice.gains = presets[static_cast<size_t>(index)].gains;
    choice.enabled = std::any_of(choice.gains.begin(), choice.gains.end(),
                                 [](float g) { return std::fabs(g) > 1e-6f; });
    for (int b = 0; b < kEqBands; ++b)
        choice.sliders[static_cast<size_t>(b)] =
            std::max(0, static_cast<int>(choice.gains[static_cast<size_t>(b)] + 20));
    return choice;
}
