/*
 * Plays PCM arriving on one input pin through a CAudioOutput, converting every sample to signed
 * 16-bit with volume and balance applied. The pin passes connection, samples, end of stream,
 * flushes and segments on to the renderer. Render and PlayEndOfStream block the streaming thread
 * on m_stateChanged until the filter runs or m_abort is set. Stop and BeginFlush set m_abort and
 * flush the output so those calls return, and Pause and Run wake them. The play position is the
 * frames written since the segment start, less the device delay.
 */
#include "playback/audiorenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

constexpr GUID CLSID_AudioRender{
    0xE30629D1, 0x27E5, 0x11CE, {0x87, 0x5D, 0x00, 0x60, 0x8C, 0xB7, 0x80, 0x66}};
// Longest wait for the device to play out the end of a stream.
constexpr int kMaxDrainMs = 10000;
// A device delay below this counts as played out.
constexpr std::int64_t kDrainedUs = 5000;

// Linear gain of a level in 1/100 dB; -10000 is silence.
double GainOf(long hundredthsDb) {
    if (hundredthsDb <= -10000)
        return 0.0;
    // Amplitude is 10^(dB/20) and the level is dB times 100, hence the 2000: -600 gives 10^-0.3,
    // about 0.50. At or below -10000 the result is forced to exactly 0.
    return std::pow(10.0, static_cast<double>(hundredthsDb) / 2000.0);
}

}  // namespace

CAudioRendererInputPin::CAudioRendererInputPin(CAudioRenderer *renderer)
    : CBaseInputPin(renderer, "Audio Renderer input", "Audio Input pin (rendered)"),
      m_renderer(renderer) {}

// Besides PCM, this requires 1 to 8 channels, 1000 to 384000 Hz and no padding. nBlockAlign must
// equal channels times bytes per sample, which is 4 for 16-bit stereo, so 24-bit samples in 4-byte
// slots are refused.
HRESULT CAudioRendererInputPin::CheckMediaType(const CMediaType &mt) {
    if (!mt.IsPcmAudio())
        return S_FALSE;
    const WAVEFORMATEX *wf = mt.WaveFormat();
    const int bits = wf->wBitsPerSample;
    const bool bitsOk = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool layoutOk = wf->nChannels >= 1 && wf->nChannels <= 8 && wf->nSamplesPerSec >= 1000 &&
                          wf->nSamplesPerSec <= 384000 &&
                          wf->nBlockAlign == wf->nChannels * bits / 8;
    return bitsOk && layoutOk ? S_OK : S_FALSE;
}

// The connection stores the type in m_mt before this runs; if opening fails, it calls
// BreakConnect, which closes the device.
HRESULT CAudioRendererInputPin::CompleteConnect(CBasePin *receivePin) {
    return m_renderer->OpenDevice(m_mt);
}

HRESULT CAudioRendererInputPin::BreakConnect() {
    m_renderer->CloseDevice();
    return S_OK;
}

HRESULT CAudioRendererInputPin::Receive(const SamplePtr &sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return m_renderer->Render(*sample);
}

// During a flush the end of stream is dropped; otherwise the streaming thread stays here until the
// buffered audio has played.
HRESULT CAudioRendererInputPin::EndOfStream() {
    if (!m_flushing)
        m_renderer->PlayEndOfStream();
    return S_OK;
}

// The pin flag is set first, so a Render woken by the abort sees IsFlushing and returns S_FALSE
// rather than VFW_E_WRONG_STATE.
HRESULT CAudioRendererInputPin::BeginFlush() {
    CBaseInputPin::BeginFlush();
    m_renderer->BeginFlush();
    return S_OK;
}

// The renderer is reset while the pin still refuses samples, so no sample arrives with state left
// over from the flush.
HRESULT CAudioRendererInputPin::EndFlush() {
    m_renderer->EndFlush();
    return CBaseInputPin::EndFlush();
}

