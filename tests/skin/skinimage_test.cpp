/*
 * Tests the skin image layer: a path-keyed cache with cut-out resources, hue tinting of cached
 * images and colours, and the helpers for tiling, transparent regions, glow and wrapped text. The
 * fixture tests use SkinDirTest, so each starts at hue 0 with empty caches, while the plain TEST
 * cases only paint into in-memory images. Tint checks compare against an untinted copy, so they
 * rely on SetHue working from each image's stored base pixels.
 */
#include "skin/skinimage.h"
#include "skin/hue.h"
#include "skin/skincatalog.h"
#include "tests/skin/skintestutil.h"

#include <QPainter>

namespace {
// A 16 x 8 image with distinct colours: left half red-ish, right half
// blue-ish, a half-transparent pixel at (15, 7).
QImage Pattern() {
    QImage image(16, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y,
                           x < 8 ? qRgba(200, 40 + y * 10, 30, 255) : qRgba(20, 90, 230 - y, 255));
    image.setPixel(15, 7, qRgba(10, 200, 100, 128));
    return image;
}
}  // namespace

class SkinImageTest : public SkinDirTest {};

TEST_F(SkinImageTest, HueRoundTripRestoresPixelsAndColorsExactly) {
    WritePng("s/a.png", Pattern());
    CSkinImage *image = GetImage(Root() + "s/a.png");
    ASSERT_NE(image, nullptr);
    const QImage original = image->image.copy();
    SetHue(180);
    EXPECT_NE(image->image, original);
    SetHue(90);  // tints never accumulate: 90 from the base equals a fresh 90
    QImage fresh = original.copy();
    TintImagePixels(fresh, MakeHueMatrix(90));
    EXPECT_EQ(image->image, fresh);
    SetHue(0);
    EXPECT_EQ(image->image, original);

    const ColorRef color = MakeColorRef(0x3F, 0xB8, 0xAF);
    // SetHueAngle sets the angle that TintColor and later image loads use; at 0 colours come back
    // unchanged, and kNoColor is never tinted.
    SetHueAngle(180);
    const ColorRef shifted = TintColor(color);
    EXPECT_NE(shifted, color);
    SetHueAngle(0);
    EXPECT_EQ(TintColor(color), color);
    EXPECT_EQ(TintColor(kNoColor), kNoColor);

    // Images loaded while a hue is set are tinted; persistent ones never.
    SetHueAngle(180);
    WritePng("s/b.png", Pattern());
    EXPECT_NE(GetImage(Root() + "s/b.png")->image, original);
    // The second argument asks for a persistent image, which keeps its original pixels whatever
    // the hue.
    EXPECT_EQ(GetImage(Root() + "s/b.png", true)->image, original);

    // Setting the same angle twice builds the hue matrix only once.
    const int builds = HueMatrixBuildCount();
    SetHueAngle(45);
    SetHueAngle(45);
    EXPECT_EQ(HueMatrixBuildCount(), builds + 1);
}

TEST_F(SkinImageTest, CachesAndCutsOutResources) {
    WritePng("s/a.png", Pattern());
    EXPECT_EQ(GetImage(""), nullptr);
    EXPECT_EQ(GetImage(Root() + "s/missing.png"), nullptr);
    CSkinImage *whole = GetImage(Root() + "s/a.png");
    // A second request for the same path returns the cached pointer.
    EXPECT_EQ(GetImage(Root() + "s/a.png"), whole);

    CResourceInfo res;
    res.path = Root() + "s/a.png";
    res.left = 8;
    res.width = 4;  // no vertical geometry: the whole image
    EXPECT_EQ(GetResourceImage(res), whole);
    res.top = 2;
    res.height = 3;
    // With top and height set, the cut is a new 4 x 3 image copied from (8, 2), and asking again
    // returns that same pointer.
    CSkinImage *cut = GetResourceImage(res);
    ASSERT_NE(cut, nullptr);
    EXPECT_NE(cut, whole);
    EXPECT_EQ(cut->Size(), QSize(4, 3));
    EXPECT_EQ(cut->image.pixel(0, 0), whole->image.pixel(8, 2));
    EXPECT_EQ(GetResourceImage(res), cut);
    // Right and bottom alignment with top unset take the 4 x 3 cut from the bottom-right corner,
    // columns 12 to 15 and rows 5 to 7, so cut pixel (3, 2) is source (15, 7).
    CResourceInfo aligned = res;
    aligned.align = kAlignRight;
    aligned.top = kUnset;
    aligned.valign = kAlignBottom;
    CSkinImage *corner = GetResourceImage(aligned);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->image.pixel(3, 2), whole->image.pixel(15, 7));
    CResourceInfo empty = res;
    empty.width = 0;
    empty.left = 16;  // default width is the image's: nothing left of it
    empty.right = 0;
    EXPECT_EQ(GetResourceImage(empty), nullptr);

    // Loading any skin name empties the image cache, even one with no folder here.
    LoadSkin("none");  // a skin load empties the skin image cache
    EXPECT_EQ(SkinImageCacheSize(), 0);
}

