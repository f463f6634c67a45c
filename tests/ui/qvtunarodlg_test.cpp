// The main window on the offscreen platform with the real skin, the real
// player core and engine (null audio output): commands, sliders, the wheel,
// the hand-over from a second start, and playback driven by the window's
// own timers.
#include "ui/qvtunarodlg.h"
#include "ui/traylistener.h"

#include "library/albumstore.h"
#include "library/musicentry.h"
#include "net/downloadbridge.h"
#include "platform/messagebox.h"
#include "playback/dshowplayerwrapper.h"
#include "skin/layout.h"
#include "skin/skincatalog.h"
#include "skin/stylebutton.h"
#include "skin/styleedit.h"
#include "skin/styleinput.h"
#include "skin/stylemirrortextbox.h"
#include "skin/stylepopupmenu.h"
#include "skin/styleslider.h"
#include "tests/common/playerinstall.h"
#include "tests/common/testutil.h"
#include "ui/playeffectcomponent.h"
#include "ui/playlistcomponent.h"
#include "ui/playtimecomponent.h"

#include "app/playstate.h"
#include "platform/gui/globalhotkeys.h"
#include "platform/mpris.h"
#include "ui/closereminddlg.h"
#include "ui/commandtable.h"
#include "ui/desktoplrcdlg.h"
#include "ui/hotkeylistener.h"
#include "ui/livedlg.h"
#include "ui/lyricdlg.h"
#include "ui/mainmenu.h"
#include "ui/minidlg.h"
#include "ui/mprislistener.h"
#include "ui/playlistdlg.h"
#include "ui/windowrects.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolTip>

#include <functional>
#include <map>

namespace {

// The service's entry lookup: every id names a local file of the test.
class LookupServices : public CPlayerServices {
public:
    std::vector<std::unique_ptr<MusicEntry>> LookUpEntries(const QString &method,
                                                           const QStringList &first,
                                                           const QStringList &) override {
        std::vector<std::unique_ptr<MusicEntry>> entries;
        lastMethod = method;
        for (const QString &id : first)
            if (files.count(id)) {
                auto entry = EntryFromText(files.at(id));
                if (entry)
                    entries.push_back(std::move(entry));
            }
        return entries;
    }
    std::map<QString, QString> files;
    QString lastMethod;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString skins = QString(QV_SOURCE_DIR) + "/skins/";
        SetSkinsRoot(skins);
        const auto catalog = LoadSkinCatalog(skins);
        ASSERT_EQ(StartSkin(catalog, "dark", 0), "dark");
        QDir().mkpath(m_dir.filePath("dl"));
        DownloadBridgeOptions options;
        options.installDir = m_dir.filePath("downloader") + "/";
        ASSERT_TRUE(InstallDownloaderUnderTestName(options.installDir));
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
        auto services = std::make_unique<LookupServices>();
        m_services = services.get();
        m_core = std::make_unique<PlayerCore>(std::move(config), std::move(engine), m_bridge.get(),
                                              m_store.get(), std::move(services));
        ASSERT_TRUE(m_core->Initialize());
        m_window = std::make_unique<CQvTunaroDlg>(m_core.get(), m_store.get());
        ASSERT_TRUE(m_window->Init());
        ASSERT_TRUE(m_window->EnterMainStage());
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
        const QString mp3 = m_dir.filePath(name + ".mp3");
        return MakeTone(mp3, seconds, 440) ? mp3 : QString();
    }

    AppConfig &Config() { return m_core->Config(); }

    // A global hot key pressed, as the key grab reports it.
    void PressHotKey(int id) { emit m_window->HotKeys()->Keys()->activated(id); }
    // Gone to the tray: hidden where a tray icon can bring it back,
    // minimised where the desktop has no tray.
    bool InTray() const {
        if (m_window->Tray() && m_window->Tray()->Icon())
            return !m_window->isVisible();
        return m_window->isVisible() && m_window->isMinimized();
    }
    bool Shown() const { return m_window->isVisible() && !m_window->isMinimized(); }

    Album *CurrentAlbum() const { return m_store->FindAlbum(m_store->CurrentAlbumId()); }
    // Hands text over as a second start would, and waits until the current
    // album holds count entries.
    bool HandOver(const QString &text, int count) {
        m_window->OnHandOverText(text);
        return WaitFor([&] { return CurrentAlbum()->Count() == count; }, 10000);
    }

    QTemporaryDir m_dir;
    LookupServices *m_services = nullptr;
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
        {kIdRandom, 1, 2, true},         {kIdRandom, 2, 1, false},
        {kIdRandom, 0, 2, true},         {kMenuModeSingle, 2, 0, false},
        {kMenuModeInOrder, 0, 1, false}, {kMenuModeShuffle, 1, 2, true},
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
    Config().playMode = kPlayModeSingle;
    m_window->OnCommand(kMenuModeSingle);
    EXPECT_TRUE(m_core->Queue().Random());

