/*
 * Provides a MIDI parser filter whose input pin reads the whole file from the upstream async
 * reader when it connects, parses it into one timeline and only then creates the output pin.
 * Breaking the input connection stops, disconnects and destroys that pin and clears the timeline.
 * The output pin streams the timeline in 100 ms batches of MidiSampleEvent records. Seeking
 * reaches MoveTo, which places the cursor and queues the controller state in force at the target.
 * The pin count is 1 or 2 depending on whether a file is open.
 */
#include "playback/midiparser.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr GUID CLSID_MIDIParser{
    0xD51BD5A2, 0x7548, 0x11CF, {0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E, 0xF5, 0x8A}};
constexpr long kSampleBytes = 64L * 1024;

CMediaType MidiType() {
    CMediaType mt;
    mt.majortype = MEDIATYPE_Midi;
    mt.subtype = GUID_NULL;
    mt.formattype = FORMAT_None;
    mt.bFixedSizeSamples = false;
    return mt;
}

}  // namespace

CMidiParserInputPin::CMidiParserInputPin(CMidiParserFilter *parser)
    : CBasePin(parser, "MIDI parser input", "Input", PINDIR_INPUT), m_parser(parser) {}

// Only an unparsed byte stream with a null or MIDI subtype is accepted; S_FALSE is a rejection,
// not an error.
HRESULT CMidiParserInputPin::CheckMediaType(const CMediaType &mt) {
    if (mt.majortype != MEDIATYPE_Stream)
        return S_FALSE;
    return mt.subtype == GUID_NULL || mt.subtype == MEDIATYPE_Midi ? S_OK : S_FALSE;
}

HRESULT CMidiParserInputPin::CheckConnect(CBasePin *pin) {
    HRESULT hr = CBasePin::CheckConnect(pin);
    // The peer must offer an async reader, because CompleteConnect reads the file through it.
    if (SUCCEEDED(hr) && !pin->GetAsyncReader())
        hr = E_NOINTERFACE;
    return hr;
}

HRESULT CMidiParserInputPin::CompleteConnect(CBasePin *receivePin) {
    return m_parser->OpenInput(receivePin->GetAsyncReader());
}

HRESULT CMidiParserInputPin::BreakConnect() {
    m_parser->CloseInput();
    return S_OK;
}

CMidiParserOutputPin::CMidiParserOutputPin(CMidiParserFilter *parser, const MidiTimeline *timeline)
    : CSeekingSourceStream("MIDI parser output", parser, "MIDI"), m_timeline(timeline) {
    // The duration is known here because the timeline is parsed before this pin is created.
    SetDuration(timeline->duration);
}

CMidiParserOutputPin::~CMidiParserOutputPin() {
    StopThread();
}

HRESULT CMidiParserOutputPin::GetMediaType(CMediaType *mt) {
    *mt = MidiType();
    return S_OK;
}

HRESULT CMidiParserOutputPin::DecideBufferSize(CMemAllocator *allocator,
                                               ALLOCATOR_PROPERTIES *request) {
    // Two 64 KiB buffers hold 65536 / 16 = 4096 events each.
    return RequestBuffers(allocator, request, 2, kSampleBytes);
}

void CMidiParserOutputPin::Locate(REFERENCE_TIME target) {
    const std::vector<MidiEvent> &events = m_timeline->events;
    // This finds the first event at or after target. With events at 0, 5, 5 and 9 and a target of
    // 5, the cursor becomes 1.
    m_cursor = static_cast<std::size_t>(
        std::lower_bound(events.begin(), events.end(), target,
                         [](const MidiEvent &e, REFERENCE_TIME t) { return e.time < t; }) -
        events.begin());
    m_batchStart = target;
    // Programs, controllers and pitch bends before the target still apply.
    m_chase.clear();
    // Earlier notes are dropped, but controllers, programs and pitch bends are re-sent, stamped
    // with the target time.
    for (std::size_t i = 0; i < m_cursor; ++i) {
        const std::uint8_t kind = events[i].status & 0xF0;
        if (kind == 0xB0 || kind == 0xC0 || kind == 0xE0)
            m_chase.push_back({target, events[i].status, events[i].data1, events[i].data2});
    }
}

