// Start-up cost of the skin: the catalogue, then the default skin (every
// document of "common" and the skin, styles folded) and the first images
// the main window paints (its background items and its components'
// resources). Caches are emptied before each run so each one starts cold.

#include "skin/layout.h"
#include "skin/skincatalog.h"
#include "skin/skinimage.h"

#include <benchmark/benchmark.h>
#include <QGuiApplication>

namespace {

// The install folder's skins beside the benchmark (build/bench ->
// build/dist/skins), or $QV_SKINS_DIR.
QString SkinsDir() {
    const QString env = qEnvironmentVariable("QV_SKINS_DIR");
    if (!env.isEmpty())
        return env;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../dist/skins/");
}

int LoadMainWindowImages() {
    int loaded = 0;
    CLayoutInfo *main = FindLayout(102);
    if (!main)
        return 0;
    for (const CBackgroundItem &item : main->bgItems)
        loaded += GetImage(item.path, item.persist) != nullptr;
    for (const CComponentInfo &c : main->components)
        for (const CResourceInfo &r : c.resources)
            loaded += GetResourceImage(r) != nullptr;
    return loaded;
}

void BM_CatalogueAndDefaultSkin(benchmark::State &state) {
    SetSkinsRoot(SkinsDir());
    for (auto _ : state) {
        ClearAllSkinCaches();
        const std::vector<CSkinInfo> catalog = LoadSkinCatalog();
        const QString name = StartSkin(catalog, QStringLiteral("dark"), 0);
        benchmark::DoNotOptimize(name);
        const int images = LoadMainWindowImages();
        if (images == 0)
            state.SkipWithError("no skin images loaded");
    }
}
BENCHMARK(BM_CatalogueAndDefaultSkin)->Unit(benchmark::kMillisecond);

void BM_HueChangeOnLoadedSkin(benchmark::State &state) {
    SetSkinsRoot(SkinsDir());
    ClearAllSkinCaches();
    StartSkin(LoadSkinCatalog(), QStringLiteral("dark"), 0);
    LoadMainWindowImages();
    int angle = 0;
    for (auto _ : state) {
        angle = (angle + 37) % 360;
        SetHue(angle);
    }
    SetHue(0);
}
BENCHMARK(BM_HueChangeOnLoadedSkin)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
