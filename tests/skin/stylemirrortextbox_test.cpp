#include "skin/stylemirrortextbox.h"
#include "tests/skin/stylecontroltestutil.h"

TEST(StyleMirrorTextBox, MarqueeRestsAtTheStartAndWraps) {
    // Negative step: rests two ticks at 0, moves left, wraps to the right
    // edge once the text has left on the left, then comes back to rest.
    std::vector<int> xs;
    int x = 0, rested = 0;
    for (int i = 0; i < 30; ++i) {
        const MarqueeTick t = NextMarqueeTick(x, rested, -4, 2, 10, 12);
        x = t.x;
        rested = t.rested;
        xs.push_back(x);
    }
    const std::vector<int> expected = {0, 0, -4, -8, 12, 8,  4, 0, 0, 0, -4, -8, 12, 8,  4,
                                       0, 0, 0,  -4, -8, 12, 8, 4, 0, 0, 0,  -4, -8, 12, 8};
    EXPECT_EQ(xs, expected);

    // Positive step: leaves on the right, comes back at -text width.
    struct Case {
        int x;
        int rested;
        int step;
        int expectX;
        int expectRested;
    };
    const Case cases[] = {
        {0, 0, 3, 0, 1},  {2, 25, 3, 5, 0}, {99, 0, 3, -10, 0},  {-10, 0, 3, -7, 0},
        {-1, 0, 3, 2, 0}, {2, 0, 3, 2, 1},  {-9, 0, -3, 100, 0}, {0, 3, -3, -3, 0},
    };
    for (const Case &c : cases) {
        const MarqueeTick t = NextMarqueeTick(c.x, c.rested, c.step, 3, 10, 100);
        EXPECT_EQ(t.x, c.expectX) << c.x << " " << c.step;
        EXPECT_EQ(t.rested, c.expectRested) << c.x << " " << c.step;
    }
}

TEST(StyleMirrorTextBox, StyleDefaultsAndReflectionFade) {
    CStyleMirrorTextBox box;
    EXPECT_EQ(box.Text(), "Hello World!");
    CComponentInfo c;
    box.ApplyStyle(c);
    EXPECT_EQ(box.IntervalMs(), 200);
    EXPECT_EQ(box.Step(), 3);
    EXPECT_EQ(box.RestTicks(), 25);
    EXPECT_DOUBLE_EQ(box.ReflectionAlpha(0, 10), 0.5);
    EXPECT_DOUBLE_EQ(box.ReflectionAlpha(4, 10), 0.25);
    EXPECT_DOUBLE_EQ(box.ReflectionAlpha(8, 10), 0.0);

    c.props = {{"step", "-1"},        {"interval", "40"},    {"sleepTime", "2000"},
               {"startAlpha", "255"}, {"extentAlpha", "24"}, {"text", "QvTunaro"}};
    box.ApplyStyle(c);
    EXPECT_EQ(box.Text(), "Hello World!");  // the skin text only names a fresh box
    EXPECT_EQ(box.Step(), -1);
    EXPECT_EQ(box.RestTicks(), 50);
    EXPECT_DOUBLE_EQ(box.ReflectionAlpha(0, 10), 1.0);
    EXPECT_DOUBLE_EQ(box.ReflectionAlpha(12, 10), 0.5);

    box.resize(100, 40);
    box.show();  // resizes reach a shown box only
    box.SetText("abc");
    for (int i = 0; i < 50; ++i)
        box.Tick();
    EXPECT_EQ(box.TextX(), 0);
    box.Tick();
    EXPECT_EQ(box.TextX(), -1);
    // Text that fits stays at its start; only a longer one moves.
    box.StartScroll();
    EXPECT_TRUE(box.TextFits());
    EXPECT_FALSE(box.IsScrolling());
    EXPECT_EQ(box.TextX(), 0);
    box.SetText(QString(40, QLatin1Char('W')));
    EXPECT_TRUE(box.IsScrolling());
    ASSERT_TRUE(WaitFor([&] { return box.TextX() == -3; }, 3000));
    box.resize(4000, 40);
    EXPECT_FALSE(box.IsScrolling());
    EXPECT_EQ(box.TextX(), 0);
    box.StopScroll();
    box.resize(100, 40);
    EXPECT_FALSE(box.IsScrolling());
}

TEST(StyleMirrorTextBox, ReflectionIsDrawnWholeOrNotAtAll) {
    CStyleMirrorTextBox box;
    CComponentInfo c;
    c.props = {{"startAlpha", "0.5"}, {"extentAlpha", "0.5"}};
    box.ApplyStyle(c);
    box.SetText("Title");
    const int textHeight = box.fontMetrics().height();
    const int rows = box.ReflectionRows(textHeight);
    ASSERT_GT(rows, 0);
    ASSERT_LT(rows, textHeight);
    struct Case {
        int height;
        bool shown;
    };
    const Case cases[] = {
        {textHeight, false}, {textHeight + rows - 1, false}, {textHeight + rows, true}};
    for (const Case &k : cases) {
        box.resize(200, k.height);
        EXPECT_EQ(box.ShowsReflection(), k.shown) << k.height;
        // Nothing of the reflection may reach the box when it does not fit.
        QImage shot(box.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        box.render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
        bool below = false;
        for (int y = textHeight; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                below = below || qAlpha(shot.pixel(x, y)) != 0;
        EXPECT_EQ(below, k.shown) << k.height;
    }
}
