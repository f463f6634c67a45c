/*
 * Reads a whole MIDI file into memory and takes its length from the shared MIDI reader's timeline,
 * in milliseconds, which Read rounds up to whole seconds for the tags.
 */
#include "library/midiparser.h"

#include "library/midifile.h"

#include <algorithm>
#include <climits>

bool CMidiParser::Read(TagInfo &info) {
    const qint64 lengthMs = LengthMs();
    if (lengthMs < 0)
        return false;
    // Rounds up, so 61001 ms becomes 62 s while 60000 ms stays 60 s.
    info.durationSec = static_cast<int>(std::min<qint64>((lengthMs + 999) / 1000, INT_MAX));
    return true;
}

qint64 CMidiParser::LengthMs() {
    // The size is checked before the file is read into memory.
    if (!EnsureOpen() || FileSize() > kMaxMidiFileBytes)
        return -1;
    QByteArray bytes;
    if (!Guarded([&] {
            Seek(0);
            bytes = ReadBytes(FileSize());
            return true;
        }))
        return -1;
    MidiTimeline timeline;
    if (!ParseMidiFile(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                       static_cast<std::size_t>(bytes.size()), &timeline))
        return -1;
    return timeline.LengthMs();
}
