// The desktop lyrics on the offscreen platform with the real skins and
// scheme bitmaps: the colouring pass on offscreen images, the window's
// drawing as the position moves, schemes, the word sweep and the lock.
#include "ui/desklrcimage.h"
#include "ui/desktoplrcdlg.h"

#include "lyrics/lrcdocument.h"
#include "skin/layout.h"
#include "skin/skincatalog.h"
#include "skin/skinimage.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

namespace {

const QRgb kRed = qRgb(200, 0, 0);
const QRgb kGreen = qRgb(0, 180, 0);
const QRgb kBlue = qRgb(0, 0, 160);
const QRgb kWhite = qRgb(255, 255, 255);

QString SkinsDir() {
    return QString(QV_SOURCE_DIR) + "/skins/";
}

QRgb Premultiplied(QRgb colour, int alpha) {
    return qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), alpha));
}

// The channels of two premultiplied pixels differ by at most one step.
bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
           std::abs(qBlue(a) - qBlue(b)) <= 1 && qAlpha(a) == qAlpha(b);
}

// A 10 x 4 mask: full coverage, with one empty and one half-covered pixel
// per row.
QImage SmallMask() {
    QImage mask(10, 4, QImage::Format_Alpha8);
    mask.fill(255);
    for (int y = 0; y < mask.height(); ++y) {
        mask.scanLine(y)[7] = 0;
        mask.scanLine(y)[8] = 128;
    }
    return mask;
}

}  // namespace

// Columns up to width * progress (rounded down) take the played gradient,
// the rest the unplayed one; each row takes its gradient entry; coverage
// premultiplies; empty pixels stay transparent.
TEST(DesktopLrcColouring, SweepsRowsAndColumnsByProgress) {
    const QImage mask = SmallMask();
    // Row y takes entry y * 2 / 4 rounded to nearest: row 0 red, rows 1-3
    // green (the last row's 1.5 rounds past the end and stays on the last).
    const LrcGradient unplayed = {kRed, kGreen};
    const LrcGradient played = {kBlue};
    const struct {
        double progress;
        int playedColumns;
    } cases[] = {{0.0, 1}, {0.35, 4}, {0.5, 6}, {1.0, 10}, {-2.0, 1}, {7.0, 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.progress);
        QImage out;
        ColourLrcMask(mask, unplayed, played, c.progress, out);
        ASSERT_EQ(out.size(), mask.size());
        ASSERT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x) {
                const int coverage = mask.constScanLine(y)[x];
                const QRgb colour = x < c.playedColumns ? kBlue : (y == 0 ? kRed : kGreen);
                const QRgb expected = coverage ? Premultiplied(colour, coverage) : 0;
                ASSERT_TRUE(Near(out.pixel(x, y), expected))
                    << x << "," << y << ": " << std::hex << out.pixel(x, y);
            }
    }
}

// A sweep that moved on recolours only the columns it crossed, and the
// result is the full pass at the new progress, forwards and back.
TEST(DesktopLrcColouring, RecolouringTheCrossedColumnsMatchesAFullPass) {
    const QImage mask = SmallMask();
    const LrcGradient unplayed = {kRed, kGreen};
    const LrcGradient played = {kBlue};
    const std::pair<double, double> moves[] = {{0.35, 0.5}, {0.5, 0.35}, {0.0, 1.0}};
    for (const auto &[from, to] : moves) {
        SCOPED_TRACE(to);
        QImage partial, full;
        ColourLrcMask(mask, unplayed, played, from, partial);
        const int a = SweptColumns(mask.width(), from), b = SweptColumns(mask.width(), to);
        ColourLrcMask(mask, unplayed, played, to, partial, std::min(a, b), std::max(a, b));
        ColourLrcMask(mask, unplayed, played, to, full);
        EXPECT_EQ(partial, full);
    }
}

// The scheme bitmaps give one colour per row; a missing bitmap leaves the
// gradient empty, which colours white.
TEST(DesktopLrcColouring, SchemeGradientsAndMissingBitmap) {
    const QString folder = SkinsDir() + "common/desklrc/";
    for (const char *name :
         {"A_1", "A_2", "B_1", "B_2", "C_1", "C_2", "D_1", "D_2", "E_1", "E_2"}) {
        SCOPED_TRACE(name);
        const QImage bitmap(folder + name + ".bmp");
        const LrcGradient gradient = ReadLrcGradient(folder + name + ".bmp");
        ASSERT_FALSE(bitmap.isNull());
        ASSERT_EQ(int(gradient.size()), bitmap.height());
        EXPECT_EQ(gradient.front(), bitmap.pixel(0, 0) | 0xFF000000u);
        EXPECT_EQ(gradient.back(), bitmap.pixel(0, bitmap.height() - 1) | 0xFF000000u);
    }
    EXPECT_NE(ReadLrcGradient(folder + "A_1.bmp"), ReadLrcGradient(folder + "A_2.bmp"));

    const LrcGradient missing = ReadLrcGradient(folder + "Z_1.bmp");
    EXPECT_TRUE(missing.empty());
    QImage out;
    ColourLrcMask(SmallMask(), missing, missing, 0.5, out);
    EXPECT_EQ(out.pixel(0, 0), kWhite | 0xFF000000u);
    EXPECT_EQ(out.pixel(9, 3), kWhite | 0xFF000000u);
}

