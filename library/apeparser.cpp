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

bool CApeParser::ReadHeader(TagInfo &info) {
    char start[6];
    Seek(0);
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
        Seek(0);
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
        Seek(0);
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
        totalFrames == 0 ? 0
                         : quint64(totalFrames - 1) * blocksPerFrame + finalFrameBlocks;
    const quint64 seconds = totalBlocks / quint64(info.sampleRate);
    info.durationSec = seconds > quint64(INT_MAX) ? INT_MIN : static_cast<int>(seconds);
    info.bitrate = info.durationSec > 0
                       ? static_cast<int>(quint64(FileSize()) * 8 / (quint64(info.durationSec) * 1000))
                       : 0;
    return true;
}
