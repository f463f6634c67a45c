/*
 * Connects the player's async readers and media types to FFmpeg. CAvioReader gives libavformat an
 * I/O context whose read and seek callbacks go through an IAsyncReader; it waits on bytes still
 * downloading and stops when the abort callback holds. MediaTypeForStream packs a stream's codec
 * parameters and extra data into a media type, and OpenFromMediaType unpacks the same layout to
 * open a decoder. Decode then feeds packets and converts every frame through a resampler to 16-bit
 * PCM. Decode returns false until Open or OpenFromMediaType has created the codec context.
 */
#include "playback/ffmpegdecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Size of the buffer handed to avio_alloc_context; it comes from av_malloc because libavformat may
// free and replace it.
constexpr int kAvioBufferBytes = 16 * 1024;
// Extra data larger than this is refused (a bound on what a file can make
// the player allocate).
constexpr int kMaxExtraBytes = 1 << 20;

}  // namespace

// std::call_once sets the level once, however many readers and decoders are built on however many
// threads.
void QuietFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The reader is borrowed: the destructor frees only the I/O context. An empty abort means never
// aborted, and an empty retryPending means a failed read is never retried.
CAvioReader::CAvioReader(IAsyncReader *reader, std::function<bool()> retryPending,
                         std::function<bool()> abort)
    : m_reader(reader), m_retryPending(std::move(retryPending)), m_abort(std::move(abort)) {
    QuietFfmpegLog();
}

// The buffer is taken from m_avio rather than kept from OpenFormat, because libavformat may have
// replaced it. A format context opened through this reader still points at m_avio and this object,
// so it must be closed first.
CAvioReader::~CAvioReader() {
    if (m_avio) {
        av_freep(&m_avio->buffer);
        avio_context_free(&m_avio);
    }
}

