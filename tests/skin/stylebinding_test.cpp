/*
 * Checks that a dialog binding its controls to named items of a skin layout takes their place,
 * size, visibility, caption and colours from that document, and that styled values are read again
 * on a hue change. SetUp writes an image and a layout into the "dark" skin folder and loads it
 * before each test. The test expects every bound value to be in place once Create returns.
 * ArrangeComponents is then called directly to show what its restyle flag changes.
 */
#include "skin/abstractlayoutdialog.h"
#include "skin/stylebutton.h"
#include "skin/stylelistctrl.h"
#include "skin/styleslider.h"
#include "tests/skin/stylecontroltestutil.h"

namespace {

// A dialog that binds its controls the way every skinned window does.
class BindingDialog : public CAbstractLayoutDialog {
public:
    // The 5 given to the base is the same value as the <id> of the layout that SetUp writes.
    BindingDialog() : CAbstractLayoutDialog(5) {
        button = new CStyleButton(this);
        slider = new CStyleSlider(this);
        list = new CStyleListCtrl(this);
        list->InsertColumn(0, "Title", kTextLeft, 100);
        list->AddRow(StyleListRow(1));
    }
    // The first flag is ignored here; restyle decides whether a control reads its style again or
    // only its place.
    void ArrangeComponents(bool, bool restyle) override {
        button->Bind(*this, "play", restyle);
        slider->Bind(*this, "progress", restyle);
        list->Bind(*this, "tracks", restyle);
    }
    CStyleButton *button;
    CStyleSlider *slider;
    CStyleListCtrl *list;
};

}  // namespace

class StyleBindingTest : public StyleControlTest {
protected:
    void SetUp() override {
        StyleControlTest::SetUp();
        QImage play(24, 20, QImage::Format_ARGB32);
        play.fill(Qt::green);
        WritePng("dark/play.png", play);
        // Item "play" has no size, so it takes its image's 24 by 20; "progress" has display none;
        // "tracks" is held 0 from the right and bottom edges of the 300 by 200 layout.
        WriteDoc("dark/a.xml",
                 "<layout><id>5</id><width>300</width><height>200</height><components>"
                 "<item id='play' left='10' top='10'><resource id='background' path='play.png'/>"
                 "<prop id='text' value='Play'/></item>"
                 "<item id='progress' display='none' left='0' top='40' width='100' height='10'/>"
                 "<item id='tracks' left='0' top='60' right='0' bottom='0'>"
                 "<prop id='backgroundColorEven' value='#3FB8AF'/><prop id='lineHeight' "
                 "value='22'/></item>"
                 "</components></layout>");
        ASSERT_TRUE(LoadSkin("dark"));
    }
};

TEST_F(StyleBindingTest, BindPlacesShowsAndRestylesWithTheHue) {
    BindingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.button->geometry(), QRect(10, 10, 24, 20));  // natural size from the image
    EXPECT_EQ(dialog.button->Caption(), "Play");
    EXPECT_FALSE(dialog.slider->isVisibleTo(&dialog));
    // Width 300 - 0 - 0 = 300 and height 200 - 60 - 0 = 140, from the right and bottom anchors.
    EXPECT_EQ(dialog.list->geometry(), QRect(0, 60, 300, 140));
    EXPECT_EQ(dialog.list->RowHeight(), 22);
    const QColor plain = dialog.list->RowBackground(0, false);
    EXPECT_EQ(plain, QColor(0x3F, 0xB8, 0xAF));

    // A hue change re-reads every value: the colour comes back tinted.
    SetHueAngle(120);
    // OnHueChanged is expected to restyle, so the even row colour comes back through TintColor.
    dialog.OnHueChanged(120);
    EXPECT_NE(dialog.list->RowBackground(0, false), plain);
    EXPECT_EQ(dialog.list->RowBackground(0, false),
              ColorRefToQColor(TintColor(MakeColorRef(0x3F, 0xB8, 0xAF))));

    // Without restyle only the place is read again.
    SetHueAngle(0);
    // With restyle false the tinted colour stays even though the hue is back to 0; only restyle
    // true restores the plain value.
    dialog.ArrangeComponents(false, false);
    EXPECT_NE(dialog.list->RowBackground(0, false), plain);
    dialog.ArrangeComponents(false, true);
    EXPECT_EQ(dialog.list->RowBackground(0, false), plain);
}
