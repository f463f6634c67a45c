/*
 * Keeps one second of PCM per channel as floats in ring buffers and hands out fixed tenths of that
 * storage for display. SetFormat sizes and zeroes the rings, and it must succeed before Capture or
 * ReadSlice do anything. Capture writes at a wrapping index, while ReadSlice walks its caller's
 * slice counter and never looks at the write index.
 */
#include "playback/wavecapture.h"

#include <algorithm>
#include <cstring>
#include <new>

bool CWaveCapture::SetFormat(int channels, int sampleRate, int bitsPerSample, int blockAlign) {
    // The fields are stored before validation, so after a failed call Channels() and SampleRate()
    // report the refused values. The empty rings then keep Capture and ReadSlice from reading.
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_bitsPerSample = bitsPerSample;
    m_blockAlign = blockAlign;
    m_write = 0;
    m_left.clear();
    m_right.clear();
    // A sane rate bound keeps a hostile header from asking for gigabytes.
    if (sampleRate <= 0 || sampleRate > 768000 || channels <= 0)
        return false;
    try {
        m_left.assign(static_cast<size_t>(sampleRate), 0.0f);
        if (channels == 2)
            m_right.assign(static_cast<size_t>(sampleRate), 0.0f);
    } catch (const std::bad_alloc &) {
        m_left.clear();
        m_right.clear();
        return false;
    }
    return true;
}

void CWaveCapture::Zero() {
    std::fill(m_left.begin(), m_left.end(), 0.0f);
    std::fill(m_right.begin(), m_right.end(), 0.0f);
}

void CWaveCapture::Capture(const std::uint8_t *data, long bytes) {
    if (!data || m_left.empty() || m_blockAlign <= 0)
        return;
    const bool stereo = m_channels == 2 && !m_right.empty();
    if (m_channels != 1 && !stereo)
        return;
    if (m_bitsPerSample != 8 && m_bitsPerSample != 16)
        return;
    // Trailing bytes short of a whole frame are ignored: 4410 bytes at a block align of 4 give
    // 1102 frames.
    const long frames = bytes / m_blockAlign;
    const int ring = static_cast<int>(m_left.size());
    for (long f = 0; f < frames; ++f) {
        const std::uint8_t *frame = data + f * m_blockAlign;
        if (m_bitsPerSample == 8) {
            // Byte 255 maps to 0.5, and byte 0 maps to about −0.496.
            m_left[static_cast<size_t>(m_write)] = (frame[0] - 127) / 256.0f;
            if (stereo)
                m_right[static_cast<size_t>(m_write)] = (frame[1] - 127) / 256.0f;
        } else {
            std::int16_t left;
            // memcpy reads the sample in host byte order without needing an aligned address.
            std::memcpy(&left, frame, 2);
            m_left[static_cast<size_t>(m_write)] = left / 65536.0f;
            if (stereo) {
                std::int16_t right;
                std::memcpy(&right, frame + 2, 2);
                m_right[static_cast<size_t>(m_write)] = right / 65536.0f;
            }
        }
        if (++m_write >= ring)
            m_write = 0;
    }
}

bool CWaveCapture::ReadSlice(float *buffer, int count, int channel, int &slice) const {
    if (!buffer)
        return false;
    if (count <= 0)
        return true;
    // Zeroing first means that every early return below still leaves count zeros.
    std::fill(buffer, buffer + count, 0.0f);
    // The counter runs from 1 to 10 and back to 1. Any value outside that range, such as an
    // initial 0, restarts it at 1, and it advances even when nothing is read.
    slice = slice >= 10 || slice < 1 ? 1 : slice + 1;
    const int rate = m_sampleRate;
    if (rate <= 10)
        return true;
    const std::vector<float> &ring = channel % 2 == 0 ? m_left : m_right;
    // A mono format has an empty right ring, so an odd channel reads zeros.
    if (ring.size() != static_cast<size_t>(rate))
        return true;
    const int tenth = rate / 10;
    const float step = static_cast<float>(tenth) / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        // For example, at 44100 Hz and a count of 512, a tenth is 4410 samples and the step is
        // about 8.61. Slice 3 then reads indices 8820 to about 13221. A count larger than the
        // tenth repeats samples.
        int index = static_cast<int>(static_cast<float>(tenth * (slice - 1)) + i * step);
        index = std::clamp(index, 0, rate - 1);
        buffer[i] = ring[static_cast<size_t>(index)];
    }
    return true;
}