    Config().repeat = 1;
    m_window->OnCommand(kIdRepeat);
    EXPECT_EQ(Config().repeat, 0);
    EXPECT_FALSE(m_core->Queue().Repeat());
    EXPECT_FALSE(m_window->Button(kIdRepeat)->IsChecked());
    m_window->OnCommand(kMenuRepeat);
    EXPECT_EQ(Config().repeat, 1);
    EXPECT_TRUE(m_core->Queue().Repeat());

    // Transparency presets: 0 % is opaque, 30 % gives 255 - 76.
    m_window->OnCommand(kMenuTransparentFirst);
    EXPECT_EQ(Config().transparent, 255);
    m_window->OnCommand(kMenuTransparentFirst + 3);
    EXPECT_EQ(Config().transparent, 179);
    m_window->OnCommand(kMenuTransparentLast);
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
        {90, [&] { m_window->OnCommand(kMenuVolumeUp); }, 100},
        {10, [&] { m_window->OnCommand(kMenuVolumeDown); }, 0},
        {20, [&] { m_window->OnCommand(kIdSoundMax); }, 100},
        {20, [&] { m_window->OnSliderMessage(WM_SLIDER_MOVING, kIdVolumeSlider, 40); }, 40},
        {20, [&] { m_window->OnSliderMessage(WM_SLIDER_CHANGED, kIdVolumeSlider, 130); }, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        Config().volume = c.before;
        Config().mute = 1;
        m_core->Engine()->SetMute(true);
        c.action();
        EXPECT_EQ(Config().volume, c.after);
        EXPECT_EQ(Config().mute, 0);
        EXPECT_EQ(m_window->VolumeSlider()->Position(), c.after);
        // What is heard follows, muted or not before.
        EXPECT_EQ(m_core->Engine()->GetVolume(), c.after);
    }
    // From volume 0 (the engine's mute) a step up is heard again.
    m_window->OnSliderMessage(WM_SLIDER_CHANGED, kIdVolumeSlider, 0);
    EXPECT_EQ(m_core->Engine()->GetVolume(), 0);
    m_window->OnWheelSteps(1);
    EXPECT_EQ(m_core->Engine()->GetVolume(), 5);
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
    Album *album = CurrentAlbum();
    m_window->OnHandOverText("openUrl&x&y");  // a malformed web command: ignored
    m_window->OnHandOverText("add");          // no space: not an add either
    EXPECT_FALSE(m_window->PlayListWindow()->TrackList()->IsAdding());
    ASSERT_TRUE(HandOver("add " + b, 1));
    EXPECT_EQ(m_core->PlayState(), kPlayIdle);
    EXPECT_TRUE(m_window->Button(kIdPlay)->isVisible());

    Config().repeat = 1;
    Config().playMode = 1;
    Config().playEffect = kVisualiserSpectrum;
    ASSERT_TRUE(HandOver("play  " + a + " ", 2));
    ASSERT_TRUE(WaitFor([&] { return m_core->Queue().Current() == album->EntryAt(1); }, 5000));
    ASSERT_TRUE(WaitFor([&] { return m_core->PlayState() == kPlayPlaying; }, 10000));
    EXPECT_TRUE(m_window->Button(kIdPause)->isVisible());
    EXPECT_FALSE(m_window->Button(kIdPlay)->isVisible());
    // The caption names the track and stays still; the name fits and rests.
    const QString caption = album->EntryAt(1)->DisplayName() + " - QvTunaro";
    EXPECT_TRUE(WaitFor([&] { return m_window->Caption() == caption; }, 3000));
    EXPECT_EQ(m_window->NowPlaying()->Text(), album->EntryAt(1)->DisplayName());
    EXPECT_FALSE(m_window->NowPlaying()->IsScrolling());
    m_window->OnPlayTick();
    EXPECT_EQ(m_window->Caption(), caption);
    // The total time and the format line of the tone.
    EXPECT_TRUE(WaitFor([&] { return m_window->TimeDisplay()->Duration() == 3; }, 3000));
    // (The bitrate is the file's average, about the 128 kbps it was made at.)
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^MP3 · 1[23]\\d kbps · 44.1 kHz · 立体声$"))
                    .match(m_window->FormatLine()->Caption())
                    .hasMatch())
        << m_window->FormatLine()->Caption().toStdString();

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
    ASSERT_TRUE(WaitFor([&] { return m_core->PlayState() == kPlayPaused; }, 5000));
    EXPECT_TRUE(m_window->Button(kIdPlay)->isVisible());
    m_window->OnCommand(kIdPlay);
    ASSERT_TRUE(WaitFor([&] { return m_core->PlayState() == kPlayPlaying; }, 5000));

    // Next wraps to the first entry (in order, repeat on).
    m_window->OnCommand(kIdNext);
    ASSERT_TRUE(WaitFor(
        [&] {
            return m_core->Queue().Current() == album->EntryAt(0) &&
                   m_core->PlayState() == kPlayPlaying;
        },
        10000));

    m_window->OnCommand(kIdStop);
    EXPECT_TRUE(m_core->StoppedByUser());
    ASSERT_TRUE(WaitFor([&] { return m_window->Button(kIdPlay)->isVisible(); }, 5000));
}

