/*
 * Checks the skinned slider. SliderGeometry maps positions to thumb-centre pixels and back with
 * clamping. A CStyleSlider turns mouse and key input into WM_SLIDER_MOVING and WM_SLIDER_CHANGED
 * messages to a target, shows a percentage tip, and paints the active and progress parts of its
 * channel. The fixture's slider lands on the same pixels as the table.
 */
#include "skin/styleslider.h"
#include "tests/skin/stylecontroltestutil.h"

TEST(StyleSliderGeometry, PositionPixelTable) {
    // length 110, insets 6 and 4, thumb 10: travel 90, centres 11 .. 101.
    SliderGeometry g{110, 6, 4, 10, 0, 100};
    struct Case {
        int position;
        int centre;
    };
    // Centre = 11 + 90 × position / 100, rounded to nearest, so 33 gives 11 + 29.7 = 41. Positions
    // outside the range clamp to the ends.
    const Case cases[] = {{0, 11}, {50, 56}, {100, 101}, {-5, 11}, {150, 101}, {33, 41}};
    for (const Case &c : cases)
        EXPECT_EQ(g.ThumbCentre(c.position), c.centre) << c.position;
    struct Back {
        int pixel;
        int position;
    };
    // The reverse mapping: (41 − 11) × 100 / 90 = 33.3 gives 33, and pixels outside 11..101 clamp.
    const Back back[] = {{11, 0}, {56, 50}, {101, 100}, {0, 0}, {500, 100}, {41, 33}};
    for (const Back &b : back)
        EXPECT_EQ(g.PositionAt(b.pixel), b.position) << b.pixel;

    // For a range across zero, 0 lies in the middle: 11 + 90 × 12 / 24 = 56.
    SliderGeometry negative{110, 6, 4, 10, -12, 12};
    EXPECT_EQ(negative.ThumbCentre(0), 56);
    EXPECT_EQ(negative.PositionAt(11), -12);

    // An empty range puts the thumb at the start and maps every pixel to its single value. A
    // length too short for the thumb still returns the lower bound.
    SliderGeometry empty{110, 6, 4, 10, 5, 5};
    EXPECT_EQ(empty.ThumbCentre(5), 11);
    EXPECT_EQ(empty.PositionAt(80), 5);
    SliderGeometry tooShort{8, 6, 4, 10, 0, 100};
    EXPECT_EQ(tooShort.PositionAt(3), 0);
}

class StyleSliderTest : public StyleControlTest {
protected:
    void SetUp() override {
        StyleControlTest::SetUp();
        CComponentInfo c;
        AddImage(c, "sliderChannel", {110, 12}, Qt::darkGray);
        AddImage(c, "normal", {10, 10}, Qt::white);
        c.props = {{"margin", "0 4 0 6"}, {"rangeLower", "0"}, {"rangeUpper", "100"}};
        slider.ApplyStyle(c);
        slider.resize(slider.NaturalSize());
        // Every message carries 1018 as its wParam.
        slider.SetMessageTarget(&target, 1018);
    }
    CRecordingTarget target;
    CStyleSlider slider;
};

TEST_F(StyleSliderTest, TrackPressCentresTheThumbAndThumbPressKeepsTheOffset) {
    ASSERT_EQ(slider.size(), QSize(110, 12));
    // A press on the track at 56 centres the thumb there, because (56 − 11) × 100 / 90 = 50, and a
    // moving message follows at once.
    SendMouse(&slider, QEvent::MouseButtonPress, {56, 6});
    EXPECT_EQ(slider.Position(), 50);
    EXPECT_EQ(slider.GrabOffset(), 0);
    std::vector<RecordedMessage> moving = target.Take();
    ASSERT_EQ(moving.size(), 1u);
    EXPECT_EQ(moving[0].message, WM_SLIDER_MOVING);
    EXPECT_EQ(moving[0].wParam, 1018);
    EXPECT_EQ(moving[0].lParam, 50);
    SendMouse(&slider, QEvent::MouseButtonRelease, {56, 6});
    std::vector<RecordedMessage> changed = target.Take();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].message, WM_SLIDER_CHANGED);
    EXPECT_EQ(changed[0].lParam, 50);

    // Grabbed 3 pixels right of the centre: no jump, and moving keeps the
    // thumb centre 3 pixels left of the pointer.
    SendMouse(&slider, QEvent::MouseButtonPress, {59, 6});
    EXPECT_EQ(slider.Position(), 50);
    EXPECT_EQ(slider.GrabOffset(), 3);
    // The thumb spans 51..61, so a press at 59 lands on it and posts nothing.
    EXPECT_TRUE(target.Take().empty());
    SendMouse(&slider, QEvent::MouseMove, {69, 6}, Qt::LeftButton);
    // Pointer 69 minus offset 3 gives centre 66, which is position 61, and that position's centre
    // rounds back to 66.
    EXPECT_EQ(slider.Geometry().ThumbCentre(slider.Position()), 66);
    // Beyond the end the thumb stays at the maximum.
    SendMouse(&slider, QEvent::MouseMove, {300, 6}, Qt::LeftButton);
    EXPECT_EQ(slider.Position(), 100);
    SendMouse(&slider, QEvent::MouseButtonRelease, {300, 6});
    const std::vector<RecordedMessage> all = target.Take();
    // There are two moving messages from the moves, then the changed one from the release.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].message, WM_SLIDER_CHANGED);
    EXPECT_EQ(all[2].lParam, 100);
}

