// The album files as the store loads them at start: playlist.xml and
// globallist.xml, damaged ones set aside and recovered.
#include "fuzz/fuzzinput.h"
#include "library/albumstore.h"
#include "platform/messagebox.h"

#include <QDir>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool quiet = [] {
        SetMessagePresenter([](const MessageRequest &) { return MessageAnswer::Ok; });
        return true;
    }();
    (void)quiet;
    const QString folder = QFileInfo(WriteFuzzInput(data, size, "playlist.xml")).absolutePath();
    // Sets left aside by earlier runs would pile up.
    for (const QString &name : QDir(folder).entryList({"*.damaged-*"}, QDir::Files | QDir::System))
        QFile::remove(folder + "/" + name);
    WriteFuzzInput(data, size, "globallist.xml");
    AlbumStorage storage;
    storage.configDir = folder + "/";
    storage.userDataDir = folder + "/";
    AlbumStore store(storage);
    store.LoadAlbums();
    store.LoadGlobal();
    return 0;
}
