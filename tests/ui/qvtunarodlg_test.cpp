// The main window on the offscreen platform with the real skin, the real
// player core and engine (null audio output): commands, sliders, the wheel,
// the hand-over from a second start, and playback driven by the window's
// own timers.
#include "ui/qvtunarodlg.h"

#include "library/albumstore.h"
#include "library/musicentry.h"
#include "net/downloadbridge.h"
#include "playback/dshowplayerwrapper.h"
#include "skin/layout.h"
#include "skin/skincatalog.h"
#include "skin/stylebutton.h"
#include "skin/stylemirrortextbox.h"
#include "skin/styleslider.h"
#include "tests/common/testutil.h"
#include "ui/playeffectcomponent.h"
#include "ui/playtimecomponent.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString skins = QString(QV_SOURCE_DIR) + "/skins/";
        SetSkinsRoot(skins);
        const auto catalog = LoadSkinCatalog(skins);
        ASSERT_EQ(StartSkin(catalog, "dark", 0), "dark");
        QDir().mkpath(m_dir.filePath("dl"));
        DownloadBridgeOptions options;
        options.installDir = QString(QV_DIST_DIR) + "/";
        options.socketPath = m_dir.filePath("kettrel.sock");
        options.freeSpaceMb = [](const QString &) { return qint64(1000); };
        options.systemProxy = [] { return SystemProxy{}; };
        m_bridge = std::make_unique<CDownloadBridge>(options);

        AlbumStorage storage;
        storage.configDir = m_dir.filePath("config") + "/";
        storage.userDataDir = m_dir.filePath("data") + "/";
        m_store = std::make_unique<AlbumStore>(storage);
        Album *album = m_store->InsertAlbum(m_store->NewAlbum(), 0);
        m_store->SetCurrentAlbumId(album->Id());

        PathEnvironment env;
        env.home = m_dir.filePath("home");
        auto config = std::make_unique<AppConfig>(
            ComputeAppPaths(m_dir.filePath("install/QvTunaro"), env, true));
        config->downloadPath = m_dir.filePath("dl");
        auto engine =
            std::make_unique<CDShowPlayerWrapper>(m_bridge.get(), QString(QV_DIST_DIR) + "/");
        m_core = std::make_unique<PlayerCore>(std::move(config), std::move(engine), m_bridge.get(),
                                              m_store.get());
        ASSERT_TRUE(m_core->Initialize());
        m_window = std::make_unique<CQvTunaroDlg>(m_core.get(), m_store.get());
        ASSERT_TRUE(m_window->Init());
        m_window->show();
    }

    void TearDown() override {
        m_window.reset();
        if (m_core)
            m_core->StopAll();
        m_core.reset();
        m_store.reset();
    }

    // A sine tone of the given length as MP3 (sox, then lame).
    QString Tone(const QString &name, double seconds) {
        const QString wav = m_dir.filePath(name + ".wav");
        const QString mp3 = m_dir.filePath(name + ".mp3");
        if (!RunTool("sox", {"-n", "-r", "44100", "-c", "2", wav, "synth", QString::number(seconds),
                             "sine", "440"}) ||
            !RunTool("lame", {"--quiet", "-b", "64", wav, mp3}))
            return {};
        return mp3;
    }

    AppConfig &Config() { return m_core->Config(); }

    QTemporaryDir m_dir;
    std::unique_ptr<CDownloadBridge> m_bridge;
    std::unique_ptr<AlbumStore> m_store;
    std::unique_ptr<PlayerCore> m_core;
    std::unique_ptr<CQvTunaroDlg> m_window;
};

}  // namespace

