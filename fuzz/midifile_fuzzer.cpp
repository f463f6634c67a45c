// The Standard MIDI File reader that feeds the tag reader and the synthesiser.
#include "library/midifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    MidiTimeline timeline;
    ParseMidiFile(data, size, &timeline);
    return 0;
}
