/*
 * Tests the skin layout reader. The parsers turn attribute text into ints, booleans, alignments
 * and colours. ComputeItemRect places an item inside a parent of a given size. LoadSkin reads the
 * top-level XML documents of a skin folder and of common into layouts, which FindLayout and
 * FindComponent look up. The load tests write documents through SkinDirTest and then check the
 * records: defaults, flattened components, how styles fold in, how a later skin replaces layouts,
 * and what broken or odd input gives.
 */
#include "skin/layout.h"
#include "platform/messagebox.h"
#include "tests/skin/skintestutil.h"

#include <QDir>
#include <QFileInfo>

TEST(LayoutValues, ConvertsDocumentTexts) {
    // Empty text gives kUnset; text after the digits is ignored, so "-12px" gives -12.
    EXPECT_EQ(ParseLayoutInt(""), kUnset);
    EXPECT_EQ(ParseLayoutInt("-12px"), -12);
    // "true" matches in any case, "1" reads as false, and empty text returns the given default.
    EXPECT_TRUE(ParseLayoutBool("TRUE", false));
    EXPECT_FALSE(ParseLayoutBool("1", true));
    EXPECT_TRUE(ParseLayoutBool("", true));
    // Alignment names match in any case; an unknown spelling such as "centre" gives kUnset.
    EXPECT_EQ(ParseLayoutAlign("Center"), kAlignCenter);
    EXPECT_EQ(ParseLayoutAlign("BOTTOM"), kAlignBottom);
    EXPECT_EQ(ParseLayoutAlign("centre"), kUnset);

    struct ColorCase {
        const char *text;
        ColorRef expected;
    };
    // A colour needs a leading '#' followed by either three hex digits, each doubled (#abc gives
    // AA BB CC), or six hex digits; anything else gives kNoColor.
    const ColorCase colors[] = {
        {"#3FB8AF", MakeColorRef(0x3F, 0xB8, 0xAF)},
        {"#abc", MakeColorRef(0xAA, 0xBB, 0xCC)},
        {"3FB8AF", kNoColor},
        {"#3FB8A", kNoColor},
        {"#12345G", kNoColor},
        {"", kNoColor},
    };
    for (const ColorCase &c : colors)
        EXPECT_EQ(ParseLayoutColor(c.text), c.expected) << c.text;
    // Red is kept in the low byte, so #102030 masked with 0xFF gives 0x10.
    EXPECT_EQ(ColorRefRed(ParseLayoutColor("#102030")), 0x10);  // red in the low byte
    EXPECT_EQ(ParseLayoutColor("#102030") & 0xFF, 0x10);
}

