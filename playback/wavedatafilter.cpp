/*
 * Taps PCM audio as it passes through an in-place transform. Each sample is optionally equalised,
 * copied into a CWaveCapture and delivered on with its type unchanged. The input pin's
 * SetMediaType hands each new connection type to SetCaptureFormat, so the capture rings follow the
 * connected format. Receive drops samples while SetStopping(true) is in effect, and Transform
 * zeroes the rings instead of capturing while Buffering() is true.
 */
#include "playback/wavedatafilter.h"

#include "playback/equalizer.h"

#include <cstring>

namespace {

// {AC0EFFE0-A968-11DD-AD8B-0800200C9A66}
constexpr GUID CLSID_WaveDataFilter{
    0xAC0EFFE0, 0xA968, 0x11DD, {0xAD, 0x8B, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};

// Counts constructed filters; each filter keeps its own number, starting at 1 for the first.
std::atomic<int> g_instances{0};

}  // namespace

CWaveDataInputPin::CWaveDataInputPin(CWaveDataFilter *filter)
    : CTransInPlaceInputPin("WaveData Input Pin", filter, "Input"), m_tap(filter) {}

HRESULT CWaveDataInputPin::SetMediaType(const CMediaType &mt) {
    // The base type change and the capture format update happen under one hold of the filter lock.
    // If the base call fails, the capture format stays as it was.
    std::lock_guard<std::recursive_mutex> guard(m_tap->FilterLock());
    HRESULT hr = CTransInPlaceInputPin::SetMediaType(mt);
    if (FAILED(hr))
        return hr;
    return m_tap->SetCaptureFormat(mt);
}

CWaveDataOutputPin::CWaveDataOutputPin(CWaveDataFilter *filter)
    : CTransInPlaceOutputPin("WaveData Output Pin", filter, "Output") {}

CWaveDataFilter::CWaveDataFilter(CEqualizer *equalizer)
    : CTransInPlaceFilter("WaveData Filter", CLSID_WaveDataFilter, true),
      m_equalizer(equalizer),
      m_instance(++g_instances) {}

int CWaveDataFilter::InstanceCount() {
    return g_instances.load();
}

void CWaveDataFilter::CreatePins() {
    m_input = std::make_unique<CWaveDataInputPin>(this);
    m_output = std::make_unique<CWaveDataOutputPin>(this);
}

HRESULT CWaveDataFilter::CheckInputType(const CMediaType &mt) {
    const WAVEFORMATEX *format = mt.WaveFormat();
    // Only PCM audio with a wave format block is accepted. E_INVALIDARG is a failure that the
    // input pin's check passes back as its own result.
    if (mt.majortype != MEDIATYPE_Audio || !format || format->wFormatTag != WAVE_FORMAT_PCM)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CWaveDataFilter::SetCaptureFormat(const CMediaType &mt) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const WAVEFORMATEX *format = mt.WaveFormat();
    if (!format) {
        // A type without a wave format empties the rings, so capture and slices stop until a
        // usable format arrives.
        m_capture.SetFormat(0, 0, 0, 0);
        return E_FAIL;
    }
    // Stored before SetFormat runs, so a refused format still sets the bit depth that Transform
    // tests.
    m_bitsPerSample = format->wBitsPerSample;
    if (!m_capture.SetFormat(format->nChannels, static_cast<int>(format->nSamplesPerSec),
                             format->wBitsPerSample, format->nBlockAlign))
        return E_FAIL;
    return S_OK;
}

void CWaveDataFilter::SetStopping(bool stopping) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_stopping = stopping;
}

bool CWaveDataFilter::Stopping() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_stopping;
}

HRESULT CWaveDataFilter::Receive(const SamplePtr &sample) {
    // While the engine stops the graph, samples still in flight are taken
    // and dropped so that no streaming thread blocks in the renderer.
    if (Stopping())
        return S_OK;
    return CTransInPlaceFilter::Receive(sample);
}

HRESULT CWaveDataFilter::Transform(CMediaSample *sample) {
    std::uint8_t *data = sample ? sample->GetPointer() : nullptr;
    if (!data)
        return E_FAIL;
    const long bytes = sample->GetActualDataLength();
    const int channels = m_capture.Channels();
    // The equaliser runs only on 16-bit mono or stereo, which is the layout Process receives as
    // int16 frames.
    if (m_equalizer && bytes > 0 && m_bitsPerSample == 16 && (channels == 1 || channels == 2)) {
        try {
            // A frame holds one 16-bit sample per channel, so 4096 bytes in stereo are 1024
            // frames.
            const int frames = static_cast<int>(bytes / (2L * channels));
            m_equalizer->Process(reinterpret_cast<std::int16_t *>(data), frames, channels,
                                 m_capture.SampleRate());
        } catch (...) {
            // The sample is still captured and delivered unequalised.
        }
    }
    if (Buffering()) {
        // Zeroing still returns S_OK, so the sample is delivered and only the display data is
        // blanked.
        m_capture.Zero();
        return S_OK;
    }
    // Capture uses the bit depth and block align from SetCaptureFormat, not any read from this
    // sample.
    m_capture.Capture(data, bytes);
    return S_OK;
}