TEST_F(MainWindowTest, TheEighthBufferingReportPlaysTheNextEntry) {
    const QString a = Tone("a", 1), b = Tone("b", 1);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_TRUE(HandOver("add " + a, 1));
    ASSERT_TRUE(HandOver("add " + b, 2));
    Album *album = CurrentAlbum();
    m_core->Queue().SetEntries({album->EntryAt(0), album->EntryAt(1)}, 0);
    m_window->OnPlayState(kPlayStarting);
    for (int i = 0; i < 7; ++i)
        m_window->OnPlayState(kPlayBuffering);
    EXPECT_EQ(m_window->NowPlaying()->Text(), QStringLiteral("文件缓冲中..."));
    EXPECT_EQ(m_core->Queue().Current(), album->EntryAt(0));
    m_window->OnPlayState(kPlayBuffering);
    EXPECT_EQ(m_core->Queue().Current(), album->EntryAt(1));
    EXPECT_EQ(m_window->BufferingCount(), 0);  // the next track starts counting afresh
    m_core->Stop();
}

TEST_F(MainWindowTest, SearchBoxFiltersTheShownAlbumEnterPlaysEscClears) {
    CStyleEdit *edit = m_window->SearchBox()->Edit();
    EXPECT_TRUE(m_window->SearchBox()->isVisible());
    EXPECT_EQ(edit->maxLength(), 50);
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("搜索歌曲"));
    std::vector<std::unique_ptr<MusicEntry>> entries;
    for (const char *name : {"Rain", "Moon River", "Blue Moon"})
        entries.push_back(EntryFromText(m_dir.filePath("missing.mp3"), name));
    ASSERT_EQ(m_window->PlayListWindow()->InsertReadyEntries(std::move(entries), false), 3);
    CPlayListComponent *tracks = m_window->PlayListWindow()->TrackList();
    const auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
    };

    edit->setText("moon");
    EXPECT_EQ(tracks->Filter(), "moon");
    EXPECT_TRUE(tracks->isRowHidden(0));
    EXPECT_EQ(tracks->FirstShownRow(), 1);
    key(Qt::Key_Return);
    EXPECT_EQ(m_core->Queue().Current(), CurrentAlbum()->EntryAt(1));
    key(Qt::Key_Escape);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(tracks->Filter().isEmpty());
    EXPECT_FALSE(tracks->isRowHidden(0));
    EXPECT_EQ(CurrentAlbum()->Count(), 3);
    m_core->Stop();
}

TEST_F(MainWindowTest, TheSourceMarkFollowsTheTrackThatStarts) {
    auto local = EntryFromText("/music/a.mp3", "A");
    auto online = EntryFromText("/music/b.mp3", "B");
    online->type = kEntryOnlineTrack;
    EXPECT_TRUE(m_window->SourceMark()->isVisibleTo(m_window.get()));
    for (MusicEntry *entry : {online.get(), local.get(), online.get()}) {
        m_core->Queue().SetEntries({entry}, 0);
        m_window->OnPlayState(kPlayStarting);
        EXPECT_EQ(m_window->SourceMark()->IsChecked(), entry->type == kEntryOnlineTrack);
    }
    m_core->Queue().SetEntries({}, 0);
}