TEST(ItemGeometry, PlacesItemsByOffsetsSizesAndAlignment) {
    struct Case {
        const char *name;
        CItemGeometry item;
        QRect expected;  // x1, y1, width, height
    };
    // Builds a geometry from the four offsets, width and height, with horizontal and vertical
    // alignment left as kUnset unless they are given.
    auto G = [](int l, int t, int r, int b, int w, int h, int a = kUnset, int v = kUnset) {
        CItemGeometry g;
        g.left = l, g.top = t, g.right = r, g.bottom = b, g.width = w, g.height = h, g.align = a,
        g.valign = v;
        return g;
    };
    const int U = kUnset;
    // Each case is placed in a 300x200 parent with a default size of 16x12. With both left and
    // right set, the item stretches: width = 300 - 10 - 10 = 280. Centring wins over left: (300 -
    // 100) / 2 = 100. With only right and bottom set: x = 300 - 8 - 30 = 262, y = 200 - 4 - 30 =
    // 166. Sizes that are unset or not positive fall back to the defaults. Huge values are clamped
    // to 1 << 24.
    const Case cases[] = {
        {"left and right stretch", G(10, 5, 10, U, U, 20), QRect(10, 5, 280, 20)},
        {"center overrides left", G(37, 0, U, U, 100, 10, kAlignCenter), QRect(100, 0, 100, 10)},
        {"right only keeps its distance", G(U, U, 8, 4, 30, 30), QRect(262, 166, 30, 30)},
        {"nothing set uses defaults at 0,0", G(U, U, U, U, U, U), QRect(0, 0, 16, 12)},
        {"right alignment", G(U, U, U, U, 50, U, kAlignRight, kAlignBottom),
         QRect(250, 188, 50, 12)},
        {"middle", G(U, U, U, U, U, 100, U, kAlignMiddle), QRect(0, 50, 16, 100)},
        {"zero width falls back", G(0, 0, U, U, 0, -3), QRect(0, 0, 16, 12)},
        {"absurd values are clamped", G(2000000000, U, U, -2000000000, 2000000000, U),
         QRect(QPoint(1 << 24, 1 << 24), QPoint((1 << 24) - 1, (1 << 24) - 1))},
    };
    for (Case c : cases) {
        const QRect r = ComputeItemRect(300, 200, c.item, 16, 12);
        EXPECT_EQ(r, c.expected) << c.name;
    }
    // A right-anchored item follows the parent when it grows.
    CItemGeometry anchored = G(U, U, 8, U, 30, 30);
    // The first call places the item in a parent 300 wide. At width 400 the right offset of 8 is
    // kept, so left becomes 400 - 8 - 30 = 362.
    ComputeItemRect(300, 200, anchored, 0, 0);
    EXPECT_EQ(ComputeItemRect(400, 200, anchored, 0, 0).left(), 362);
    // Alignment results are stored in the item.
    CItemGeometry centred = G(U, U, U, U, 100, 10, kAlignCenter);
    // ComputeItemRect writes the computed left back into the item, so the centred position of 100
    // ends up in centred.left.
    ComputeItemRect(300, 200, centred, 0, 0);
    EXPECT_EQ(centred.left, 100);
}

class LayoutLoadTest : public SkinDirTest {};

TEST_F(LayoutLoadTest, ReadsLayoutsWithDefaultsAndComponents) {
    // The height is negative and the image path uses a backslash. Components nest, and the id 'b'
    // appears both nested and at the top level.
    WriteDoc("dark/main.xml",
             "<layout><id>102</id><title>Main</title><width>300</width><height>-4</height>"
             "<resize>true</resize><group>1</group><mainOfGroup>true</mainOfGroup>"
             "<bgitems><item path='images\\bg.png' left='0' top='0' right='0' bottom='0' "
             "stretch='true'/>"
             "<item backgroundColor='#102030' left='1' right='1' top='1' height='5'/></bgitems>"
             "<props><prop id='k' value='v'/></props>"
             "<components>"
             "<item id='a' display='none' checkbox='true' link='true' left='1' width='20'>"
             "  <prop id='text' value='A'/><resource id='normal' path='i.png' left='0' width='4' "
             "top='0' height='4' color='#fff'/>"
             "  <item id='inner' display='NONE'/>"
             "  <item id='b' display='None' tip='second'/>"
             "</item>"
             "<item id='b' tip='first'/>"
             "</components></layout>"
             "<layout><id>103</id><rememberWidth>TRUE</rememberWidth><rememberHeight>false</"
             "rememberHeight></layout>");
    ASSERT_TRUE(LoadSkin("dark"));
    CLayoutInfo *main = FindLayout(102);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->title, "Main");
    EXPECT_EQ(main->InitialWidth(), 300);
    // A height of -4 gives an initial height of 0. A layout without remember elements does not
    // remember its width but does remember its height.
    EXPECT_EQ(main->InitialHeight(), 0);
    EXPECT_FALSE(main->rememberWidth);
    EXPECT_TRUE(main->rememberHeight);
    EXPECT_TRUE(main->resize);
    EXPECT_EQ(main->group, 1);
    EXPECT_EQ(main->miniWidth, kUnset);
    ASSERT_EQ(main->bgItems.size(), 2u);
    // A relative path is resolved against the skin folder, with the backslash turned into a
    // forward slash.
    EXPECT_EQ(main->bgItems[0].path, Root() + "dark/images/bg.png");
    EXPECT_TRUE(main->bgItems[0].stretch);
    EXPECT_EQ(main->bgItems[1].backgroundColor, MakeColorRef(0x10, 0x20, 0x30));
    EXPECT_EQ(main->props.value("k"), "v");

    // Nested items are flattened; a nested id already present replaces the
    // earlier one, a later sibling replaces the nested one.
    ASSERT_EQ(main->components.size(), 3u);
    CComponentInfo *a = FindComponent(main, "a");
    ASSERT_NE(a, nullptr);
    // display='none' hides a component whatever its case.
    EXPECT_TRUE(a->IsHidden());
    EXPECT_TRUE(a->checkbox && a->link);
    EXPECT_EQ(a->props.value("text"), "A");
    EXPECT_EQ(a->resources.value("normal").path, Root() + "dark/i.png");
    EXPECT_EQ(a->resources.value("normal").width, 4);
    EXPECT_TRUE(FindComponent(main, "inner")->IsHidden());
    // The visible b with tip "first" is the top-level one; the nested, hidden b with tip "second"
    // did not survive.
    EXPECT_FALSE(FindComponent(main, "b")->IsHidden());
    EXPECT_EQ(FindComponent(main, "b")->tip, "first");

    CLayoutInfo *other = FindLayout(103);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->rememberWidth);
    EXPECT_FALSE(other->rememberHeight);
    EXPECT_EQ(FindLayout(999), nullptr);
}

