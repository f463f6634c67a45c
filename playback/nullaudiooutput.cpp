// An output without a device: consumes audio in real time against the
// monotonic clock, so that playback takes as long as on a sound card.
#include "playback/audiooutput.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// How far ahead of the clock writing may go (the "device buffer"). Without
// a device there is no latency to keep small: a long buffer refilled from a
// low water mark lets the streaming thread decode in a few long bursts
// rather than many short ones, each of which starts with cold caches.
// Flush, pause and the play position stay exact whatever the length.
constexpr std::int64_t kBufferUs = 4000000;
constexpr std::int64_t kLowWaterUs = 1000000;
// Longest single sleep while waiting for room (a flush wakes it earlier).
constexpr std::int64_t kMaxSleepUs = 3000000;

class CNullAudioOutput : public CAudioOutput {
public:
    bool Open(int sampleRate, int channels) override {
        if (sampleRate <= 0 || channels <= 0)
            return false;
        std::lock_guard<std::mutex> guard(m_lock);
        m_rate = sampleRate;
        ResetLocked();
        return true;
    }
    void Close() override {}

    bool Write(const std::int16_t *frames, int frameCount,
               const std::atomic<bool> &abort) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // After an underrun the clock restarts from what was written, so
            // that the device never "plays" audio faster than real time.
            if (!m_paused && ElapsedUsLocked() > m_writtenUs)
                m_start = Clock::now() - std::chrono::microseconds(m_writtenUs);
            m_writtenUs += static_cast<std::int64_t>(frameCount) * 1000000 / m_rate;
        }
        // Once the buffer is full, sleep until it is down to the low water
        // mark (as a device
        // wakes its writer once per period, not for every small block). A
        // flush wakes the sleeper at once.
        if (DelayUs() <= kBufferUs)
            return !abort;
        std::unique_lock<std::mutex> lock(m_lock);
        const std::uint64_t generation = m_generation;
        for (;;) {
            const std::int64_t excess =
                std::max<std::int64_t>(0, m_writtenUs - PlayedUsLocked()) - kLowWaterUs;
            if (excess <= 0 || abort)
                break;
            if (m_wake.wait_for(lock, std::chrono::microseconds(std::min(excess, kMaxSleepUs)),
                                [&] { return m_generation != generation; }))
                return false;
        }
        return !abort;
    }

    void Flush() override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ResetLocked();
            ++m_generation;
        }
        m_wake.notify_all();
    }

    void SetPaused(bool paused) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (paused == m_paused)
            return;
        if (paused)
            m_playedAtPauseUs = PlayedUsLocked();
        else
            m_start = Clock::now() - std::chrono::microseconds(m_playedAtPauseUs);
        m_paused = paused;
    }

    std::int64_t DelayUs() override {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::max<std::int64_t>(0, m_writtenUs - PlayedUsLocked());
    }

private:
    using Clock = std::chrono::steady_clock;

    void ResetLocked() {
        m_writtenUs = 0;
        m_playedAtPauseUs = 0;
        m_start = Clock::now();
    }
    std::int64_t ElapsedUsLocked() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_start)
            .count();
    }
    std::int64_t PlayedUsLocked() const {
        if (m_paused)
            return m_playedAtPauseUs;
        return std::min<std::int64_t>(ElapsedUsLocked(), m_writtenUs);
    }

    std::mutex m_lock;  // guards everything below
    std::condition_variable m_wake;
    std::uint64_t m_generation = 0;  // counts flushes
    int m_rate = 44100;
    std::int64_t m_writtenUs = 0;
    std::int64_t m_playedAtPauseUs = 0;
    bool m_paused = false;
    Clock::time_point m_start = Clock::now();
};

}  // namespace

std::unique_ptr<CAudioOutput> CreateNullAudioOutput() {
    return std::make_unique<CNullAudioOutput>();
}
