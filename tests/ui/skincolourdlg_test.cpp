// The skin-and-colour window on the offscreen platform with the real skin:
// the hue slider re-tints every open window while it moves and is stored,
// 0 gives the untinted skin back exactly, and the transparency slider
// stores the alpha of the transparency menu's steps and asks for it to be
// applied.
#include "ui/skincolourdlg.h"
#include "ui/equalizerdlg.h"

#include "app/playercore.h"
#include "skin/hue.h"
#include "skin/skincatalog.h"
#include "skin/stylebutton.h"
#include "skin/styleslider.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace {

class SkinColourWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString skins = QString(QV_SOURCE_DIR) + "/skins/";
        SetSkinsRoot(skins);
        ASSERT_EQ(StartSkin(LoadSkinCatalog(skins), "dark", 0), "dark");
        PathEnvironment env;
        env.home = m_dir.filePath("home");
        m_core = std::make_unique<PlayerCore>(std::make_unique<AppConfig>(ComputeAppPaths(
                                                  m_dir.filePath("install/QvTunaro"), env, true)),
                                              nullptr, nullptr, nullptr);
        m_window = std::make_unique<CSkinColourDlg>(m_core.get());
        ASSERT_TRUE(m_window->Init());
        m_window->show();
    }
    void TearDown() override {
        m_window.reset();
        SetHue(0);
        m_core.reset();
    }

    static void PressKey(QWidget *widget, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<PlayerCore> m_core;
    std::unique_ptr<CSkinColourDlg> m_window;
};

}  // namespace

TEST_F(SkinColourWindowTest, TheHueSliderTintsEveryWindowAndZeroRestoresIt) {
    CEqualizerDlg other(m_core.get());
    ASSERT_TRUE(other.Init());
    other.show();
    const QImage untinted = other.grab().toImage();

    // Page steps go through the slider's own messages.
    PressKey(m_window->HueSlider(), Qt::Key_PageUp);
    PressKey(m_window->HueSlider(), Qt::Key_PageUp);
    ASSERT_TRUE(WaitFor([] { return HueAngle() == 60; }, 10000));
    EXPECT_EQ(m_core->Config().hueAngle, 60);
    EXPECT_EQ(m_window->HueSlider()->Position(), 60);
    EXPECT_EQ(m_window->Control("hueValue")->Caption(), QStringLiteral("60°"));
    EXPECT_NE(other.grab().toImage(), untinted);

    PressKey(m_window->HueSlider(), Qt::Key_End);
    ASSERT_TRUE(WaitFor([] { return HueAngle() == 359; }, 10000));
    // "恢复原色": back to the skin's own colours, pixel for pixel.
    emit m_window->Control("hueReset")->clicked();
    EXPECT_EQ(HueAngle(), 0);
    EXPECT_EQ(m_core->Config().hueAngle, 0);
    EXPECT_EQ(m_window->HueSlider()->Position(), 0);
    EXPECT_EQ(other.grab().toImage(), untinted);
}

TEST_F(SkinColourWindowTest, TransparencyStepsStoreTheMenuAlphasAndAreApplied) {
    int applied = 0;
    m_window->SetTransparencyHandler([&] { ++applied; });
    struct Case {
        int key;
        int percent;
        int alpha;
        const char *caption;
    };
    const Case cases[] = {
        {Qt::Key_PageUp, 10, 230, "10%"},
        {Qt::Key_Right, 11, 227, "11%"},
        {Qt::Key_End, 90, 26, "90%"},
        {Qt::Key_Home, 0, 255, "不透明"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        const int before = applied;
        PressKey(m_window->TransparencySlider(), c.key);
        ASSERT_TRUE(WaitFor([&] { return applied > before; }, 10000));
        EXPECT_EQ(m_core->Config().transparent, c.alpha);
        EXPECT_EQ(m_window->Control("transparencyValue")->Caption(), QString::fromUtf8(c.caption));
    }
    // An alpha between the steps, or below the last one, shows the nearest.
    const std::pair<int, int> shown[] = {{179, 30}, {200, 22}, {0, 90}, {255, 0}};
    for (const auto &[alpha, percent] : shown) {
        m_core->Config().transparent = alpha;
        m_window->Reflect();
        EXPECT_EQ(m_window->TransparencySlider()->Position(), percent) << alpha;
    }
}
