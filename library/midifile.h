#pragma once
// The one reader of Standard MIDI Files: a file read into one timeline of
// channel events with their times in 100 ns units (the tempo map summed over
// all tracks). The tag reader takes its length, the MIDI parser filter of
// playback its events, so a file has the same length everywhere and both
// refuse the same files.
//
// What is read: formats 0 and 1, metrical (ticks per quarter note) or SMPTE
// division. A track that is cut off or damaged ends after its last whole
// event; tracks beyond the header's count are not read; a tempo of 0 is
// ignored (the previous tempo stays). Refused: anything that is not such a
// file, files above kMaxMidiFileBytes, more than kMaxMidiEvents channel
// events, a length of 0 (nothing to play) and lengths beyond kMaxMidiTime.

#include <cstddef>
#include <cstdint>
#include <vector>

struct MidiEvent {
    std::int64_t time;    // 100 ns units from the start of the file
    std::uint8_t status;  // 0x80..0xEF (channel messages only)
    std::uint8_t data1;
    std::uint8_t data2;
};

struct MidiTimeline {
    std::vector<MidiEvent> events;  // sorted by time
    std::int64_t duration = 0;      // 100 ns: the end of the longest track

    std::int64_t LengthMs() const { return duration / 10000; }
};

// Largest file read; larger ones are refused before they are read.
constexpr std::int64_t kMaxMidiFileBytes = std::int64_t{8} * 1024 * 1024;
// Most channel events one file may hold (bounds what the reader allocates).
constexpr std::size_t kMaxMidiEvents = std::size_t{4} * 1024 * 1024;
// The longest piece read: 100 hours, in 100 ns units.
constexpr std::int64_t kMaxMidiTime = std::int64_t{100} * 3600 * 10000000;

// Parses the bytes of a Standard MIDI File into timeline. False when the
// file is refused (see above); every length in the file is checked against
// the bytes that are there.
bool ParseMidiFile(const std::uint8_t *data, std::size_t size, MidiTimeline *timeline);
