// The MIDI synthesiser filter: "mids" samples in, 16-bit stereo PCM out,
// rendered by FluidSynth on the upstream streaming thread.
#include "playback/midiparser.h"

#include <QFile>
#include <QFileInfo>

#include <fluidsynth.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Class identifier that CBaseFilter is given for this filter.
constexpr GUID CLSID_MidiSynth{
    0x5176A0D1, 0x2C4E, 0x4F3B, {0x9A, 0x61, 0x0D, 0x2E, 0x7C, 0x11, 0x40, 0x30}};
// Output format: each frame is a left and a right signed 16-bit sample at this rate, so one frame
// takes 4 bytes.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
// Size of each output buffer: 16384 / 4 = 4096 frames, about 93 ms at 44100 Hz. This caps how much
// one pass of RenderUntil writes.
constexpr long kOutputBytes = 16L * 1024;
// FindSoundFont searches these in this order when no path is set in the environment, and the first
// that exists is used.
const char *const kSoundFontCandidates[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/default.sf2"};

// Installs no log handler for every FluidSynth level from panic to debug, so the library prints
// nothing. This happens once per process, however many synthesisers are opened.
void SilenceFluidLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

class CMidiSynth;

class CSynthInputPin : public CBaseInputPin {
public:
    explicit CSynthInputPin(CMidiSynth *synth);
    HRESULT CheckMediaType(const CMediaType &mt) override {
        // Accepts any MIDI major type and does not look at subtype or format.
        return mt.majortype == MEDIATYPE_Midi ? S_OK : S_FALSE;
    }
    HRESULT CompleteConnect(CBasePin *receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Receive(const SamplePtr &sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CMidiSynth *m_synth;
};

class CSynthOutputPin : public CBaseOutputPin {
public:
    explicit CSynthOutputPin(CBaseFilter *filter)
        : CBaseOutputPin(filter, "Synthesizer output", "Out") {}
    // Accepts only the one type that GetMediaType offers, comparing its major type and its format
    // block.
    HRESULT CheckMediaType(const CMediaType &mt) override {
        CMediaType mine;
        GetMediaType(0, &mine);
        return mt.majortype == mine.majortype && mt.format == mine.format ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int pos, CMediaType *mt) override {
        if (pos != 0)
            return S_FALSE;
        *mt = MakePcmMediaType(kChannels, kRate, 2, false);
        return S_OK;
    }
    HRESULT DecideBufferSize(CMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override {
        // Asks for four buffers of kOutputBytes. RenderUntil sizes each write from the buffer it
        // actually gets, not from this request.
        request->cBuffers = 4;
        request->cbBuffer = kOutputBytes;
        return allocator->SetProperties(*request, nullptr);
    }
};

class CMidiSynth : public CBaseFilter {
public:
    CMidiSynth()
        : CBaseFilter("MIDI Synthesizer", CLSID_MidiSynth), m_input(this), m_output(this) {}
    // Frees a synthesiser that is still open because the connection was never broken.
    ~CMidiSynth() override { Close(); }

    int GetPinCount() override { return 2; }
    CBasePin *GetPin(int n) override {
        // Pin 0 is the MIDI input and pin 1 the PCM output; any other index gives null.
        return n == 0 ? static_cast<CBasePin *>(&m_input) : n == 1 ? &m_output : nullptr;
    }

    // Creates the synthesiser with the SoundFont; fails without one.
    HRESULT Open() {
        // The old synthesiser is replaced under the same lock that Play holds, so Play can never
        // run against one that is half built.
        std::lock_guard<std::mutex> guard(m_synthLock);
        CloseLocked();
        SilenceFluidLog();
        const QString soundFont = FindSoundFont();
        // Without a SoundFont the filter cannot render, and the input connection fails from
        // CompleteConnect.
        if (soundFont.isEmpty())
            return VFW_E_CANNOT_RENDER;
        m_settings = new_fluid_settings();
        if (!m_settings)
            return E_OUTOFMEMORY;
        // The synthesiser must run at the output pin's rate, or the frame counts in RenderUntil
        // would not match media time.
        fluid_settings_setnum(m_settings, "synth.sample-rate", kRate);
        // Every call into the synthesiser in this class is made with m_synthLock held, so
        // FluidSynth's own locking is switched off.
        fluid_settings_setint(m_settings, "synth.threadsafe-api", 0);
        m_synth = new_fluid_synth(m_settings);
        if (!m_synth || fluid_synth_sfload(m_synth, QFile::encodeName(soundFont).constData(), 1) ==
                            FLUID_FAILED) {
            // Frees whatever was created so far and leaves both pointers null, so a later Play
            // returns E_UNEXPECTED.
            CloseLocked();
            return VFW_E_CANNOT_RENDER;
        }
        return S_OK;
    }

    void Close() {
        std::lock_guard<std::mutex> guard(m_synthLock);
        CloseLocked();
    }

    // Streaming thread: plays the events of one sample, rendering the audio
    // between them, then up to the end of the sample's time span.
    HRESULT Play(CMediaSample &sample) {
        std::lock_guard<std::mutex> guard(m_synthLock);
        if (!m_synth)
            return E_UNEXPECTED;
        // Each sample holds a packed array of events; bytes past the last whole event are ignored.
        const long count =
            sample.GetActualDataLength() / static_cast<long>(sizeof(MidiSampleEvent));
        const auto *events = reinterpret_cast<const MidiSampleEvent *>(sample.GetPointer());
        // Audio up to an event's time is rendered before the event is applied, so a note starts on
        // the frame that matches its time. For example, with events at 0.5 s and 1 s and a segment
        // starting at 0, the loop renders 22050 frames, applies the first event, renders 22050
        // more and applies the second.
        for (long i = 0; i < count; ++i) {
            HRESULT hr = RenderUntil(events[i].time);
            // Any result other than S_OK, including S_FALSE from delivery, ends the sample at once
            // and is handed back to Receive.
            if (hr != S_OK)
                return hr;
            Apply(events[i]);
        }
        REFERENCE_TIME start = 0, stop = 0;
        // Rendering on to the sample's media stop time fills the gap to the next sample with the
        // sound of notes still held. Without a media time nothing more is rendered.
        return sample.GetMediaTime(&start, &stop) ? RenderUntil(stop) : S_OK;
    }

    // Notes off, controllers reset; the next audio starts at start.
    void Reset(REFERENCE_TIME start) {
        std::lock_guard<std::mutex> guard(m_synthLock);
        if (m_synth)
            fluid_synth_system_reset(m_synth);
        // From here RenderUntil measures event times against the new start and counts frames from
        // zero.
        m_segmentStart = start;
        m_framesRendered = 0;
    }

    CSynthOutputPin &Output() { return m_output; }

private:
    // The synthesiser is deleted before the settings it was created from. The caller holds
    // m_synthLock.
    void CloseLocked() {
        if (m_synth)
            delete_fluid_synth(m_synth);
        if (m_settings)
            delete_fluid_settings(m_settings);
        m_synth = nullptr;
        m_settings = nullptr;
    }

    void Apply(const MidiSampleEvent &e) {
        // The low nibble of the status byte is the channel (0-15) and the high nibble the message
        // type.
        const int channel = e.status & 0x0F;
        switch (e.status & 0xF0) {
            case 0x80:
                fluid_synth_noteoff(m_synth, channel, e.data1);
                break;
            case 0x90:
                // A note-on with velocity 0 is treated as a note-off, as MIDI allows.
                if (e.data2 == 0)
                    fluid_synth_noteoff(m_synth, channel, e.data1);
                else
                    fluid_synth_noteon(m_synth, channel, e.data1, e.data2);
                break;
            case 0xA0:
                fluid_synth_key_pressure(m_synth, channel, e.data1, e.data2);
                break;
            case 0xB0:
                fluid_synth_cc(m_synth, channel, e.data1, e.data2);
                break;
            case 0xC0:
                fluid_synth_program_change(m_synth, channel, e.data1);
                break;
            // Channel pressure, like program change, carries a single data byte, which is read
            // from data1.
            case 0xD0:
                fluid_synth_channel_pressure(m_synth, channel, e.data1);
                break;
            case 0xE0:
                // Pitch bend joins two 7-bit bytes into 14 bits, data1 low and data2 high. For
                // example, data1 0 and data2 0x40 give 8192, the centre.
                fluid_synth_pitch_bend(m_synth, channel, e.data1 | (e.data2 << 7));
                break;
            // System messages and any other status are ignored.
            default:
                break;
        }
    }

    HRESULT RenderUntil(REFERENCE_TIME time) {
        // Gives the number of frames due since the segment start: 1.5 s after it gives 1.5 × 44100
        // = 66150. A time before the start gives a negative target, so nothing is rendered.
        const std::int64_t target = (time - m_segmentStart) * kRate / kUnitsPerSecond;
        while (m_framesRendered < target) {
            SamplePtr out;
            HRESULT hr = m_output.GetDeliveryBuffer(&out);
            if (FAILED(hr))
                return hr;
            // Each pass writes the smaller of what is still due and one buffer's worth. The 66150
            // frames above take 16 buffers of 4096 frames and one of 614.
            const long frames = std::min<std::int64_t>(target - m_framesRendered,
                                                       out->GetSize() / (kChannels * 2L));
            auto *pcm = reinterpret_cast<std::int16_t *>(out->GetPointer());
            // Left goes to the even indices and right to the odd indices of the same buffer, which
            // gives interleaved stereo.
            fluid_synth_write_s16(m_synth, static_cast<int>(frames), pcm, 0, 2, pcm, 1, 2);
            out->SetActualDataLength(frames * kChannels * 2);
            out->SetSyncPoint(true);
            // The frames are counted before delivery, so frames already handed on are not rendered
            // again if Deliver does not return S_OK.
            m_framesRendered += frames;
            hr = m_output.Deliver(out);
            if (hr != S_OK)
                return hr;
        }
        return S_OK;
    }

    CSynthInputPin m_input;
    CSynthOutputPin m_output;
    std::mutex m_synthLock;  // guards the synthesiser and the counters below
    fluid_settings_t *m_settings = nullptr;
    fluid_synth_t *m_synth = nullptr;
    // Media time at which the current segment starts, set by Reset.
    REFERENCE_TIME m_segmentStart = 0;
    // Frames rendered since m_segmentStart, compared against the target in RenderUntil.
    std::int64_t m_framesRendered = 0;
};

CSynthInputPin::CSynthInputPin(CMidiSynth *synth)
    : CBaseInputPin(synth, "Synthesizer input", "In"), m_synth(synth) {}

HRESULT CSynthInputPin::CompleteConnect(CBasePin *receivePin) {
    // The synthesiser is built when the MIDI input connects, and a failure here makes the
    // connection fail.
    return m_synth->Open();
}

HRESULT CSynthInputPin::BreakConnect() {
    // Breaking the input also disconnects the output from its peer on both sides, then frees the
    // synthesiser.
    if (CBasePin *peer = m_synth->Output().ConnectedTo()) {
        peer->Disconnect();
        m_synth->Output().Disconnect();
    }
    m_synth->Close();
    return S_OK;
}

HRESULT CSynthInputPin::Receive(const SamplePtr &sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // The base pin's check runs first, and the events are played on this streaming thread only
    // when it returns S_OK.
    return hr == S_OK ? m_synth->Play(*sample) : hr;
}

HRESULT CSynthInputPin::EndOfStream() {
    return m_synth->Output().DeliverEndOfStream();
}

HRESULT CSynthInputPin::BeginFlush() {
    // The input pin enters its flushing state before the flush is passed downstream. In EndFlush
    // it leaves that state only after downstream has ended its flush.
    CBaseInputPin::BeginFlush();
    return m_synth->Output().DeliverBeginFlush();
}

HRESULT CSynthInputPin::EndFlush() {
    HRESULT hr = m_synth->Output().DeliverEndFlush();
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT CSynthInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    // The synthesiser is reset before the new segment is passed on, so audio for that segment
    // starts from silence at frame 0.
    m_synth->Reset(start);
    return m_synth->Output().DeliverNewSegment(start, stop, rate);
}

}  // namespace

QString FindSoundFont() {
    // A path in QVTUNARO_SOUNDFONT takes precedence. If it names a missing file, the result is
    // empty and the candidates are not tried.
    const QByteArray chosen = qgetenv("QVTUNARO_SOUNDFONT");
    if (!chosen.isEmpty())
        return QFileInfo::exists(QString::fromLocal8Bit(chosen)) ? QString::fromLocal8Bit(chosen)
                                                                 : QString();
    for (const char *candidate : kSoundFontCandidates)
        if (QFileInfo::exists(candidate))
            return candidate;
    return QString();
}

FilterPtr CreateMidiSynthesizer() {
    return std::make_shared<CMidiSynth>();
}
