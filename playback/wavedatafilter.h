#pragma once
// The wave tap: an in-place filter placed in front of each audio renderer.
// Every PCM buffer that passes is equalised (16-bit, one or two channels)
// and copied as floats into one-second rings per channel, from which the
// engine serves wave and spectrum data to the visualiser.
//
// Threads: Receive and Transform run on the upstream streaming thread. The
// stopping flag and the media type are guarded by the filter's lock; the
// buffering flag is an atomic written by the application thread; the rings
// are read by the application thread without a lock (see CWaveCapture).

#include "playback/transinplace.h"
#include "playback/wavecapture.h"

#include <atomic>

class CEqualizer;

class CWaveDataFilter;

// Accepts only PCM in a WAVEFORMATEX block and takes the capture format
// from the type it is connected with.
class CWaveDataInputPin : public CTransInPlaceInputPin {
public:
    explicit CWaveDataInputPin(CWaveDataFilter *filter);
    HRESULT SetMediaType(const CMediaType &mt) override;

private:
    CWaveDataFilter *m_tap;
};

// Once the input has a type, accepts exactly that type.
class CWaveDataOutputPin : public CTransInPlaceOutputPin {
public:
    explicit CWaveDataOutputPin(CWaveDataFilter *filter);
};

class CWaveDataFilter : public CTransInPlaceFilter {
public:
    // equalizer (null: none) outlives the filter.
    explicit CWaveDataFilter(CEqualizer *equalizer);

    // Major type audio, format WAVEFORMATEX, tag PCM; E_INVALIDARG otherwise.
    HRESULT CheckInputType(const CMediaType &mt) override;
    // Equalises, then captures (or zeroes the rings while buffering).
    HRESULT Transform(CMediaSample *sample) override;
    // With the stopping flag set, samples are accepted and dropped.
    HRESULT Receive(const SamplePtr &sample) override;

    // Takes channels, rate, block align and bits from a PCM type and makes
    // fresh zeroed rings; E_FAIL (rings cleared) when they cannot be made.
    HRESULT SetCaptureFormat(const CMediaType &mt);

    void SetStopping(bool stopping);
    bool Stopping();
    void SetBuffering(bool buffering) { m_buffering.store(buffering); }
    bool Buffering() const { return m_buffering.load(); }

    int ChannelCount() const { return m_capture.Channels(); }
    int SampleRate() const { return m_capture.SampleRate(); }
    // The next tenth of a ring, as CWaveCapture::ReadSlice.
    bool ReadSlice(float *buffer, int count, int channel, int &slice) const {
        return m_capture.ReadSlice(buffer, count, channel, slice);
    }

    // How many taps this process has constructed.
    static int InstanceCount();

protected:
    void CreatePins() override;

private:
    CWaveCapture m_capture;
    CEqualizer *m_equalizer;
    // Of the negotiated type; written while connecting (filter's lock).
    std::atomic<int> m_bitsPerSample{0};
    bool m_stopping = false;  // guarded by the filter's lock
    int m_instance = 0;
    std::atomic<bool> m_buffering{false};
};
