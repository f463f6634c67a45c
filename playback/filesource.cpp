/*
 * Implements a fallback source that opens a file with libavformat, decodes its best audio stream
 * through CAudioDecodeCore and delivers PCM on one output pin. Load probes the file and hands the
 * format context and decoder to the stream pin, which owns both and closes the context in its
 * destructor. On the streaming thread FillBuffer hands out the pending PCM buffer in whole frames
 * and calls Refill to decode more packets when it runs dry. MoveTo seeks the container and resets
 * decoder and buffer so the next FillBuffer decodes from the new position.
 */
#include "playback/filesource.h"

#include "playback/ffmpegdecode.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>

namespace {

constexpr GUID CLSID_FFmpegFileSource{
    0x5176A0D1, 0x2C4E, 0x4F3B, {0x9A, 0x61, 0x0D, 0x2E, 0x7C, 0x11, 0x40, 0x20}};
// Four buffers of this size are requested in DecideBufferSize.
constexpr long kBufferBytes = 32L * 1024;

}  // namespace

CFFmpegFileSourceStream::CFFmpegFileSourceStream(CFFmpegFileSource *filter, AVFormatContext *format,
                                                 int streamIndex,
                                                 std::unique_ptr<CAudioDecodeCore> decoder,
                                                 REFERENCE_TIME duration)
    : CSeekingSourceStream("File source stream", filter, "Output"),
      m_format(format),
      m_streamIndex(streamIndex),
      m_decoder(std::move(decoder)) {
    SetDuration(duration);
}

CFFmpegFileSourceStream::~CFFmpegFileSourceStream() {
    // The streaming thread reads m_format, so it is joined before the context is closed.
    StopThread();
    avformat_close_input(&m_format);
}

HRESULT CFFmpegFileSourceStream::GetMediaType(CMediaType *mt) {
    *mt = m_decoder->OutputType();
    return S_OK;
}

HRESULT CFFmpegFileSourceStream::DecideBufferSize(CMemAllocator *allocator,
                                                  ALLOCATOR_PROPERTIES *request) {
    return RequestBuffers(allocator, request, 4, kBufferBytes);
}

// Drops leftover PCM, then reads packets until some PCM is pending, the input is drained or a stop
// is requested. At the container's end Decode is called once more with no data before marking
// drained; a failed decode also marks drained, keeping what it produced. A stop leaves the buffer
// empty, which reports false.
bool CFFmpegFileSourceStream::Refill() {
    m_pending.clear();
    m_pendingOffset = 0;
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return false;
    while (m_pending.empty() && !m_drained && !StopRequested()) {
        if (av_read_frame(m_format, packet) < 0) {
            m_decoder->Decode(nullptr, 0, &m_pending);
            m_drained = true;
            break;
        }
        if (packet->stream_index == m_streamIndex &&
            !m_decoder->Decode(packet->data, packet->size, &m_pending))
            m_drained = true;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return !m_pending.empty();
}

HRESULT CFFmpegFileSourceStream::FillBuffer(CMediaSample *sample) {
    if (m_pendingOffset >= m_pending.size() && !Refill())
        return S_FALSE;
    // Two bytes per sample and channel; chunks are cut to whole frames. Stereo gives 4 bytes, so
    // 10 pending bytes deliver 8. A remainder smaller than one frame makes chunk 0 and ends the
    // stream with S_FALSE.
    const long frameBytes = static_cast<long>(m_decoder->OutChannels()) * 2;
    long chunk =
        std::min<long>(static_cast<long>(m_pending.size() - m_pendingOffset), sample->GetSize());
    chunk -= chunk % frameBytes;
    if (chunk <= 0)
        return S_FALSE;
    std::memcpy(sample->GetPointer(), m_pending.data() + m_pendingOffset,
                static_cast<std::size_t>(chunk));
    m_pendingOffset += static_cast<std::size_t>(chunk);
    sample->SetActualDataLength(chunk);
    MarkSample(sample);
    return S_OK;
}

// Even when the seek fails, decoder and buffer are reset and E_FAIL is returned. Clearing
// m_drained lets decoding resume after the end was reached.
HRESULT CFFmpegFileSourceStream::MoveTo(REFERENCE_TIME start) {
    AVStream *stream = m_format->streams[m_streamIndex];
    std::int64_t ts =
        av_rescale_q(start, AVRational{1, static_cast<int>(kUnitsPerSecond)}, stream->time_base);
    HRESULT hr =
        av_seek_frame(m_format, m_streamIndex, ts, AVSEEK_FLAG_BACKWARD) >= 0 ? S_OK : E_FAIL;
    m_decoder->Flush();
    m_pending.clear();
    m_pendingOffset = 0;
    m_drained = false;
    return hr;
}

CFFmpegFileSource::CFFmpegFileSource() : CSource("File Source", CLSID_FFmpegFileSource) {}

HRESULT CFFmpegFileSource::Load(const QString &path) {
    // A filter loads one file only; once its pin exists a second Load is refused.
    if (GetPinCount() > 0)
        return VFW_E_ALREADY_CONNECTED;
    AVFormatContext *format = nullptr;
    // QFile::encodeName converts the path to the local 8-bit encoding libavformat expects.
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return VFW_E_UNSUPPORTED_STREAM;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return VFW_E_UNSUPPORTED_STREAM;
    }
    int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    auto decoder = std::make_unique<CAudioDecodeCore>();
    // On failure only the format context needs closing; the decoder is freed with its unique_ptr.
    if (index < 0 || !decoder->Open(format->streams[index]->codecpar)) {
        avformat_close_input(&format);
        return VFW_E_UNSUPPORTED_STREAM;
    }
    AVStream *stream = format->streams[index];
    REFERENCE_TIME duration = 0;
    // Stream duration in its time base is preferred, then the container's in AV_TIME_BASE units,
    // otherwise 0.
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        duration = av_rescale_q(stream->duration, stream->time_base,
                                AVRational{1, static_cast<int>(kUnitsPerSecond)});
    else if (format->duration > 0)
        duration = av_rescale(format->duration, kUnitsPerSecond, AV_TIME_BASE);
    // The pin takes over the format context and closes it when destroyed.
    AddPin(std::make_unique<CFFmpegFileSourceStream>(this, format, index, std::move(decoder),
                                                     duration));
    return S_OK;
}
