#pragma once
// Spectrum data: the packed real FFT run on the captured samples, and the
// pure functions that turn spectrum values into the main window's columns
// of blocks (levels, rows, falling peaks). Drawing lives with the window.

#include <vector>

// In-place forward real FFT of n floats (n a power of two, at least 4), in
// single precision. On return data[0] holds the DC term, data[1] the
// Nyquist term, and data[2m], data[2m+1] the real and imaginary parts of
// frequency m. Returns false (data untouched) for an unsupported n.
bool RealFft(float *data, int n);

constexpr int kSpectrumFloorDb = -120;
constexpr int kSpectrumNoLevel = -10000;
constexpr double kSpectrumPeakGravity = 2.0;
constexpr int kSpectrumValues = 512;

// Folds one channel's 512 spectrum values into the band levels (integer dB).
// channel is the channel's number and channelCount how many there are: the
// first channel sets the levels, further ones add, the last one averages.
// A block whose values are all at most 0.0001 is skipped. Call with
// levels filled with kSpectrumNoLevel before the first channel.
void AccumulateSpectrumLevels(const std::vector<float> &values, int channel, int channelCount,
                              std::vector<int> &levels);

// The number of block rows (0 … rowCount) a level lights.
int SpectrumRows(int level, int rowCount);

struct SpectrumPeak {
    int level = kSpectrumNoLevel;
    int fall = 0;
};
// Moves a band's peak one tick: it jumps above a rising level and falls
// with growing speed otherwise, never below the level.
void UpdateSpectrumPeak(SpectrumPeak &peak, int level, int rowCount);
