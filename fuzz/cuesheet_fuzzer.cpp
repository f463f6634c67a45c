// Cue sheets, with every track they name.
#include "fuzz/fuzzinput.h"
#include "library/cuesheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    CueSheet sheet;
    if (ReadCueSheet(WriteFuzzInput(data, size, "disc.cue"), sheet)) {
        for (int n = 0; n <= sheet.tracks.size() + 1; ++n)
            CueTrack(sheet, n);
    }
    return 0;
}
