/*
 * Turns real samples into a spectrum by treating them as a half-length complex sequence,
 * transforming it and splitting the result. It then turns spectrum values into integer dB band
 * levels, lit rows and falling peaks. RealFft is the only caller of the complex transform. The
 * display functions keep no state beyond the levels vector and the SpectrumPeak the caller passes
 * in, so every channel must go through AccumulateSpectrumLevels before SpectrumRows and
 * UpdateSpectrumPeak read the levels.
 */
#include "playback/spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr float kTwoPiF = 6.2831855f;
constexpr float kPiF = 3.1415927f;

// Complex transform of nn complex values (interleaved), forward.
void ComplexFft(float *data, int nn) {
    const int n = nn * 2;
    // Bit-reversal permutation (1-based indices in the classic formulation).
    int j = 1;
    for (int i = 1; i < n; i += 2) {
        if (j > i) {
            std::swap(data[j - 1], data[i - 1]);
            std::swap(data[j], data[i]);
        }
        int m = nn;
        // Moves j to the bit-reversed successor of the current pair: it clears the high set bits,
        // then sets the first clear one.
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    // Danielson–Lanczos stages.
    int mmax = 2;
    while (n > mmax) {
        const int istep = mmax << 1;
        const float theta = kTwoPiF / static_cast<float>(mmax);
        const float wtemp = std::sin(0.5f * theta);
        const float wpr = -2.0f * wtemp * wtemp;
        const float wpi = std::sin(theta);
        float wr = 1.0f, wi = 0.0f;
        for (int m = 1; m < mmax; m += 2) {
            for (int i = m; i <= n; i += istep) {
                const int k = i + mmax;
                const float tempr = wr * data[k - 1] - wi * data[k];
                const float tempi = wr * data[k] + wi * data[k - 1];
                data[k - 1] = data[i - 1] - tempr;
                data[k] = data[i] - tempi;
                data[i - 1] += tempr;
                data[i] += tempi;
            }
            const float w = wr;
            wr = wr + (wr * wpr - wi * wpi);
            wi = wi + (wi * wpr + w * wpi);
        }
        mmax = istep;
    }
}

}  // namespace

bool RealFft(float *data, int n) {
    if (!data || n < 4 || (n & (n - 1)) != 0)
        return false;
    // The n reals are taken as n/2 interleaved complex values, and the loop below separates the
    // two interleaved half-transforms. For example, n = 8 gives four complex values, and the loop
    // runs once with a = 2 and b = 6.
    ComplexFft(data, n / 2);
    const float theta = kPiF / (static_cast<float>(n) / 2.0f);
    const float wtemp = std::sin(0.5f * theta);
    const float wpr = -2.0f * wtemp * wtemp;
    const float wpi = std::sin(theta);
    // Starts at the twiddle for m = 1, which is cos θ and sin θ with θ = 2π/n, and steps it by one
    // angle on each pass.
    float wr = 1.0f + wpr, wi = wpi;
    for (int m = 1; m < n / 4; ++m) {
        const int a = 2 * m, b = n - 2 * m;
        const float h1r = 0.5f * (data[a] + data[b]);
        const float h1i = 0.5f * (data[a + 1] - data[b + 1]);
        const float h2r = 0.5f * (data[a + 1] + data[b + 1]);
        const float h2i = -0.5f * (data[a] - data[b]);
        data[a] = h1r + wr * h2r - wi * h2i;
        data[a + 1] = h1i + wr * h2i + wi * h2r;
        data[b] = h1r - wr * h2r + wi * h2i;
        data[b + 1] = -h1i + wr * h2i + wi * h2r;
        const float w = wr;
        wr = wr + (wr * wpr - wi * wpi);
        wi = wi + (wi * wpr + w * wpi);
    }
    // The DC and Nyquist terms are both real, so they share the first complex slot.
    const float first = data[0];
    data[0] = first + data[1];
    data[1] = first - data[1];
    return true;
}

void AccumulateSpectrumLevels(const std::vector<float> &values, int channel, int channelCount,
                              std::vector<int> &levels) {
    // Fewer than 512 values, or an all-silent block, leave the levels exactly as they were. That
    // channel then adds nothing, and if it is the last one, no average is taken.
    if (values.size() < kSpectrumValues)
        return;
    const bool silent = std::all_of(values.begin(), values.begin() + kSpectrumValues,
                                    [](float v) { return v <= 0.0001f; });
    if (silent)
        return;
    const int bands = static_cast<int>(levels.size());
    for (int k = 0; k < bands; ++k) {
        // Bands sample the values evenly: with 16 bands, band k reads value 32k.
        const float v =
            values[static_cast<size_t>((k * kSpectrumValues / bands) % kSpectrumValues)];
        // A zero or negative value has no level; it counts as the floor of "none".
        const int dB =
            v > 0 ? static_cast<int>(std::trunc(20.0 * std::log10(v) + 0.5)) : kSpectrumNoLevel;
        int &level = levels[static_cast<size_t>(k)];
        if (channel == 0)
            level = dB;
        else
            level += dB;
        if (channel > 0 && channel == channelCount - 1)
            level /= channelCount;
        // The cap and the reset run after every channel, so a partial sum beyond ±10000 becomes
        // kSpectrumNoLevel before later channels add to it.
        level = std::min(level, 0);
        if (std::abs(level) > 10000)
            level = kSpectrumNoLevel;
    }
}

int SpectrumRows(int level, int rowCount) {
    if (rowCount <= 0)
        return 0;
    const int floor = kSpectrumFloorDb;
    // Half a row's worth of dB pushes each level away from the midpoint, −60, before scaling; with
    // 10 rows it is 3 (60 / 10 / 2). For example, with 10 rows a level of −30 becomes −27, the
    // ratio is 1 − 27/120 = 0.775, and 7 rows light.
    const int h = ((std::abs(floor) / 2) / rowCount) / 2;
    level = level < floor / 2 ? level - h : level + h;
    const double ratio = 1.0 - static_cast<double>(std::max(level, floor)) / floor;
    return static_cast<int>(std::trunc(ratio * rowCount));
}

void UpdateSpectrumPeak(SpectrumPeak &peak, int level, int rowCount) {
    if (peak.level < level) {
        // A new high puts the peak one row's worth of dB above the level, which is 12 dB for 10
        // rows, and restarts its fall.
        peak.level = level + std::abs(kSpectrumFloorDb) / std::max(rowCount, 1);
        peak.fall = 0;
        return;
    }
    ++peak.fall;
    // With gravity 2 the drop is fall² dB, so successive ticks lower the peak by 1, then 4, then
    // 9.
    peak.level +=
        static_cast<int>(std::trunc(peak.fall * peak.fall * (-0.5 * kSpectrumPeakGravity)));
    peak.level = std::max(peak.level, level);
}