TEST_F(LayoutLoadTest, FoldsStylesWithOwnValuesOnTop) {
    // A style in common is referenced as document.id, here shared.button; a style in the same
    // document is referenced by its bare id.
    WriteDoc(
        "common/shared.xml",
        "<style><item id='button'><prop id='textColor' value='#111'/><prop id='font' value='Sans'/>"
        "<resource id='background' path='common.png'/></item></style>");
    WriteDoc("dark/main.xml",
             "<style><item id='base'><prop id='textColor' value='#222'/><prop id='fontSize' "
             "value='14'/></item>"
             "<item id='accent'><prop id='textColor' value='#333'/><prop id='gap' "
             "value='3'/></item></style>"
             "<layout><id>1</id><components>"
             "<item id='plain'><style ref='base'/></item>"
             "<item id='later'><style ref='base accent'/></item>"
             "<item id='own'><style ref='accent base'/><prop id='textColor' value='#444'/></item>"
             "<item id='cross'><style ref='shared.button missing base'/></item>"
             "</components></layout>");
    ASSERT_TRUE(LoadSkin("dark"));
    CLayoutInfo *l = FindLayout(1);
    ASSERT_NE(l, nullptr);
    // References apply in order, and later ones override earlier ones: "base accent" gives #333. A
    // component's own prop beats every style, so "own" keeps #444 and still takes gap from accent.
    EXPECT_EQ(FindComponent(l, "plain")->props.value("textColor"), "#222");
    EXPECT_EQ(FindComponent(l, "later")->props.value("textColor"), "#333");
    EXPECT_EQ(FindComponent(l, "later")->props.value("fontSize"), "14");
    EXPECT_EQ(FindComponent(l, "own")->props.value("textColor"), "#444");
    EXPECT_EQ(FindComponent(l, "own")->props.value("gap"), "3");
    CComponentInfo *cross = FindComponent(l, "cross");
    // shared.button supplies the font and the resource, the missing ref is skipped, and base then
    // overrides textColor with #222. The resource path is resolved against the common folder.
    EXPECT_EQ(cross->props.value("font"), "Sans");
    EXPECT_EQ(cross->props.value("textColor"), "#222");
    EXPECT_EQ(cross->resources.value("background").path, Root() + "common/common.png");
    // Each unresolved ref is recorded as layout id, component id and qualified ref; a bare name is
    // qualified with its document's name, here main.
    EXPECT_EQ(UnresolvedStyleRefs(), QStringList{"1:cross:main.missing"});
}