HRESULT CAudioRendererInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    m_renderer->NewSegment(start);
    return S_OK;
}

CAudioRenderer::CAudioRenderer(const std::string &name, std::unique_ptr<CAudioOutput> output)
    : CBaseFilter(name, CLSID_AudioRender), m_input(this), m_output(std::move(output)) {}

CAudioRenderer::~CAudioRenderer() {
    Stop();
    CloseDevice();
}

// The device is always opened for 16-bit frames; ConvertToS16 uses the recorded width and float
// flag. The extensible layout is read only when the tag says it is there, and a float sample that
// is not 4 bytes wide is refused.
HRESULT CAudioRenderer::OpenDevice(const CMediaType &mt) {
    const WAVEFORMATEX *wf = mt.WaveFormat();
    m_channels = wf->nChannels;
    m_rate = static_cast<int>(wf->nSamplesPerSec);
    m_bytesPerSample = wf->wBitsPerSample / 8;
    m_float = mt.subtype == MEDIASUBTYPE_IEEE_FLOAT ||
              (wf->wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
               reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(mt.format.data())->SubFormat ==
                   KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) ||
              wf->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    if (m_float && m_bytesPerSample != 4)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return m_output && m_output->Open(m_rate, m_channels) ? S_OK : E_FAIL;
}

void CAudioRenderer::CloseDevice() {
    if (m_output)
        m_output->Close();
}

// m_abort is set under m_stateLock before the notify, so any waiter sees it on waking.
HRESULT CAudioRenderer::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_abort = true;
        m_complete = false;
    }
    m_stateChanged.notify_all();
    HRESULT hr = CBaseFilter::Stop();
    if (m_output) {
        // Flush drops buffered audio and releases a Write blocked for room; the device is then
        // left unpaused.
        m_output->Flush();
        m_output->SetPaused(false);
    }
    return hr;
}

// Only a start from Stopped clears m_abort and the frame count, so pausing while running keeps the
// position. The notify lets PlayEndOfStream stop counting time.
HRESULT CAudioRenderer::Pause() {
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        if (m_state == State_Stopped) {
            m_abort = false;
            m_framesWritten = 0;
        }
    }
    HRESULT hr = CBaseFilter::Pause();
    if (m_output)
        m_output->SetPaused(true);
    NotifyStateChanged();
    return hr;
}

HRESULT CAudioRenderer::Run(REFERENCE_TIME start) {
    if (m_state == State_Stopped)
        Pause();
    {
        // The switch to Running is made under m_stateLock so that it cannot fall between a
        // waiter's test of the state and its wait.
        std::lock_guard<std::mutex> guard(m_stateLock);
        CBaseFilter::Run(start);
    }
    if (m_output)
        m_output->SetPaused(false);
    NotifyStateChanged();
    return S_OK;
}

void CAudioRenderer::NotifyStateChanged() {
    // m_state is written under the filter lock, not m_stateLock: taking
    // m_stateLock here means a waiter has either not yet tested the state
    // or is already waiting, so the wake-up is not lost.
    { std::lock_guard<std::mutex> guard(m_stateLock); }
    m_stateChanged.notify_all();
}

bool CAudioRenderer::WaitUntilRunning() {
    std::unique_lock<std::mutex> lock(m_stateLock);
    m_stateChanged.wait(lock, [this] { return m_abort || m_state == State_Running; });
    return !m_abort;
}

