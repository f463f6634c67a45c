// The simple satellite windows on the offscreen platform with the real skin
// and a player core without an engine (its play state is driven directly):
// the close reminder's choices, the mini player's commands and name line,
// the lyric window's message in its lyric look, and the web window's notice.
#include "ui/closereminddlg.h"
#include "ui/livedlg.h"
#include "ui/lyricdlg.h"
#include "ui/maincommands.h"
#include "ui/minidlg.h"
#include "ui/miniplaylistdlg.h"
#include "ui/miniticker.h"

#include "app/playercore.h"
#include "app/playstate.h"
#include "library/musicentry.h"
#include "lyrics/lrcdocument.h"
#include "skin/layout.h"
#include "skin/layoutvalues.h"
#include "skin/skincatalog.h"
#include "skin/stylebutton.h"
#include "skin/stylelistctrl.h"
#include "skin/stylemirrortextbox.h"
#include "skin/styleslider.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class SatelliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString skins = QString(QV_SOURCE_DIR) + "/skins/";
        SetSkinsRoot(skins);
        ASSERT_EQ(StartSkin(LoadSkinCatalog(skins), "dark", 0), "dark");
        PathEnvironment env;
        env.home = m_dir.filePath("home");
        m_paths = ComputeAppPaths(m_dir.filePath("install/QvTunaro"), env, true);
        m_core = std::make_unique<PlayerCore>(std::make_unique<AppConfig>(m_paths), nullptr,
                                              nullptr, nullptr);
        m_entry.name = QStringLiteral("Song");
        m_entry.author = QStringLiteral("Singer");
        m_entry.localPath = QStringLiteral("/nowhere/song.mp3");
    }

    void SetCurrentEntry() { m_core->Queue().SetEntries({&m_entry}, 0); }

    // The bounding box of the pixels of image that differ from its pixel at
    // (1, 1) (the background).
    static QRect InkBox(const QImage &image) {
        const QRgb background = image.pixel(1, 1);
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    QTemporaryDir m_dir;
    AppPaths m_paths;
    std::unique_ptr<PlayerCore> m_core;
    MusicEntry m_entry;
};

}  // namespace

TEST_F(SatelliteTest, CloseReminderStoresTheChoiceOnlyOnOk) {
    struct Case {
        const char *name;
        int minimizeSysBefore;
        const char *option;  // clicked before ending, or nullptr
        bool noRemind;
        const char *endButton;
        bool accepted;
        int minimizeSysAfter;
        int remindCloseAfter;
    };
    const Case cases[] = {
        {"ok keeps minimise", 1, nullptr, false, "okButton", true, 1, 1},
        {"ok chooses exit", 1, "exitOption", false, "okButton", true, 0, 1},
        {"ok chooses minimise, no more asking", 0, "minimizeOption", true, "okButton", true, 1, 0},
        {"cancel changes nothing", 0, "minimizeOption", true, "cancelButton", false, 0, 1},
        {"close button cancels", 1, "exitOption", true, "close", false, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig config(m_paths);
        config.minimizeSys = c.minimizeSysBefore;
        config.remindClose = 1;
        CCloseRemindDlg dialog(&config);
        ASSERT_TRUE(dialog.Init());
        // The pair starts from the setting, one of the two checked.
        EXPECT_EQ(dialog.Control("minimizeOption")->IsChecked(), c.minimizeSysBefore == 1);
        EXPECT_EQ(dialog.Control("exitOption")->IsChecked(), c.minimizeSysBefore == 0);
        EXPECT_FALSE(dialog.Control("noRemind")->IsChecked());
        if (c.option) {
            dialog.Control(c.option)->Click();
            EXPECT_NE(dialog.Control("minimizeOption")->IsChecked(),
                      dialog.Control("exitOption")->IsChecked());
        }
        if (c.noRemind)
            dialog.Control("noRemind")->Click();
        dialog.Control(c.endButton)->Click();
        EXPECT_TRUE(dialog.IsFinished());
        EXPECT_EQ(dialog.Accepted(), c.accepted);
        EXPECT_EQ(config.minimizeSys, c.minimizeSysAfter);
        EXPECT_EQ(config.remindClose, c.remindCloseAfter);
    }
    // Ask runs the dialog modally until it ends: OK from inside the loop.
    AppConfig asked(m_paths);
    asked.minimizeSys = 1;
    auto clickInDialog = [](const char *id) {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<CCloseRemindDlg *>(window);
                dialog && dialog->isVisible())
                dialog->Control(id)->Click();
    };
    QTimer::singleShot(50, [&] {
        clickInDialog("exitOption");
        clickInDialog("okButton");
    });
    QTimer::singleShot(5000, [&] { clickInDialog("cancelButton"); });  // never hang
    EXPECT_TRUE(CCloseRemindDlg::Ask(&asked, nullptr));
    EXPECT_EQ(asked.minimizeSys, 0);

    // The texts the skin gives the dialog.
    AppConfig config(m_paths);
    CCloseRemindDlg dialog(&config);
    ASSERT_TRUE(dialog.Init());
    EXPECT_EQ(dialog.Control("remindText")->Caption(),
              QStringLiteral("您点击了关闭按钮，您是想："));
    EXPECT_EQ(dialog.Control("minimizeOption")->Caption(),
              QStringLiteral("最小化到系统托盘，不退出程序"));
    EXPECT_EQ(dialog.Control("exitOption")->Caption(), QStringLiteral("退出程序"));
    EXPECT_EQ(dialog.Control("noRemind")->Caption(), QStringLiteral("不再提醒"));
}

