#include "skin/layoutgeometry.h"
#include "tests/skin/skintestutil.h"

namespace {
LayoutRect R(int l, int t, int w, int h) {
    return {l, t, l + w, t + h};
}
}  // namespace

TEST(EdgeZone, NarrowForSmallWindowsAndZonesByPrecedence) {
    EXPECT_EQ(EdgeZoneWidth(300, 40), 5);
    EXPECT_EQ(EdgeZoneWidth(50, 300), 5);
    EXPECT_EQ(EdgeZoneWidth(51, 51), 10);

    struct Case {
        int x, y;
        ResizeZone zone;
    };
    const Case cases[] = {
        {0, 0, kZoneTopLeft},    {199, 99, kZoneBottomRight}, {5, 95, kZoneBottomLeft},
        {195, 3, kZoneTopRight}, {10, 50, kZoneLeft},         {11, 50, kZoneNone},
        {190, 50, kZoneRight},   {100, 90, kZoneBottom},      {100, 10, kZoneTop},
        {100, 50, kZoneNone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HitResizeZone(c.x, c.y, 200, 100, 10), c.zone) << c.x << "," << c.y;
}

TEST(ResizeLimits, PinTheMovedEdge) {
    SizeLimits limits{100, 50, 300, 0};
    EXPECT_EQ(ResizeRect(R(0, 0, 200, 100), kZoneRight, 50, 0, limits), R(0, 0, 250, 100));
    EXPECT_EQ(ResizeRect(R(0, 0, 200, 100), kZoneRight, -150, 0, limits), R(0, 0, 100, 100));
    EXPECT_EQ(ResizeRect(R(0, 0, 200, 100), kZoneLeft, 150, 0, limits), R(100, 0, 100, 100));
    EXPECT_EQ(ResizeRect(R(0, 0, 200, 100), kZoneLeft, -200, 0, limits), R(-100, 0, 300, 100));
    // A maximum of 0 is no maximum.
    EXPECT_EQ(ResizeRect(R(0, 0, 200, 100), kZoneBottom, 0, 900, limits), R(0, 0, 200, 1000));
    EXPECT_EQ(ResizeRect(R(0, 0, 200, 100), kZoneTopLeft, 10, 80, limits), R(10, 50, 190, 50));

    CLayoutInfo layout;
    layout.miniWidth = kUnset;
    layout.maxWidth = 0;
    layout.miniHeight = -5;
    layout.maxHeight = 400;
    const SizeLimits fromLayout = SizeLimits::FromLayout(layout);
    EXPECT_EQ(fromLayout.minWidth, 0);
    EXPECT_EQ(fromLayout.maxWidth, 0);
    EXPECT_EQ(fromLayout.minHeight, 0);
    EXPECT_EQ(fromLayout.maxHeight, 400);
}

TEST(Snapping, SnapsWithinNinePixelsNotAtTenOrZero) {
    const LayoutRect peer = R(0, 0, 300, 200);
    struct Case {
        int gap;
        int expectedDx;
    };
    // R to the right of the peer with `gap` pixels between them, tops equal.
    const Case cases[] = {{9, -9}, {10, 0}, {0, 0}, {1, -1}, {-9, 9}};
    for (const Case &c : cases) {
        const QPoint snap = SnapOffset(R(300 + c.gap, 0, 100, 100), {peer}, std::nullopt);
        EXPECT_EQ(snap, QPoint(c.expectedDx, 0)) << "gap " << c.gap;
    }
    // Already side by side: tops align when within reach.
    EXPECT_EQ(SnapOffset(R(300, 7, 100, 100), {peer}, std::nullopt), QPoint(0, -7));
    // Below the peer: top snaps to its bottom and the lefts align.
    EXPECT_EQ(SnapOffset(R(4, 205, 300, 100), {peer}, std::nullopt), QPoint(-4, -5));
    // Far away: nothing from peers, the work area takes over (right wins).
    const LayoutRect workArea = R(0, 0, 1000, 800);
    EXPECT_EQ(SnapOffset(R(893, 795, 100, 10), {peer}, workArea), QPoint(7, -5));
    EXPECT_EQ(SnapOffset(R(500, 500, 100, 100), {peer}, workArea), QPoint(0, 0));
    // The last peer that snaps decides each axis.
    const LayoutRect second = R(0, 300, 300, 200);
    EXPECT_EQ(SnapOffset(R(305, 295, 50, 50), {peer, second}, std::nullopt), QPoint(-5, 5));
}

TEST(Docking, CollectsChainsOfTouchingWindows) {
    const LayoutRect main = R(0, 0, 300, 200);
    const std::vector<LayoutRect> peers = {
        R(300, 0, 200, 400),  // right of main: docked
        R(500, 0, 100, 100),  // right of the first: docked through it
        R(0, 201, 250, 100),  // one pixel below: not docked
        R(300, 400, 50, 50),  // under the first: docked through it
        R(0, 200, 300, 100),  // below main, hidden: docked, chain stops
        R(0, 300, 250, 100),  // below the hidden one: not docked
    };
    const std::vector<bool> visible = {true, true, true, true, false, true};
    std::vector<int> docked = CollectDocked(main, peers, visible);
    std::sort(docked.begin(), docked.end());
    EXPECT_EQ(docked, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_FALSE(RectsTouch(R(0, 0, 10, 10), R(10, 10, 10, 10)));  // corners only
}

TEST(ChildWindows, PlaceBesideAndFlipNearTheWorkAreaEdges) {
    CLayoutInfo layout;
    const LayoutRect parent = R(100, 100, 300, 200);
    EXPECT_FALSE(PlaceBesideParent(layout, QSize(50, 50), parent).has_value());
    layout.top = 0;
    EXPECT_EQ(*PlaceBesideParent(layout, QSize(50, 50), parent), QPoint(400, 100));
    layout.autoAdjust = kAlignLeft;
    EXPECT_EQ(*PlaceBesideParent(layout, QSize(50, 50), parent), QPoint(50, 100));
    layout = CLayoutInfo();
    layout.align = kAlignCenter;
    layout.autoAdjust = kAlignTop;
    EXPECT_EQ(*PlaceBesideParent(layout, QSize(100, 40), parent), QPoint(200, 60));
    layout.autoAdjust = kUnset;
    layout.valign = kAlignBottom;
    EXPECT_EQ(*PlaceBesideParent(layout, QSize(100, 40), parent), QPoint(200, 260));

    const LayoutRect work = R(0, 0, 1000, 800);
    EXPECT_EQ(*KeepBesideParent(kAlignRight, R(5, 100, 50, 50), parent, work), QPoint(400, 100));
    EXPECT_EQ(*KeepBesideParent(kAlignLeft, R(945, 100, 50, 50), parent, work), QPoint(50, 100));
    EXPECT_FALSE(KeepBesideParent(kAlignLeft, R(500, 100, 50, 50), parent, work).has_value());
    EXPECT_EQ(*KeepBesideParent(kAlignBottom, R(100, 8, 50, 50), parent, work), QPoint(100, 300));
    EXPECT_FALSE(KeepBesideParent(kUnset, R(5, 5, 50, 50), parent, work).has_value());
}

TEST(RememberedSizes, DefaultsAndLimits) {
    CLayoutInfo layout;  // rememberWidth false, rememberHeight true by default
    layout.width = 300;
    layout.height = 200;
    layout.resize = true;
    EXPECT_EQ(RememberedSize(layout, QSize(500, 600)), QSize(300, 600));
    layout.rememberWidth = true;
    layout.maxWidth = 400;
    layout.miniHeight = 650;
    EXPECT_EQ(RememberedSize(layout, QSize(500, 600)), QSize(400, 650));
    layout.maxWidth = 0;  // no maximum
    EXPECT_EQ(RememberedSize(layout, QSize(500, 700)), QSize(500, 700));
    layout.resize = false;
    EXPECT_EQ(RememberedSize(layout, QSize(500, 700)), QSize(300, 200));
}

namespace {
// A 10 x 10 image, opaque except a transparent triangle in its top-left.
QImage Corner() {
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(0xFF202020);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4 - y; ++x)
            image.setPixel(x, y, 0);
    return image;
}
CBackgroundItem Item(int l, int t, int r, int b) {
    CBackgroundItem item;
    item.left = l, item.top = t, item.right = r, item.bottom = b;
    return item;
}
}  // namespace

TEST(WindowRegion, ClassifiesItemsAndCutsCornersAndEdges) {
    const int U = kUnset;
    EXPECT_EQ(ClassifyRegionItem(Item(0, 0, 0, 0)), RegionRole::Whole);
    EXPECT_EQ(ClassifyRegionItem(Item(0, 5, U, 5)), RegionRole::LeftEdge);
    EXPECT_EQ(ClassifyRegionItem(Item(5, 0, 5, U)), RegionRole::TopEdge);
    EXPECT_EQ(ClassifyRegionItem(Item(5, U, 5, 0)), RegionRole::BottomEdge);
    EXPECT_EQ(ClassifyRegionItem(Item(U, 5, 0, 5)), RegionRole::RightEdge);
    EXPECT_EQ(ClassifyRegionItem(Item(0, 0, U, U)), RegionRole::TopLeft);
    EXPECT_EQ(ClassifyRegionItem(Item(U, 0, 0, U)), RegionRole::TopRight);
    EXPECT_EQ(ClassifyRegionItem(Item(0, U, U, 0)), RegionRole::BottomLeft);
    EXPECT_EQ(ClassifyRegionItem(Item(U, U, 0, 0)), RegionRole::BottomRight);
    EXPECT_EQ(ClassifyRegionItem(Item(3, 3, U, U)), RegionRole::Free);

    const QImage corner = Corner();
    const QImage mirrored = corner.mirrored(true, true);  // transparent bottom-right
    QImage edge(4, 6, QImage::Format_ARGB32);             // left edge strip, column 0 clear
    edge.fill(0xFF000000);
    for (int y = 0; y < 6; ++y)
        edge.setPixel(0, y, 0);
    const QImage opaque24(10, 10, QImage::Format_RGB32);
    std::vector<CBackgroundItem> items = {Item(0, 0, U, U), Item(U, U, 0, 0), Item(0, 10, U, 10),
                                          Item(U, 0, 0, U), Item(20, 20, U, U)};
    const std::vector<const QImage *> images = {&corner, &mirrored, &edge, &opaque24, &corner};
    auto imageOf = [&](const CBackgroundItem &item) -> const QImage * {
        return images[size_t(&item - items.data())];
    };
    const QRegion region = BuildWindowRegion(items, imageOf, 100, 50);
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_FALSE(region.contains(QPoint(3, 0)));
    EXPECT_TRUE(region.contains(QPoint(4, 0)));
    EXPECT_FALSE(region.contains(QPoint(99, 49)));
    EXPECT_TRUE(region.contains(QPoint(95, 45)));
    // Left edge between y 10 and 40: five whole copies of 6 rows cleared,
    // nothing outside the strip.
    EXPECT_FALSE(region.contains(QPoint(0, 10)));
    EXPECT_FALSE(region.contains(QPoint(0, 39)));
    EXPECT_TRUE(region.contains(QPoint(0, 40)));
    EXPECT_TRUE(region.contains(QPoint(0, 8)));
    EXPECT_TRUE(region.contains(QPoint(99, 0)));   // 24-bit corner is opaque
    EXPECT_TRUE(region.contains(QPoint(20, 20)));  // free item plays no part

    // A whole item decides the shape alone.
    items.insert(items.begin(), Item(0, 0, 0, 0));
    const std::vector<const QImage *> withWhole = {&mirrored, &corner,   &mirrored,
                                                   &edge,     &opaque24, &corner};
    auto wholeOf = [&](const CBackgroundItem &item) -> const QImage * {
        return withWhole[size_t(&item - items.data())];
    };
    const QRegion whole = BuildWindowRegion(items, wholeOf, 100, 50);
    EXPECT_EQ(whole.boundingRect(), QRect(0, 0, 10, 10));
    EXPECT_TRUE(whole.contains(QPoint(0, 0)));
    EXPECT_FALSE(whole.contains(QPoint(9, 9)));
}

TEST(WindowRegion, CornersThatMeetAnotherWindowAreSquare) {
    // The player's three docked windows: main window, lyrics below it, the
    // play list to the right of both. Only the outer corners stay round.
    const LayoutRect main = R(0, 0, 420, 180), lyric = R(0, 180, 420, 230),
                     list = R(420, 0, 520, 410);
    EXPECT_EQ(TouchingCorners(main, {lyric, list}),
              kCornerTopRight | kCornerBottomLeft | kCornerBottomRight);
    EXPECT_EQ(TouchingCorners(lyric, {main, list}),
              kCornerTopLeft | kCornerTopRight | kCornerBottomRight);
    EXPECT_EQ(TouchingCorners(list, {main, lyric}), kCornerTopLeft | kCornerBottomLeft);

    struct Case {
        LayoutRect other;
        int corners;
    };
    const LayoutRect self = R(100, 100, 200, 100);
    const Case cases[] = {
        {R(100, 0, 200, 100), kCornerTopLeft | kCornerTopRight},  // same width above
        {R(150, 0, 100, 100), 0},                                 // above, inside the edge
        {R(50, 200, 100, 50), kCornerBottomLeft},                 // below, over the left end
        {R(300, 150, 50, 100), kCornerBottomRight},               // right, over the bottom end
        {R(0, 100, 99, 100), 0},                                  // a pixel apart
        {R(0, 0, 100, 100), 0},                                   // diagonal: shares a point
        {R(301, 100, 50, 100), 0},                                // a gap on the right
    };
    for (const Case &c : cases)
        EXPECT_EQ(TouchingCorners(self, {c.other}), c.corners)
            << c.other.left << "," << c.other.top;
}
