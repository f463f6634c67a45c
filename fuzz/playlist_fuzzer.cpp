// Play lists imported from other programs: M3U, WPL and QVPL.
#include "fuzz/fuzzinput.h"
#include "library/playlistimport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    for (const char *name : {"list.m3u", "list.wpl", "list.qvpl"}) {
        QVector<PlaylistItem> items;
        ImportPlaylistFile(WriteFuzzInput(data, size, name), items);
    }
    return 0;
}
