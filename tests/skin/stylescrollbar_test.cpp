/*
 * Checks the skinned scroll bar: ScrollBarGeometry's thumb arithmetic against a table, then a
 * CStyleVerticleScrollBar driving a QScrollBar through track and thumb presses, the arrow's
 * auto-repeat and three-slice thumb painting. The fixture gives 10-pixel arrows at both ends of a
 * 200-pixel bar, which leaves a 180-pixel track.
 */
#include "skin/stylescrollbar.h"
#include "skin/styleverticlescrollbar.h"
#include "tests/skin/stylecontroltestutil.h"

#include <QElapsedTimer>

TEST(StyleScrollBarGeometry, ThumbTable) {
    struct Case {
        int length;
        int arrows;
        int min;
        int max;
        int page;
        int value;
        int thumbLength;
        int thumbStart;
    };
    // The rows fit thumb = track × page / (range + page), at least 20 but never more than the
    // track, and start = arrow + (track − thumb) × (value − min) / range. Row one gives 180 × 180
    // / 360 = 90, and row five gives 10 + 160 × 9990 / 19980 = 90. In the last row the 10-pixel
    // track caps the thumb at 10.
    const Case cases[] = {
        {200, 10, 0, 180, 180, 0, 90, 10},  // half visible
        {200, 10, 0, 180, 180, 180, 90, 100},
        {200, 10, 0, 19980, 400, 0, 20, 10},  // tiny page: at least 20 pixels
        {200, 10, 0, 19980, 400, 19980, 20, 170},
        {200, 10, 0, 19980, 400, 9990, 20, 90},
        {200, 10, 0, 0, 400, 0, 180, 10},  // nothing to scroll
        {30, 10, 0, 100, 10, 50, 10, 10},  // track shorter than 20
    };
    for (const Case &c : cases) {
        ScrollBarGeometry g{c.length, c.arrows, c.arrows, c.min, c.max, c.page};
        EXPECT_EQ(g.ThumbLength(), c.thumbLength) << c.max << " " << c.value;
        EXPECT_EQ(g.ThumbStart(c.value), c.thumbStart) << c.max << " " << c.value;
        // The round trip only holds where the thumb has room to move, so an empty range or a thumb
        // filling the track is skipped.
        if (c.max > c.min && g.TrackLength() > g.ThumbLength()) {
            EXPECT_EQ(g.ValueAt(g.ThumbStart(c.value)), c.value);
        }
    }
}

class StyleScrollBarTest : public StyleControlTest {
protected:
    void SetUp() override {
        StyleControlTest::SetUp();
        CComponentInfo c;
        AddImage(c, "vBar", {10, 10}, Qt::darkGray);
        AddImage(c, "arrowUpNormal", {10, 10}, Qt::white);
        AddImage(c, "arrowDownNormal", {10, 10}, Qt::white);
        AddImage(c, "vThumbNormal", {10, 9}, Qt::gray);
        bar.ApplyStyle(c);
        bar.resize(10, 200);
        driven.setRange(0, 180);
        driven.setPageStep(180);
        driven.setSingleStep(7);
        bar.SetDriven(&driven, nullptr);
    }
    QScrollBar driven{Qt::Vertical};
    CStyleVerticleScrollBar bar;
};

TEST_F(StyleScrollBarTest, ArrowsRepeatPagesJumpAndTheThumbDrags) {
    EXPECT_EQ(bar.Breadth(), 10);
    // This matches the table's first row: a 90-pixel thumb starting below the 10-pixel arrow.
    EXPECT_EQ(bar.ThumbRect(), QRect(0, 10, 10, 90));
    SendMouse(&bar, QEvent::MouseButtonPress, {5, 150});  // below the thumb
    SendMouse(&bar, QEvent::MouseButtonRelease, {5, 150});
    // A track press moves by the page of 180 and lands on the maximum.
    EXPECT_EQ(driven.value(), 180);
    SendMouse(&bar, QEvent::MouseButtonPress, {5, 50});  // above the thumb
    SendMouse(&bar, QEvent::MouseButtonRelease, {5, 50});
    EXPECT_EQ(driven.value(), 0);

    // Dragging the thumb 45 pixels is half the room.
    SendMouse(&bar, QEvent::MouseButtonPress, {5, 20});
    SendMouse(&bar, QEvent::MouseMove, {5, 65}, Qt::LeftButton);
    EXPECT_EQ(driven.value(), 90);
    SendMouse(&bar, QEvent::MouseButtonRelease, {5, 65});

    // Holding the down arrow steps once, then every 250 ms.
    SendMouse(&bar, QEvent::MouseButtonPress, {5, 195});
    EXPECT_EQ(driven.value(), 97);
    QElapsedTimer clock;
    clock.start();
    // Reaching 111 takes two further steps of 7 after 97, so at least two repeat intervals must
    // pass, less 50 ms of tolerance.
    ASSERT_TRUE(WaitFor([&] { return driven.value() >= 111; }, 3000));
    EXPECT_GE(clock.elapsed(), 2 * CStyleScrollBar::kRepeatMs - 50);
    SendMouse(&bar, QEvent::MouseButtonRelease, {5, 195});
    const int stopped = driven.value();
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Over 400 ms of processed events the value stays put, so releasing the arrow stops the
    // repeat.
    EXPECT_EQ(driven.value(), stopped);
}

TEST_F(StyleScrollBarTest, PaintsTheThumbInThreeSlices) {
    CComponentInfo c;
    AddImage(c, "vBar", {10, 10}, Qt::black);
    QImage thumb(10, 9, QImage::Format_ARGB32);
    thumb.fill(Qt::green);
    for (int x = 0; x < 10; ++x) {
        thumb.setPixelColor(x, 0, Qt::red);     // top cap (4 rows)
        thumb.setPixelColor(x, 8, Qt::blue);    // bottom cap
        thumb.setPixelColor(x, 4, Qt::yellow);  // the stretched middle row
    }
    WritePng("thumb.png", thumb);
    CResourceInfo r;
    r.path = Root() + "thumb.png";
    c.resources.insert("vThumbNormal", r);
    bar.ApplyStyle(c);  // no arrows now: the track is the whole bar
    driven.setValue(0);
    const QImage image = bar.grab().toImage();
    // With no arrows the whole 200 pixels is track, and the thumb is 200 × 180 / 360 = 100.
    EXPECT_EQ(bar.ThumbRect(), QRect(0, 0, 10, 100));
    // The 9-row image is stretched to 100 rows: its first and last rows stay at 0 and 99, its
    // middle row fills between them, and below the thumb the track image shows.
    EXPECT_EQ(image.pixelColor(5, 0), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(5, 50), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(5, 99), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(5, 150), QColor(Qt::black));
}
