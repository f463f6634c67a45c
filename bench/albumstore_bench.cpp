// Loading and saving a large album store: 100 albums of 999 entries each
// (about 100 000 entries), written to and read from a temporary folder
// with the program's style sheet, as at start-up and exit.

#include "library/albumstore.h"

#include <benchmark/benchmark.h>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

constexpr int kAlbums = 100;

AlbumStorage BenchStorage(const QTemporaryDir &dir) {
    AlbumStorage storage;
    storage.configDir = dir.path() + "/config/";
    storage.userDataDir = dir.path() + "/data/";
    // The style sheet of the source tree (this file lies in bench/).
    storage.styleSheetPath =
        QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../dist/config/style.xsl";
    return storage;
}

void FillStore(AlbumStore &store) {
    for (int a = 0; a < kAlbums; ++a) {
        auto album =
            std::make_unique<Album>(GenerateId(), QStringLiteral("专辑 %1").arg(a), 1700000000);
        for (int i = 0; i < Album::kMaxEntries; ++i) {
            auto entry = std::make_unique<MusicEntry>();
            entry->id = GenerateId();
            entry->name = QStringLiteral("歌曲 %1").arg(i);
            entry->author = QStringLiteral("Artist %1").arg(i % 37);
            entry->localPath =
                QStringLiteral("/home/user/Music/Artist %1/Track %2.mp3").arg(i % 37).arg(i);
            entry->fileSize = 4000000 + i;
            entry->durationSec = 180 + i % 120;
            album->Append(std::move(entry));
        }
        store.InsertAlbum(std::move(album), -1);
    }
}

void BM_AlbumStoreSave(benchmark::State &state) {
    QTemporaryDir dir;
    AlbumStore store(BenchStorage(dir));
    FillStore(store);
    for (auto _ : state) {
        if (!store.SaveAlbums() || !store.SaveGlobal())
            state.SkipWithError("save failed");
    }
}

// A folder holding both files of a full store, written once per run.
const QTemporaryDir &SavedStoreDir() {
    static QTemporaryDir dir;
    static const bool written = [] {
        AlbumStore source(BenchStorage(dir));
        FillStore(source);
        return source.SaveAlbums() && source.SaveGlobal();
    }();
    (void)written;
    return dir;
}

void BM_AlbumStoreLoad(benchmark::State &state) {
    const AlbumStorage storage = BenchStorage(SavedStoreDir());
    for (auto _ : state) {
        AlbumStore store(storage);
        store.LoadAlbums();
        store.LoadGlobal();
        if (store.AlbumCount() != kAlbums + 1)
            state.SkipWithError("load lost albums");
        state.PauseTiming();
        store.RemoveAllButPreview();  // destruction is not part of loading
        state.ResumeTiming();
    }
}

// Start-up and exit of a player with a full store: load both files, save
// both files.
void BM_AlbumStoreLoadAndSave(benchmark::State &state) {
    const AlbumStorage storage = BenchStorage(SavedStoreDir());
    for (auto _ : state) {
        AlbumStore store(storage);
        store.LoadAlbums();
        store.LoadGlobal();
        if (!store.SaveAlbums() || !store.SaveGlobal())
            state.SkipWithError("save failed");
    }
}

}  // namespace

BENCHMARK(BM_AlbumStoreSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlbumStoreLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlbumStoreLoadAndSave)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
