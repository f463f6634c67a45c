/*
 * Runs the skin catalog against a temporary skins folder from SkinDirTest. Each folder holding a
 * skin.ini becomes an entry, with the default first and the rest by name. The second test switches
 * between two skins while a live window and the hue hooks watch. TearDown clears layouts and
 * caches, so catalog indexes refer only to folders the same test wrote.
 */
#include "skin/skincatalog.h"
#include "skin/abstractmusiceventdialog.h"
#include "tests/skin/skintestutil.h"

class SkinCatalogTest : public SkinDirTest {
protected:
    void Ini(const QString &folder, const QString &body) {
        Write(folder + "/skin.ini", ("[skin]\n" + body).toUtf8());
    }
};

TEST_F(SkinCatalogTest, ListsSkinsDefaultFirstThenByName) {
    Ini("beta", "title=Beta\ndefault=true\npreview=p\\small.png\nbaseColor=#3FB8AF\nliveSkin=-3\n");
    Ini("Alpha", "default=TRUE\nliveSkin=4\n");
    Ini("gamma", "title=Gamma\n");
    // A folder with no skin.ini is skipped, but "common" is still listed although its file lacks a
    // [skin] section, which makes four entries.
    Write("nofile/readme.txt", "x");
    Write("common/skin.ini", "[other]\ntitle=x\n");
    const std::vector<CSkinInfo> catalog = LoadSkinCatalog();
    ASSERT_EQ(catalog.size(), 4u);
    // "Alpha" comes first in listing order, so only it is the default.
    EXPECT_EQ(catalog[0].name, "Alpha");
    EXPECT_TRUE(catalog[0].isDefault);
    EXPECT_EQ(catalog[0].title, "未命名风格");
    EXPECT_EQ(catalog[0].liveSkin, 4);
    EXPECT_EQ(catalog[1].name, "beta");
    EXPECT_FALSE(catalog[1].isDefault);
    EXPECT_EQ(catalog[1].preview, Root() + "beta/p/small.png");
    EXPECT_EQ(catalog[1].baseColor, MakeColorRef(0x3F, 0xB8, 0xAF));
    // beta's negative liveSkin of -3 reads as kUnset, while Alpha's 4 is kept as written.
    EXPECT_EQ(catalog[1].liveSkin, kUnset);
    EXPECT_EQ(catalog[2].name, "common");
    EXPECT_EQ(catalog[3].name, "gamma");

    EXPECT_EQ(ChooseSkin(catalog, "gamma")->name, "gamma");
    // An unmatched name falls back to entry 0, the default, and an empty catalog yields no skin at
    // all.
    EXPECT_EQ(ChooseSkin(catalog, "Gamma")->name, "Alpha");  // case-sensitive
    EXPECT_FALSE(ChooseSkin({}, "gamma").has_value());
}

namespace {
class Listener : public CAbstractMusicEventDialog {
public:
    // Both skins define layout id 1, the value passed here, and Create() sizes the window from
    // that layout: 100 x 80 under "one".
    Listener() : CAbstractMusicEventDialog(1) {}
    void ArrangeComponents(bool, bool restyle) override { restyles += restyle; }
    void OnHueChanged(int angle) override { hues.push_back(angle); }
    int restyles = 0;
    std::vector<int> hues;
};
}  // namespace

TEST_F(SkinCatalogTest, SwitchingAndHueTellConfigurationAndWindows) {
    Ini("one", "title=One\n");
    Ini("two", "title=Two\n");
    WriteDoc("one/a.xml", "<layout><id>1</id><width>100</width><height>80</height></layout>");
    WriteDoc(
        "two/a.xml",
        "<layout><id>1</id><width>200</width><height>90</height>"
        "<bgitems><item backgroundColor='#ff0000' left='0' top='0' width='5' height='5'/></bgitems>"
        "</layout>");
    const std::vector<CSkinInfo> catalog = LoadSkinCatalog();
    EXPECT_EQ(StartSkin(catalog, "missing", 0), "one");
    Listener window;
    ASSERT_TRUE(window.Create());
    EXPECT_EQ(window.size(), QSize(100, 80));

    QStringList storedNames;
    std::vector<int> storedAngles;
    SetSkinEventHooks({[&](const QString &n) { storedNames << n; },
                       [&](int a) { storedAngles.push_back(a); }, nullptr});
    // Indexes 2 and -1 fall outside the two-entry catalog and fail without calling the name hook,
    // which afterwards holds only "two".
    EXPECT_FALSE(SwitchSkin(catalog, 2));
    EXPECT_FALSE(SwitchSkin(catalog, -1));
    EXPECT_TRUE(SwitchSkin(catalog, 1));
    EXPECT_EQ(storedNames, QStringList{"two"});
    EXPECT_EQ(window.size().width(), 200);  // not resizable: layout size

    SetHue(120);
    EXPECT_EQ(storedAngles, std::vector<int>{120});
    EXPECT_EQ(window.hues, std::vector<int>{120});
    // SetHue also retints layout background colours into the shifted field, and angle 0 brings
    // back the parsed red exactly.
    EXPECT_NE(FindLayout(1)->bgItems[0].shiftedBackgroundColor, MakeColorRef(255, 0, 0));
    SetHue(0);
    EXPECT_EQ(FindLayout(1)->bgItems[0].shiftedBackgroundColor, MakeColorRef(255, 0, 0));
    // Clearing the hooks keeps later code from calling lambdas that reference this test's locals.
    SetSkinEventHooks({});
}
