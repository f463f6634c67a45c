#include "library/apeparser.h"

#include <climits>
#include <cstring>

namespace {

// Blocks per frame of the versions before 3.98.
quint32 OldBlocksPerFrame(int version, int compressionLevel) {
    if (version >= 3950)
        return 73728 * 4;
    if (version >= 3900 || (version >= 3800 && compressionLevel == 4000))
        return 73728;
    return 9216;
}

}  // namespace

bool CApeParser::Read(TagInfo &info) {
    if (!EnsureOpen())
        return false;
    return Guarded([&] { return ReadHeader(info); });
}

// The offset of the Monkey's Audio header: behind any ID3v2 tags that a
// tagger put in front of it.
qint64 CApeParser::HeaderOffset() {
    qint64 offset = 0;
    char id3[10];
    while (offset + static_cast<qint64>(sizeof id3) <= FileSize()) {
        Seek(offset);
        ReadExact(id3, sizeof id3);
        if (std::memcmp(id3, "ID3", 3) != 0)
            break;
        // The size is four 7-bit bytes; a footer (flag 0x10) adds 10 bytes.
        const qint64 size = (qint64(id3[6] & 0x7F) << 21) | (qint64(id3[7] & 0x7F) << 14) |
                            (qint64(id3[8] & 0x7F) << 7) | qint64(id3[9] & 0x7F);
        offset += 10 + size + ((id3[5] & 0x10) ? 10 : 0);
    }
    return offset;
}

bool CApeParser::ReadHeader(TagInfo &info) {
    const qint64 base = HeaderOffset();
    char start[6];
    Seek(base);
    ReadExact(start, sizeof start);
    if (std::memcmp(start, "MAC ", 4) != 0)
        return false;
    const int version = LoadU16LE(start + 4);

    quint32 totalFrames = 0;
    quint32 finalFrameBlocks = 0;
    quint32 blocksPerFrame = 0;
    if (version < 3980) {
        // "MAC ", version, compression level, format flags, channels,
        // sample rate, WAVE header bytes, terminating bytes, total frames,
        // final frame blocks.
        char header[32];
        Seek(base);
        ReadExact(header, sizeof header);
        const int compressionLevel = LoadU16LE(header + 6);
        info.channels = LoadU16LE(header + 10);
        info.sampleRate = static_cast<int>(LoadU32LE(header + 12));
        totalFrames = LoadU32LE(header + 24);
        finalFrameBlocks = LoadU32LE(header + 28);
        if (totalFrames == 0)
            return false;
        blocksPerFrame = OldBlocksPerFrame(version, compressionLevel);
    } else {
        char descriptor[52];
        Seek(base);
        ReadExact(descriptor, sizeof descriptor);
        const quint32 descriptorBytes = LoadU32LE(descriptor + 8);
        const quint32 headerBytes = LoadU32LE(descriptor + 12);
        if (descriptorBytes > sizeof descriptor)
            Skip(descriptorBytes - sizeof descriptor);
        // Compression level, format flags, blocks per frame, final frame
        // blocks, total frames, bits per sample, channels, sample rate.
        char header[24];
        ReadExact(header, sizeof header);
        if (headerBytes > sizeof header)
            Skip(headerBytes - sizeof header);
        blocksPerFrame = LoadU32LE(header + 4);
        finalFrameBlocks = LoadU32LE(header + 8);
        totalFrames = LoadU32LE(header + 12);
        info.channels = LoadU16LE(header + 18);
        info.sampleRate = static_cast<int>(LoadU32LE(header + 20));
    }
    if (info.sampleRate <= 0)
        return false;

    const quint64 totalBlocks =
        totalFrames == 0 ? 0 : quint64(totalFrames - 1) * blocksPerFrame + finalFrameBlocks;
    const quint64 seconds = totalBlocks / quint64(info.sampleRate);
    info.durationSec = seconds > quint64(INT_MAX) ? INT_MIN : static_cast<int>(seconds);
    info.bitrate =
        info.durationSec > 0
            ? static_cast<int>(quint64(FileSize() - base) * 8 / (quint64(info.durationSec) * 1000))
            : 0;
    return true;
}