TEST_F(StyleSliderTest, KeysPostChangedAndStayInRange) {
    struct Case {
        int start;
        int key;
        int expected;
    };
    // PageUp moves 50 to 70, the arrows move by 1 (Down and Left lower, Up and Right raise), Home
    // and End jump to the ends, and all results stay within 0..100.
    const Case cases[] = {
        {100, Qt::Key_PageUp, 100}, {50, Qt::Key_PageUp, 70}, {10, Qt::Key_PageDown, 0},
        {50, Qt::Key_End, 100},     {50, Qt::Key_Home, 0},    {50, Qt::Key_Left, 49},
        {50, Qt::Key_Down, 49},     {50, Qt::Key_Up, 51},     {100, Qt::Key_Right, 100},
    };
    for (const Case &c : cases) {
        slider.SetPosition(c.start);
        SendKey(&slider, c.key);
        EXPECT_EQ(slider.Position(), c.expected) << c.key;
        const std::vector<RecordedMessage> sent = target.Take();
        // Exactly one changed message arrives per key, even when the position stays at the end, so
        // SetPosition itself posts none.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].message, WM_SLIDER_CHANGED);
        EXPECT_EQ(sent[0].lParam, c.expected);
    }
}

TEST_F(StyleSliderTest, TipShowsThePercentageOfTheRange) {
    EXPECT_EQ(slider.TipText(), "");
    slider.SetTipPrefix("音量：");
    slider.SetPosition(25);
    EXPECT_EQ(slider.TipText(), "音量：25%");
    slider.SetRange(-12, 12);
    slider.SetPosition(0);
    // Percent = (position − lower) × 100 / (upper − lower), so 12 × 100 / 24 = 50. An empty range
    // gives 0 rather than dividing by zero.
    EXPECT_EQ(slider.TipText(), "音量：50%");
    slider.SetRange(3, 3);
    EXPECT_EQ(slider.TipText(), "音量：0%");
}

TEST_F(StyleSliderTest, PaintsActivePartUpToTheThumbAndProgressAhead) {
    CComponentInfo c;
    AddImage(c, "sliderChannel", {110, 12}, QColor(10, 10, 10));
    AddImage(c, "sliderChannelActive", {110, 12}, QColor(200, 0, 0));
    AddImage(c, "sliderProgress", {110, 12}, QColor(0, 0, 200));
    AddImage(c, "normal", {10, 10}, QColor(255, 255, 255));
    c.props = {{"margin", "0 4 0 6"}};
    slider.ApplyStyle(c);
    slider.SetPosition(50);  // centre 56
    slider.SetProgress(80);  // centre 83
    QImage image = slider.grab().toImage();
    // Left of the thumb centre 56 the channel is active red, between 56 and the progress centre 83
    // it is blue, and past 83 it is the plain channel.
    EXPECT_EQ(image.pixelColor(30, 0), QColor(200, 0, 0));
    EXPECT_EQ(image.pixelColor(70, 0), QColor(0, 0, 200));
    EXPECT_EQ(image.pixelColor(95, 0), QColor(10, 10, 10));
    EXPECT_EQ(image.pixelColor(56, 6), QColor(255, 255, 255));
}
