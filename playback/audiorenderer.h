#pragma once
// The audio renderer: takes PCM (8/16/24/32-bit integer or 32-bit float, up
// to 8 channels), applies volume and balance in software and plays it
// through a CAudioOutput (PulseAudio, or the null output).
//
// Threads: Receive and EndOfStream run on the upstream streaming thread and
// block while the filter is paused and while the device buffer is full;
// Stop, BeginFlush and Pause->Run (application thread) release them. The
// play position is read from any thread.

#include "playback/audiooutput.h"
#include "playback/basefilter.h"

#include <condition_variable>

class CAudioRenderer;

class CAudioRendererInputPin : public CBaseInputPin {
public:
    explicit CAudioRendererInputPin(CAudioRenderer *renderer);
    HRESULT CheckMediaType(const CMediaType &mt) override;
    HRESULT CompleteConnect(CBasePin *receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Receive(const SamplePtr &sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CAudioRenderer *m_renderer;
};

class CAudioRenderer : public CBaseFilter, public IBasicAudio {
public:
    // Takes ownership of the output; it is opened when the pin connects.
    CAudioRenderer(const std::string &name, std::unique_ptr<CAudioOutput> output);
    ~CAudioRenderer() override;

    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override { return n == 0 ? &m_input : nullptr; }

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    bool IsRenderer() override { return true; }
    bool IsStreamComplete() override { return m_complete; }
    bool GetPlayPosition(REFERENCE_TIME *position) override;
    IBasicAudio *GetBasicAudio() override { return this; }

    HRESULT put_Volume(long volume) override;
    HRESULT get_Volume(long *volume) override;
    HRESULT put_Balance(long balance) override;
    HRESULT get_Balance(long *balance) override;

    // Called by the input pin.
    HRESULT OpenDevice(const CMediaType &mt);
    void CloseDevice();
    HRESULT Render(const CMediaSample &sample);
    void PlayEndOfStream();
    void BeginFlush();
    void EndFlush();
    void NewSegment(REFERENCE_TIME start);

private:
    // Waits while paused; false when the sample must not be played.
    bool WaitUntilRunning();
    void NotifyStateChanged();
    // The frames as signed 16-bit with volume and balance applied: the
    // data itself when nothing changes, else m_pcm.
    const std::int16_t *ConvertToS16(const std::uint8_t *data, long frames);

    CAudioRendererInputPin m_input;
    std::unique_ptr<CAudioOutput> m_output;

    std::mutex m_stateLock;  // guards the wait below with m_state
    std::condition_variable m_stateChanged;
    std::atomic<bool> m_abort{true};  // set while stopped or flushing
    std::atomic<bool> m_complete{false};

    // Format, set at connection.
    int m_channels = 0;
    int m_rate = 0;
    int m_bytesPerSample = 0;
    bool m_float = false;

    std::atomic<long> m_volume{0};
    std::atomic<long> m_balance{0};
    // Position: segment start plus the frames written since (streaming
    // thread writes, any thread reads).
    std::atomic<REFERENCE_TIME> m_segmentStart{0};
    std::atomic<std::int64_t> m_framesWritten{0};
    std::vector<std::int16_t> m_pcm;  // owned by the streaming thread
};

// The default audio renderer: PulseAudio, or the null output when
// QVTUNARO_AUDIO=null.
FilterPtr CreateDefaultAudioRenderer();