HRESULT CMidiParserOutputPin::FillBuffer(CMediaSample *sample) {
    REFERENCE_TIME stop;
    {
        std::lock_guard<std::mutex> guard(m_seekLock);
        // m_stop and m_start are read under m_seekLock, the lock that guards them.
        stop = std::min(m_stop, m_timeline->duration);
    }
    if (m_batchStart >= stop)
        return S_FALSE;
    // For example, with a stop of 2,500,000 the batches end at 1,000,000, at 2,000,000 and at
    // 2,500,000. The last batch includes an event exactly at stop.
    REFERENCE_TIME end = std::min(m_batchStart + kBatchLength, stop);
    const bool last = end >= stop;
    const std::size_t capacity =
        static_cast<std::size_t>(sample->GetSize()) / sizeof(MidiSampleEvent);
    std::vector<MidiSampleEvent> batch;
    const auto add = [&](const MidiEvent &e) {
        MidiSampleEvent out{};
        out.time = e.time;
        out.status = e.status;
        out.data1 = e.data1;
        out.data2 = e.data2;
        batch.push_back(out);
    };
    // Chase events come first, up to the sample's capacity. The erase removes exactly the ones
    // added, and the rest wait for the next sample.
    for (std::size_t i = 0; i < m_chase.size() && batch.size() < capacity; ++i)
        add(m_chase[i]);
    m_chase.erase(m_chase.begin(), m_chase.begin() + static_cast<std::ptrdiff_t>(
                                                         std::min(m_chase.size(), capacity)));
    const std::vector<MidiEvent> &events = m_timeline->events;
    while (m_cursor < events.size() &&
           (events[m_cursor].time < end || (last && events[m_cursor].time <= end))) {
        if (batch.size() >= capacity) {
            // Pulling end back to the first unsent event makes this span meet the next one, so no
            // event is lost or sent twice.
            end = events[m_cursor].time;  // the rest goes into the next sample
            break;
        }
        add(events[m_cursor++]);
    }
    // A batch without events (a long note held) still carries its time span.
    if (!batch.empty())
        std::memcpy(sample->GetPointer(), batch.data(), batch.size() * sizeof(MidiSampleEvent));
    sample->SetActualDataLength(static_cast<long>(batch.size() * sizeof(MidiSampleEvent)));
    REFERENCE_TIME segmentStart;
    {
        std::lock_guard<std::mutex> guard(m_seekLock);
        segmentStart = m_start;
    }
    // Stream time is relative to the segment start, while media time is the absolute position in
    // the file.
    sample->SetTime(m_batchStart - segmentStart, end - segmentStart);
    sample->SetMediaTime(m_batchStart, end);
    MarkSample(sample);
    m_batchStart = end;
    return S_OK;
}

HRESULT CMidiParserOutputPin::MoveTo(REFERENCE_TIME start) {
    // Locate rewrites the cursor and chase fields that the streaming thread owns.
    Locate(start);
    return S_OK;
}

CMidiParserFilter::CMidiParserFilter()
    : CBaseFilter("MIDI Parser", CLSID_MIDIParser), m_input(this) {}

CMidiParserFilter::~CMidiParserFilter() {
    CloseInput();
}

int CMidiParserFilter::GetPinCount() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_output ? 2 : 1;
}

CBasePin *CMidiParserFilter::GetPin(int n) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (n == 0)
        return &m_input;
    return n == 1 ? m_output.get() : nullptr;
}

HRESULT CMidiParserFilter::OpenInput(IAsyncReader *reader) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Reopening first tears down any previous output pin and timeline.
    CloseInput();
    std::int64_t total = 0, available = 0;
    // The size is checked before the buffer is allocated, so an empty or oversized stream is
    // refused.
    if (!reader || FAILED(reader->Length(&total, &available)) || total <= 0 ||
        total > kMaxMidiFileBytes)
        return VFW_E_UNSUPPORTED_STREAM;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(total));
    long got = 0;
    HRESULT hr = reader->SyncRead(0, static_cast<long>(total), bytes.data(), &got);
    if (FAILED(hr) || got <= 0)
        return VFW_E_UNSUPPORTED_STREAM;
    // Only the bytes actually read are parsed, which may be fewer than total.
    if (!ParseMidiFile(bytes.data(), static_cast<std::size_t>(got), &m_timeline))
        return VFW_E_UNSUPPORTED_STREAM;
    // The pin keeps a pointer to m_timeline, so the timeline must outlive the pin.
    m_output = std::make_unique<CMidiParserOutputPin>(this, &m_timeline);
    return S_OK;
}

void CMidiParserFilter::CloseInput() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_output) {
        // The thread is stopped before the pin is disconnected and destroyed, and the timeline is
        // cleared only afterwards, so streaming never reads a destroyed pin or timeline.
        m_output->StopThread();
        if (CBasePin *peer = m_output->ConnectedTo()) {
            peer->Disconnect();
            m_output->Disconnect();
        }
        m_output.reset();
    }
    m_timeline = MidiTimeline();
}

FilterPtr CreateMidiParser() {
    return std::make_shared<CMidiParserFilter>();
}
