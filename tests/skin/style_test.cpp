/*
 * Tests the style readers that turn a component's string props into boxes, points, numbers,
 * colours and fonts. It then checks the button rules that rank looks per situation, the lyric look
 * read from a loaded skin, and the group frame painter. The candidate table shows that
 * ButtonSituation is built as {disabled, hover, down, checked}. Drawing walks that candidate list
 * and uses the first state the component defines.
 */
#include "skin/style.h"
#include "tests/skin/skintestutil.h"

#include <QPainter>

TEST(StyleValues, BoxesAndPositions) {
    struct BoxCase {
        const char *text;
        StyleBox expected;
    };
    // A single value reads as all zeros, two values repeat as a, b, a, b, and three reuse the
    // second as the fourth. Fields split on each single space, so " 1 2  3 4" has empty fields
    // that read 0, and only the first four count.
    const BoxCase boxes[] = {
        {"5", {0, 0, 0, 0}},     {"", {0, 0, 0, 0}},        {"3 4", {3, 4, 3, 4}},
        {"1 2 3", {1, 2, 3, 2}}, {"1 2 3 4", {1, 2, 3, 4}}, {" 1 2  3 4", {0, 1, 2, 0}},
    };
    for (const BoxCase &c : boxes)
        EXPECT_EQ(ParseStyleBox(c.text), c.expected) << c.text;
    EXPECT_EQ(FormatStyleBox({1, 2, 3, 4}), "1 2 3 4");
    // A single value fills both coordinates, and an empty string gives the origin.
    EXPECT_EQ(ParseStylePosition("7"), QPoint(7, 7));
    EXPECT_EQ(ParseStylePosition("7 -2"), QPoint(7, -2));
    EXPECT_EQ(ParseStylePosition(""), QPoint(0, 0));
}

TEST(StyleReaders, DefaultsAndTintedColours) {
    CComponentInfo c;
    c.props = {{"textColor", "#3FB8AF"}, {"fontSize", "0"},     {"font", "Sans"}, {"border", "-4"},
               {"align", "center"},      {"multiLine", "True"}, {"empty", ""}};
    // A missing key and an empty value both read as kUnset, while StyleUInt gives 0 for a missing
    // key.
    EXPECT_EQ(StyleInt(c, "missing"), kUnset);
    EXPECT_EQ(StyleInt(c, "empty"), kUnset);
    EXPECT_EQ(StyleUInt(c, "missing"), 0);
    EXPECT_EQ(StyleUInt(c, "fontSize"), 0);
    // Booleans ignore case, so "True" reads as true; alignments default to left and to vertical
    // centre.
    EXPECT_TRUE(StyleBool(c, "multiLine"));
    EXPECT_EQ(StyleTextAlign(c, "align"), kTextCenter);
    EXPECT_EQ(StyleTextAlign(c, "missing"), kTextLeft);
    EXPECT_EQ(StyleTextVAlign(c, "missing"), kTextVCenter);
    EXPECT_EQ(StyleFont(c, "font")->pixelSize(), 12);  // size 0 reads as 12
    // A font key that is absent gives no font at all.
    EXPECT_EQ(StyleFont(c, "highlightFont"), nullptr);

    SetHueAngle(0);
    const ColorRef plain = StyleColor(c, "textColor");
    // StyleColor tints by the current hue angle on every read, so going back to 0 returns the
    // plain value.
    SetHueAngle(120);
    const ColorRef tinted = StyleColor(c, "textColor");
    EXPECT_NE(plain, tinted);
    EXPECT_EQ(StyleColor(c, "missing"), kNoColor);
    SetHueAngle(0);
    EXPECT_EQ(StyleColor(c, "textColor"), plain);
}