// A real line at 48 pixels: at progress 0 every glyph pixel past the first
// column is in the unplayed gradient of its row, at 1 all in the played one.
TEST(DesktopLrcColouring, RenderedLineAtProgressZeroAndOne) {
    const QString folder = SkinsDir() + "common/desklrc/";
    const LrcGradient unplayed = ReadLrcGradient(folder + "B_1.bmp");
    const LrcGradient played = ReadLrcGradient(folder + "B_2.bmp");
    QFont font = *GetFallbackFont();
    font.setPixelSize(48);
    font.setBold(true);
    const QImage mask = MakeLrcTextMask(QStringLiteral("Desktop lyrics 歌词"), font, 2000);
    ASSERT_FALSE(mask.isNull());
    EXPECT_EQ(mask.height(), int(std::ceil(QFontMetricsF(font).height())));
    for (double progress : {0.0, 1.0}) {
        SCOPED_TRACE(progress);
        QImage out;
        ColourLrcMask(mask, unplayed, played, progress, out);
        int covered = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                const int coverage = mask.constScanLine(y)[x];
                if (!coverage) {
                    ASSERT_EQ(out.pixel(x, y), 0u);
                    continue;
                }
                ++covered;
                const bool isPlayed = progress >= 1 || x == 0;
                const QRgb colour =
                    GradientColourAt(isPlayed ? played : unplayed, y, mask.height());
                ASSERT_TRUE(Near(out.pixel(x, y), Premultiplied(colour, coverage)));
            }
        EXPECT_GT(covered, 1000);
    }
}

// Where transparency cannot show, the window keeps the glyphs and the
// strong part of their outline and nothing far from them.
TEST(DesktopLrcColouring, ShapeFollowsTheOutline) {
    QFont font = *GetFallbackFont();
    font.setPixelSize(40);
    const QImage mask = MakeLrcTextMask(QStringLiteral("I l"), font, 500);
    const int pad = 3;
    const QImage outline = MakeLrcOutline(mask, qRgb(0, 0, 0), 3.0, pad);
    ASSERT_EQ(outline.size(), mask.size() + QSize(2 * pad, 2 * pad));
    const QRegion shape = LrcShapeRegion(outline, 48);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            if (mask.constScanLine(y)[x] > 128) {
                ASSERT_TRUE(shape.contains(QPoint(x + pad, y + pad))) << x << "," << y;
            }
        }
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_LT(shape.boundingRect().width(), outline.width());
    QImage empty(8, 8, QImage::Format_ARGB32_Premultiplied);
    empty.fill(0);
    EXPECT_TRUE(LrcShapeRegion(empty, 1).isEmpty());
}

class DesktopLrcTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSkinsRoot(SkinsDir());
        const auto catalog = LoadSkinCatalog(SkinsDir());
        ASSERT_EQ(StartSkin(catalog, "dark", 0), "dark");
        m_window = std::make_unique<CQvDesktopLrcDlg>(nullptr);
        ASSERT_TRUE(m_window->Init());
        CQvDesktopLrcDlg::Handlers handlers;
        handlers.notice = [this](const QString &title, const QString &) { m_notices << title; };
        m_window->SetHandlers(std::move(handlers));
    }

    // Loads an LRC text into the document and shows it in the window.
    void LoadLyric(const QByteArray &text) {
        const QString path = m_dir.filePath("song.lrc");
        ASSERT_TRUE(WriteFileBytes(path, text));
        ASSERT_TRUE(m_document.Load(path));
        m_window->SetDocument(&m_document);
    }

    QTemporaryDir m_dir;
    CLrcDocument m_document;
    std::unique_ptr<CQvDesktopLrcDlg> m_window;
    QStringList m_notices;
};

// Most of the screen wide, a line of the 48-pixel font high, centred at the
// bottom of the work area.
TEST_F(DesktopLrcTest, SizedFromTheFontAtTheBottom) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect work = screen->availableGeometry();
    const QRect rect = m_window->geometry();
    EXPECT_EQ(rect.width(), int(0.88 * screen->geometry().width()));
    EXPECT_GT(rect.height(), 48);
    EXPECT_LT(rect.height(), 48 * 2 + 22);
    EXPECT_EQ(rect.bottom(), work.bottom());
    EXPECT_LE(std::abs(rect.center().x() - work.center().x()), 1);
}