TEST_F(MainWindowTest, ModeCommandsChangeTheConfigurationTheQueueAndTheButtons) {
    struct Case {
        int command;
        int playModeBefore;
        int playModeAfter;
        bool shuffle;
    };
    const Case cases[] = {
        {kIdRandom, 1, 2, true}, {kIdRandom, 2, 1, false}, {kIdRandom, 0, 2, true},
        {32880, 2, 0, false},    {32882, 0, 1, false},     {32881, 1, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        Config().playMode = c.playModeBefore;
        m_window->OnCommand(c.command);
        EXPECT_EQ(Config().playMode, c.playModeAfter);
        EXPECT_EQ(m_core->Queue().Random(), c.shuffle);
        EXPECT_EQ(m_window->Button(kIdRandom)->IsChecked(), c.playModeAfter == 2);
    }
    // A mode that is already set changes nothing (the queue keeps its order).
    m_core->Queue().SetRandom(true);
    Config().playMode = 0;
    m_window->OnCommand(32880);
    EXPECT_TRUE(m_core->Queue().Random());

    Config().repeat = 1;
    m_window->OnCommand(kIdRepeat);
    EXPECT_EQ(Config().repeat, 0);
    EXPECT_FALSE(m_core->Queue().Repeat());
    EXPECT_FALSE(m_window->Button(kIdRepeat)->IsChecked());
    m_window->OnCommand(32883);
    EXPECT_EQ(Config().repeat, 1);
    EXPECT_TRUE(m_core->Queue().Repeat());

    // Transparency presets: 0 % is opaque, 30 % gives 255 - 76.
    m_window->OnCommand(32892);
    EXPECT_EQ(Config().transparent, 255);
    m_window->OnCommand(32895);
    EXPECT_EQ(Config().transparent, 179);
    m_window->OnCommand(32901);
    EXPECT_EQ(Config().transparent, 255 - 229);

    // Satellite toggles flip the setting and the button.
    Config().showPl = 1;
    m_window->OnCommand(kIdTogglePl);
    EXPECT_EQ(Config().showPl, 0);
    EXPECT_FALSE(m_window->Button(kIdTogglePl)->IsChecked());
}

TEST_F(MainWindowTest, VolumeFromWheelSlidersAndCommandsIsClampedAndUnmutes) {
    struct Case {
        int before;
        std::function<void()> action;
        int after;
    };
    const Case cases[] = {
        {97, [&] { m_window->OnWheelSteps(1); }, 100},
        {3, [&] { m_window->OnWheelSteps(-1); }, 0},
        {50, [&] { m_window->OnWheelSteps(1); }, 55},
        {90, [&] { m_window->OnCommand(32877); }, 100},
        {10, [&] { m_window->OnCommand(32878); }, 0},
        {20, [&] { m_window->OnCommand(kIdSoundMax); }, 100},
        {20, [&] { m_window->OnSliderMessage(WM_SLIDER_MOVING, kIdVolumeSlider, 40); }, 40},
        {20, [&] { m_window->OnSliderMessage(WM_SLIDER_CHANGED, kIdVolumeSlider, 130); }, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        Config().volume = c.before;
        Config().mute = 1;
        c.action();
        EXPECT_EQ(Config().volume, c.after);
        EXPECT_EQ(Config().mute, 0);
        EXPECT_EQ(m_window->VolumeSlider()->Position(), c.after);
    }
    // The mute button reflects the core's mute flag on the next tick.
    m_window->OnCommand(kIdSoundOff);
    m_window->OnPlayTick();
    EXPECT_EQ(m_window->Button(kIdSoundOff)->IsChecked(), Config().mute != 0);
    EXPECT_EQ(m_window->VolumeSlider()->Position(), Config().mute ? 0 : Config().volume);
}

TEST_F(MainWindowTest, HandOverAddsToTheCurrentAlbumAndPlaysThroughTheWindowTimers) {
    const QString a = Tone("first", 3), b = Tone("second", 3);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    Album *album = m_store->FindAlbum(m_store->CurrentAlbumId());
    EXPECT_FALSE(m_window->OnHandOverText("openUrl&x&y"));  // a web command, not a hand-over
    EXPECT_TRUE(m_window->OnHandOverText("add " + b));
    ASSERT_EQ(album->Count(), 1);
    EXPECT_EQ(m_core->PlayState(), 0);
    EXPECT_TRUE(m_window->Button(kIdPlay)->isVisible());

    Config().repeat = 1;
    Config().playMode = 1;
    EXPECT_TRUE(m_window->OnHandOverText("play  " + a + " "));
    ASSERT_EQ(album->Count(), 2);
    ASSERT_EQ(m_core->Queue().Current(), album->EntryAt(1));
    ASSERT_TRUE(WaitFor([&] { return m_core->PlayState() == 5; }, 10000));
    EXPECT_TRUE(m_window->Button(kIdPause)->isVisible());
    EXPECT_FALSE(m_window->Button(kIdPlay)->isVisible());
    EXPECT_TRUE(WaitFor(
        [&] {
            return m_window->Caption().contains("QvTunaro") && m_window->Caption() != "QvTunaro";
        },
        3000));
    EXPECT_EQ(m_window->NowPlaying()->Text(), album->EntryAt(1)->DisplayName());

    // The spectrum of a playing tone lights some columns; the clock runs.
    EXPECT_EQ(m_window->Spectrum()->Columns(), 36);
    EXPECT_TRUE(WaitFor(
        [&] {
            for (int level : m_window->Spectrum()->Levels())
                if (level > kSpectrumNoLevel)
                    return true;
            return false;
        },
        5000));
    EXPECT_TRUE(WaitFor([&] { return m_window->TimeDisplay()->Seconds() >= 1; }, 5000));

    // Pause and play again through the same button pair.
    m_window->OnCommand(kIdPause);
    ASSERT_TRUE(WaitFor([&] { return m_core->PlayState() == 6; }, 5000));
    EXPECT_TRUE(m_window->Button(kIdPlay)->isVisible());
    m_window->OnCommand(kIdPlay);
    ASSERT_TRUE(WaitFor([&] { return m_core->PlayState() == 5; }, 5000));

    // Next wraps to the first entry (in order, repeat on).
    m_window->OnCommand(kIdNext);
    ASSERT_TRUE(WaitFor(
        [&] { return m_core->Queue().Current() == album->EntryAt(0) && m_core->PlayState() == 5; },
        10000));

    m_window->OnCommand(kIdStop);
    EXPECT_TRUE(m_core->StoppedByUser());
    ASSERT_TRUE(WaitFor([&] { return m_window->Button(kIdPlay)->isVisible(); }, 5000));
}

TEST_F(MainWindowTest, TheEighthBufferingReportPlaysTheNextEntry) {
    const QString a = Tone("a", 1), b = Tone("b", 1);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_TRUE(m_window->OnHandOverText("add " + a));
    EXPECT_TRUE(m_window->OnHandOverText("add " + b));
    Album *album = m_store->FindAlbum(m_store->CurrentAlbumId());
    m_core->Queue().SetEntries({album->EntryAt(0), album->EntryAt(1)}, 0);
    m_window->OnPlayState(1);
    for (int i = 0; i < 7; ++i)
        m_window->OnPlayState(3);
    EXPECT_EQ(m_window->NowPlaying()->Text(), QStringLiteral("文件缓冲中..."));
    EXPECT_EQ(m_core->Queue().Current(), album->EntryAt(0));
    m_window->OnPlayState(3);
    EXPECT_EQ(m_core->Queue().Current(), album->EntryAt(1));
    EXPECT_EQ(m_window->BufferingCount(), 0);  // the next track starts counting afresh
    m_core->Stop();
}

TEST_F(MainWindowTest, SpectrumColumnsRowsAndPeaksFollowTheSkin) {
    CPlayEffectComponent *spectrum = m_window->Spectrum();
    // The dark skin's "playEffectComp": 36 columns, 9 rows.
    EXPECT_EQ(spectrum->Columns(), 36);
    EXPECT_EQ(spectrum->Rows(), 9);
    // Nothing playing: every level and peak stays at "none".
    spectrum->Refresh();
    for (int level : spectrum->Levels())
        EXPECT_EQ(level, kSpectrumNoLevel);
    // Double-click cycles 0 → 1 → -1 → 0, stored in the configuration.
    Config().playEffect = 0;
    for (int expected : {1, -1, 0}) {
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(spectrum, &dbl);
        EXPECT_EQ(Config().playEffect, expected);
        EXPECT_EQ(spectrum->Mode(), expected);
    }
}

TEST_F(MainWindowTest, TrayClickHidesAnActivePlayerAndBringsItBack) {
    const qint64 now = 1000;
    // Visible and not deactivated in this second (the player was not just
    // in front): the click brings it forward and it stays.
    m_window->SetDeactivatedAt(now - 5);
    m_window->OnTrayClick(now);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->isMinimized());
    // The click itself took the focus from the visible player (deactivated
    // in the same second): it goes to the tray (minimised without one).
    m_window->SetDeactivatedAt(now + 1);
    m_window->OnTrayClick(now + 1);
    EXPECT_TRUE(!m_window->isVisible() || m_window->isMinimized());
    // A second click brings it back.
    m_window->OnTrayClick(now + 1);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->isMinimized());
}
