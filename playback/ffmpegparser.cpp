/*
 * Implements a parser filter on libavformat: connecting the input pin to an upstream reader opens
 * the container and creates an output pin for the best audio stream. The output pin's streaming
 * thread calls FillBuffer, which pulls packets through ReadPacket, copies each into a sample and
 * stamps times relative to the current segment start. Seeks arrive through MoveTo and go to
 * SeekTo. Stopping cancels reader waits, joins the thread, then allows reads again, so a thread
 * blocked on undownloaded bytes can exit; CloseInput uses the same order before tearing down the
 * pin, format context and I/O wrapper under the filter's recursive lock.
 */
#include "playback/ffmpegparser.h"

#include "playback/ffmpegdecode.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Largest packet delivered; larger ones are skipped as damaged.
constexpr long kMaxPacketBytes = 1024L * 1024;

constexpr GUID CLSID_MPEG1Splitter{
    0x336475D0, 0x942A, 0x11CE, {0xA8, 0x70, 0x00, 0xAA, 0x00, 0x2F, 0xEA, 0xB5}};
constexpr GUID CLSID_WAVEParser{
    0xD51BD5A1, 0x7548, 0x11CF, {0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E, 0xF5, 0x8A}};

// Rescales with rounding from a stream time base to kUnitsPerSecond units per second; for example
// 90000 ticks in base 1/90000 give exactly kUnitsPerSecond, one second.
REFERENCE_TIME ToMediaTime(std::int64_t value, AVRational base) {
    return av_rescale_q(value, base, AVRational{1, static_cast<int>(kUnitsPerSecond)});
}

}  // namespace

CParserInputPin::CParserInputPin(CFFmpegParser *parser)
    : CBasePin(parser, "Parser input", "Input", PINDIR_INPUT), m_parser(parser) {}

// Only stream major types pass. A subtype matches when the offer has none, when the parser accepts
// any (GUID_NULL), or when both are equal, so the MPEG splitter takes any stream and the WAVE
// parser takes MEDIASUBTYPE_WAVE or no subtype.
HRESULT CParserInputPin::CheckMediaType(const CMediaType &mt) {
    if (mt.majortype != MEDIATYPE_Stream)
        return S_FALSE;
    const GUID &mine = m_parser->AcceptedSubtype();
    return mt.subtype == GUID_NULL || mine == GUID_NULL || mt.subtype == mine ? S_OK : S_FALSE;
}

HRESULT CParserInputPin::CheckConnect(CBasePin *pin) {
    HRESULT hr = CBasePin::CheckConnect(pin);
    // The parser pulls bytes itself, so a peer without an IAsyncReader is refused with
    // E_NOINTERFACE even when the base checks pass.
    if (SUCCEEDED(hr) && !pin->GetAsyncReader())
        hr = E_NOINTERFACE;
    return hr;
}

HRESULT CParserInputPin::CompleteConnect(CBasePin *receivePin) {
    // Opening the container at connection time makes the output pin and its media type exist
    // before anything downstream is rendered; an OpenInput failure fails the connection.
    return m_parser->OpenInput(receivePin->GetAsyncReader());
}

HRESULT CParserInputPin::BreakConnect() {
    // Breaking the input destroys the output pin, so any pin list taken before this call is stale
    // afterwards.
    m_parser->CloseInput();
    return S_OK;
}

CParserOutputPin::CParserOutputPin(CFFmpegParser *parser, const CMediaType &mt,
                                   REFERENCE_TIME duration)
    : CSeekingSourceStream("Parser output", parser, "Audio"), m_parser(parser), m_mt(mt) {
    SetDuration(duration);
}

CParserOutputPin::~CParserOutputPin() {
    // The thread calls FillBuffer on this pin and on m_parser, so it must end before the members
    // go away.
    StopThread();
}

HRESULT CParserOutputPin::GetMediaType(CMediaType *mt) {
    *mt = m_mt;
    return S_OK;
}

HRESULT CParserOutputPin::DecideBufferSize(CMemAllocator *allocator,
                                           ALLOCATOR_PROPERTIES *request) {
    return RequestBuffers(allocator, request, 4, 64L * 1024);
}

HRESULT CParserOutputPin::OnThreadStartPlay() {
    // Clears a read error latched by an earlier cancelled or failed read; without this a restarted
    // thread could end its stream at once.
    m_parser->ResumeReading();
    return CSeekingSourceStream::OnThreadStartPlay();
}