// The text is rendered (and blurred) only for a new line; a tick at the
// position drawn last colours nothing; a new progress only colours.
TEST_F(DesktopLrcTest, RedrawsOnlyWhatChanged) {
    LoadLyric("[00:01.00]first line\n[00:05.00]second line\n[00:09.00]end\n");
    m_window->ShowPosition(2.0);
    EXPECT_EQ(m_window->ShownText(), "first line");
    const int renders = m_window->RenderCount();
    const int colours = m_window->ColourCount();
    const double progress = m_window->ShownProgress();

    m_window->ShowPosition(2.0);
    EXPECT_EQ(m_window->ColourCount(), colours);

    m_window->ShowPosition(3.0);
    EXPECT_EQ(m_window->RenderCount(), renders);
    EXPECT_EQ(m_window->ColourCount(), colours + 1);
    EXPECT_GT(m_window->ShownProgress(), progress);

    m_window->ShowPosition(6.0);
    EXPECT_EQ(m_window->ShownText(), "second line");
    EXPECT_EQ(m_window->RenderCount(), renders + 1);
    // The outline is larger than the text by the glow on every side.
    EXPECT_EQ(m_window->OutlineImage().size(), m_window->TextImage().size() + QSize(6, 6));
}

// Choosing a scheme recolours the shown line at once, at the remembered
// progress, without rendering it again.
TEST_F(DesktopLrcTest, SchemeChangeRecoloursAtOnce) {
    LoadLyric("[00:00.00]WWWWWWWW\n[00:10.00]end\n");
    m_window->ShowPosition(5.0);
    const double progress = m_window->ShownProgress();
    const int renders = m_window->RenderCount();
    const QImage before = m_window->TextImage();
    m_window->SetScheme("C");
    EXPECT_EQ(m_window->RenderCount(), renders);
    EXPECT_DOUBLE_EQ(m_window->ShownProgress(), progress);
    const QImage after = m_window->TextImage();
    ASSERT_EQ(after.size(), before.size());
    const LrcGradient played = ReadLrcGradient(SkinsDir() + "common/desklrc/C_2.bmp");
    const int y = after.height() / 2;
    bool checked = false;
    for (int x = 0; x < after.width() * progress && !checked; ++x)
        if (qAlpha(after.pixel(x, y)) == 255) {
            EXPECT_EQ(after.pixel(x, y), GradientColourAt(played, y, after.height()));
            checked = true;
        }
    EXPECT_TRUE(checked);
    EXPECT_NE(before, after);
    m_window->SetScheme("../../etc/x");  // not a scheme name: ignored
    EXPECT_EQ(m_window->TextImage(), after);
}

// With word times the sweep follows the words: a long first word sung in
// a fifth of the line's time is swept through before the line is a fifth
// over.
TEST_F(DesktopLrcTest, WordTimesLeadTheSweep) {
    LoadLyric("[00:01.00]<00:01.00>Wonderfully <00:02.00>so\n[00:06.00]end\n");
    m_window->ShowPosition(2.0);
    EXPECT_EQ(m_window->ShownText(), "Wonderfully so");
    EXPECT_LT(m_document.GetLineProgress(), 0.3);
    EXPECT_GT(m_window->ShownProgress(), 0.7);
    m_window->ShowPosition(1.5);
    EXPECT_GT(m_window->ShownProgress(), 0.3);
    EXPECT_LT(m_window->ShownProgress(), 0.7);
}

// Hovering shows the background and the tool bar; after a skin switch the
// tool bar works from the new skin's layout; locking hides it.
TEST_F(DesktopLrcTest, ToolBarFollowsHoverSkinAndLock) {
    m_window->show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(m_window.get(), &enter);
    EXPECT_TRUE(m_window->IsHovered());
    CQvDesktopLrcToolDlg *toolBar = m_window->ToolBar();
    ASSERT_TRUE(toolBar);
    EXPECT_TRUE(toolBar->isVisible());
    EXPECT_TRUE(toolBar->Button("deskLrcSkinA")->IsChecked());

    ASSERT_TRUE(LoadSkin("light"));
    m_window->OnSkinReload();
    EXPECT_EQ(toolBar->Layout(), FindLayout(183));
    EXPECT_FALSE(toolBar->grab().isNull());

    toolBar->Button("deskLrcSkinD")->Click();
    EXPECT_TRUE(toolBar->Button("deskLrcSkinD")->IsChecked());
    EXPECT_FALSE(toolBar->Button("deskLrcSkinA")->IsChecked());
    toolBar->Button("lock")->Click();
    EXPECT_TRUE(m_window->IsLocked());
    EXPECT_FALSE(m_window->IsHovered());
    EXPECT_FALSE(toolBar->isVisible());
    ASSERT_TRUE(LoadSkin("dark"));
}

// Locked, the window lets the mouse through and the user is told how to
// unlock; unlocking takes the input back. Without a lyric the window shows
// the product's name.
TEST_F(DesktopLrcTest, LockLetsTheMouseThrough) {
    m_window->show();
    ASSERT_FALSE(m_window->ShownText().isEmpty());
    m_window->Lock();
    EXPECT_TRUE(m_window->IsLocked());
    EXPECT_TRUE(m_window->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_notices, QStringList{QStringLiteral("锁定提示")});
    m_window->Unlock();
    EXPECT_FALSE(m_window->IsLocked());
    EXPECT_FALSE(m_window->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(m_window->isVisible());
}
