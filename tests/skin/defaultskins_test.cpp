// The skins shipped in skins/: both load, hold every window the player
// opens with the component names the windows bind, and every image they
// name exists.
#include "skin/skincatalog.h"
#include "skin/style.h"
#include "tests/skin/skintestutil.h"

#include <QFileInfo>

namespace {

// One window the player opens, given by its layout id, with the component ids its code binds. An
// empty list only requires the layout to exist.
struct Window {
    int id;
    std::vector<const char *> components;
};

const Window kWindows[] = {
    {102,
     {"title",
      "menu",
      "mini",
      "min",
      "close",
      "playEffectComp",
      "playTimeComp",
      "toggle_random",
      "toggle_repeat",
      "nowPlayingComp",
      "toggle_lrc",
      "toggle_pl",
      "toggle_ml",
      "playSliderComp",
      "previous",
      "play",
      "pause",
      "stop",
      "next",
      "sound_off",
      "volumeComp",
      "searchComp",
      "searchCompButton",
      "searchCompEdit",
      "sound_max"}},
    {178, {}},
    {106, {"lrcComp", "close", "top", "desk"}},
    {107,
     {"playAlbumComp", "playListComp", "playListMiscUISetup", "pl_add", "pl_del", "pl_mode",
      "pl_sync", "pl_list", "pl_mode2", "pl_change", "toggle_mylist", "toggle_navigator", "close"}},
    {148,
     {"close", "musicHomeLink", "myblogLink", "nervershowCheckbox", "goBack", "goForward",
      "refresh", "musicLiveWebPage"}},
    {154, {}},
    {183,
     {"play", "pause", "stop", "previous", "next", "set", "lock", "resume", "close", "deskLrcSkinA",
      "deskLrcSkinB", "deskLrcSkinC", "deskLrcSkinD", "deskLrcSkinE"}},
    {161,
     {"play", "pause", "stop", "previous", "next", "sound_off", "list", "resume", "min", "close",
      "nowPlayingComp", "volume"}},
    {164, {"volumeComp"}},
    {162,
     {"accountLabel", "passwordLabel", "accountInput", "accountInputButton", "accountInputEdit",
      "passwordInput", "passwordInputButton", "passwordInputEdit", "rememberPassword", "autoLogin",
      "loginButton", "localUseButton", "netConfig", "register", "getPassword"}},
    {171, {"close", "albumListComp", "okButton", "cancelButton"}},
    {181, {"close", "uploadLrcWebPage"}},
    {110, {"close"}},
    {177, {"close"}},
    {187,
     {"close", "eqEnable", "eqPreset", "eqCurve", "eqSlider0", "eqSlider1", "eqSlider2",
      "eqSlider3", "eqSlider4", "eqSlider5", "eqSlider6", "eqSlider7", "eqSlider8", "eqSlider9"}},
    {196,
     {"close", "hueSlider", "hueStrip", "hueValue", "transparencySlider", "transparencyValue",
      "hueReset"}},
    {189, {"close", "okButton", "cancelButton"}},
};

}  // namespace

// Points the skins root at the source tree's skins folder for each test. Teardown clears the
// loaded layouts and all image caches and resets the root, so nothing loaded in one test carries
// into the next.
class DefaultSkinsTest : public ::testing::Test {
protected:
    void SetUp() override { SetSkinsRoot(QString(QV_SOURCE_DIR) + "/skins"); }
    void TearDown() override {
        ClearLayouts();
        ClearAllSkinCaches();
        SetSkinsRoot(QString());
    }
};

TEST_F(DefaultSkinsTest, CatalogueHasTheDarkDefaultAndTheLightSkin) {
    const std::vector<CSkinInfo> catalog = LoadSkinCatalog();
    // The catalogue holds exactly two skins; dark comes first and is marked as the default.
    ASSERT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog[0].name, "dark");
    EXPECT_TRUE(catalog[0].isDefault);
    EXPECT_EQ(catalog[1].name, "light");
    for (const CSkinInfo &skin : catalog)
        EXPECT_TRUE(QFileInfo::exists(skin.preview)) << skin.preview.toStdString();
    // Each lyric scheme from A to E has two gradient bitmaps in common/desklrc, named like A_1.bmp
    // and A_2.bmp. Each one must load and be at least 16 pixels tall.
    for (char scheme = 'A'; scheme <= 'E'; ++scheme) {
        for (int part = 1; part <= 2; ++part) {
            const QString path =
                SkinsRoot() + QString("common/desklrc/%1_%2.bmp").arg(scheme).arg(part);
            const QImage gradient(path);
            EXPECT_FALSE(gradient.isNull()) << path.toStdString();
            EXPECT_GE(gradient.height(), 16);
        }
    }
}

TEST_F(DefaultSkinsTest, EveryWindowAndImageIsThereInBothSkins) {
    for (const char *skin : {"dark", "light"}) {
        SCOPED_TRACE(skin);
        ASSERT_TRUE(LoadSkin(skin));
        // Lists the style references that could not be resolved during loading; an empty list
        // means every reference in the skin resolved.
        EXPECT_EQ(UnresolvedStyleRefs(), QStringList());
        for (const Window &window : kWindows) {
            CLayoutInfo *layout = FindLayout(window.id);
            ASSERT_NE(layout, nullptr) << window.id;
            for (const char *name : window.components)
                EXPECT_NE(FindComponent(layout, name), nullptr) << window.id << " " << name;
        }
        // Checks every loaded layout, not only the listed windows. Each background item with a
        // path, and each component resource, must give an image; background items with an empty
        // path are skipped.
        for (int id : LayoutIds()) {
            CLayoutInfo *layout = FindLayout(id);
            for (const CBackgroundItem &item : layout->bgItems) {
                if (!item.path.isEmpty()) {
                    EXPECT_NE(GetImage(item.path, item.persist), nullptr)
                        << item.path.toStdString();
                }
            }
            for (const CComponentInfo &c : layout->components) {
                for (const CResourceInfo &r : c.resources)
                    EXPECT_NE(GetResourceImage(r), nullptr)
                        << id << " " << c.id.toStdString() << " " << r.path.toStdString();
            }
        }
        // The skin must supply a lyric component and set its font colour, highlight colour, back
        // colour, face and size.
        const SkinLyricLook look = ReadSkinLyricLook();
        EXPECT_TRUE(look.hasComponent);
        EXPECT_TRUE(look.fontColor && look.highlightColor && look.backColor && look.face &&
                    look.size);
    }
}