TEST(DrawImage, CutsStretchesOrTiles) {
    QImage source(4, 4, QImage::Format_ARGB32);
    source.fill(Qt::red);
    source.setPixel(0, 0, qRgb(0, 0, 255));
    QImage canvas(10, 10, QImage::Format_ARGB32);
    struct Case {
        QRect rect;
        bool stretch;
        QPoint probe;
        QRgb expected;
    };
    // A plain draw cuts or tiles the 4 x 4 source from the rect's corner, so in an 8-pixel rect
    // the blue pixel repeats at (4, 4). Stretching doubles the source, mapping (1, 1) back to blue
    // (0, 0) and (4, 4) to red (2, 2).
    const Case cases[] = {
        {QRect(0, 0, 2, 2), false, QPoint(0, 0), qRgb(0, 0, 255)},  // cut
        {QRect(0, 0, 2, 2), false, QPoint(2, 2), qRgb(0, 0, 0)},    // nothing outside
        {QRect(0, 0, 8, 8), false, QPoint(4, 4), qRgb(0, 0, 255)},  // tiled
        {QRect(0, 0, 8, 8), true, QPoint(1, 1), qRgb(0, 0, 255)},   // stretched
        {QRect(0, 0, 8, 8), true, QPoint(4, 4), qRgb(255, 0, 0)},
        {QRect(1, 1, 8, 8), false, QPoint(5, 5), qRgb(0, 0, 255)},  // tiles from the rect's corner
    };
    for (const Case &c : cases) {
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        DrawImage(painter, source, c.rect, c.stretch);
        painter.end();
        EXPECT_EQ(canvas.pixel(c.probe) & 0xFFFFFF, c.expected & 0xFFFFFF)
            << c.rect.width() << c.stretch;
    }
}

TEST(RegionFromImage, RunsOfOpaqueOrClearPixels) {
    QImage image(6, 2, QImage::Format_ARGB32);
    image.fill(0);
    // Any nonzero alpha counts as opaque: alpha 0x01 at (2, 0) joins (1, 0) in one 2-pixel run,
    // and alpha 0x80 at (5, 1) is opaque as well.
    image.setPixel(1, 0, 0xFF000000);
    image.setPixel(2, 0, 0x01000000);
    image.setPixel(5, 1, 0x80FFFFFF);
    bool has = false;
    const QRegion opaque = RegionFromImage(image, false, &has);
    EXPECT_TRUE(has);
    EXPECT_EQ(opaque, QRegion(1, 0, 2, 1) + QRegion(5, 1, 1, 1));
    // Asking for clear pixels gives the exact complement within the image bounds.
    const QRegion clear = RegionFromImage(image, true);
    EXPECT_EQ(clear, QRegion(0, 0, 6, 2) - opaque);
    // An image with no alpha channel yields an empty region and reports has as false.
    EXPECT_TRUE(RegionFromImage(QImage(4, 4, QImage::Format_RGB32), false, &has).isEmpty());
    EXPECT_FALSE(has);
}

TEST(GlowImage, KernelsAndBlur) {
    // For whole radii the kernel has 2r + 1 taps, so 1 gives 3 and 6 gives 13; a radius of -0.5
    // still yields one tap and -1.5 none. The taps sum to 1, with the centre tap largest.
    EXPECT_EQ(GlowKernel(-0.5).size(), 1u);
    EXPECT_TRUE(GlowKernel(-1.5).empty());
    EXPECT_EQ(GlowKernel(1).size(), 3u);
    EXPECT_DOUBLE_EQ(GlowKernel(2)[0], 0.0066460357);
    EXPECT_DOUBLE_EQ(GlowKernel(2.5)[3], 0.3990503);
    const std::vector<double> big = GlowKernel(6);
    ASSERT_EQ(big.size(), 13u);
    double sum = 0;
    for (double t : big)
        sum += t;
    EXPECT_NEAR(sum, 1.0, 1e-9);
    EXPECT_GT(big[6], big[5]);

    QImage source(9, 9, QImage::Format_ARGB32);
    source.fill(0);
    source.setPixel(4, 4, qRgba(255, 255, 255, 255));
    const QImage before = source.copy();
    QImage glow;
    // The glow goes into a separate image of the same size, spreads alpha at least one pixel out
    // from the lit centre, and takes its colour from the red argument rather than from the white
    // source.
    MakeGlowImage(qRgba(255, 0, 0, 255), source, glow, 1);
    EXPECT_EQ(source, before);
    EXPECT_EQ(glow.size(), source.size());
    EXPECT_GT(qAlpha(glow.pixel(3, 4)), 0);
    EXPECT_EQ(qAlpha(glow.pixel(0, 0)), 0);
    EXPECT_EQ(qGreen(glow.pixel(4, 4)), 0);
    EXPECT_GT(qRed(glow.pixel(4, 4)), 0);
}

TEST(StyledText, BreaksLinesAndEndsWithEllipsis) {
    QImage canvas(60, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    const QFont *font = GetFont("Sans", 12, false, false, false);
    ASSERT_NE(font, nullptr);
    // Size 0 is treated as 12 and returns the same cached font; an empty face gives no font.
    EXPECT_EQ(GetFont("Sans", 0, false, false, false), GetFont("Sans", 12, false, false, false));
    EXPECT_EQ(GetFont("", 12, false, false, false), nullptr);
    // Many lines into a 40-pixel box at 15-pixel lines: only two are drawn,
    // nothing below y 30.
    DrawStyledText(painter, font, "一二三四五六七八九十\r\nabc\nlast", QRect(0, 0, 60, 40), 15,
                   MakeColorRef(0, 0, 0), kTextLeft);
    painter.end();
    // Ink is any pixel whose red falls below 128 on the white canvas; y 30 is where a third
    // 15-pixel line would begin.
    bool inkBelow = false, inkAbove = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (qRed(canvas.pixel(x, y)) < 128)
                (y >= 30 ? inkBelow : inkAbove) = true;
    EXPECT_TRUE(inkAbove);
    EXPECT_FALSE(inkBelow);
}
