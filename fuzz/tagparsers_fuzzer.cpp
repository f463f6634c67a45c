// The player's own tag parsers: Monkey's Audio, ASF, WAVE and MIDI, and the
// file-kind detection that picks one.
#include "fuzz/fuzzinput.h"
#include "library/apeparser.h"
#include "library/asfparser.h"
#include "library/filekind.h"
#include "library/midiparser.h"
#include "library/waveparser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString path = WriteFuzzInput(data, size, "track.bin");
    TagInfo info;
    DetectFileKind(path);
    CApeParser(path).Read(info);
    CAsfParser(path).Read(info);
    CWaveParser(path).Read(info);
    CMidiParser(path).Read(info);
    return 0;
}
