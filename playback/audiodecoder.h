#pragma once
// Audio decoder filters on libavcodec: compressed packets in (a type with
// codec parameters), interleaved 16-bit PCM out. Decoding runs on the
// upstream streaming thread inside Receive.
//
// Instances: the MP3 decoder (MPEG audio layers 1-3), the WMA decoder and a
// general decoder for any codec libavcodec knows (used when rendering).

#include "playback/basefilter.h"
#include "playback/ffmpegdecode.h"

class CAudioDecoderFilter;

class CDecoderInputPin : public CBaseInputPin {
public:
    explicit CDecoderInputPin(CAudioDecoderFilter *filter);
    HRESULT CheckMediaType(const CMediaType &mt) override;
    HRESULT CompleteConnect(CBasePin *receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Receive(const SamplePtr &sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CAudioDecoderFilter *m_decoder;
};

class CDecoderOutputPin : public CBaseOutputPin {
public:
    explicit CDecoderOutputPin(CAudioDecoderFilter *filter);
    HRESULT CheckMediaType(const CMediaType &mt) override;
    HRESULT GetMediaType(int pos, CMediaType *mt) override;
    HRESULT DecideBufferSize(CMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;

private:
    CAudioDecoderFilter *m_decoder;
};

class CAudioDecoderFilter : public CBaseFilter {
public:
    // codecIds: the FFmpeg codec ids accepted (empty: any).
    CAudioDecoderFilter(const std::string &name, const GUID &classId, std::vector<int> codecIds);
    ~CAudioDecoderFilter() override;

    int GetPinCount() override { return 2; }
    CBasePin *GetPin(int n) override;

    bool Accepts(const CMediaType &mt) const;
    HRESULT OpenDecoder(const CMediaType &mt);
    void CloseDecoder();
    bool HasDecoder() const { return m_core != nullptr; }
    CMediaType OutputType() const;

    // Streaming thread: decodes and delivers (or drains at the end).
    HRESULT DecodeAndDeliver(const std::uint8_t *data, int size);
    void FlushDecoder();

private:
    std::vector<int> m_codecIds;
    CDecoderInputPin m_input;
    CDecoderOutputPin m_output;
    std::unique_ptr<CAudioDecodeCore> m_core;  // set while the input is connected
    std::mutex m_streamLock;                   // serialises decoding and flushing
    std::vector<std::uint8_t> m_pcm;           // guarded by m_streamLock
};

FilterPtr CreateMp3Decoder();
FilterPtr CreateWmaDecoder();
FilterPtr CreateGeneralAudioDecoder();
