// Painting the play-list's report list: a CStyleListCtrl of 999 rows (four
// columns: index, title, artist, time) styled from the dark skin's
// "playListComp", 600 x 480 pixels, painted offscreen one full page per
// frame while it scrolls a row further each frame. The target is under
// 4 ms per frame.

#include "skin/layout.h"
#include "skin/skinimage.h"
#include "skin/stylelistctrl.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <cstdlib>

namespace {

// The skins folder is $QV_SKINS_DIR when that is set and not empty, else dist/skins next to the
// folder holding the executable.
QString SkinsDir() {
    const QString env = qEnvironmentVariable("QV_SKINS_DIR");
    if (!env.isEmpty())
        return env;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../dist/skins/");
}

void FillRows(CStyleListCtrl &list) {
    std::vector<StyleListRow> rows;
    rows.reserve(999);
    for (int i = 0; i < 999; ++i) {
        StyleListRow row(4);
        row[0].text = QString::number(i + 1);
        // Long titles that carry their row number, so no two rows have the same title text.
        row[1].text = QStringLiteral("第%1首 - 清晨的风吹过窗台，我们走在小路上").arg(i + 1);
        row[2].text = QStringLiteral("歌手%1").arg(i % 37);
        // Times follow the row index, e.g. row index 71 gives 71 % 10 = 1 and 71 % 60 = 11, so
        // "01:11", with the seconds padded to two digits.
        row[3].text = QStringLiteral("0%1:%2").arg(i % 10).arg(i % 60, 2, 10, QLatin1Char('0'));
        rows.push_back(std::move(row));
    }
    list.SetRows(std::move(rows));
}

void BM_PaintListPage(benchmark::State &state) {
    SetSkinsRoot(SkinsDir());
    LoadSkin(QStringLiteral("dark"));
    CStyleListCtrl list;
    // If the style is missing, the run is marked skipped; the setup below still runs, but the
    // timed loop does no iterations.
    if (CComponentInfo *c = FindComponent(FindLayout(107), QStringLiteral("playListComp")))
        list.ApplyStyle(*c);
    else
        state.SkipWithError("the dark skin has no playListComp");
    // The four column widths add up to 40 + 330 + 150 + 72 = 592 of the list's 600 pixels.
    list.InsertColumn(0, QStringLiteral("#"), kTextRight, 40);
    list.InsertColumn(1, QStringLiteral("标题"), kTextLeft, 330);
    list.InsertColumn(2, QStringLiteral("歌手"), kTextLeft, 150);
    list.InsertColumn(3, QStringLiteral("时长"), kTextRight, 72);
    FillRows(list);
    list.resize(600, 480);
    list.SelectRow(5);
    list.SelectRow(6, true);
    list.show();
    QImage frame(list.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = list.verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        // Each frame scrolls one row height further. Once the value has reached the bar's maximum,
        // it wraps back to 0. The value is checked before it is set, so a step past the maximum is
        // clamped by the bar and the next frame starts over.
        value = value >= bar->maximum() ? 0 : value + list.RowHeight();
        bar->setValue(value);
        list.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    // Rows per page, worked out from the viewport height, e.g. 440 / 20 = 22.
    state.counters["rowsVisible"] = double(list.viewport()->height()) / list.RowHeight();
}
BENCHMARK(BM_PaintListPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    // The last argument 0 keeps any platform the caller has already set; otherwise painting runs
    // offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
