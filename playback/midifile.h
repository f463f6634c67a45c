#pragma once
// A Standard MIDI File read into one timeline of channel events with their
// times in 100 ns units (the tempo map summed over all tracks).

#include "playback/dshowtypes.h"

#include <cstdint>
#include <vector>

struct MidiEvent {
    REFERENCE_TIME time;  // from the start of the file
    std::uint8_t status;  // 0x80..0xEF (channel messages only)
    std::uint8_t data1;
    std::uint8_t data2;
};

struct MidiTimeline {
    std::vector<MidiEvent> events;  // sorted by time
    REFERENCE_TIME duration = 0;    // time of the last event of any track
};

// Largest file read; larger ones are refused.
constexpr std::int64_t kMaxMidiFileBytes = std::int64_t{8} * 1024 * 1024;

// Parses the bytes of a Standard MIDI File (formats 0 and 1, PPQ or SMPTE
// division). False for anything that is not one; every length is checked
// against the bytes that are there.
bool ParseMidiFile(const std::uint8_t *data, std::size_t size, MidiTimeline *timeline);
