/*
 * Implements the libavcodec audio decoder filters. The input pin opens a CAudioDecodeCore when its
 * connection completes and closes it, disconnecting the output, when the connection breaks. Each
 * received sample is decoded on the streaming thread and its PCM split across output buffers.
 * Flush, end-of-stream and new-segment calls on the input are forwarded to the output pin,
 * flushing the core where the order needs it. m_streamLock serialises open, close, decode and
 * flush; the three factory functions differ only in name, class id and accepted codec ids.
 */
#include "playback/audiodecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>

namespace {

// Each output sample carries at most this many bytes of PCM.
constexpr long kOutputBufferBytes = 64L * 1024;

// Class ids reported by the three filters created below.
constexpr GUID CLSID_Mp3Decoder{
    0x38BE3000, 0xDBF4, 0x11D0, {0x86, 0x0E, 0x00, 0xA0, 0x24, 0xCF, 0xEF, 0x6D}};
constexpr GUID CLSID_WmaDecoder{
    0x2EEB4ADF, 0x4578, 0x4D10, {0xBC, 0xA7, 0xBB, 0x95, 0x5F, 0x56, 0x32, 0x0A}};
constexpr GUID CLSID_GeneralDecoder{
    0x5176A0D1, 0x2C4E, 0x4F3B, {0x9A, 0x61, 0x0D, 0x2E, 0x7C, 0x11, 0x40, 0x10}};

}  // namespace

CDecoderInputPin::CDecoderInputPin(CAudioDecoderFilter *filter)
    : CBaseInputPin(filter, "Decoder input", "In"), m_decoder(filter) {}

HRESULT CDecoderInputPin::CheckMediaType(const CMediaType &mt) {
    return m_decoder->Accepts(mt) ? S_OK : S_FALSE;
}

HRESULT CDecoderInputPin::CompleteConnect(CBasePin *receivePin) {
    return m_decoder->OpenDecoder(m_mt);
}

HRESULT CDecoderInputPin::BreakConnect() {
    m_decoder->CloseDecoder();
    return S_OK;
}

HRESULT CDecoderInputPin::Receive(const SamplePtr &sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK from the base check drops the sample undecoded and returns that result.
    if (hr != S_OK)
        return hr;
    if (sample->IsDiscontinuity())
        m_decoder->FlushDecoder();
    return m_decoder->DecodeAndDeliver(sample->GetPointer(),
                                       static_cast<int>(sample->GetActualDataLength()));
}

HRESULT CDecoderInputPin::EndOfStream() {
    // Drains the decoder with a null, empty packet unless flushing, then forwards end of stream
    // whatever the drain returned.
    if (!m_flushing)
        m_decoder->DecodeAndDeliver(nullptr, 0);
    CDecoderOutputPin *out = static_cast<CDecoderOutputPin *>(m_decoder->GetPin(1));
    return out->DeliverEndOfStream();
}

HRESULT CDecoderInputPin::BeginFlush() {
    CBaseInputPin::BeginFlush();
    return static_cast<CDecoderOutputPin *>(m_decoder->GetPin(1))->DeliverBeginFlush();
}

HRESULT CDecoderInputPin::EndFlush() {
    // The core is flushed before downstream and the base pin end their flush, so samples arriving
    // afterwards meet a reset decoder.
    m_decoder->FlushDecoder();
    HRESULT hr = static_cast<CDecoderOutputPin *>(m_decoder->GetPin(1))->DeliverEndFlush();
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT CDecoderInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return static_cast<CDecoderOutputPin *>(m_decoder->GetPin(1))
        ->DeliverNewSegment(start, stop, rate);
}

CDecoderOutputPin::CDecoderOutputPin(CAudioDecoderFilter *filter)
    : CBaseOutputPin(filter, "Decoder output", "Out"), m_decoder(filter) {}

HRESULT CDecoderOutputPin::GetMediaType(int pos, CMediaType *mt) {
    // Offers a single type, and none until a decoder is open, because the PCM format comes from
    // the opened core.
    if (pos != 0 || !m_decoder->HasDecoder())
        return S_FALSE;
    *mt = m_decoder->OutputType();
    return S_OK;
}

HRESULT CDecoderOutputPin::CheckMediaType(const CMediaType &mt) {
    if (!m_decoder->HasDecoder())
        return VFW_E_NOT_CONNECTED;
    CMediaType mine = m_decoder->OutputType();
    // Major type, subtype and format must all equal the core's output exactly.
    return mine.majortype == mt.majortype && mine.subtype == mt.subtype && mine.format == mt.format
               ? S_OK
               : S_FALSE;
}

HRESULT CDecoderOutputPin::DecideBufferSize(CMemAllocator *allocator,
                                            ALLOCATOR_PROPERTIES *request) {
    // Four buffers of 64 KiB each.
    request->cBuffers = 4;
    request->cbBuffer = kOutputBufferBytes;
    return allocator->SetProperties(*request, nullptr);
}

