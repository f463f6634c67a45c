#pragma once
// The wave tap's one-second capture rings, and the slices the visualiser
// reads from them. The streaming thread writes (Capture, Zero); the
// user-interface thread reads (ReadSlice) without a lock: a torn read only
// shows as a slightly old sample in one visualiser frame.

#include <atomic>
#include <cstdint>
#include <vector>

class CWaveCapture {
public:
    // Takes a new PCM format: fresh zeroed rings as long as the sample rate
    // (the right ring only for two channels). False when the format cannot
    // be held (the rings are then empty).
    bool SetFormat(int channels, int sampleRate, int bitsPerSample, int blockAlign);

    // Copies the frames of one buffer into the rings: 8-bit as
    // (byte − 127) / 256, 16-bit as sample / 65536. Other sample sizes are
    // not captured.
    void Capture(const std::uint8_t *data, long bytes);
    // Zeroes both rings (while the download is behind).
    void Zero();

    int Channels() const { return m_channels; }
    int SampleRate() const { return m_sampleRate; }

    // The next tenth of a ring's storage (even channel: left, odd: right),
    // stretched or thinned to count values; zeros where there is nothing to
    // read. `slice` is the caller's counter, advanced 1 … 10 and wrapped.
    bool ReadSlice(float *buffer, int count, int channel, int &slice) const;

private:
    int m_channels = 0;
    int m_sampleRate = 0;
    int m_bitsPerSample = 0;
    int m_blockAlign = 0;
    int m_write = 0;
    std::vector<float> m_left;
    std::vector<float> m_right;
};
