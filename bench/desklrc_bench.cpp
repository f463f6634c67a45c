// The desktop lyrics' per-tick work: the colouring pass that sweeps a line
// of the 48-pixel lyric font into the played gradient (the only work a new
// progress costs), and for comparison the work of a new line (text, mask
// and outline blur).
#include "ui/desklrcimage.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

namespace {

// The scheme bitmaps: beside the program (build/dist/skins), or
// $QV_SKINS_DIR.
QString SchemeFolder() {
    const QString env = qEnvironmentVariable("QV_SKINS_DIR");
    const QString skins =
        env.isEmpty() ? QCoreApplication::applicationDirPath() + "/../dist/skins/" : env + "/";
    return QDir::cleanPath(skins + "common/desklrc") + "/";
}

QFont LyricFont() {
    QFont font;
    font.setPixelSize(48);
    font.setBold(true);
    return font;
}

const QString kLine = QStringLiteral("我们的故事 still goes on 在每一个夜晚的歌声里");

void BM_ColourPass48px(benchmark::State &state) {
    const LrcGradient unplayed = ReadLrcGradient(SchemeFolder() + "A_1.bmp");
    const LrcGradient played = ReadLrcGradient(SchemeFolder() + "A_2.bmp");
    if (unplayed.empty() || played.empty()) {
        state.SkipWithError("scheme bitmaps not found (set QV_SKINS_DIR)");
        return;
    }
    const QImage mask = MakeLrcTextMask(kLine, LyricFont(), 1126);
    QImage out;
    double progress = 0;
    for (auto _ : state) {
        progress = progress >= 1 ? 0 : progress + 0.01;
        ColourLrcMask(mask, unplayed, played, progress, out);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["pixels"] = mask.width() * mask.height();
}
BENCHMARK(BM_ColourPass48px)->Unit(benchmark::kMicrosecond);

void BM_NewLine48px(benchmark::State &state) {
    const QFont font = LyricFont();
    for (auto _ : state) {
        const QImage mask = MakeLrcTextMask(kLine, font, 1126);
        const QImage outline = MakeLrcOutline(mask, qRgb(0, 0, 0), 3.0, 3);
        benchmark::DoNotOptimize(outline.constBits());
    }
}
BENCHMARK(BM_NewLine48px)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
