#pragma once
// FFmpeg helpers shared by the parser, decoder and file-source filters:
// the custom I/O adapter over an IAsyncReader, codec parameters carried in a
// media type, and an audio decoder producing interleaved 16-bit PCM.

#include "playback/basefilter.h"

#include <functional>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;

// Keeps libavformat and libavcodec quiet: damaged input fails through the
// return values, not through messages on standard error. Idempotent.
void QuietFfmpegLog();

// Lets libavformat read through an IAsyncReader. A 0-byte read at the end is
// AVERROR_EOF, AVSEEK_SIZE is answered with the total length, SEEK_END is
// total + offset. While retryPending() holds, a read that failed only
// because the bytes are still downloading is retried every 100 ms; abort()
// makes both the retries and libavformat's blocking calls give up.
class CAvioReader {
public:
    CAvioReader(IAsyncReader *reader, std::function<bool()> retryPending,
                std::function<bool()> abort);
    ~CAvioReader();
    CAvioReader(const CAvioReader &) = delete;
    CAvioReader &operator=(const CAvioReader &) = delete;

    // Opens a format context on the reader: with opener when given (it
    // opens the container over this reader's I/O context), otherwise with
    // the demuxer of that short name (probing when null). Null on failure.
    AVFormatContext *OpenFormat(const char *demuxerName,
                                AVFormatContext *(*opener)(AVIOContext *) = nullptr);
    bool Aborted() const { return m_abort && m_abort(); }
    // Forgets a failed read (end or error flags of the I/O context), so
    // that reading goes on once the bytes have arrived: a probe with the
    // no-wait flag set may have failed on bytes that come later.
    void ClearReadError();

private:
    static int ReadPacket(void *opaque, std::uint8_t *buf, int size);
    static std::int64_t Seek(void *opaque, std::int64_t offset, int whence);
    static int Interrupt(void *opaque);

    IAsyncReader *m_reader;
    std::function<bool()> m_retryPending;
    std::function<bool()> m_abort;
    AVIOContext *m_avio = nullptr;
    std::int64_t m_position = 0;
};

// Media type of one compressed stream (FORMAT_QvCodecParams), or a PCM type
// when the stream is plain PCM that a renderer can take as it is.
CMediaType MediaTypeForStream(const AVCodecParameters *par, bool *isPcm);
// Bytes per sample and float flag of a plain PCM codec; false otherwise.
bool PlainPcmLayout(int codecId, int *bytesPerSample, bool *isFloat);
// The codec id in a FORMAT_QvCodecParams type, or -1.
int CodecIdOfType(const CMediaType &mt);

// Decodes one audio stream to interleaved signed 16-bit PCM at the stream's
// sample rate, mono or stereo (more channels are mixed down to stereo).
// Used by one thread at a time.
class CAudioDecodeCore {
public:
    CAudioDecodeCore();
    ~CAudioDecodeCore();
    CAudioDecodeCore(const CAudioDecodeCore &) = delete;
    CAudioDecodeCore &operator=(const CAudioDecodeCore &) = delete;

    bool Open(const AVCodecParameters *par);
    bool OpenFromMediaType(const CMediaType &mt);
    int OutChannels() const { return m_outChannels; }
    int OutRate() const { return m_outRate; }
    CMediaType OutputType() const;
    // Decodes one packet (null data: drain at the end) and appends the PCM
    // bytes to out. A damaged packet is skipped; false only when the decoder
    // is unusable.
    bool Decode(const std::uint8_t *data, int size, std::vector<std::uint8_t> *out);
    void Flush();

private:
    bool Convert(AVFrame *frame, std::vector<std::uint8_t> *out);

    AVCodecContext *m_ctx = nullptr;
    SwrContext *m_swr = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    int m_outChannels = 0;
    int m_outRate = 0;
    // Input layout the resampler was set up for.
    int m_swrFormat = -1;
    int m_swrRate = 0;
    int m_swrChannels = 0;
};