HRESULT CParserOutputPin::FillBuffer(CMediaSample *sample) {
    std::vector<std::uint8_t> data;
    REFERENCE_TIME start = 0, stop = 0;
    // Packets that fit the sample are copied into it. A larger packet up to kMaxPacketBytes
    // replaces the sample with one of its own size; anything bigger is dropped and the next packet
    // read. With 64 KiB buffers, a 100 KiB packet gets its own sample and a 2 MiB packet is
    // skipped. Any result other than S_OK, end or error, is passed up to end the stream.
    for (;;) {
        HRESULT hr = m_parser->ReadPacket(&data, &start, &stop);
        if (hr != S_OK)
            return hr;
        if (data.size() <= static_cast<std::size_t>(sample->GetSize()))
            break;
        if (static_cast<long>(data.size()) <= kMaxPacketBytes) {
            // Rare: a packet larger than the negotiated buffers gets a
            // sample of its own size.
            *sample = CMediaSample(static_cast<long>(data.size()));
            break;
        }
    }
    std::copy(data.begin(), data.end(), sample->GetPointer());
    sample->SetActualDataLength(static_cast<long>(data.size()));
    REFERENCE_TIME segmentStart;
    {
        // m_start is read under m_seekLock because a seek can change it from another thread.
        // Stream time is relative to the segment start while media time stays absolute: after a
        // seek to 4 s, a packet at 5 s gets stream time 1 s.
        std::lock_guard<std::mutex> guard(m_seekLock);
        segmentStart = m_start;
    }
    sample->SetTime(start - segmentStart, stop - segmentStart);
    sample->SetMediaTime(start, stop);
    MarkSample(sample);
    return S_OK;
}

HRESULT CParserOutputPin::MoveTo(REFERENCE_TIME start) {
    return m_parser->SeekTo(start);
}

void CParserOutputPin::StopStreaming() {
    // Reads waiting for download data must be released first, or StopThread could wait forever on
    // a blocked read; afterwards reads are allowed again for the next run.
    m_parser->CancelReads(true);
    StopThread();
    m_parser->CancelReads(false);
}

HRESULT CParserOutputPin::Inactive() {
    StopStreaming();
    return CSourceStream::Inactive();
}

CFFmpegParser::CFFmpegParser(const std::string &name, const GUID &classId, const char *demuxerName,
                             const GUID &subtype)
    : CBaseFilter(name, classId), m_demuxerName(demuxerName), m_subtype(subtype), m_input(this) {}

CFFmpegParser::CFFmpegParser(const std::string &name, const GUID &classId, FormatOpener opener,
                             const GUID &subtype)
    : CBaseFilter(name, classId), m_opener(opener), m_subtype(subtype), m_input(this) {}

CFFmpegParser::~CFFmpegParser() {
    // Stops the streaming thread and frees libavformat state while the members it uses still
    // exist.
    CloseInput();
}

int CFFmpegParser::GetPinCount() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Only the input pin exists until OpenInput succeeds.
    return m_output ? 2 : 1;
}

CBasePin *CFFmpegParser::GetPin(int n) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (n == 0)
        return &m_input;
    if (n == 1)
        return m_output.get();
    return nullptr;
}

bool CFFmpegParser::StreamingAborted() const {
    // The output pin exists whenever packets are read.
    return m_closing.load() || (m_output && m_output->StopRequested());
}

HRESULT CFFmpegParser::OpenInput(IAsyncReader *reader) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Any earlier container is closed first; since that sets m_closing, the flag is cleared only
    // afterwards.
    CloseInput();
    m_closing = false;
    if (!reader)
        return E_POINTER;
    m_reader = reader;
    // Retrying reads of bytes still downloading is for the streaming thread
    // only: while the graph is built, a missing byte fails the probe at once.
    m_io = std::make_unique<CAvioReader>(
        reader, [this] { return State() != State_Stopped; }, [this] { return StreamingAborted(); });
    m_format = m_io->OpenFormat(m_demuxerName, m_opener);
    if (!m_format) {
        m_io.reset();
        return VFW_E_UNSUPPORTED_STREAM;
    }
    // A negative index means no audio stream; CloseInput then frees the opened format context and
    // wrapper.
    m_streamIndex = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_streamIndex < 0) {
        CloseInput();
        return VFW_E_UNSUPPORTED_STREAM;
    }
    AVStream *stream = m_format->streams[m_streamIndex];
    bool isPcm = false;
    CMediaType mt = MediaTypeForStream(stream->codecpar, &isPcm);
    REFERENCE_TIME duration = 0;
    // The stream's own duration in its time base is preferred, then the container duration in
    // AV_TIME_BASE units (3,000,000 gives 3 s), otherwise 0.
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        duration = ToMediaTime(stream->duration, stream->time_base);
    else if (m_format->duration > 0)
        duration = av_rescale(m_format->duration, kUnitsPerSecond, AV_TIME_BASE);
    // Packets without timestamps are numbered onward from here, so a fresh file starts at 0.
    m_nextTime = 0;
    m_output = std::make_unique<CParserOutputPin>(this, mt, duration);
    return S_OK;
}

