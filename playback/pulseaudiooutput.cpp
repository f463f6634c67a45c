// PulseAudio output through the simple API: a playback stream of 16-bit
// frames with a short buffer, so that writes block for at most about the
// buffer length and pauses and flushes take effect quickly.
#include "playback/audiooutput.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr int kBufferMs = 250;
// Frames written per call, so that an abort is noticed between calls
// (within about 90 ms at 44.1 kHz). Larger calls mean fewer wake-ups of the
// writer and of the server while music plays.
constexpr int kChunkFrames = 4096;
// Longest sleep of a paused writer before it looks at abort again.
constexpr int kAbortCheckMs = 100;

class CPulseAudioOutput : public CAudioOutput {
public:
    ~CPulseAudioOutput() override { Close(); }

    bool Open(int sampleRate, int channels) override {
        Close();
        if (sampleRate <= 0 || channels <= 0 || channels > 8)
            return false;
        pa_sample_spec spec;
        spec.format = PA_SAMPLE_S16LE;
        spec.rate = static_cast<std::uint32_t>(sampleRate);
        spec.channels = static_cast<std::uint8_t>(channels);
        const std::uint32_t bytesPerMs =
            static_cast<std::uint32_t>(sampleRate / 1000 * channels * 2);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = bytesPerMs * kBufferMs;
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        int error = 0;
        std::lock_guard<std::mutex> guard(m_lock);
        m_stream = pa_simple_new(nullptr, "QvTunaro", PA_STREAM_PLAYBACK, nullptr, "Music", &spec,
                                 nullptr, &attr, &error);
        m_channels = channels;
        return m_stream != nullptr;
    }

    void Close() override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stream) {
            pa_simple_free(m_stream);
            m_stream = nullptr;
        }
    }

    bool Write(const std::int16_t *frames, int frameCount,
               const std::atomic<bool> &abort) override {
        for (int done = 0; done < frameCount;) {
            if (abort)
                return false;
            if (m_paused)
                WaitWhilePaused(abort);
            if (abort)
                return false;
            const int n = std::min(kChunkFrames, frameCount - done);
            int error = 0;
            // Not under m_lock: the simple API serialises calls on its own
            // main loop lock and releases it while waiting for room, so
            // latency queries go on during a blocked write. m_stream only
            // changes in Open and Close, which never overlap a Write.
            if (!m_stream ||
                pa_simple_write(
                    m_stream, frames + static_cast<std::ptrdiff_t>(done) * m_channels,
                    static_cast<std::size_t>(n) * static_cast<std::size_t>(m_channels) * 2,
                    &error) < 0)
                return false;
            done += n;
        }
        return true;
    }

    void Flush() override {
        std::lock_guard<std::mutex> guard(m_lock);
        int error = 0;
        if (m_stream)
            pa_simple_flush(m_stream, &error);
        // The renderer sets abort before it flushes: a writer held by a
        // pause wakes now and sees it.
        { std::lock_guard<std::mutex> pauseGuard(m_pauseLock); }
        m_pauseChanged.notify_all();
    }

    void SetPaused(bool paused) override {
        {
            std::lock_guard<std::mutex> guard(m_pauseLock);
            m_paused = paused;
        }
        m_pauseChanged.notify_all();
    }

    std::int64_t DelayUs() override {
        std::lock_guard<std::mutex> guard(m_lock);
        int error = 0;
        if (!m_stream)
            return 0;
        pa_usec_t latency = pa_simple_get_latency(m_stream, &error);
        return latency == static_cast<pa_usec_t>(-1) ? 0 : static_cast<std::int64_t>(latency);
    }

private:
    // Sleeps while paused, until resumed or aborted. Resuming and flushing
    // wake it; the timeout only bounds an abort that comes without a flush.
    void WaitWhilePaused(const std::atomic<bool> &abort) {
        std::unique_lock<std::mutex> lock(m_pauseLock);
        while (m_paused && !abort)
            m_pauseChanged.wait_for(lock, std::chrono::milliseconds(kAbortCheckMs));
    }

    std::mutex m_lock;  // guards m_stream
    pa_simple *m_stream = nullptr;
    int m_channels = 2;
    std::mutex m_pauseLock;  // guards the wait on m_paused
    std::condition_variable m_pauseChanged;
    std::atomic<bool> m_paused{false};
};

}  // namespace

std::unique_ptr<CAudioOutput> CreatePulseAudioOutput() {
    return std::make_unique<CPulseAudioOutput>();
}

std::unique_ptr<CAudioOutput> CreateDefaultAudioOutput() {
    const char *choice = std::getenv("QVTUNARO_AUDIO");
    if (choice && std::strcmp(choice, "null") == 0)
        return CreateNullAudioOutput();
    return CreatePulseAudioOutput();
}
