#pragma once
// Parser (splitter) filters on libavformat: the input pin pulls bytes from
// an upstream IAsyncReader; the output pin carries the first audio stream,
// as compressed packets (MEDIA type with codec parameters) or as PCM when the
// file holds plain PCM. The output pin's streaming thread reads packets and
// delivers them; the pin seeks the stream (in 100 ns units).
//
// Instances: the MPEG-1 stream splitter (MPEG audio) and the WAVE parser,
// each restricted to its container, and the Windows Media demultiplexer,
// whose container is opened by its own library (wmdemux.h).

#include "playback/source.h"

#include <memory>

struct AVFormatContext;
struct AVIOContext;
class CAvioReader;
class CFFmpegParser;

class CParserInputPin : public CBasePin {
public:
    CParserInputPin(CFFmpegParser *parser);
    // Major type MEDIATYPE_Stream, with the parser's subtype or none.
    HRESULT CheckMediaType(const CMediaType &mt) override;
    HRESULT CheckConnect(CBasePin *pin) override;
    HRESULT CompleteConnect(CBasePin *receivePin) override;
    HRESULT BreakConnect() override;

private:
    CFFmpegParser *m_parser;
};

class CParserOutputPin : public CSeekingSourceStream {
public:
    CParserOutputPin(CFFmpegParser *parser, const CMediaType &mt, REFERENCE_TIME duration);
    ~CParserOutputPin() override;
    HRESULT GetMediaType(CMediaType *mt) override;
    HRESULT DecideBufferSize(CMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;
    HRESULT FillBuffer(CMediaSample *sample) override;
    HRESULT OnThreadStartPlay() override;
    // Stopping releases a read that waits for download data first.
    HRESULT Inactive() override;

protected:
    HRESULT MoveTo(REFERENCE_TIME start) override;
    // Stops the streaming thread without waiting for a blocked read.
    void StopStreaming() override;

private:
    CFFmpegParser *m_parser;
    CMediaType m_mt;
};

class CFFmpegParser : public CBaseFilter {
public:
    // demuxerName: libavformat's short name (null: any); subtype: the
    // reader subtype accepted besides none (GUID_NULL: any).
    CFFmpegParser(const std::string &name, const GUID &classId, const char *demuxerName,
                  const GUID &subtype);
    // A parser whose container is opened by opener (over this filter's I/O).
    using FormatOpener = AVFormatContext *(*)(AVIOContext *io);
    CFFmpegParser(const std::string &name, const GUID &classId, FormatOpener opener,
                  const GUID &subtype);
    ~CFFmpegParser() override;

    int GetPinCount() override;
    CBasePin *GetPin(int n) override;

    const GUID &AcceptedSubtype() const { return m_subtype; }
    // Opens the container over the reader and creates the output pin.
    HRESULT OpenInput(IAsyncReader *reader);
    void CloseInput();

    // Streaming thread of the output pin: reads the next packet of the audio
    // stream. S_FALSE at the end; times in 100 ns from the file start.
    HRESULT ReadPacket(std::vector<std::uint8_t> *data, REFERENCE_TIME *start,
                       REFERENCE_TIME *stop);
    // Moves the container to a position (the streaming thread is stopped).
    HRESULT SeekTo(REFERENCE_TIME position);
    // Called as the streaming thread starts: earlier failed reads are
    // forgotten.
    void ResumeReading();
    // Ends (true) or allows again (false) waits of reads for bytes still
    // being downloaded.
    void CancelReads(bool cancel);

private:
    bool StreamingAborted() const;

    const char *m_demuxerName = nullptr;
    FormatOpener m_opener = nullptr;
    GUID m_subtype;
    CParserInputPin m_input;
    std::unique_ptr<CParserOutputPin> m_output;
    // Owned by the output pin's streaming thread while it runs, otherwise by
    // the application thread.
    std::unique_ptr<CAvioReader> m_io;
    IAsyncReader *m_reader = nullptr;  // the upstream pin, while connected
    AVFormatContext *m_format = nullptr;
    int m_streamIndex = -1;
    REFERENCE_TIME m_nextTime = 0;
    std::atomic<bool> m_closing{false};
};

// Creates the parsers by role.
FilterPtr CreateMpegAudioSplitter();
FilterPtr CreateWaveParser();