TEST_F(MainWindowTest, AFailedTrackIsToldOnceUntilItPlays) {
    auto a = EntryFromText("/music/a.mp3", "A");
    auto b = EntryFromText("/music/b.mp3", "B");
    struct Step {
        MusicEntry *entry;
        int failures;
        const char *notice;
    };
    const Step steps[] = {
        {a.get(), 1, "无法播放：A"}, {b.get(), 3, "无法播放：B"},
        {a.get(), 2, "无法播放：B"},  // A was told about already
        {a.get(), 0, "无法播放：B"},  // A played again
        {a.get(), 1, "无法播放：A"},  // and failed anew
    };
    for (const Step &step : steps) {
        step.entry->failures = step.failures;
        m_window->OnEntryUpdated(step.entry);
        EXPECT_EQ(m_window->LastNotice(), QString::fromUtf8(step.notice));
    }
    EXPECT_EQ(m_window->FormatLine()->Caption(), QStringLiteral("无法播放：A"));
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
    // Double-click cycles blend 0 → spectrum 1 → wave 2 → off -1 → 0,
    // stored in the configuration.
    Config().playEffect = 0;
    for (int expected : {1, 2, -1, 0}) {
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
    EXPECT_TRUE(Shown());
    // The click itself took the focus from the visible player (deactivated
    // in the same second): it goes to the tray (minimised without one).
    m_window->SetDeactivatedAt(now + 1);
    m_window->OnTrayClick(now + 1);
    EXPECT_TRUE(InTray());
    // A second click brings it back.
    m_window->OnTrayClick(now + 1);
    EXPECT_TRUE(Shown());
}

TEST_F(MainWindowTest, CloseAsksFirstThenGoesToTheTrayOrQuits) {
    int quits = 0;
    m_window->SetQuitHandler([&] { ++quits; });
    int asked = 0;
    bool answer = false;
    CCloseRemindDlg::SetPresenter([&](AppConfig *) {
        ++asked;
        return answer;
    });
    struct Case {
        int remindClose;
        int minimizeSys;
        bool answer;
        int asks;
        int quits;
        bool hidden;
    };
    const Case cases[] = {
        {1, 0, false, 1, 0, false},  // cancelled: nothing happens
        {1, 0, true, 1, 1, false},   // confirmed: quit
        {0, 1, true, 0, 0, true},    // not asked: to the tray, still running
        {0, 0, true, 0, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.remindClose * 10 + c.minimizeSys);
        m_window->ShowPlayer();
        asked = quits = 0;
        answer = c.answer;
        Config().remindClose = c.remindClose;
        Config().minimizeSys = c.minimizeSys;
        m_window->OnCommand(kIdClose);
        EXPECT_EQ(asked, c.asks);
        EXPECT_EQ(quits, c.quits);
        EXPECT_EQ(InTray(), c.hidden);
        EXPECT_EQ(Shown(), !c.hidden);
    }
    CCloseRemindDlg::SetPresenter({});
}

TEST_F(MainWindowTest, SatellitesFollowTheMainWindowTheirTogglesAndTheMiniMode) {
    // Shown with the main window at the main stage; placed beside it the
    // first time: the play list to the right, the lyrics below.
    CPlayListDlg *list = m_window->PlayListWindow();
    CLyricDlg *lyric = m_window->LyricWindow();
    ASSERT_TRUE(list && lyric && m_window->LiveWindow());
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(lyric->isVisible());
    const QRect main = m_window->geometry();
    EXPECT_EQ(list->geometry().topLeft(), QPoint(main.right() + 1, main.top()));
    EXPECT_EQ(lyric->geometry().topLeft(), QPoint(main.left(), main.bottom() + 1));
    // The web window has no pages yet: it never opens by itself, only when
    // asked for.
    EXPECT_FALSE(m_window->LiveWindow()->isVisible());
    EXPECT_FALSE(m_window->LiveTimerActive());
    EXPECT_EQ(Config().showLive, 0);
    EXPECT_FALSE(m_window->Button(kIdToggleLive)->IsChecked());

    m_window->OnCommand(kMenuTogglePlayList);
    EXPECT_FALSE(list->isVisible());
    PressHotKey(kHotKeyPlayList);
    EXPECT_TRUE(list->isVisible());
    m_window->OnCommand(kIdToggleLive);
    EXPECT_TRUE(m_window->LiveWindow()->isVisible());
    EXPECT_TRUE(m_window->Button(kIdToggleLive)->IsChecked());

    // Mini mode hides everything else; the window hot keys are ignored there.
    // The main window's place is kept: a player ended in mini mode brings
    // it back there, beside its docked windows.
    const QRect mainRect = m_window->geometry();
    m_window->OnCommand(kIdMini);
    ASSERT_TRUE(m_window->MiniPlayer());
    EXPECT_EQ(Config().miniMode, 1);
    EXPECT_EQ(UsableRect(Config().mainDlgRect), mainRect);
    EXPECT_TRUE(m_window->MiniPlayer()->isVisible());
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_window.get(), list, lyric, m_window->LiveWindow()})
        EXPECT_FALSE(w->isVisible());
    PressHotKey(kHotKeyPlayList);
    EXPECT_EQ(Config().showPl, 1);
    PressHotKey(kHotKeyMiniMode);
    EXPECT_EQ(Config().miniMode, 0);
    EXPECT_FALSE(m_window->MiniPlayer()->isVisible());
    EXPECT_TRUE(m_window->isVisible() && list->isVisible() && lyric->isVisible());

    // The rectangles of the windows that were shown are kept for the next start.
    m_window->StoreWindowRects();
    EXPECT_EQ(UsableRect(Config().plDlgRect), list->geometry());
    EXPECT_EQ(UsableRect(Config().miniDlgRect), m_window->MiniPlayer()->geometry());
}

