#include "library/waveparser.h"

#include <climits>
#include <cstring>

bool CWaveParser::Read(TagInfo &info) {
    if (!EnsureOpen())
        return false;
    return Guarded([&] {
        // RIFF header (12 bytes), then the format chunk that a plain WAVE
        // file starts with; its average byte rate sits at offset 28.
        char head[48];
        Seek(0);
        ReadExact(head, sizeof head);
        if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
            return false;
        const quint32 riffSize = LoadU32LE(head + 4);
        const quint32 bytesPerSecond = LoadU32LE(head + 28);
        info.durationSec =
            bytesPerSecond == 0
                ? 0
                : static_cast<int>(qMin<quint32>(riffSize / bytesPerSecond, quint32(INT_MAX)));
        return true;
    });
}
