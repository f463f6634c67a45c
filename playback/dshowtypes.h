#pragma once
// Basic types of the media-graph layer: status codes, identifiers, media
// types and wave formats. Plain C++ data, shared by every filter.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Status codes of graph calls. Success codes are >= 0.
typedef std::int32_t HRESULT;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT REGDB_E_KEYMISSING = static_cast<HRESULT>(0x80040152);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022A);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216);
constexpr HRESULT VFW_E_INVALID_DIRECTION = static_cast<HRESULT>(0x80040208);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265);
constexpr HRESULT VFW_E_SIZENOTSET = static_cast<HRESULT>(0x80040212);

inline bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline bool FAILED(HRESULT hr) {
    return hr < 0;
}

// Time in 100 ns units ("media time").
typedef std::int64_t REFERENCE_TIME;
constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;

struct GUID {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};
inline bool operator==(const GUID &a, const GUID &b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID &a, const GUID &b) {
    return !(a == b);
}
constexpr GUID GUID_NULL{};
// A type identifier of the form {xxxxxxxx-0000-0010-8000-00AA00389B71}
// (the four-character-code family shared by major types and wave tags).
constexpr GUID FourCCGuid(std::uint32_t code) {
    return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
std::string GuidToString(const GUID &g);

// Major types.
constexpr GUID MEDIATYPE_Audio = FourCCGuid(0x73647561);  // "auds"
constexpr GUID MEDIATYPE_Midi = FourCCGuid(0x7364696D);   // "mids"
constexpr GUID MEDIATYPE_Stream{
    0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// Subtypes.
constexpr GUID MEDIASUBTYPE_PCM = FourCCGuid(0x00000001);
constexpr GUID MEDIASUBTYPE_IEEE_FLOAT = FourCCGuid(0x00000003);
constexpr GUID MEDIASUBTYPE_MPEG1AudioPayload = FourCCGuid(0x00000050);
constexpr GUID MEDIASUBTYPE_MP3 = FourCCGuid(0x00000055);
constexpr GUID MEDIASUBTYPE_WMAudioV2 = FourCCGuid(0x00000161);
constexpr GUID MEDIASUBTYPE_WMAudioV9 = FourCCGuid(0x00000162);
constexpr GUID MEDIASUBTYPE_WMAudioLossless = FourCCGuid(0x00000163);
constexpr GUID MEDIASUBTYPE_Asf{
    0x3DB80F90, 0x9412, 0x11D1, {0xAD, 0xED, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}};
constexpr GUID MEDIASUBTYPE_WAVE{
    0xE436EB8B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID MEDIASUBTYPE_MPEG1Audio{
    0xE436EB87, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// Compressed audio of this layer's parsers: the format block is a
// CodecParamsFormat followed by the codec's extra data.
constexpr GUID MEDIASUBTYPE_QvCompressedAudio{
    0x5176A0D1, 0x2C4E, 0x4F3B, {0x9A, 0x61, 0x0D, 0x2E, 0x7C, 0x11, 0x40, 0x01}};
// Format types.
constexpr GUID FORMAT_None{
    0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID FORMAT_WaveFormatEx{
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr GUID FORMAT_QvCodecParams{
    0x5176A0D1, 0x2C4E, 0x4F3B, {0x9A, 0x61, 0x0D, 0x2E, 0x7C, 0x11, 0x40, 0x02}};
// Sub-formats of the extensible wave format.
constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = FourCCGuid(0x00000001);
constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = FourCCGuid(0x00000003);
constexpr GUID TIME_FORMAT_MEDIA_TIME{
    0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
constexpr GUID TIME_FORMAT_SAMPLE{
    0x7B785572, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
constexpr std::uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr std::uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

#pragma pack(push, 1)
struct WAVEFORMATEX {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    std::uint16_t wValidBitsPerSample;
    std::uint32_t dwChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40, "WAVEFORMATEXTENSIBLE is 40 bytes");

// Format block of MEDIASUBTYPE_QvCompressedAudio: what a decoder needs to
// open the codec. extraSize bytes of codec extra data follow it.
struct CodecParamsFormat {
    std::int32_t codecId;  // FFmpeg's AVCodecID
    std::int32_t sampleRate;
    std::int32_t channels;
    std::int32_t blockAlign;
    std::int32_t bitsPerCodedSample;
    std::int32_t frameSize;
    std::int64_t bitRate;
    std::int32_t extraSize;
};

// One media type: what flows over a pin connection. Copyable value.
class CMediaType {
public:
    GUID majortype = GUID_NULL;
    GUID subtype = GUID_NULL;
    GUID formattype = GUID_NULL;
    bool bFixedSizeSamples = true;
    bool bTemporalCompression = false;
    std::uint32_t lSampleSize = 0;
    std::vector<std::uint8_t> format;  // the format block (bounded by its producer)

    void SetFormat(const void *data, std::size_t size);
    // The format block as a wave format when it is one (formattype
    // WAVEFORMATEX and at least 18 bytes), else nullptr.
    const WAVEFORMATEX *WaveFormat() const;
    bool IsPcmAudio() const;  // audio, PCM/float in a wave format block
};

// Builds PCM (or float) audio types: the 18-byte PCM format for at most two
// integer channels, the 40-byte extensible format otherwise.
CMediaType MakePcmMediaType(int channels, int sampleRate, int bytesPerSample, bool isFloat);

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Seeking flags and capabilities.
constexpr std::uint32_t AM_SEEKING_NoPositioning = 0;
constexpr std::uint32_t AM_SEEKING_AbsolutePositioning = 1;
constexpr std::uint32_t AM_SEEKING_RelativePositioning = 2;
constexpr std::uint32_t AM_SEEKING_IncrementalPositioning = 3;
constexpr std::uint32_t AM_SEEKING_PositioningBitsMask = 3;
constexpr std::uint32_t AM_SEEKING_CanSeekAbsolute = 0x1;
constexpr std::uint32_t AM_SEEKING_CanSeekForwards = 0x2;
constexpr std::uint32_t AM_SEEKING_CanSeekBackwards = 0x4;
constexpr std::uint32_t AM_SEEKING_CanGetCurrentPos = 0x8;
constexpr std::uint32_t AM_SEEKING_CanGetStopPos = 0x10;
constexpr std::uint32_t AM_SEEKING_CanGetDuration = 0x20;

struct ALLOCATOR_PROPERTIES {
    long cBuffers = 0;
    long cbBuffer = 0;
    long cbAlign = 1;
    long cbPrefix = 0;
};