// Widths are scaled to the 16-bit range. For 8-bit, 255 becomes (255-128)*256 = 32512. 24-bit
// samples fill the top three bytes of an int32, which is divided by 65536; 32-bit is also divided
// by 65536. Float 1.0 becomes 32768, which clamps to 32767. Balance applies to channels 0 and 1
// only when there are two or more channels; every other channel takes the volume gain.
const std::int16_t *CAudioRenderer::ConvertToS16(const std::uint8_t *data, long frames) {
    const std::size_t count =
        static_cast<std::size_t>(frames) * static_cast<std::size_t>(m_channels);
    const double gain = GainOf(m_volume);
    const long balance = m_balance;
    // Balance attenuates the other side: positive is towards the right.
    const double leftGain = gain * (balance > 0 ? GainOf(-balance) : 1.0);
    const double rightGain = gain * (balance < 0 ? GainOf(balance) : 1.0);
    if (m_bytesPerSample == 2 && !m_float) {
        // The common case, without per-sample format dispatch; at full
        // volume the sample's own bytes are played, without a copy.
        if (leftGain == 1.0 && rightGain == 1.0)
            return reinterpret_cast<const std::int16_t *>(data);
        // m_pcm is reused, so the returned data holds only until the next call.
        m_pcm.resize(count);
        const float gains[2] = {static_cast<float>(m_channels >= 2 ? leftGain : gain),
                                static_cast<float>(rightGain)};
        const auto *in = reinterpret_cast<const std::int16_t *>(data);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t channel = i % static_cast<std::size_t>(m_channels);
            const float g = channel < 2 ? gains[channel] : static_cast<float>(gain);
            std::int16_t s;
            std::memcpy(&s, in + i, 2);
            m_pcm[i] = static_cast<std::int16_t>(std::clamp(s * g, -32768.0f, 32767.0f));
        }
        return m_pcm.data();
    }
    m_pcm.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        double v;
        const std::uint8_t *p = data + i * static_cast<std::size_t>(m_bytesPerSample);
        switch (m_bytesPerSample) {
            case 1:
                v = (static_cast<int>(p[0]) - 128) * 256.0;
                break;
            case 2: {
                std::int16_t s;
                std::memcpy(&s, p, 2);
                v = s;
                break;
            }
            case 3:
                v = static_cast<std::int32_t>((static_cast<std::uint32_t>(p[0]) << 8) |
                                              (static_cast<std::uint32_t>(p[1]) << 16) |
                                              (static_cast<std::uint32_t>(p[2]) << 24)) /
                    65536.0;
                break;
            default:
                if (m_float) {
                    float f;
                    std::memcpy(&f, p, 4);
                    v = static_cast<double>(f) * 32768.0;
                } else {
                    std::int32_t s;
                    std::memcpy(&s, p, 4);
                    v = s / 65536.0;
                }
                break;
        }
        const std::size_t channel = i % static_cast<std::size_t>(m_channels);
        if (channel == 0 && m_channels >= 2)
            v *= leftGain;
        else if (channel == 1)
            v *= rightGain;
        else
            v *= gain;
        // Clamping before the cast keeps loud or out-of-range float input from wrapping.
        m_pcm[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return m_pcm.data();
}

// With no format yet (block size 0), or less than one frame, nothing plays and the call succeeds.
// The frame count grows only after a full Write, so the position counts only audio handed to the
// device.
HRESULT CAudioRenderer::Render(const CMediaSample &sample) {
    if (!WaitUntilRunning())
        return m_input.IsFlushing() ? S_FALSE : VFW_E_WRONG_STATE;
    const long blockAlign = static_cast<long>(m_channels) * m_bytesPerSample;
    const long frames = blockAlign > 0 ? sample.GetActualDataLength() / blockAlign : 0;
    if (frames <= 0)
        return S_OK;
    const std::int16_t *pcm = ConvertToS16(const_cast<CMediaSample &>(sample).GetPointer(), frames);
    if (!m_output->Write(pcm, static_cast<int>(frames), m_abort))
        return m_abort ? S_FALSE : E_FAIL;
    m_framesWritten += frames;
    return S_OK;
}