TEST_F(SatelliteTest, MiniPlayerSendsTheMainWindowCommands) {
    CMiniPlayerDlg mini(m_core.get());
    ASSERT_TRUE(mini.Init());
    std::vector<int> sent;
    mini.SetCommandHandler([&](int id) { sent.push_back(id); });
    const std::pair<const char *, int> buttons[] = {
        {"previous", kIdPrevious}, {"play", kIdPlay}, {"pause", kIdPause},
        {"next", kIdNext},         {"stop", kIdStop}, {"sound_off", kIdSoundOff},
        {"resume", kMenuMiniMode}, {"min", kIdMin},   {"close", kIdClose},
    };
    for (const auto &[id, command] : buttons) {
        SCOPED_TRACE(id);
        sent.clear();
        ASSERT_NE(mini.Button(id), nullptr);
        mini.Button(id)->Click();
        EXPECT_EQ(sent, std::vector<int>{command});
    }

    // The list button opens the mini play list (not a main-window command)
    // with the playing entry selected; hiding the mini player closes it.
    SetCurrentEntry();
    sent.clear();
    mini.show();
    mini.Button("list")->Click();
    EXPECT_TRUE(sent.empty());
    ASSERT_NE(mini.ListWindow(), nullptr);
    EXPECT_TRUE(mini.ListWindow()->isVisible());
    EXPECT_TRUE(mini.Button("list")->IsChecked());
    ASSERT_EQ(mini.ListWindow()->List()->RowCount(), 1);
    EXPECT_EQ(mini.ListWindow()->List()->ItemText(0, CMiniPlayListDlg::kColName),
              m_entry.DisplayName());
    EXPECT_EQ(mini.ListWindow()->List()->SelectedRows(), std::vector<int>{0});
    mini.Button("list")->Click();
    EXPECT_FALSE(mini.ListWindow()->isVisible());
    mini.Button("list")->Click();
    mini.hide();
    EXPECT_FALSE(mini.ListWindow()->isVisible());
    EXPECT_FALSE(mini.Button("list")->IsChecked());
}

