// Drawing one frame of the lyric window: a lyric of 1 000 lines (with word
// times on every other line) in the dark skin's lyric look, 400 x 190
// pixels, karaoke mode, the position moving on 0.1 s per frame as the play
// tick moves it. The target is under 2 ms per frame.

#include "lyrics/lrcdocument.h"
#include "skin/layout.h"
#include "skin/skinimage.h"
#include "skin/style.h"
#include "ui/lyricdlg.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// The environment value is used unchanged; otherwise the dist skins folder beside the build
// directory.
QString SkinsDir() {
    const QString env = qEnvironmentVariable("QV_SKINS_DIR");
    if (!env.isEmpty())
        return env;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../dist/skins/");
}

// Formats seconds as mm:ss.xx, e.g. 64.5 gives minutes 1 and "01:04.50".
QString Time(double seconds) {
    const int minutes = static_cast<int>(seconds / 60);
    return QString::asprintf("%02d:%05.2f", minutes, seconds - minutes * 60);
}

// 1 000 lines 3 s apart; every other one sung word by word.
QByteArray ThousandLines() {
    QByteArray text = "[ti:bench]\n";
    for (int i = 0; i < 1000; ++i) {
        // Line i starts at 1 + 3i seconds, so the last starts at 2998 s; sung lines add word times
        // at start, +1 and +2.
        const double start = 1 + i * 3.0;
        QString line = QStringLiteral("[%1]").arg(Time(start));
        if (i % 2)
            line += QStringLiteral("<%1>清晨的风 <%2>吹过窗台 <%3>第%4行")
                        .arg(Time(start), Time(start + 1), Time(start + 2))
                        .arg(i);
        else
            line += QStringLiteral("我们走在小路上，远处传来一首歌 %1").arg(i);
        text += line.toUtf8() + '\n';
    }
    return text;
}

void BM_PaintLyricFrame(benchmark::State &state) {
    SetSkinsRoot(SkinsDir());
    LoadSkin(QStringLiteral("dark"));
    const SkinLyricLook skin = ReadSkinLyricLook();
    LyricAreaLook look;
    // The face and size 15 apply only when the skin gives none; a null font falls back to a
    // default QFont.
    const QFont *font = GetFont(skin.face.value_or(QStringLiteral("WenQuanYi Zen Hei")),
                                skin.size.value_or(15), false, false, false);
    look.font = font ? *font : QFont();
    look.labelFont = look.font;
    look.textColor = QColor(0x7D, 0x88, 0x94);
    look.highlightColor = QColor(0x7F, 0xE0, 0xD6);
    look.backgroundColor = QColor(0x22, 0x27, 0x2E);
    look.rowGap = skin.rowGap.value_or(12);
    // The shadow images come from the lyric component of layout 106; without it they stay empty.
    if (CComponentInfo *c = FindComponent(FindLayout(106), QStringLiteral("lrcComp"))) {
        look.shadowTop = StyleImage(*c, QStringLiteral("shadowTop"));
        look.shadowDown = StyleImage(*c, QStringLiteral("shadowDown"));
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.lrc");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ThousandLines()) < 0) {
        state.SkipWithError("cannot write the lyric");
        return;
    }
    file.close();
    CLrcDocument document;
    // The count check makes sure all 1000 lines parsed, so the frames measure a full document.
    if (!document.Load(path) || document.LineCount() != 1000) {
        state.SkipWithError("the lyric did not load");
        return;
    }
    QImage frame(400, 190, QImage::Format_ARGB32_Premultiplied);
    LyricFrame lyric;
    lyric.karaoke = true;
    for (auto _ : state) {
        // Wrapping at 3000 s, just past the last line's start, sweeps the frames over the whole
        // lyric in 0.1 s steps.
        lyric.position += 0.1;
        if (lyric.position > 3000)
            lyric.position = 0;
        // The painter is ended before DoNotOptimize so each frame's drawing is finished inside the
        // timed loop.
        QPainter painter(&frame);
        PaintLyricFrame(painter, frame.rect(), look, document, lyric);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_PaintLyricFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    // The last argument 0 keeps a platform already set; offscreen lets QApplication start without
    // a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