// The three ways to the tray (the minimise button, the menu entry, the
// close reminder's choice) and the window manager's minimise all take the
// whole group; where the desktop has no tray the player is minimised, so
// the task bar brings it back, with its satellites.
TEST_F(MainWindowTest, EveryWayToTheTrayTakesTheWholeGroup) {
    CPlayListDlg *list = m_window->PlayListWindow();
    CLyricDlg *lyric = m_window->LyricWindow();
    const bool tray = m_window->Tray() && m_window->Tray()->Icon();
    CCloseRemindDlg::SetPresenter([](AppConfig *config) {
        config->minimizeSys = 1;  // the user chose "minimise to the tray"
        return true;
    });
    Config().remindClose = 1;
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"minimise button", [&] { m_window->OnCommand(kIdMin); }},
        {"menu entry", [&] { m_window->OnCommand(kMenuMinimiseToTray); }},
        {"close reminder", [&] { m_window->OnCommand(kIdClose); }},
        {"window manager", [&] { m_window->showMinimized(); }},
    };
    for (const auto &[name, goToTray] : ways) {
        SCOPED_TRACE(name);
        m_window->ShowPlayer();
        ASSERT_TRUE(Shown() && list->isVisible() && lyric->isVisible());
        goToTray();
        QApplication::processEvents();  // a window manager's minimise is reported later
        EXPECT_TRUE(InTray());
        EXPECT_FALSE(list->isVisible());
        EXPECT_FALSE(lyric->isVisible());
        if (tray)
            m_window->ShowPlayer();
        else
            m_window->showNormal();  // from the task bar
        EXPECT_TRUE(Shown());
        EXPECT_TRUE(list->isVisible());
        EXPECT_TRUE(lyric->isVisible());
    }
    CCloseRemindDlg::SetPresenter({});
}

TEST_F(MainWindowTest, AlwaysOnTopAndTransparencyHoldForTheDockedWindowsToo) {
    const std::vector<QWidget *> group = {m_window.get(), m_window->PlayListWindow(),
                                          m_window->LyricWindow()};
    const auto onTop = [](const QWidget *w) {
        return bool(w->windowFlags() & Qt::WindowStaysOnTopHint);
    };
    m_window->OnCommand(kMenuOnTop);
    ASSERT_EQ(Config().onTop, 1);
    for (const QWidget *w : group) {
        EXPECT_TRUE(onTop(w)) << w->metaObject()->className();
        EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
    }
    // A window the user opens later joins the rule.
    m_window->OnCommand(kIdToggleLive);
    EXPECT_TRUE(onTop(m_window->LiveWindow()));

    m_window->OnCommand(kMenuTransparentFirst + 3);  // 30 %: alpha 179
    m_window->OnPlayTick();
    for (const QWidget *w : group)
        EXPECT_NEAR(w->windowOpacity(), 179 / 255.0, 0.01) << w->metaObject()->className();

    m_window->OnCommand(kMenuOnTop);
    for (const QWidget *w : group)
        EXPECT_FALSE(onTop(w)) << w->metaObject()->className();
}

// Every menu, submenu and tool tip of the player is drawn in the skin's
// menu colours, and the standard dialogs take its palette; a skin switch
// changes them all.
TEST_F(MainWindowTest, MenusSubmenusTipsAndDialogsFollowTheSkin) {
    const auto catalog = LoadSkinCatalog(QString(QV_SOURCE_DIR) + "/skins/");
    m_window->SetSkinCatalog(&catalog);
    SkinEventHooks hooks;
    hooks.storeSkinName = [&](const QString &name) { Config().skin = name; };
    SetSkinEventHooks(hooks);
    struct Look {
        const char *skin;
        QColor background;  // menus, tips and dialog windows
        QColor gutter;      // the icon column
    };
    const Look looks[] = {{"dark", QColor("#22272E"), QColor("#15181D")},
                          {"light", QColor("#FFFFFF"), QColor("#E4E8ED")}};
    for (const Look &look : looks) {
        SCOPED_TRACE(look.skin);
        for (size_t i = 0; i < catalog.size(); ++i)
            if (catalog[i].name == look.skin && Config().skin != look.skin)
                m_window->OnCommand(kSkinMenuBase + int(i));
        ASSERT_EQ(Config().skin, look.skin);

        CStylePopupMenu mainMenu;
        mainMenu.Build(m_window->MainMenuItems());
        CStylePopupMenu *trackMenu = m_window->PlayListWindow()->PreparedTrackMenu();
        std::vector<QMenu *> menus = {&mainMenu, trackMenu};
        for (QMenu *top : {static_cast<QMenu *>(&mainMenu), static_cast<QMenu *>(trackMenu)})
            for (QAction *action : top->actions())
                if (action->menu()) {
                    menus.push_back(action->menu());  // the first submenu of each
                    break;
                }
        for (QMenu *menu : menus) {
            SCOPED_TRACE(menu->title().toStdString());
            const QImage image = menu->grab().toImage();
            EXPECT_EQ(image.pixelColor(5, 5), look.gutter);
            EXPECT_EQ(image.pixelColor(image.width() - 3, 2), look.background);
        }
        EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), look.background);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), look.background);
    }
    SetSkinEventHooks({});
    m_window->SetSkinCatalog(nullptr);
}