CAudioDecoderFilter::CAudioDecoderFilter(const std::string &name, const GUID &classId,
                                         std::vector<int> codecIds)
    : CBaseFilter(name, classId), m_codecIds(std::move(codecIds)), m_input(this), m_output(this) {}

CAudioDecoderFilter::~CAudioDecoderFilter() = default;

CBasePin *CAudioDecoderFilter::GetPin(int n) {
    if (n == 0)
        return &m_input;
    if (n == 1)
        return &m_output;
    return nullptr;
}

bool CAudioDecoderFilter::Accepts(const CMediaType &mt) const {
    // A negative id means no codec was found and is refused. Example: the MP3 filter accepts
    // AV_CODEC_ID_MP2 but not a WMA id, while the general filter, with an empty list, accepts any
    // id libavcodec has a decoder for.
    int id = CodecIdOfType(mt);
    if (id < 0)
        return false;
    if (m_codecIds.empty())
        return avcodec_find_decoder(static_cast<AVCodecID>(id)) != nullptr;
    return std::find(m_codecIds.begin(), m_codecIds.end(), id) != m_codecIds.end();
}

HRESULT CAudioDecoderFilter::OpenDecoder(const CMediaType &mt) {
    std::lock_guard<std::mutex> guard(m_streamLock);
    auto core = std::make_unique<CAudioDecodeCore>();
    // The new core replaces m_core only after it opened, so a failed open leaves the previous core
    // in place.
    if (!core->OpenFromMediaType(mt))
        return VFW_E_TYPE_NOT_ACCEPTED;
    m_core = std::move(core);
    return S_OK;
}

void CAudioDecoderFilter::CloseDecoder() {
    std::lock_guard<std::mutex> guard(m_streamLock);
    // The downstream connection is broken before the core goes, since its media type came from the
    // core.
    if (CBasePin *peer = m_output.ConnectedTo()) {
        peer->Disconnect();
        m_output.Disconnect();
    }
    m_core.reset();
}

CMediaType CAudioDecoderFilter::OutputType() const {
    return m_core ? m_core->OutputType() : CMediaType();
}

HRESULT CAudioDecoderFilter::DecodeAndDeliver(const std::uint8_t *data, int size) {
    std::lock_guard<std::mutex> guard(m_streamLock);
    if (!m_core)
        return E_UNEXPECTED;
    // m_pcm is cleared, keeping its capacity, and refilled by Decode.
    m_pcm.clear();
    if (!m_core->Decode(data, size, &m_pcm))
        return E_FAIL;
    // Frame size assumes 16-bit samples, and each chunk is cut to whole frames. Example: stereo
    // gives 4-byte frames, so 10 002 bytes left with a 65 536-byte buffer deliver 10 000; the 2
    // bytes left then yield a zero chunk and E_FAIL.
    const long frameBytes = static_cast<long>(m_core->OutChannels()) * 2;
    std::size_t offset = 0;
    while (offset < m_pcm.size()) {
        SamplePtr out;
        HRESULT hr = m_output.GetDeliveryBuffer(&out);
        if (FAILED(hr))
            return hr;
        long chunk = std::min<long>(static_cast<long>(m_pcm.size() - offset), out->GetSize());
        chunk -= chunk % frameBytes;
        if (chunk <= 0)
            return E_FAIL;
        std::memcpy(out->GetPointer(), m_pcm.data() + offset, static_cast<std::size_t>(chunk));
        out->SetActualDataLength(chunk);
        out->SetSyncPoint(true);
        offset += static_cast<std::size_t>(chunk);
        hr = m_output.Deliver(out);
        // Any result other than S_OK, including S_FALSE from downstream, stops delivery of the
        // rest of this packet's PCM.
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

void CAudioDecoderFilter::FlushDecoder() {
    std::lock_guard<std::mutex> guard(m_streamLock);
    if (m_core)
        m_core->Flush();
}

FilterPtr CreateMp3Decoder() {
    // Accepts MPEG audio layers 1 to 3.
    return std::make_shared<CAudioDecoderFilter>(
        "MPEG Layer-3 Decoder", CLSID_Mp3Decoder,
        std::vector<int>{AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3});
}

FilterPtr CreateWmaDecoder() {
    return std::make_shared<CAudioDecoderFilter>(
        "WMAudio Decoder", CLSID_WmaDecoder,
        std::vector<int>{AV_CODEC_ID_WMAV1, AV_CODEC_ID_WMAV2, AV_CODEC_ID_WMAPRO,
                         AV_CODEC_ID_WMALOSSLESS, AV_CODEC_ID_WMAVOICE});
}

FilterPtr CreateGeneralAudioDecoder() {
    // The empty list accepts any codec libavcodec can decode.
    return std::make_shared<CAudioDecoderFilter>("Audio Decoder", CLSID_GeneralDecoder,
                                                 std::vector<int>{});
}