void CFFmpegParser::CloseInput() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_closing = true;
    // Same cancel, join, re-enable order as StopStreaming. Both ends are disconnected before the
    // pin is destroyed, so the downstream peer keeps no pointer to it.
    if (m_output) {
        CancelReads(true);
        m_output->StopThread();
        CancelReads(false);
        if (CBasePin *peer = m_output->ConnectedTo()) {
            peer->Disconnect();
            m_output->Disconnect();
        }
        m_output.reset();
    }
    // avformat_close_input also sets m_format to null, which ReadPacket and SeekTo check.
    if (m_format)
        avformat_close_input(&m_format);
    // Reset only after the format context is closed, since the context reads through this wrapper.
    m_io.reset();
    m_reader = nullptr;
    m_streamIndex = -1;
}

void CFFmpegParser::CancelReads(bool cancel) {
    // Does nothing before a connection or after CloseInput.
    if (!m_reader)
        return;
    if (cancel)
        m_reader->BeginFlushReads();
    else
        m_reader->EndFlushReads();
}

HRESULT CFFmpegParser::ReadPacket(std::vector<std::uint8_t> *data, REFERENCE_TIME *start,
                                  REFERENCE_TIME *stop) {
    if (!m_format)
        return E_UNEXPECTED;
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return E_OUTOFMEMORY;
    HRESULT result = S_FALSE;
    // Packets of other streams and empty ones are skipped. A failing av_read_frame, whether end or
    // error, leaves S_FALSE, so both end the stream.
    while (av_read_frame(m_format, packet) >= 0) {
        if (packet->stream_index != m_streamIndex || packet->size <= 0) {
            av_packet_unref(packet);
            continue;
        }
        AVStream *stream = m_format->streams[m_streamIndex];
        // A packet without pts starts where the previous one stopped: after a packet ending at 2.5
        // s it starts at 2.5 s. Without a positive duration, stop equals start.
        REFERENCE_TIME begin = packet->pts != AV_NOPTS_VALUE
                                   ? ToMediaTime(packet->pts, stream->time_base)
                                   : m_nextTime;
        REFERENCE_TIME length =
            packet->duration > 0 ? ToMediaTime(packet->duration, stream->time_base) : 0;
        *start = begin;
        *stop = begin + length;
        m_nextTime = *stop;
        data->assign(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
        result = S_OK;
        break;
    }
    av_packet_free(&packet);
    return result;
}

void CFFmpegParser::ResumeReading() {
    if (m_io)
        m_io->ClearReadError();
}

HRESULT CFFmpegParser::SeekTo(REFERENCE_TIME position) {
    if (!m_format)
        return E_UNEXPECTED;
    // Lets libavformat read again after a read was cancelled while the thread stopped.
    m_io->ClearReadError();
    AVStream *stream = m_format->streams[m_streamIndex];
    std::int64_t ts =
        av_rescale_q(position, AVRational{1, static_cast<int>(kUnitsPerSecond)}, stream->time_base);
    // First seeks to a keyframe at or before the target, then to any frame; only when both fail is
    // E_FAIL returned.
    if (av_seek_frame(m_format, m_streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(m_format, m_streamIndex, ts, AVSEEK_FLAG_ANY) < 0)
        return E_FAIL;
    // Drops packets libavformat buffered before the seek; m_nextTime then stamps untimed packets
    // from the target.
    avformat_flush(m_format);
    m_nextTime = position;
    return S_OK;
}

FilterPtr CreateMpegAudioSplitter() {
    // Restricted to the mp3 demuxer; the GUID_NULL subtype accepts any stream subtype.
    return std::make_shared<CFFmpegParser>("MPEG-I Stream Splitter", CLSID_MPEG1Splitter, "mp3",
                                           GUID_NULL);
}

FilterPtr CreateWaveParser() {
    // Restricted to the wav demuxer and accepts only the WAVE subtype or none.
    return std::make_shared<CFFmpegParser>("Wave Parser", CLSID_WAVEParser, "wav",
                                           MEDIASUBTYPE_WAVE);
}