TEST_F(MainWindowTest, AboutBoxNamesTheRelease) {
    QStringList shown;
    const MessagePresenter previous = SetMessagePresenter([&](const MessageRequest &request) {
        shown << request.text;
        return MessageAnswer::Ok;
    });
    m_window->OnCommand(kMenuAbout);
    SetMessagePresenter(previous);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(ProductVersion()).hasMatch())
        << ProductVersion().toStdString();
    EXPECT_TRUE(shown[0].startsWith("QvTunaro " + ProductVersion())) << shown[0].toStdString();
}

TEST_F(MainWindowTest, SkinSwitchFromTheMenuKeepsDockedWindowsOnTheirSide) {
    const auto catalog = LoadSkinCatalog(QString(QV_SOURCE_DIR) + "/skins/");
    ASSERT_GE(catalog.size(), 2u);
    m_window->SetSkinCatalog(&catalog);
    int light = -1;
    for (size_t i = 0; i < catalog.size(); ++i)
        if (catalog[i].name == "light")
            light = int(i);
    ASSERT_GE(light, 0);
    // The menu lists the skins with the current one checked.
    const auto menu = m_window->MainMenuItems();
    const MenuItemInfo *skins = nullptr;
    for (const MenuItemInfo &item : menu)
        if (item.text == QStringLiteral("皮肤"))
            skins = &item;
    ASSERT_TRUE(skins);
    EXPECT_EQ(skins->submenu[size_t(light)].id, kSkinMenuBase + light);
    EXPECT_FALSE(skins->submenu[size_t(light)].checked);

    CPlayListDlg *list = m_window->PlayListWindow();
    CLyricDlg *lyric = m_window->LyricWindow();
    SkinEventHooks hooks;
    hooks.storeSkinName = [&](const QString &name) { Config().skin = name; };
    SetSkinEventHooks(hooks);
    m_window->OnCommand(kSkinMenuBase + light);
    SetSkinEventHooks({});
    EXPECT_EQ(Config().skin, "light");
    const QRect main = m_window->geometry();
    EXPECT_EQ(list->geometry().topLeft(), QPoint(main.right() + 1, main.top()));
    EXPECT_EQ(lyric->geometry().topLeft(), QPoint(main.left(), main.bottom() + 1));
    m_window->SetSkinCatalog(nullptr);
}

TEST_F(MainWindowTest, WebCommandsLookUpTheirEntriesAndPlayFromThePreviewAlbum) {
    const QString a = Tone("web", 2);
    ASSERT_FALSE(a.isEmpty());
    m_services->files["17"] = a;
    Album *preview = m_store->PreviewAlbum();
    ASSERT_TRUE(preview);
    // One value after the command word: ignored; a pair: played.
    m_window->OnHandOverText("playMusic&17");
    m_window->OnHandOverText("playMusic&17&0");
    ASSERT_TRUE(WaitFor([&] { return preview->Count() == 1; }, 10000));
    EXPECT_EQ(m_services->lastMethod, "tunaro.getMusicListById");
    ASSERT_TRUE(WaitFor([&] { return m_core->Queue().Current() == preview->EntryAt(0); }, 5000));
    EXPECT_EQ(m_store->PlayingAlbumId(), preview->Id());
    EXPECT_FALSE(m_window->PlayListWindow()->IsLoading());
    // "addAlbum" adds to the album shown (now the preview) without playing.
    EXPECT_EQ(CurrentAlbum(), preview);
    m_window->OnHandOverText("addAlbum&17&x");
    ASSERT_TRUE(WaitFor([&] { return preview->Count() == 2; }, 10000));
    EXPECT_EQ(m_services->lastMethod, "tunaro.getMusicListByAlbumId");
    m_core->Stop();
}

// Desktop lyrics take the lyric window's place: the lyrics button and the
// menu switch them, they stay when the player goes to the tray, locking
// lets the mouse through until Ctrl+Alt+U, and turning them off brings the
// lyric window back.
TEST_F(MainWindowTest, DesktopLyricsReplaceTheLyricWindow) {
    CLyricDlg *lyric = m_window->LyricWindow();
    EXPECT_FALSE(m_window->DesktopLyrics());
    m_window->OnCommand(kMenuDesktopLyrics);
    CQvDesktopLrcDlg *desk = m_window->DesktopLyrics();
    ASSERT_TRUE(desk);
    EXPECT_EQ(Config().deskLrcMode, 1);
    EXPECT_TRUE(desk->isVisible());
    EXPECT_FALSE(lyric->isVisible());

    m_window->OnCommand(kIdToggleLrc);
    EXPECT_FALSE(desk->isVisible());
    EXPECT_FALSE(lyric->isVisible());
    m_window->OnCommand(kIdToggleLrc);
    EXPECT_TRUE(desk->isVisible());
    m_window->MinimiseToTray();
    EXPECT_TRUE(desk->isVisible());
    m_window->ShowPlayer();

    m_window->OnCommand(kMenuLockDesktopLyrics);
    EXPECT_TRUE(desk->IsLocked());
    EXPECT_TRUE(desk->windowFlags() & Qt::WindowTransparentForInput);
    emit desk->HotKeys()->activated(kDesktopLrcUnlockHotKey);
    EXPECT_TRUE(WaitFor([&] { return !desk->IsLocked(); }));
    EXPECT_TRUE(desk->isVisible());

    m_window->OnCommand(kMenuDesktopLyrics);
    EXPECT_EQ(Config().deskLrcMode, 0);
    EXPECT_FALSE(desk->isVisible());
    EXPECT_TRUE(lyric->isVisible());
    m_window->StoreWindowRects();
    EXPECT_EQ(UsableRect(Config().deskLrcRect), desk->geometry());
}