void CAudioRenderer::PlayEndOfStream() {
    // Waits until the device has played what it holds (not counting time
    // spent paused), unless stopped or flushed first. Some devices never
    // report a delay of exactly 0, so the wait also ends once the delay
    // measured now has passed. Each step sleeps for the delay still to
    // play; pausing, stopping and flushing wake it.
    using Clock = std::chrono::steady_clock;
    m_output->StartDrain();
    // The budget is the starting delay, capped at kMaxDrainMs, plus 50 ms: a 300000 µs delay gives
    // 350 ms.
    const std::int64_t budgetMs =
        std::min<std::int64_t>(m_output->DelayUs() / 1000, kMaxDrainMs) + 50;
    std::int64_t waitedMs = 0;
    std::unique_lock<std::mutex> lock(m_stateLock);
    while (!m_abort && waitedMs < budgetMs) {
        if (m_state != State_Running) {
            m_stateChanged.wait(lock, [this] { return m_abort || m_state == State_Running; });
            continue;
        }
        // The device is queried without m_stateLock held, so Stop, Pause and Run are not held up
        // meanwhile.
        lock.unlock();
        const std::int64_t delayUs = m_output->DelayUs();
        lock.lock();
        if (delayUs < kDrainedUs)
            break;
        // A 300000 µs delay gives a 301 ms step while more budget than that is left.
        const std::int64_t stepMs =
            std::clamp<std::int64_t>(delayUs / 1000 + 1, 1, budgetMs - waitedMs);
        const Clock::time_point before = Clock::now();
        m_stateChanged.wait_for(lock, std::chrono::milliseconds(stepMs),
                                [this] { return m_abort || m_state != State_Running; });
        // Only this timed wait, made while running, adds to the count.
        waitedMs +=
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();
    }
    // Running out of budget still marks the stream complete; a stop or flush does not.
    if (!m_abort)
        m_complete = true;
}

void CAudioRenderer::BeginFlush() {
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_abort = true;
    }
    m_stateChanged.notify_all();
    // Drops what the device holds and wakes a Write waiting for room.
    if (m_output)
        m_output->Flush();
}

// A second Flush drops what the device holds at the end of the flush. m_abort stays set while
// stopped, so Render keeps refusing until Pause.
void CAudioRenderer::EndFlush() {
    if (m_output)
        m_output->Flush();
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_framesWritten = 0;
    m_complete = false;
    m_abort = m_state == State_Stopped;
}

void CAudioRenderer::NewSegment(REFERENCE_TIME start) {
    m_segmentStart = start;
    m_framesWritten = 0;
}

// Frames over rate give the time written in 100 ns units, and microseconds times 10 are the same
// units. For example, 96000 frames at 48000 Hz is 2 s; less a 200000 µs delay, that leaves 1.8 s
// after the segment start. A zero rate means no format yet and gives false.
bool CAudioRenderer::GetPlayPosition(REFERENCE_TIME *position) {
    if (m_rate <= 0)
        return false;
    const std::int64_t delayUs = m_output ? m_output->DelayUs() : 0;
    REFERENCE_TIME played = m_framesWritten * kUnitsPerSecond / m_rate - delayUs * 10;
    *position = m_segmentStart + std::max<REFERENCE_TIME>(0, played);
    return true;
}

HRESULT CAudioRenderer::put_Volume(long volume) {
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    m_volume = volume;
    return S_OK;
}

HRESULT CAudioRenderer::get_Volume(long *volume) {
    if (!volume)
        return E_POINTER;
    *volume = m_volume;
    return S_OK;
}

HRESULT CAudioRenderer::put_Balance(long balance) {
    if (balance < -10000 || balance > 10000)
        return E_INVALIDARG;
    m_balance = balance;
    return S_OK;
}

HRESULT CAudioRenderer::get_Balance(long *balance) {
    if (!balance)
        return E_POINTER;
    *balance = m_balance;
    return S_OK;
}

FilterPtr CreateDefaultAudioRenderer() {
    return std::make_shared<CAudioRenderer>("Default Audio Renderer", CreateDefaultAudioOutput());
}
