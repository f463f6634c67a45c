/*
 * Out-of-line helpers of the media-type layer: they format an identifier as braced hex text, copy
 * a format block into a media type, and read that block back as a wave format only when its type
 * and size allow it. They also sort audio into PCM or float, including the extensible form, and
 * build such types for the renderers' side.
 */
#include "playback/dshowtypes.h"

#include <cstdio>

std::string GuidToString(const GUID &g) {
    char text[40];
    // The output is 38 characters (32 hex digits, four dashes and two braces) plus the terminator,
    // so it fits in 40.
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                  g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                  g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

void CMediaType::SetFormat(const void *data, std::size_t size) {
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    format.assign(bytes, bytes + size);
}

const WAVEFORMATEX *CMediaType::WaveFormat() const {
    // The size check keeps a short block from being read as an 18-byte header.
    if (formattype != FORMAT_WaveFormatEx || format.size() < sizeof(WAVEFORMATEX))
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX *>(format.data());
}

bool CMediaType::IsPcmAudio() const {
    const WAVEFORMATEX *wf = WaveFormat();
    if (majortype != MEDIATYPE_Audio || !wf)
        return false;
    if (wf->wFormatTag == WAVE_FORMAT_PCM || wf->wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
        return true;
    // An extensible tag with fewer than 40 bytes returns false, because SubFormat is only read
    // when it is all there.
    if (wf->wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.size() >= sizeof(WAVEFORMATEXTENSIBLE)) {
        const auto *ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(format.data());
        return ext->SubFormat == KSDATAFORMAT_SUBTYPE_PCM ||
               ext->SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    }
    return false;
}

CMediaType MakePcmMediaType(int channels, int sampleRate, int bytesPerSample, bool isFloat) {
    CMediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = isFloat ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
    mt.formattype = FORMAT_WaveFormatEx;
    mt.bFixedSizeSamples = true;
    mt.bTemporalCompression = false;
    WAVEFORMATEXTENSIBLE ext{};
    WAVEFORMATEX &wf = ext.Format;
    wf.nChannels = static_cast<std::uint16_t>(channels);
    wf.nSamplesPerSec = static_cast<std::uint32_t>(sampleRate);
    wf.wBitsPerSample = static_cast<std::uint16_t>(bytesPerSample * 8);
    wf.nBlockAlign = static_cast<std::uint16_t>(channels * bytesPerSample);
    // For example, two 16-bit channels at 44100 Hz give a block align of 4 and 176400 bytes per
    // second.
    wf.nAvgBytesPerSec = wf.nBlockAlign * wf.nSamplesPerSec;
    mt.lSampleSize = wf.nBlockAlign;
    // Integer mono or stereo gets the plain 18-byte block. Float or more channels gets 40 bytes,
    // with cbSize 22 being the bytes after the header.
    if (channels <= 2 && !isFloat) {
        wf.wFormatTag = WAVE_FORMAT_PCM;
        wf.cbSize = 0;
        mt.SetFormat(&wf, sizeof(WAVEFORMATEX));
    } else {
        wf.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        wf.cbSize = 22;
        ext.wValidBitsPerSample = static_cast<std::uint16_t>(bytesPerSample * 8);
        ext.dwChannelMask = 0;
        ext.SubFormat = isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
        mt.SetFormat(&ext, sizeof(ext));
    }
    return mt;
}