TEST_F(MainWindowTest, MainMenuReflectsTheSettings) {
    Config().playMode = kPlayModeShuffle;
    Config().repeat = 0;
    Config().transparent = 179;
    Config().playEffect = -1;
    auto find = [](const std::vector<MenuItemInfo> &items, int id,
                   auto &self) -> const MenuItemInfo * {
        for (const MenuItemInfo &item : items) {
            if (item.id == id && !item.separator && item.submenu.empty())
                return &item;
            if (const MenuItemInfo *sub = self(item.submenu, id, self))
                return sub;
        }
        return nullptr;
    };
    const auto menu = m_window->MainMenuItems();
    const std::pair<int, bool> checks[] = {
        {kMenuModeShuffle, true},       {kMenuModeInOrder, false},
        {kMenuRepeat, false},           {kMenuTransparentFirst + 3, true},
        {kMenuTransparentFirst, false}, {kMenuVisualiserOff, true}};
    for (const auto &[id, checked] : checks) {
        SCOPED_TRACE(id);
        const MenuItemInfo *item = find(menu, id, find);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->checked, checked);
    }
}

// Menus, buttons, hot keys and the desktop's bus all reach the window
// through its command table: every item and key names a command of it, and
// each source runs the same command as the others.
TEST_F(MainWindowTest, EveryMenuItemButtonHotKeyAndBusRequestRunsACommandOfTheTable) {
    const auto catalog = LoadSkinCatalog(QString(QV_SOURCE_DIR) + "/skins/");
    m_window->SetSkinCatalog(&catalog);
    const CCommandTable &commands = *m_window->Commands();
    int items = 0;
    auto walk = [&](const std::vector<MenuItemInfo> &menu, auto &self) -> void {
        for (const MenuItemInfo &item : menu) {
            if (!item.submenu.empty()) {
                self(item.submenu, self);
                continue;
            }
            if (item.separator || (item.id == 0 && !item.enabled))  // the "no skins" line
                continue;
            SCOPED_TRACE(item.text.toStdString());
            const Command *command = commands.Find(item.id);
            ASSERT_TRUE(command);
            EXPECT_EQ(command->id, item.id);
            EXPECT_EQ(item.text.section(QLatin1Char('\t'), 0, 0), command->Text());
            ++items;
        }
    };
    walk(m_window->MainMenuItems(), walk);
    // A menu id the table lacks would drop its item: the 42 program items
    // and the skins are all there.
    EXPECT_EQ(items, 42 + int(catalog.size()));

    // The hot keys of the settings page and the command each runs.
    const std::pair<int, int> hotKeys[] = {
        {kHotKeyMiniMode, kMenuMiniMode},
        {kHotKeyLyric, kMenuToggleLyric},
        {kHotKeyPlayList, kMenuTogglePlayList},
        {kHotKeyLive, kMenuToggleLive},
        {kHotKeyQuit, kMenuQuit},
        {kHotKeyReapplySkin, kCommandReapplySkin},
        {kHotKeyVolumeUp, kMenuVolumeUp},
        {kHotKeyVolumeDown, kMenuVolumeDown},
        {kHotKeyPlayPause, kMenuPlayPause},
        {kHotKeyMediaPlayPause, kMenuPlayPause},
        {kHotKeyStop, kMenuStop},
        {kHotKeyMediaStop, kMenuStop},
        {kHotKeyPrevious, kMenuPrevious},
        {kHotKeyMediaPrevious, kMenuPrevious},
        {kHotKeyNext, kMenuNext},
        {kHotKeyMediaNext, kMenuNext},
    };
    for (const auto &[key, command] : hotKeys) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(commands.FindByHotKey(key));
        EXPECT_EQ(commands.FindByHotKey(key)->id, command);
    }

    // What ran, whoever asked.
    std::vector<int> ran;
    QObject::connect(m_window->Commands(), &CCommandTable::commandRun,
                     [&](int id) { ran.push_back(id); });
    CMprisPublisher *bus = m_window->Mpris()->Publisher();
    m_window->OnCommand(kIdMini);
    CMiniPlayerDlg *mini = m_window->MiniPlayer();
    ASSERT_TRUE(mini);
    auto click = [](CStyleButton *button) {
        ASSERT_TRUE(button);
        button->Click();
    };
    struct Case {
        const char *source;
        std::function<void()> act;
        int command;
    };
    const Case cases[] = {
        {"menu", [&] { m_window->OnCommand(kMenuPlayPause); }, kMenuPlayPause},
        {"play button", [&] { click(m_window->Button(kIdPlay)); }, kMenuPlayPause},
        {"pause button", [&] { click(m_window->Button(kIdPause)); }, kMenuPlayPause},
        {"mini play", [&] { click(mini->Button("play")); }, kMenuPlayPause},
        {"media key", [&] { PressHotKey(kHotKeyMediaPlayPause); }, kMenuPlayPause},
        {"bus", [&] { emit bus->playPauseRequested(); }, kMenuPlayPause},
        {"bus play", [&] { emit bus->playRequested(); }, kMenuPlayPause},
        {"mini stop", [&] { click(mini->Button("stop")); }, kMenuStop},
        {"stop key", [&] { PressHotKey(kHotKeyStop); }, kMenuStop},
        {"bus stop", [&] { emit bus->stopRequested(); }, kMenuStop},
        {"mini next", [&] { click(mini->Button("next")); }, kMenuNext},
        {"bus next", [&] { emit bus->nextRequested(); }, kMenuNext},
        {"mini previous", [&] { click(mini->Button("previous")); }, kMenuPrevious},
        {"bus previous", [&] { emit bus->previousRequested(); }, kMenuPrevious},
        {"mini mute", [&] { click(mini->Button("sound_off")); }, kMenuMute},
        {"mute button", [&] { click(m_window->Button(kIdSoundOff)); }, kMenuMute},
        {"bus raise", [&] { emit bus->raiseRequested(); }, kCommandShowPlayer},
        {"mini resume", [&] { click(mini->Button("resume")); }, kMenuMiniMode},
        {"mini key", [&] { PressHotKey(kHotKeyMiniMode); }, kMenuMiniMode},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        ran.clear();
        c.act();
        EXPECT_EQ(ran, std::vector<int>{c.command});
    }
    m_window->SetSkinCatalog(nullptr);
}

