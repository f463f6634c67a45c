#pragma once
// The graph's last fallback: a source filter that opens a path with
// libavformat itself, decodes its first audio stream and offers 16-bit PCM
// on one output pin, with seeking.

#include "playback/source.h"

#include <QString>

struct AVFormatContext;
class CAudioDecodeCore;
class CFFmpegFileSource;

class CFFmpegFileSourceStream : public CSeekingSourceStream {
public:
    CFFmpegFileSourceStream(CFFmpegFileSource *filter, AVFormatContext *format, int streamIndex,
                            std::unique_ptr<CAudioDecodeCore> decoder, REFERENCE_TIME duration);
    ~CFFmpegFileSourceStream() override;

    HRESULT GetMediaType(CMediaType *mt) override;
    HRESULT DecideBufferSize(CMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;
    HRESULT FillBuffer(CMediaSample *sample) override;

protected:
    HRESULT MoveTo(REFERENCE_TIME start) override;

private:
    // Decodes until at least one PCM byte is pending; false at the end.
    bool Refill();

    // Owned by the streaming thread while it runs (seeking stops it first).
    AVFormatContext *m_format;
    int m_streamIndex;
    std::unique_ptr<CAudioDecodeCore> m_decoder;
    std::vector<std::uint8_t> m_pending;
    std::size_t m_pendingOffset = 0;
    bool m_drained = false;
};

class CFFmpegFileSource : public CSource {
public:
    CFFmpegFileSource();
    // Opens the file and creates the output pin; fails for files without a
    // decodable audio stream.
    HRESULT Load(const QString &path);
};
