// PulseAudio output through the asynchronous API: one playback stream of
// 16-bit frames on a threaded main loop, with a short buffer so that writes
// block for at most about the buffer length.
//
// Pausing corks the stream: the server takes it out of the mix at once and
// keeps what it has not played yet (a sink that has mixed ahead rewinds and
// gives the stream its data back), so resuming goes on with the very next
// frame, with nothing lost or heard twice, and the play position the
// renderer derives from the latency stands still meanwhile. The queue is
// not flushed on a pause: what the server drops it cannot give back in
// order. Flushing (seek, stop) drops what is queued. Pause, resume and
// flush wait for the server's answer, so they have taken effect when they
// return.
#include "playback/audiooutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr int kBufferMs = 250;
// Longest wait for room in the buffer before the writer looks at abort
// again; callbacks, flushes and pauses wake it earlier.
constexpr int kAbortCheckMs = 100;

// Holds the main loop's lock: callbacks do not run meanwhile.
class CMainloopLock {
public:
    explicit CMainloopLock(pa_threaded_mainloop *mainloop) : m_mainloop(mainloop) {
        pa_threaded_mainloop_lock(m_mainloop);
    }
    ~CMainloopLock() { pa_threaded_mainloop_unlock(m_mainloop); }
    CMainloopLock(const CMainloopLock &) = delete;
    CMainloopLock &operator=(const CMainloopLock &) = delete;

private:
    pa_threaded_mainloop *m_mainloop;
};

class CPulseAudioOutput : public CAudioOutput {
public:
    ~CPulseAudioOutput() override { Close(); }

    bool Open(int sampleRate, int channels) override {
        Close();
        if (sampleRate <= 0 || channels <= 0 || channels > 8)
            return false;
        std::lock_guard<std::mutex> guard(m_lock);
        m_mainloop = pa_threaded_mainloop_new();
        if (!m_mainloop)
            return false;
        m_bytesPerFrame = static_cast<std::size_t>(channels) * 2;
        bool ready = pa_threaded_mainloop_start(m_mainloop) >= 0;
        if (ready) {
            CMainloopLock lock(m_mainloop);
            ready = ConnectContextLocked() && ConnectStreamLocked(sampleRate, channels);
        }
        if (!ready) {
            CloseLocked();
            return false;
        }
        return true;
    }

    void Close() override {
        std::lock_guard<std::mutex> guard(m_lock);
        CloseLocked();
    }

    bool Write(const std::int16_t *frames, int frameCount,
               const std::atomic<bool> &abort) override {
        // m_mainloop and m_stream only change in Open and Close, which never
        // overlap a Write, so they are read without m_lock.
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(frames);
        std::size_t left = static_cast<std::size_t>(std::max(frameCount, 0)) * m_bytesPerFrame;
        const std::uint64_t flushes = m_flushes;
        while (left > 0) {
            const std::uint64_t wakes = m_wakes;
            std::size_t chunk = 0;
            {
                if (!m_stream)
                    return false;
                CMainloopLock lock(m_mainloop);
                // Checked under the main loop's lock, which Flush holds while
                // it drops the queue: nothing of before a flush is queued
                // after it.
                if (abort || m_flushes != flushes)
                    return false;
                if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
                    return false;
                const std::size_t room = pa_stream_writable_size(m_stream);
                if (room == static_cast<std::size_t>(-1))
                    return false;
                chunk = std::min(room, left) / m_bytesPerFrame * m_bytesPerFrame;
                if (chunk > 0 &&
                    pa_stream_write(m_stream, bytes, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                    return false;
            }
            bytes += chunk;
            left -= chunk;
            if (chunk == 0)
                WaitForWake(wakes, flushes, abort);
        }
        return true;
    }

    void Flush() override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stream) {
                CMainloopLock lock(m_mainloop);
                ++m_flushes;
                // The timing update makes the latency right from here on,
                // instead of after the next automatic update.
                CompleteLocked(pa_stream_flush(m_stream, &OnSuccess, this));
                CompleteLocked(pa_stream_update_timing_info(m_stream, &OnSuccess, this));
            } else {
                ++m_flushes;
            }
        }
        // The renderer sets abort before it flushes: a writer waiting for
        // room wakes now and sees it.
        Wake();
    }

    void SetPaused(bool paused) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_paused = paused;  // a stream opened later starts corked
            if (m_stream) {
                CMainloopLock lock(m_mainloop);
                CompleteLocked(pa_stream_cork(m_stream, paused ? 1 : 0, &OnSuccess, this));
            }
        }
        Wake();
    }

    void StartDrain() override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_stream)
            return;
        CMainloopLock lock(m_mainloop);
        // A stream starts (and restarts after running empty) only once it
        // holds its prebuffer; the end of a short track or of a track sought
        // to near its end may be less than that.
        CompleteLocked(pa_stream_trigger(m_stream, &OnSuccess, this));
    }

    std::int64_t DelayUs() override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_stream)
            return 0;
        CMainloopLock lock(m_mainloop);
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(m_stream, &latency, &negative) < 0 || negative)
            return 0;
        return static_cast<std::int64_t>(latency);
    }

