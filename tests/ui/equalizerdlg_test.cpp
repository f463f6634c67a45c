// The equaliser window on the offscreen platform with the real skin and a
// real engine: presets, the switch and hand-moved sliders reach the
// configuration and the engine's equaliser, a change is heard in the
// playing track without reopening it, and the main window opens the window
// from its menu and carries it to the tray and back.
#include "ui/equalizerdlg.h"
#include "ui/maincommands.h"
#include "ui/qvtunarodlg.h"
#include "ui/skincolourdlg.h"

#include "app/playercore.h"
#include "playback/dshowplayerwrapper.h"
#include "skin/skincatalog.h"
#include "skin/stylebutton.h"
#include "skin/styleslider.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cmath>

namespace {

class EqualizerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString skins = QString(QV_SOURCE_DIR) + "/skins/";
        SetSkinsRoot(skins);
        ASSERT_EQ(StartSkin(LoadSkinCatalog(skins), "dark", 0), "dark");
        PathEnvironment env;
        env.home = m_dir.filePath("home");
        auto engine = std::make_unique<CDShowPlayerWrapper>(nullptr, QString(QV_DIST_DIR) + "/");
        m_core = std::make_unique<PlayerCore>(std::make_unique<AppConfig>(ComputeAppPaths(
                                                  m_dir.filePath("install/QvTunaro"), env, true)),
                                              std::move(engine), nullptr, nullptr);
        ASSERT_TRUE(m_core->Initialize());
        m_window = std::make_unique<CEqualizerDlg>(m_core.get());
        ASSERT_TRUE(m_window->Init());
        m_window->show();
    }
    void TearDown() override {
        m_window.reset();
        if (m_core)
            m_core->StopAll();
        m_core.reset();
    }

    AppConfig &Config() { return m_core->Config(); }
    CEqualizer &Engine() { return *m_core->Engine()->Equalizer(); }

    static int PresetIndex(const char *name) {
        const auto &presets = EqPresets();
        for (size_t i = 0; i < presets.size(); ++i)
            if (QString::fromUtf8(presets[i].name) == QString::fromUtf8(name))
                return static_cast<int>(i);
        return -1;
    }

    // The configuration, the engine and the window all hold these gains
    // and this switch.
    void ExpectEverywhere(const std::array<float, kEqBands> &gains, bool enabled) {
        EXPECT_EQ(Config().eqEnable, enabled ? 1 : 0);
        EXPECT_EQ(Engine().Enabled(), enabled);
        EXPECT_EQ(m_window->EnableBox()->IsChecked(), enabled);
        EXPECT_EQ(m_window->Curve()->ShowsEnabled(), enabled);
        for (int b = 0; b < kEqBands; ++b) {
            SCOPED_TRACE(b);
            EXPECT_NEAR(Config().eqValues[size_t(b)], gains[size_t(b)], 1e-6);
            EXPECT_NEAR(Engine().BandGain(b), gains[size_t(b)], 1e-6);
            EXPECT_EQ(m_window->BandSlider(b)->Position(),
                      CEqualizerDlg::SliderPositionOf(gains[size_t(b)]));
        }
    }

    static void Click(QWidget *widget) {
        const QPointF centre = QRectF(widget->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }

    static void PressKey(QWidget *widget, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<PlayerCore> m_core;
    std::unique_ptr<CEqualizerDlg> m_window;
};

}  // namespace

TEST_F(EqualizerWindowTest, PresetsSetTheGainsTheSwitchAndTheStyleEverywhere) {
    struct Case {
        const char *preset;
        bool enabled;
        int topSlider;  // band 9's slider: 16.8 dB lies beyond the range
    };
    const Case cases[] = {
        {"重高", true, 0},
        {"推荐配置", false, 120},  // all flat: off although chosen
        {"流行", true, 87},
        {"自定义", false, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preset);
        const int index = PresetIndex(c.preset);
        ASSERT_GE(index, 0);
        m_window->ChoosePreset(index);
        EXPECT_EQ(Config().eqStyle, index);
        ExpectEverywhere(ChooseEqPreset(index).gains, c.enabled);
        EXPECT_EQ(m_window->BandSlider(9)->Position(), c.topSlider);
        EXPECT_TRUE(m_window->PresetLink()->Caption().contains(QString::fromUtf8(c.preset)));
        // The menu checks the chosen entry only.
        int checked = 0;
        for (const MenuItemInfo &item : m_window->PresetMenuItems())
            if (item.checked) {
                ++checked;
                EXPECT_EQ(item.id - CEqualizerDlg::kPresetMenuBase, index);
            }
        EXPECT_EQ(checked, 1);
    }
    // A preset gain beyond the sliders' range is kept exactly.
    m_window->ChoosePreset(PresetIndex("重高"));
    EXPECT_FLOAT_EQ(Config().eqValues[9], 16.8f);
}