TEST(MainWindowDrops, TakePlayableAndPlayListFilesAndFolders) {
    QTemporaryDir dir;
    const std::pair<QString, bool> cases[] = {
        {dir.path(), true},
        {dir.filePath("a.mp3"), true},
        {dir.filePath("b.FLAC"), true},
        {dir.filePath("list.m3u"), true},
        {dir.filePath("notes.txt"), false},
        {dir.filePath("cover.jpg"), false},
    };
    for (const auto &[path, accepted] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(CQvTunaroDlg::AcceptsDroppedPath(path), accepted);
    }
}

TEST(WindowPlacement, TheWebWindowGoesWhereItCoversLeastOfThePlayer) {
    const QRect work(0, 0, 1280, 800);
    const QSize web(780, 540);
    struct Case {
        QRect group;
        QPoint expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 420, 410), QPoint(420, 0)},        // room on the right
        {QRect(860, 0, 420, 410), QPoint(80, 0)},       // room on the left only
        {QRect(170, 195, 940, 410), QPoint(500, 195)},  // no room anywhere: least covered
    };
    for (const Case &c : cases) {
        const QPoint at = LeastCoveringPosition(c.group, web, work);
        EXPECT_EQ(at, c.expected) << c.group.x();
        EXPECT_TRUE(work.contains(QRect(at, web)));
    }
}

TEST(Visualiser, BlendAlphasPulseAndWaveValuesStayInTheElement) {
    // Each tick 0.2 less; once that reaches 0 the alpha starts at 0.6 again.
    double alpha = CPlayEffectComponent::kBlendAlphaStart;
    std::vector<double> seen;
    for (int tick = 0; tick < 4; ++tick)
        seen.push_back(alpha = NextBlendAlpha(alpha));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NEAR(seen[0], 0.4, 1e-9);
    EXPECT_NEAR(seen[1], 0.2, 1e-9);
    EXPECT_NEAR(seen[2], 0.6, 1e-9);
    EXPECT_NEAR(seen[3], 0.4, 1e-9);

    // Silence in the middle, loud values clamped to the element's rows.
    const std::pair<float, int> waves[] = {{0.0f, 14}, {0.25f, 8}, {1.0f, 0}, {-3.0f, 26}};
    for (const auto &[value, y] : waves)
        EXPECT_EQ(WaveY(value, 27), y) << value;
    EXPECT_EQ(NextVisualiserMode(kVisualiserWave), kVisualiserOff);
    EXPECT_EQ(NextVisualiserMode(7), kVisualiserOff);  // an unknown stored mode
}
