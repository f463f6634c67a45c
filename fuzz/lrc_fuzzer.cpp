// LRC lyrics: read in each encoding, the line of many positions with its
// karaoke sweep, shifted, written back and read again.
#include "fuzz/fuzzinput.h"
#include "lyrics/lrcdocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const int kCodePages[] = {0, 936, 950, 949, 932, 65001};
    const int codePage = size ? kCodePages[data[0] % 6] : 0;
    const QString path = WriteFuzzInput(data, size, "lyric.lrc");
    CLrcDocument document;
    if (!document.Load(path, codePage))
        return 0;
    const auto width = [](int length) { return length * 7.0; };
    for (double position = -1; position < 400; position += 3.7) {
        document.SetPosition(position);
        document.GetLineProgress();
        document.GetLineDuration();
        document.GetLines(6);
        document.GetText(-1, "/");
        document.GetText(1, "/");
        document.GetSweepProgress(width);
    }
    document.GetFullText();
    document.Shift(-0.5);
    document.Save();
    CLrcDocument again;
    again.Load(path, codePage);
    return 0;
}