TEST_F(EqualizerWindowTest, AHandMovedSliderMakesTheSettingCustomAndTurnsItOn) {
    m_window->ChoosePreset(PresetIndex("自定义"));
    std::array<float, kEqBands> gains = Config().eqValues;
    CStyleSlider *slider = m_window->BandSlider(3);
    // Home goes through the slider's own message: the top, +12 dB.
    PressKey(slider, Qt::Key_Home);
    ASSERT_TRUE(WaitFor([&] { return Config().eqEnable == 1; }, 10000));
    gains[3] = 12.0f;
    ExpectEverywhere(gains, true);
    EXPECT_EQ(Config().eqStyle, 0);
    EXPECT_TRUE(m_window->PresetLink()->Caption().contains(QStringLiteral("自定义")));

    // From a preset: a step down changes that band by 0.1 dB only, and the
    // preset becomes custom; the curve passes through the new gain. Up
    // raises the gain although the slider's positions grow downwards.
    m_window->ChoosePreset(PresetIndex("摇滚"));
    gains = Config().eqValues;
    slider = m_window->BandSlider(6);
    PressKey(slider, Qt::Key_Down);
    EXPECT_EQ(Config().eqStyle, 0);
    gains[6] = -0.1f;
    ExpectEverywhere(gains, true);
    PressKey(m_window->BandSlider(8), Qt::Key_PageUp);
    gains[8] = 7.6f;
    ExpectEverywhere(gains, true);
    EXPECT_EQ(m_window->Curve()->BandPoints()[6].y(), m_window->Curve()->YOf(-0.1f));
    EXPECT_LT(m_window->Curve()->BandPoints()[6].y(), m_window->Curve()->YOf(-12.0f));

    // The switch turns it off and on without touching the gains.
    Click(m_window->EnableBox());
    ExpectEverywhere(gains, false);
    Click(m_window->EnableBox());
    ExpectEverywhere(gains, true);
}

TEST_F(EqualizerWindowTest, ThePlayingTrackIsEqualisedAtOnceWithoutReopening) {
    const QString wav = m_dir.filePath("low.wav");
    if (!MakeTone(wav, 30, 170))
        QV_SKIP_MISSING("sox");
    CMediaCoreController *engine = m_core->Engine();
    ASSERT_TRUE(engine->OpenAndPlay(wav, 0));
    // The peak of the last second of samples the tap saw.
    auto peak = [&] {
        std::vector<float> wave(4096);
        engine->GetWaveData(wave.data(), int(wave.size()), 0);
        float most = 0;
        for (float v : wave)
            most = std::max(most, std::fabs(v));
        return most;
    };
    ASSERT_TRUE(WaitFor([&] { return engine->GetState() == Playing && peak() > 0.05f; }, 20000));
    const float flat = peak();
    const double positionBefore = engine->GetPosition();

    // A boost of the low bands: the tone grows while it plays on.
    m_window->ChoosePreset(PresetIndex("重低"));
    EXPECT_TRUE(WaitFor([&] { return peak() > flat * 1.2f; }, 20000))
        << "flat " << flat << " now " << peak();
    EXPECT_EQ(engine->GetState(), Playing);
    EXPECT_GT(engine->GetPosition(), positionBefore);

    // Off again: the tone comes back.
    Click(m_window->EnableBox());
    EXPECT_TRUE(WaitFor([&] { return std::fabs(peak() - flat) < flat * 0.05f; }, 20000));
    EXPECT_EQ(engine->GetState(), Playing);
}

TEST_F(EqualizerWindowTest, TheMainWindowOpensItAndTakesItToTheTrayAndBack) {
    m_window.reset();
    CQvTunaroDlg main(m_core.get(), nullptr);
    ASSERT_TRUE(main.Init());
    ASSERT_TRUE(main.EnterMainStage());
    ASSERT_FALSE(main.EqualizerWindow());
    main.OnCommand(kMenuEqualiser);
    CEqualizerDlg *window = main.EqualizerWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_LE((window->geometry().center() - main.geometry().center()).manhattanLength(), 2);

    // The skin-and-colour window's transparency reaches the whole group at
    // once.
    main.OnCommand(kMenuSkinAndColour);
    ASSERT_TRUE(main.SkinColourWindow());
    EXPECT_TRUE(main.SkinColourWindow()->isVisible());
    main.SkinColourWindow()->SetTransparencyPercent(30);
    EXPECT_EQ(Config().transparent, 179);
    for (const QWidget *shown : {static_cast<QWidget *>(&main), static_cast<QWidget *>(window)})
        EXPECT_NEAR(shown->windowOpacity(), 179 / 255.0, 0.01);

    main.MinimiseToTray();
    EXPECT_FALSE(window->isVisible());
    main.ShowPlayer();
    EXPECT_TRUE(window->isVisible());

    // Closed by its button, it stays away when the player comes back.
    Click(window->CloseButton());
    EXPECT_FALSE(window->isVisible());
    main.MinimiseToTray();
    main.ShowPlayer();
    EXPECT_FALSE(window->isVisible());
    main.OnCommand(kMenuEqualiser);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(main.EqualizerWindow(), window);
}