private:
    // Connects the context to the default server and waits until it is
    // ready; false when it fails. Main loop lock held.
    bool ConnectContextLocked() {
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "QvTunaro");
        if (!m_context)
            return false;
        pa_context_set_state_callback(m_context, &OnContextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return false;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state))
                return false;
            pa_threaded_mainloop_wait(m_mainloop);
        }
    }

    // Creates the playback stream (corked when the output is paused) and
    // waits until it is ready. Main loop lock held.
    bool ConnectStreamLocked(int sampleRate, int channels) {
        pa_sample_spec spec;
        spec.format = PA_SAMPLE_S16LE;
        spec.rate = static_cast<std::uint32_t>(sampleRate);
        spec.channels = static_cast<std::uint8_t>(channels);
        m_stream = pa_stream_new(m_context, "Music", &spec, nullptr);
        if (!m_stream)
            return false;
        pa_stream_set_state_callback(m_stream, &OnStreamState, this);
        pa_stream_set_write_callback(m_stream, &OnWritable, this);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(
            pa_usec_to_bytes(static_cast<pa_usec_t>(kBufferMs) * 1000, &spec));
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        int flags =
            PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY;
        if (m_paused)
            flags |= PA_STREAM_START_CORKED;
        if (pa_stream_connect_playback(m_stream, nullptr, &attr,
                                       static_cast<pa_stream_flags_t>(flags), nullptr, nullptr) < 0)
            return false;
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(state))
                return false;
            pa_threaded_mainloop_wait(m_mainloop);
        }
    }

    // Disconnects and frees the stream, the context and the main loop.
    void CloseLocked() {
        if (!m_mainloop)
            return;
        {
            CMainloopLock lock(m_mainloop);
            if (m_stream) {
                pa_stream_set_state_callback(m_stream, nullptr, nullptr);
                pa_stream_set_write_callback(m_stream, nullptr, nullptr);
                pa_stream_disconnect(m_stream);
                pa_stream_unref(m_stream);
                m_stream = nullptr;
            }
            if (m_context) {
                pa_context_set_state_callback(m_context, nullptr, nullptr);
                pa_context_disconnect(m_context);
                pa_context_unref(m_context);
                m_context = nullptr;
            }
        }
        pa_threaded_mainloop_stop(m_mainloop);
        pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
    }

    // Waits until the server has carried out the operation (or the
    // connection failed, which cancels it). Main loop lock held.
    void CompleteLocked(pa_operation *operation) {
        if (!operation)
            return;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(m_mainloop);
        pa_operation_unref(operation);
    }

    void Wake() {
        {
            std::lock_guard<std::mutex> guard(m_wakeLock);
            ++m_wakes;
        }
        m_wakeChanged.notify_all();
    }

    void WaitForWake(std::uint64_t wakes, std::uint64_t flushes, const std::atomic<bool> &abort) {
        std::unique_lock<std::mutex> lock(m_wakeLock);
        m_wakeChanged.wait_for(lock, std::chrono::milliseconds(kAbortCheckMs),
                               [&] { return m_wakes != wakes || m_flushes != flushes || abort; });
    }

    // Main loop thread: every change of state and every answer wakes both
    // the threads waiting on the main loop and a writer waiting for room.
    static void OnContextState(pa_context *, void *self) {
        static_cast<CPulseAudioOutput *>(self)->Signal();
    }
    static void OnStreamState(pa_stream *, void *self) {
        static_cast<CPulseAudioOutput *>(self)->Signal();
    }
    static void OnWritable(pa_stream *, std::size_t, void *self) {
        static_cast<CPulseAudioOutput *>(self)->Signal();
    }
    static void OnSuccess(pa_stream *, int, void *self) {
        static_cast<CPulseAudioOutput *>(self)->Signal();
    }
    void Signal() {
        pa_threaded_mainloop_signal(m_mainloop, 0);
        Wake();
    }

    std::mutex m_lock;  // guards the three pointers below against Open/Close
    pa_threaded_mainloop *m_mainloop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    std::size_t m_bytesPerFrame = 4;
    bool m_paused = false;  // guarded by m_lock

    std::mutex m_wakeLock;  // guards the wait on the counters
    std::condition_variable m_wakeChanged;
    std::atomic<std::uint64_t> m_wakes{0};    // counts callbacks and commands
    std::atomic<std::uint64_t> m_flushes{0};  // counts flushes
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