TEST_F(LayoutLoadTest, LaterSkinReplacesLayoutsAndClearsTheOldOnes) {
    WriteDoc("common/c.xml", "<layout><id>5</id><title>common</title></layout>");
    WriteDoc("one/a.xml",
             "<layout><id>5</id><title>one</title></layout><layout><id>6</id></layout>");
    WriteDoc("two/a.xml", "<layout><id>7</id></layout>");
    ASSERT_TRUE(LoadSkin("one"));
    EXPECT_EQ(FindLayout(5)->title, "one");
    // Loading skin two drops skin one's layouts: id 5 comes back from common and id 6 is gone.
    ASSERT_TRUE(LoadSkin("two"));
    EXPECT_EQ(FindLayout(5)->title, "common");
    EXPECT_EQ(FindLayout(6), nullptr);
    EXPECT_NE(FindLayout(7), nullptr);
    // A skin folder that does not exist still loads, and the common layouts stay.
    ASSERT_TRUE(LoadSkin("does-not-exist"));  // contributes nothing
    EXPECT_NE(FindLayout(5), nullptr);
}

TEST_F(LayoutLoadTest, BrokenDocumentReportsAndStops) {
    WriteDoc("dark/a.xml", "<layout><id>1</id></layout>");
    Write("dark/b.xml", "<layouts><layout>");  // not well formed
    QString failedPath;
    // The installed handler replaces the default handler, which would end the process. It receives
    // the path of the broken document, and LoadSkin returns false.
    SkinLoadFailureHandler old =
        SetSkinLoadFailureHandler([&](const QString &path) { failedPath = path; });
    EXPECT_FALSE(LoadSkin("dark"));
    SetSkinLoadFailureHandler(old);
    EXPECT_TRUE(failedPath.endsWith("dark/b.xml"));
    EXPECT_NE(FindLayout(1), nullptr);  // what was read before stays usable
}

// The default handler shows the fixed message and ends the process with -1.
TEST_F(LayoutLoadTest, DefaultFailureEndsTheProcess) {
    Write("dark/b.xml", "<layouts>");
    // Exit code 255 is how the process status of -1 appears. The presenter writes the message text
    // to stderr so that EXPECT_EXIT can match it.
    EXPECT_EXIT(
        {
            SetMessagePresenter([](const MessageRequest &r) {
                fprintf(stderr, "%s", r.text.toUtf8().constData());
                return MessageAnswer::Ok;
            });
            LoadSkin("dark");
        },
        ::testing::ExitedWithCode(255), "加载XML资源失败。-_-//");
}

// Odd but well-formed documents load quietly and give sane records.
TEST_F(LayoutLoadTest, OddDocumentsLoadQuietly) {
    // A layout with no id is stored under kUnset. "12abc" reads as 12, the oversized width is
    // clamped to INT_MAX, and miniWidth "x" gives 0. Style refs are trimmed, and bare names are
    // qualified with the document name a. Only the first style element counts. A prop without an
    // id is stored under an empty key, and an item without an id can be found under "".
    WriteDoc("odd/a.xml",
             "<layout><title>no id</title></layout>"
             "<layout><id>12abc</id><width>99999999999</width><miniWidth>x</miniWidth>"
             "<components><item/><item id='c'><style ref='  c.c  missing '/><style ref='ignored'/>"
             "<prop value='no id'/><resource id='r' path=''/></item></components></layout>"
             "<style><item id='c'><prop id='p' value='1'/></item></style>");
    Write("odd/notes.txt", "not a document");
    Write("odd/sub/b.xml", "<broken");  // subfolders are not read
    ASSERT_TRUE(LoadSkin("odd"));
    CLayoutInfo *l = FindLayout(12);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->InitialWidth(), INT_MAX);
    EXPECT_EQ(l->miniWidth, 0);
    EXPECT_NE(FindLayout(kUnset), nullptr);
    CComponentInfo *c = FindComponent(l, "c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->styleRefs, (QStringList{"c.c", "a.missing"}));
    EXPECT_EQ(c->props.value(""), "no id");
    // A resource with an empty path gives no image.
    EXPECT_EQ(GetResourceImage(c->resources.value("r")), nullptr);
    EXPECT_NE(FindComponent(l, ""), nullptr);
}