TEST(ButtonLookRules, CandidatesPerSituation) {
    using B = ButtonState;
    struct Case {
        ButtonSituation s;
        std::vector<B> expected;
    };
    // Disabled suppresses hover and down, so {true, true, false, true} offers only Disabled,
    // Checked and Normal. Otherwise the most specific state comes first, and every list ends in
    // Normal.
    const Case cases[] = {
        {{true, false, false, false}, {B::Disabled, B::Normal}},
        {{false, true, false, false}, {B::Hover, B::Normal}},
        {{false, false, false, false}, {B::Normal}},
        {{true, true, false, true}, {B::Disabled, B::Checked, B::Normal}},
        {{false, true, false, true}, {B::CheckedHover, B::Checked, B::Normal}},
        {{false, false, false, true}, {B::Checked, B::Normal}},
        {{false, true, true, true}, {B::CheckedDown, B::CheckedHover, B::Checked, B::Normal}},
        {{false, true, true, false}, {B::Down, B::Hover, B::Normal}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ButtonCandidates(c.s), c.expected);
}

class ButtonDrawTest : public SkinDirTest {};

// A hovered checkbox without checked images paints "background"; fonts and
// colours fall back towards normal.
TEST_F(ButtonDrawTest, PaintsFirstCandidateThatExists) {
    QImage red(10, 10, QImage::Format_RGB32), blue(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    WritePng("s/red.png", red);
    WritePng("s/blue.png", blue);
    CComponentInfo c;
    CResourceInfo bg, hover;
    bg.path = Root() + "s/red.png";
    hover.path = Root() + "s/blue.png";
    // Only background and hoverBackground images exist. A hovered checked button therefore finds
    // no checked image and paints the red normal background, while a hovered unchecked one paints
    // blue.
    c.resources = {{"background", bg}, {"hoverBackground", hover}};
    c.props = {{"textColor", "#010203"},   {"checkedTextColor", "#040506"}, {"font", "Sans"},
               {"highlightFont", "Serif"}, {"fillColor", "#00ff00"},        {"padding", "4 4"}};
    const ButtonLook look = ReadButtonLook(c);
    // The natural size is the background image's 10 x 10; the padding does not add to it.
    EXPECT_EQ(ButtonNaturalSize(look), QSize(10, 10));

    auto paint = [&](ButtonSituation s) {
        QImage canvas(10, 10, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        DrawButtonContent(painter, canvas.rect(), look, s, QString());
        return canvas;
    };
    EXPECT_EQ(paint({false, true, false, true}).pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_EQ(paint({false, true, false, false}).pixel(0, 0), QColor(Qt::blue).rgb());
    // With no hover, the centre pixel shows the fill colour.
    EXPECT_EQ(paint({false, false, false, false}).pixel(5, 5), QColor(Qt::green).rgb());

    // Checked hover takes checkedTextColor, and with no disabled colour a disabled button falls
    // back to textColor.
    EXPECT_EQ(ChooseButtonTextColor(look, {false, true, false, true}), MakeColorRef(4, 5, 6));
    EXPECT_EQ(ChooseButtonTextColor(look, {true, false, false, false}), MakeColorRef(1, 2, 3));
    // Hover picks highlightFont, but disabled wins over hover and gives back the plain font.
    EXPECT_EQ(ChooseButtonFont(look, {false, true, false, false})->family(), "Serif");
    EXPECT_EQ(ChooseButtonFont(look, {true, true, false, false})->family(), "Sans");
}

TEST_F(ButtonDrawTest, LyricLookComesFromLrcComp) {
    // Before any skin is loaded there is no lrcComp component to read.
    EXPECT_FALSE(ReadSkinLyricLook().hasComponent);
    WriteDoc(
        "dark/lrc.xml",
        "<style><item id='lrc'><prop id='textColor' value='#7D8894'/><prop id='font' value='Sans'/>"
        "<prop id='gap' value='-3'/><prop id='fontBold' value='true'/></item></style>"
        "<layout><id>106</id><components><item id='lrcComp'><style ref='lrc'/>"
        "<prop id='fontSize' value='16'/></item></components></layout>");
    // lrcComp in layout 106 takes its props from style 'lrc' through the ref and adds its own
    // fontSize of 16.
    ASSERT_TRUE(LoadSkin("dark"));
    const SkinLyricLook look = ReadSkinLyricLook();
    EXPECT_TRUE(look.hasComponent);
    EXPECT_EQ(look.fontColor, MakeColorRef(0x7D, 0x88, 0x94));
    EXPECT_FALSE(look.backColor.has_value());
    EXPECT_EQ(look.face, QString("Sans"));
    EXPECT_EQ(look.size, 16);
    // The negative gap of -3 becomes a row gap of 0.
    EXPECT_EQ(look.rowGap, 0);
    EXPECT_EQ(look.bold, true);
    // Background colour and italic are never set, so they stay empty optionals.
    EXPECT_FALSE(look.italic.has_value());
}

// The frame's top line stops before the caption and resumes after it.
TEST(GroupFrame, LeavesRoomForTheCaption) {
    CComponentInfo c;
    c.left = 10, c.top = 20, c.right = 150, c.bottom = 80;
    c.props = {{"borderColor", "#ff0000"}, {"textColor", "#0000ff"}, {"gap", "6"},
               {"text", "分组"},           {"font", "Sans"},         {"fontSize", "12"}};
    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    DrawGroupFrame(painter, c);
    painter.end();
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    EXPECT_EQ(canvas.pixel(12, 20), red);                 // first stretch of the top line
    EXPECT_EQ(canvas.pixel(17, 20) | 0xFF000000, white);  // between the stretch and the caption
    EXPECT_EQ(canvas.pixel(140, 20), red);                // top line after the caption
    EXPECT_EQ(canvas.pixel(10, 50), red);                 // left
    EXPECT_EQ(canvas.pixel(150, 50), red);                // right
    EXPECT_EQ(canvas.pixel(80, 80), red);                 // bottom
    bool captionInk = false;
    // The caption's blue ink sits in the break of the top line, starting past x 22 and spanning y
    // 20.
    for (int x = 22; x < 60; ++x)
        for (int y = 15; y < 35; ++y)
            captionInk =
                captionInk || (qBlue(canvas.pixel(x, y)) > 200 && qRed(canvas.pixel(x, y)) < 128);
    EXPECT_TRUE(captionInk);
}