TEST_F(SatelliteTest, MiniPlayerFollowsThePlayState) {
    CMiniPlayerDlg mini(m_core.get());
    ASSERT_TRUE(mini.Init());
    // No current entry: the product name, the play button.
    EXPECT_EQ(mini.NowPlaying()->Text(), QStringLiteral("QvTunaro"));
    EXPECT_FALSE(mini.Button("play")->isHidden());
    EXPECT_TRUE(mini.Button("pause")->isHidden());

    SetCurrentEntry();
    struct Case {
        int state;
        const char *text;
        bool pauseShown;
        bool lyricMode;
    };
    const Case cases[] = {
        {kPlayFetching, "Singer - Song ( 加载中... )", false, false},
        {kPlayBuffering, "Singer - Song ( 缓冲中... )", true, false},
        {kPlayPlaying, "Singer - Song", true, true},
        {kPlayPaused, "Singer - Song", false, true},
        {kPlayStopped, "Singer - Song", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        m_core->OnEngineState(c.state);
        EXPECT_EQ(mini.NowPlaying()->Text(), QString::fromUtf8(c.text));
        EXPECT_EQ(mini.Button("pause")->isHidden(), !c.pauseShown);
        EXPECT_EQ(mini.Button("play")->isHidden(), c.pauseShown);
        EXPECT_EQ(mini.NowPlaying()->LyricMode(), c.lyricMode);
    }
    m_core->Config().mute = 1;
    mini.Refresh();
    EXPECT_TRUE(mini.Button("sound_off")->IsChecked());
}

TEST_F(SatelliteTest, MiniTickerRunsTheSungLineFromTheCentreToTheLeft) {
    // Pure geometry: centred at the start, w / 2 left of the centre half-way,
    // never left of the area.
    EXPECT_EQ(TickerLineX(10, 210, 80, 0.0), 110);
    EXPECT_EQ(TickerLineX(10, 210, 80, 0.5), 70);
    EXPECT_EQ(TickerLineX(10, 210, 300, 0.9), 10);

    CLrcDocument lyric;
    const QString path = m_dir.filePath("song.lrc");
    ASSERT_TRUE(WriteFileBytes(path,
                               "[00:10.00]First line\n[00:20.00]Second line\n"
                               "[00:30.00]Third line\n[00:40.00]End\n"));
    ASSERT_TRUE(lyric.Load(path));
    CMiniPlayerDlg mini(m_core.get());
    mini.SetLyricSource([&] { return &lyric; });
    ASSERT_TRUE(mini.Init());
    SetCurrentEntry();
    m_core->OnEngineState(kPlayPlaying);
    mini.UpdateTicker(25.0);  // half-way through the second line

    CMiniTicker *ticker = mini.NowPlaying();
    ASSERT_TRUE(ticker->LyricMode());
    EXPECT_EQ(ticker->CurrentLine(), QStringLiteral("  Second line"));
    const int w = ticker->LineWidth(ticker->CurrentLine());
    EXPECT_NEAR(ticker->CurrentLineX(), ticker->width() / 2 - w / 2, 1);

    // The highlight colour is drawn inside the current line only.
    const QImage image = ticker->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto highlighted = [&](int x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c(image.pixel(x, y));
            if (std::abs(c.red() - ticker->HighlightColor().red()) < 40 &&
                std::abs(c.green() - ticker->HighlightColor().green()) < 40 &&
                std::abs(c.blue() - ticker->HighlightColor().blue()) < 40)
                return true;
        }
        return false;
    };
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (highlighted(x)) {
            first = first < 0 ? x : first;
            last = x;
        }
    ASSERT_GE(first, 0);
    EXPECT_GE(first, ticker->CurrentLineX());
    EXPECT_LE(last, ticker->CurrentLineX() + w);

    // Without lyric lines a playing track shows its name.
    lyric.Clear();
    mini.UpdateTicker(26.0);
    EXPECT_EQ(ticker->Text(), QStringLiteral("Singer - Song"));
    EXPECT_EQ(ticker->CurrentLine(), QString());
}