// Loops until bytes arrive, the end is reported, an error cannot be retried, or abort holds
// (AVERROR_EXIT). m_position advances only by the bytes actually read.
int CAvioReader::ReadPacket(void *opaque, std::uint8_t *buf, int size) {
    auto *self = static_cast<CAvioReader *>(opaque);
    for (;;) {
        if (self->Aborted())
            return AVERROR_EXIT;
        // A file still being written: ask only for bytes already there (a
        // read that reaches the last byte on disk waits for more).
        std::int64_t total = 0, available = 0;
        long want = size;
        if (SUCCEEDED(self->m_reader->Length(&total, &available)) && available < total) {
            // E.g. total 1000, available 600, position 500, size 16384: ready is 99, so the read
            // stops one byte short of the written end. When ready is 0 or less, the full size is
            // asked for.
            const std::int64_t ready = available - self->m_position - 1;
            if (ready > 0 && ready < want)
                want = static_cast<long>(ready);
        }
        long got = 0;
        HRESULT hr = self->m_reader->SyncRead(self->m_position, want, buf, &got);
        if (got > 0) {
            self->m_position += got;
            return static_cast<int>(got);
        }
        // A successful read of zero bytes is the end of data. A failed read is retried only while
        // retryPending allows it and the reader still has data pending; otherwise it is an I/O
        // error.
        if (SUCCEEDED(hr))
            return AVERROR_EOF;
        if (!(self->m_retryPending && self->m_retryPending() && self->m_reader->IsDataPending()))
            return AVERROR(EIO);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Only records the new position for the next ReadPacket. AVSEEK_FORCE is masked off, and an
// unknown or zero length makes AVSEEK_SIZE unsupported. E.g. SEEK_END with -128 on a 5000-byte
// stream gives 4872; a result below 0 is refused.
std::int64_t CAvioReader::Seek(void *opaque, std::int64_t offset, int whence) {
    auto *self = static_cast<CAvioReader *>(opaque);
    std::int64_t total = 0;
    self->m_reader->Length(&total, nullptr);
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return total > 0 ? total : AVERROR(ENOSYS);
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += self->m_position;
            break;
        case SEEK_END:
            offset += total;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    self->m_position = offset;
    return offset;
}

// Without clearing these, libavformat keeps reporting the earlier end or error even after the
// reader has the data.
void CAvioReader::ClearReadError() {
    if (m_avio) {
        m_avio->eof_reached = 0;
        m_avio->error = 0;
    }
}

// libavformat polls this during blocking operations; returning 1 makes them give up.
int CAvioReader::Interrupt(void *opaque) {
    return static_cast<CAvioReader *>(opaque)->Aborted() ? 1 : 0;
}

// The demuxer name is looked up only without an opener, and an unknown name fails before anything
// is allocated. The I/O context is read-only (write flag 0, no write callback) and gets this
// object as opaque, which is how the static callbacks reach m_reader and m_position.
AVFormatContext *CAvioReader::OpenFormat(const char *demuxerName,
                                         AVFormatContext *(*opener)(AVIOContext *)) {
    const AVInputFormat *format = nullptr;
    if (demuxerName && !opener) {
        format = av_find_input_format(demuxerName);
        if (!format)
            return nullptr;
    }
    auto *buffer = static_cast<std::uint8_t *>(av_malloc(kAvioBufferBytes));
    if (!buffer)
        return nullptr;
    m_avio = avio_alloc_context(buffer, kAvioBufferBytes, 0, this, &CAvioReader::ReadPacket,
                                nullptr, &CAvioReader::Seek);
    if (!m_avio) {
        av_free(buffer);
        return nullptr;
    }
    AVFormatContext *ctx = nullptr;
    // The opener builds the context itself; the interrupt callback is installed after it returns.
    if (opener) {
        ctx = opener(m_avio);
        if (ctx) {
            ctx->interrupt_callback.callback = &CAvioReader::Interrupt;
            ctx->interrupt_callback.opaque = this;
        }
        return ctx;
    }
    ctx = avformat_alloc_context();
    if (!ctx)
        return nullptr;
    // The custom I/O flag marks pb as the caller's, so closing the context leaves m_avio for the
    // destructor. A null format makes avformat_open_input probe.
    ctx->pb = m_avio;
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    ctx->interrupt_callback.callback = &CAvioReader::Interrupt;
    ctx->interrupt_callback.opaque = this;
    if (avformat_open_input(&ctx, nullptr, format, nullptr) < 0)
        return nullptr;  // avformat_open_input frees the context on failure
    // Reads ahead to fill in stream parameters; on failure the context is closed, so null is the
    // only failure result.
    if (avformat_find_stream_info(ctx, nullptr) < 0) {
        avformat_close_input(&ctx);
        return nullptr;
    }
    return ctx;
}

// Only little-endian 8-, 16-, 24- and 32-bit integer PCM and 32-bit float count. Other codecs
// return false with bytesPerSample untouched, while isFloat is set first so it is defined on every
// path.
bool PlainPcmLayout(int codecId, int *bytesPerSample, bool *isFloat) {
    *isFloat = false;
    switch (codecId) {
        case AV_CODEC_ID_PCM_U8:
            *bytesPerSample = 1;
            return true;
        case AV_CODEC_ID_PCM_S16LE:
            *bytesPerSample = 2;
            return true;
        case AV_CODEC_ID_PCM_S24LE:
            *bytesPerSample = 3;
            return true;
        case AV_CODEC_ID_PCM_S32LE:
            *bytesPerSample = 4;
            return true;
        case AV_CODEC_ID_PCM_F32LE:
            *bytesPerSample = 4;
            *isFloat = true;
            return true;
        default:
            return false;
    }
}

// The PCM path also needs a positive channel count and rate; otherwise the stream is described as
// compressed. The format block is a CodecParamsFormat followed by extraSize bytes of extra data,
// the layout OpenFromMediaType reads back. Absent or over-1-MiB extra data gives extraSize 0, and
// nothing is appended.
CMediaType MediaTypeForStream(const AVCodecParameters *par, bool *isPcm) {
    const int channels = par->ch_layout.nb_channels;
    int bytes = 0;
    bool isFloat = false;
    *isPcm =
        PlainPcmLayout(par->codec_id, &bytes, &isFloat) && channels > 0 && par->sample_rate > 0;
    if (*isPcm)
        return MakePcmMediaType(channels, par->sample_rate, bytes, isFloat);
    CMediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    switch (par->codec_id) {
        case AV_CODEC_ID_MP3:
            mt.subtype = MEDIASUBTYPE_MP3;
            break;
        case AV_CODEC_ID_MP1:
        case AV_CODEC_ID_MP2:
            mt.subtype = MEDIASUBTYPE_MPEG1AudioPayload;
            break;
        case AV_CODEC_ID_WMAV1:
        case AV_CODEC_ID_WMAV2:
            mt.subtype = MEDIASUBTYPE_WMAudioV2;
            break;
        case AV_CODEC_ID_WMAPRO:
            mt.subtype = MEDIASUBTYPE_WMAudioV9;
            break;
        case AV_CODEC_ID_WMALOSSLESS:
            mt.subtype = MEDIASUBTYPE_WMAudioLossless;
            break;
        // Codecs without their own subtype share this one; the decoder takes the codec from
        // codecId in the format block.
        default:
            mt.subtype = MEDIASUBTYPE_QvCompressedAudio;
            break;
    }
    mt.formattype = FORMAT_QvCodecParams;
    mt.bFixedSizeSamples = false;
    mt.bTemporalCompression = true;
    CodecParamsFormat f{};
    f.codecId = par->codec_id;
    f.sampleRate = par->sample_rate;
    f.channels = channels;
    f.blockAlign = par->block_align;
    f.bitsPerCodedSample = par->bits_per_coded_sample;
    f.frameSize = par->frame_size;
    f.bitRate = par->bit_rate;
    f.extraSize =
        par->extradata_size > 0 && par->extradata_size <= kMaxExtraBytes ? par->extradata_size : 0;
    mt.format.resize(sizeof(f) + static_cast<std::size_t>(f.extraSize));
    std::memcpy(mt.format.data(), &f, sizeof(f));
    if (f.extraSize > 0)
        std::memcpy(mt.format.data() + sizeof(f), par->extradata,
                    static_cast<std::size_t>(f.extraSize));
    return mt;
}

// Copies the header into a local rather than casting the byte buffer, so no alignment of the
// vector data is assumed; a block shorter than the header yields -1.
int CodecIdOfType(const CMediaType &mt) {
    if (mt.majortype != MEDIATYPE_Audio || mt.formattype != FORMAT_QvCodecParams ||
        mt.format.size() < sizeof(CodecParamsFormat))
        return -1;
    CodecParamsFormat f;
    std::memcpy(&f, mt.format.data(), sizeof(f));
    return f.codecId;
}

CAudioDecodeCore::CAudioDecodeCore() {
    QuietFfmpegLog();
}

// Each FFmpeg free call accepts a still-null pointer, so a core whose Open failed part-way is
// released too.
CAudioDecodeCore::~CAudioDecodeCore() {
    avcodec_free_context(&m_ctx);
    swr_free(&m_swr);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

// Rejects a codec with no decoder, or a non-positive rate or channel count. Output keeps the
// stream's rate and caps channels at two (6 channels give stereo). Objects allocated before a
// failure stay in the members for the destructor.
bool CAudioDecodeCore::Open(const AVCodecParameters *par) {
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    if (!codec || par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)
        return false;
    m_ctx = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_ctx || !m_frame || !m_packet || avcodec_parameters_to_context(m_ctx, par) < 0)
        return false;
    if (avcodec_open2(m_ctx, codec, nullptr) < 0)
        return false;
    m_outRate = par->sample_rate;
    m_outChannels = par->ch_layout.nb_channels >= 2 ? 2 : 1;
    return true;
}

bool CAudioDecodeCore::OpenFromMediaType(const CMediaType &mt) {
    if (CodecIdOfType(mt) < 0)
        return false;
    CodecParamsFormat f;
    std::memcpy(&f, mt.format.data(), sizeof(f));
    // extraSize is checked against the actual block size before any byte past the header is read.
    if (f.extraSize < 0 || f.extraSize > kMaxExtraBytes ||
        mt.format.size() < sizeof(f) + static_cast<std::size_t>(f.extraSize))
        return false;
    AVCodecParameters *par = avcodec_parameters_alloc();
    if (!par)
        return false;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = static_cast<AVCodecID>(f.codecId);
    par->sample_rate = f.sampleRate;
    // The channel order is not stored, so the default layout for the count is used.
    av_channel_layout_default(&par->ch_layout, f.channels);
    par->block_align = f.blockAlign;
    par->bits_per_coded_sample = f.bitsPerCodedSample;
    par->frame_size = f.frameSize;
    par->bit_rate = f.bitRate;
    if (f.extraSize > 0) {
        // libavcodec requires zeroed padding after extradata; if the allocation fails, the decoder
        // is opened without extra data.
        par->extradata = static_cast<std::uint8_t *>(
            av_mallocz(static_cast<std::size_t>(f.extraSize) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (par->extradata) {
            std::memcpy(par->extradata, mt.format.data() + sizeof(f),
                        static_cast<std::size_t>(f.extraSize));
            par->extradata_size = f.extraSize;
        }
    }
    // Open copies the parameters into the codec context, so they are freed straight after.
    bool ok = Open(par);
    avcodec_parameters_free(&par);
    return ok;
}

CMediaType CAudioDecodeCore::OutputType() const {
    return MakePcmMediaType(m_outChannels, m_outRate, 2, false);
}

// Empty frames produce nothing and count as success; false only when a resampler cannot be built.
// It is rebuilt whenever the frame's format, rate or channel count differs from the last setup,
// always targeting interleaved S16 at m_outRate with m_outChannels.
bool CAudioDecodeCore::Convert(AVFrame *frame, std::vector<std::uint8_t> *out) {
    const int channels = frame->ch_layout.nb_channels;
    if (channels <= 0 || frame->sample_rate <= 0 || frame->nb_samples <= 0)
        return true;
    if (!m_swr || m_swrFormat != frame->format || m_swrRate != frame->sample_rate ||
        m_swrChannels != channels) {
        swr_free(&m_swr);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, m_outChannels);
        if (swr_alloc_set_opts2(&m_swr, &outLayout, AV_SAMPLE_FMT_S16, m_outRate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(m_swr) < 0) {
            swr_free(&m_swr);
            return false;
        }
        m_swrFormat = frame->format;
        m_swrRate = frame->sample_rate;
        m_swrChannels = channels;
    }
    // Worst-case space is appended, then trimmed to what swr_convert wrote. E.g. stereo with
    // maxOut 1152 reserves 4608 bytes, and a negative result trims back to the old size.
    const int maxOut = swr_get_out_samples(m_swr, frame->nb_samples);
    if (maxOut <= 0)
        return true;
    const std::size_t frameBytes = static_cast<std::size_t>(m_outChannels) * 2;
    const std::size_t oldSize = out->size();
    out->resize(oldSize + static_cast<std::size_t>(maxOut) * frameBytes);
    std::uint8_t *dst = out->data() + oldSize;
    int done =
        swr_convert(m_swr, &dst, maxOut, const_cast<const std::uint8_t **>(frame->extended_data),
                    frame->nb_samples);
    out->resize(oldSize + static_cast<std::size_t>(done > 0 ? done : 0) * frameBytes);
    return true;
}

// The bytes are copied into m_packet, whose buffer av_new_packet pads, so data need only outlive
// the call.
bool CAudioDecodeCore::Decode(const std::uint8_t *data, int size, std::vector<std::uint8_t> *out) {
    if (!m_ctx)
        return false;
    int sent;
    if (data && size > 0) {
        if (av_new_packet(m_packet, size) < 0)
            return false;
        std::memcpy(m_packet->data, data, static_cast<std::size_t>(size));
        sent = avcodec_send_packet(m_ctx, m_packet);
        av_packet_unref(m_packet);
    } else {
        sent = avcodec_send_packet(m_ctx, nullptr);
    }
    // EAGAIN and end-of-stream still reach the receive loop, so frames already decoded are
    // collected.
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)
        return true;  // a damaged packet: skipped
    // Receives until the decoder wants more input (EAGAIN), has drained (EOF) or fails.
    for (;;) {
        int got = avcodec_receive_frame(m_ctx, m_frame);
        if (got < 0)
            break;
        bool ok = Convert(m_frame, out);
        av_frame_unref(m_frame);
        if (!ok)
            return false;
    }
    return true;
}

// Drops the decoder's queued data and frees the resampler so samples buffered before a jump are
// not output; the next Convert builds a fresh one.
void CAudioDecodeCore::Flush() {
    if (m_ctx)
        avcodec_flush_buffers(m_ctx);
    if (m_swr) {
        swr_free(&m_swr);
        m_swrFormat = -1;
    }
}