TEST_F(SatelliteTest, MiniPlayerVolumeCompanionAndCloseQuits) {
    CMiniPlayerDlg mini(m_core.get());
    ASSERT_TRUE(mini.Init());
    std::vector<int> volumes, commands;
    mini.SetVolumeHandler([&](int v) { volumes.push_back(v); });
    mini.SetCommandHandler([&](int id) { commands.push_back(id); });
    m_core->Config().volume = 40;
    mini.show();
    ASSERT_NE(mini.Button("volume"), nullptr);
    mini.Button("volume")->Click();
    ASSERT_NE(mini.VolumeWindow(), nullptr);
    EXPECT_TRUE(mini.VolumeWindow()->isVisible());
    CStyleSlider *slider = mini.VolumeWindow()->Slider();
    EXPECT_EQ(slider->Position(), 40);
    // A key on the slider moves the volume through the main window.
    slider->setFocus();
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(slider, &up);
    ASSERT_TRUE(WaitFor([&] { return !volumes.empty(); }));
    EXPECT_EQ(volumes.back(), 41);
    mini.Button("volume")->Click();
    EXPECT_FALSE(mini.VolumeWindow()->isVisible());

    // One companion at a time; hiding the mini player takes it along.
    mini.Button("volume")->Click();
    mini.Button("list")->Click();
    EXPECT_FALSE(mini.VolumeWindow()->isVisible());
    EXPECT_TRUE(mini.ListWindow()->isVisible());
    mini.hide();
    EXPECT_FALSE(mini.VolumeWindow()->isVisible());
    EXPECT_FALSE(mini.ListWindow()->isVisible());

    // The window manager's close ends the player rather than hiding the
    // only window of mini mode.
    mini.show();
    EXPECT_FALSE(mini.close());
    EXPECT_TRUE(mini.isVisible());
    EXPECT_EQ(commands, std::vector<int>{kMenuQuit});
}

TEST_F(SatelliteTest, LyricWindowPaintsItsMessageCentredInTheLyricLook) {
    CLyricDlg lyric(m_core.get());
    ASSERT_TRUE(lyric.Init());
    EXPECT_EQ(lyric.MessageText(), QStringLiteral("QvTunaro"));
    int closed = 0;
    lyric.SetCloseHandler([&] { ++closed; });
    lyric.Button("close")->Click();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(lyric.Button("desk")->isEnabled());

    // A new track shows its name until a lyric comes.
    SetCurrentEntry();
    m_core->OnEngineState(kPlayStarting);
    EXPECT_EQ(lyric.MessageText(), QStringLiteral("Singer - Song"));

    // The user's own look: red text on a dark blue ground, centred.
    AppConfig &config = m_core->Config();
    config.lrcCustomStyle = 1;
    config.lrcFontColor = MakeColorRef(0xFF, 0, 0);
    config.lrcBackColor = MakeColorRef(0, 0, 0x40);
    config.lrcFontSize = 20;
    lyric.OnSettingsChanged();
    lyric.SetMessageText(QStringLiteral("暂无歌词"));
    QWidget *area = lyric.LyricArea();
    ASSERT_GT(area->width(), 100);
    const QImage image = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Between the fading edges the ground is the configured colour.
    EXPECT_EQ(QColor(image.pixel(area->width() / 2, area->height() / 2 - 20)), QColor(0, 0, 0x40));
    const QRect ink = InkBox(image.copy(0, 20, image.width(), image.height() - 40));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), area->width() / 2, 3);
    // Centred in the row at the middle of the lines the area holds.
    EXPECT_NEAR(ink.center().y() + 20, area->height() / 2, lyric.Look().LineHeight() / 2 + 2);
    bool red = false;
    for (int x = ink.left(); x <= ink.right() && !red; ++x)
        red = QColor(image.pixel(x, ink.center().y() + 20)).red() > 200;
    EXPECT_TRUE(red);
}

TEST_F(SatelliteTest, WebWindowShowsItsNoticeWithTheNavigationDisabled) {
    CLiveDlg live;
    ASSERT_TRUE(live.Init());
    int closed = 0;
    live.SetCloseHandler([&] { ++closed; });
    live.Button("close")->Click();
    EXPECT_EQ(closed, 1);
    for (const char *id : {"goBack", "goForward", "refresh", "musicHomeLink", "myblogLink"})
        EXPECT_FALSE(live.Button(id)->isEnabled()) << id;
    const QImage image = live.PageArea()->grab().toImage();
    const QRect ink = InkBox(image);
    ASSERT_FALSE(ink.isEmpty());
    // The closing full stop inks only the left part of its cell.
    EXPECT_NEAR(ink.center().x(), image.width() / 2, 8);
    EXPECT_NEAR(ink.center().y(), image.height() / 2, 3);
}
