// The lyric window: how a frame is drawn (scroll and karaoke, word times),
// its context menu, and, with the real player core and engine (null audio
// output), the lyric of the playing track, drag to seek, the wheel, the
// encodings and the save question.
#include "ui/lyricdlg.h"

#include "app/playercore.h"
#include "app/playstate.h"
#include "library/musicentry.h"
#include "lyrics/lrcindex.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "playback/dshowplayerwrapper.h"
#include "skin/layout.h"
#include "skin/skincatalog.h"
#include "skin/stylepopupmenu.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Pure colours, so that each pixel tells which pass drew it.
LyricAreaLook PlainLook() {
    LyricAreaLook look;
    look.font = QFont(QStringLiteral("DejaVu Sans"));
    look.font.setPixelSize(16);
    look.labelFont = look.font;
    look.textColor = QColor(0, 0, 255);
    look.highlightColor = QColor(255, 0, 0);
    look.backgroundColor = QColor(0, 0, 0);
    look.rowGap = 4;
    return look;
}

bool IsRed(QRgb p) {
    return qRed(p) > 128 && qBlue(p) < 100;
}
bool IsBlue(QRgb p) {
    return qBlue(p) > 128 && qRed(p) < 100;
}

// The columns (left, right) of the pixels that satisfy test; empty: none.
QRect InkOf(const QImage &image, bool (*test)(QRgb)) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage Frame(CLrcDocument &document, const LyricAreaLook &look, const QSize &size,
             const LyricFrame &frame) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    PaintLyricFrame(painter, image.rect(), look, document, frame);
    return image;
}

LyricFrame At(double position, bool karaoke) {
    LyricFrame frame;
    frame.position = position;
    frame.karaoke = karaoke;
    return frame;
}

bool LoadText(CLrcDocument &document, const QTemporaryDir &dir, const QByteArray &text) {
    const QString path = dir.filePath("frame.lrc");
    return WriteFileBytes(path, text) && document.Load(path);
}

}  // namespace

TEST(LyricFrame, ScrollModeHighlightsTheCurrentLineInTheMiddleRow) {
    QTemporaryDir dir;
    CLrcDocument document;
    ASSERT_TRUE(LoadText(document, dir, "[00:01.00]one\n[00:02.00]two\n[00:03.00]three\n"));
    const LyricAreaLook look = PlainLook();
    const int h = look.LineHeight();
    // Exactly 4 line heights: 5 places, the current line at place 2.
    const QImage image = Frame(document, look, QSize(300, 4 * h), At(2.0 + 1e-9, false));
    const QRect red = InkOf(image, IsRed);
    ASSERT_FALSE(red.isEmpty());
    EXPECT_GE(red.top(), 2 * h);
    EXPECT_LT(red.bottom(), 3 * h);
    EXPECT_NEAR(red.center().x(), 150, 3);
    const QRect blue = InkOf(image, IsBlue);  // "one" above, "three" below
    EXPECT_LT(blue.top(), 2 * h);
    EXPECT_GE(blue.bottom(), 3 * h);

    // Half way through the line everything has moved up half a row.
    const QImage half = Frame(document, look, QSize(300, 4 * h), At(2.5, false));
    EXPECT_EQ(InkOf(half, IsRed).top(), red.top() - h / 2);
}

TEST(LyricFrame, KaraokeSweepsTheSungPartOfTheCurrentLine) {
    QTemporaryDir dir;
    CLrcDocument document;
    ASSERT_TRUE(LoadText(document, dir,
                         "[00:10.00]MMMMMMMMMM\n"
                         "[00:20.00]<00:20.00>MMMMM<00:21.00>MMMMM\n"
                         "[00:30.00]end\n"));
    LyricAreaLook look = PlainLook();
    look.font.setPixelSize(24);
    const struct {
        const char *what;
        double position;
        double lit;  // part of the line's width drawn in the highlight
    } cases[] = {
        {"linear, half", 15, 0.5},
        {"linear at 0.99: the whole line", 10 + 10 * 0.99, 1},
        {"the first word half sung", 20.5, 0.25},
        {"the second word half sung", 21 + 4.5, 0.75},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = Frame(document, look, QSize(500, 160), At(c.position, true));
        const QRect red = InkOf(image, IsRed);
        const QRect line =
            red |
            InkOf(image.copy(0, red.top(), 500, red.height()), IsBlue).translated(0, red.top());
        ASSERT_FALSE(red.isEmpty());
        EXPECT_NEAR(red.width(), line.width() * c.lit, 4);
    }
    EXPECT_EQ(KaraokeHighlightRight(100, 200, 0.99, 380), 380);
    EXPECT_EQ(KaraokeHighlightRight(100, 200, 0.5, 380), 200);
}

TEST(LyricFrame, WithoutLinesTheMessageIsCentred) {
    CLrcDocument document;
    const LyricAreaLook look = PlainLook();
    LyricFrame frame;
    frame.message = QStringLiteral("Singer - Song");
    const QImage image = Frame(document, look, QSize(300, 200), frame);
    const QRect ink = InkOf(image, IsBlue);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), 150, 3);
    EXPECT_NEAR(ink.center().y(), 100, look.LineHeight() / 2 + 2);
}

namespace {

const MenuItemInfo *FindItem(const std::vector<MenuItemInfo> &items, int id) {
    for (const MenuItemInfo &item : items) {
        if (item.id == id && item.submenu.empty() && !item.separator)
            return &item;
        if (const MenuItemInfo *sub = FindItem(item.submenu, id))
            return sub;
    }
    return nullptr;
}

// The lyric window beside a real core and engine; the track is a tone with
// a lyric file beside it.
class LyricWindowTest : public ::testing::Test {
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
        m_lyric = std::make_unique<CLyricDlg>(m_core.get());
        ASSERT_TRUE(m_lyric->Init());
        m_lyric->show();
        m_lyric->SetDesktopLyricsHooks(
            {[this] { return m_desktop; }, [this](bool on) { m_desktop = on; },
             [this] { return m_locked; }, [this](bool on) { m_locked = on; }});
    }
    void TearDown() override {
        SetMessagePresenter({});
        m_lyric.reset();
        if (m_core)
            m_core->StopAll();
        m_core.reset();
    }

    // Plays a tone of seconds with the lyric text beside it; true once the
    // lyric is shown and the track plays.
    bool PlayWithLyric(const QString &name, double seconds, const QByteArray &lyric) {
        const QString mp3 = m_dir.filePath(name + ".mp3");
        if (!MakeTone(mp3, seconds, 440) || !WriteFileBytes(m_dir.filePath(name + ".lrc"), lyric))
            return false;
        m_entries.push_back(std::make_unique<MusicEntry>());
        MusicEntry *entry = m_entries.back().get();
        entry->name = name;
        entry->localPath = mp3;
        m_core->Queue().SetEntries({entry}, 0);
        m_core->PlayEntry(entry);
        return WaitFor(
            [&] {
                m_core->PollEngineState();
                m_lyric->OnPlayTick();
                return m_core->PlayState() == kPlayPlaying && m_lyric->Document().LineCount() > 0 &&
                       m_lyric->TrackLength() > 0;
            },
            15000);
    }
    bool WaitForState(int state) {
        return WaitFor(
            [&] {
                m_core->PollEngineState();
                return m_core->PlayState() == state;
            },
            10000);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<PlayerCore> m_core;
    std::unique_ptr<CLyricDlg> m_lyric;
    std::vector<std::unique_ptr<MusicEntry>> m_entries;
    bool m_desktop = false;
    bool m_locked = false;
};

}  // namespace

TEST_F(LyricWindowTest, DragSeeksWithinTheTrackAndAZeroDragChangesNothing) {
    // No lyric: dragging neither moves nor seeks.
    m_lyric->BeginDrag({10, 50});
    m_lyric->DragTo({10, 500});
    m_lyric->EndDrag();
    EXPECT_EQ(m_lyric->DisplayPosition(), 0);

    ASSERT_TRUE(PlayWithLyric("drag", 8, "[00:00.50]a\n[00:02.50]b\n[00:04.50]c\n[00:06.50]d\n"));
    // Paused in the middle of the first line, which lasts 2 s.
    ASSERT_TRUE(WaitFor([&] { return m_core->Engine()->GetPosition() >= 1.2; }, 10000));
    m_core->PlayPause();
    ASSERT_TRUE(WaitForState(kPlayPaused));
    const double paused = m_core->Engine()->GetPosition();
    m_lyric->SetDisplayPosition(paused);

    // Down and back up to the same place: no seek, still paused.
    m_lyric->BeginDrag({10, 50});
    m_lyric->DragTo({10, 50});
    EXPECT_EQ(m_lyric->DisplayPosition(), paused);
    m_lyric->DragTo({10, 60});
    EXPECT_LT(m_lyric->DisplayPosition(), paused);
    m_lyric->DragTo({10, 50});
    m_lyric->EndDrag();
    EXPECT_NEAR(m_lyric->DisplayPosition(), paused, 1e-6);
    EXPECT_EQ(m_core->PlayState(), kPlayPaused);
    EXPECT_NEAR(m_core->Engine()->GetPosition(), paused, 0.05);

    // Far up: clamped at the track's end; far down: at 0 s. Released a
    // little above, it seeks there and plays again.
    m_lyric->BeginDrag({10, 50});
    m_lyric->DragTo({10, -5000});
    EXPECT_DOUBLE_EQ(m_lyric->DisplayPosition(), m_lyric->TrackLength());
    m_lyric->DragTo({10, 5000});
    EXPECT_EQ(m_lyric->DisplayPosition(), 0);
    m_lyric->SetDisplayPosition(3);  // the play position is ignored while dragging
    EXPECT_EQ(m_lyric->DisplayPosition(), 0);
    // One line height up from 0 s: the 0.5 s before the first line.
    m_lyric->DragTo({10, 5000 - m_lyric->Look().LineHeight()});
    const double target = m_lyric->DisplayPosition();
    EXPECT_NEAR(target, 0.5, 1e-9);
    m_lyric->EndDrag();
    ASSERT_TRUE(WaitForState(kPlayPlaying));
    EXPECT_NEAR(m_core->Engine()->GetPosition(), target, 0.3);
}

TEST_F(LyricWindowTest, TheLyricStaysThroughASkinSwitchButOneArrivingAfterAStopIsNotLoaded) {
    ASSERT_TRUE(PlayWithLyric("stop", 4, "[00:01.00]first\n"));
    const QString shown = m_lyric->LyricPath();
    const QColor darkGround = m_lyric->Look().backgroundColor;
    ASSERT_TRUE(LoadSkin("light"));
    m_lyric->OnSkinReload();
    EXPECT_NE(m_lyric->Look().backgroundColor, darkGround);
    EXPECT_EQ(m_lyric->Document().LineCount(), 1);

    const QString late = m_dir.filePath("late.lrc");
    ASSERT_TRUE(WriteFileBytes(late, "[00:01.00]late\n"));
    m_core->Stop();
    ASSERT_TRUE(WaitForState(kPlayStopped));
    EXPECT_FALSE(m_lyric->TrackCurrent());
    m_lyric->OnLyricReady(late);
    EXPECT_EQ(m_lyric->LyricPath(), shown);
    EXPECT_EQ(m_lyric->Document().Lines()[0].text, "first");
}

TEST_F(LyricWindowTest, WheelShiftsRestoreRereadsAndAChangedLyricIsSavedOnRequest) {
    const QString chinese = QString::fromUtf8("[00:01.00]你好\n[00:03.00]再见\n");
    ASSERT_TRUE(PlayWithLyric("wheel", 4, EncodeCodePage(chinese, 950)));
    const QString path = m_lyric->LyricPath();
    // Read as the legacy default first; the user picks Big5 and it reads right.
    EXPECT_NE(m_lyric->Document().Lines()[0].text, QString::fromUtf8("你好"));
    m_lyric->OnCommand(kLrcMenuCodePageBig5);
    EXPECT_EQ(m_lyric->CodePage(), 950);
    EXPECT_EQ(m_lyric->Document().Lines()[0].text, QString::fromUtf8("你好"));
    EXPECT_TRUE(FindItem(m_lyric->ContextMenuItems(), kLrcMenuCodePageBig5)->checked);

    m_lyric->Wheel(120);
    m_lyric->Wheel(120);
    EXPECT_DOUBLE_EQ(m_lyric->Document().Lines()[0].time, 2);
    m_lyric->OnCommand(kLrcMenuRestore);
    EXPECT_DOUBLE_EQ(m_lyric->Document().Lines()[0].time, 1);
    EXPECT_FALSE(m_lyric->Document().IsModified());

    // Shifted, then the next track starts: the user is asked and says yes.
    m_lyric->OnCommand(kLrcMenuEarlier);
    std::vector<MessageRequest> asked;
    SetMessagePresenter([&](const MessageRequest &request) {
        asked.push_back(request);
        return MessageAnswer::Yes;
    });
    ASSERT_TRUE(PlayWithLyric("next", 4, "[00:01.00]next\n"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, QStringLiteral("保存歌词"));
    CLrcDocument saved;
    ASSERT_TRUE(saved.Load(path, 950));
    EXPECT_DOUBLE_EQ(saved.Lines()[0].time, 0.5);
    EXPECT_EQ(saved.Lines()[0].text, QString::fromUtf8("你好"));
    EXPECT_EQ(m_lyric->Document().Lines()[0].text, "next");
}

TEST_F(LyricWindowTest, ContextMenuFollowsTheLyricTheModesAndTheDesktopLyrics) {
    const auto state = [&](int id) {
        const MenuItemInfo *item = FindItem(m_lyric->ContextMenuItems(), id);
        EXPECT_TRUE(item) << id;
        return item ? std::pair{item->enabled, item->checked} : std::pair{false, false};
    };
    using S = std::pair<bool, bool>;
    EXPECT_EQ(state(kLrcMenuCopy), S(false, false));
    EXPECT_EQ(state(kLrcMenuOpenFolder), S(false, false));
    EXPECT_EQ(state(kLrcMenuCodePageDefault), S(true, true));
    EXPECT_EQ(state(kLrcMenuScrollMode), S(true, true));
    EXPECT_EQ(state(kLrcMenuLockDesktopLyrics), S(false, false));
    for (int id :
         {kLrcMenuUpload, kLrcMenuReport, kLrcMenuSearch, kLrcMenuRefresh, kLrcMenuSettings}) {
        EXPECT_EQ(state(id), S(false, false)) << id;
        EXPECT_FALSE(CLyricDlg::UnavailableTip(id).isEmpty()) << id;
    }

    ASSERT_TRUE(PlayWithLyric("menu", 4, "[00:01.00]x\n"));
    EXPECT_EQ(state(kLrcMenuCopy), S(true, false));
    EXPECT_EQ(state(kLrcMenuOpenFolder), S(true, false));
    m_lyric->OnCommand(kLrcMenuKaraokeMode);
    EXPECT_EQ(m_core->Config().lrcMode, 1);
    EXPECT_EQ(state(kLrcMenuKaraokeMode), S(true, true));

    // Desktop lyrics on (the desk button): keep-on-top greys, lock opens.
    m_lyric->Button("desk")->Click();
    EXPECT_TRUE(m_desktop);
    EXPECT_TRUE(m_lyric->Button("desk")->IsChecked());
    EXPECT_EQ(state(kLrcMenuOnTop), S(false, false));
    m_lyric->OnCommand(kLrcMenuOnTop);  // greyed: nothing happens
    EXPECT_EQ(m_core->Config().lrcOnTop, 0);
    m_lyric->OnCommand(kLrcMenuLockDesktopLyrics);
    EXPECT_EQ(state(kLrcMenuLockDesktopLyrics), S(true, true));
    m_lyric->OnCommand(kLrcMenuDesktopLyrics);
    EXPECT_FALSE(m_desktop);
    m_lyric->Button("top")->Click();
    EXPECT_EQ(m_core->Config().lrcOnTop, 1);
    EXPECT_TRUE(m_lyric->windowFlags() & Qt::WindowStaysOnTopHint);

    // Only the text: the buttons go and the window is cut to the text.
    m_lyric->OnCommand(kLrcMenuOnlyContent);
    EXPECT_FALSE(m_lyric->Button("close")->isVisible());
    const QRect area = m_lyric->LyricArea()->geometry();
    ASSERT_TRUE(WaitFor([&] { return area.contains(m_lyric->mask().boundingRect()); }, 5000));
    int shown = 0;
    for (const QRect &r : m_lyric->mask())
        shown += r.width() * r.height();
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, area.width() * area.height() / 4);
    m_lyric->OnCommand(kLrcMenuOnlyContent);
    EXPECT_TRUE(m_lyric->Button("close")->isVisible());

    // Associating a file registers it for the track and shows it.
    const QString chosen = m_dir.filePath("chosen.lrc");
    ASSERT_TRUE(WriteFileBytes(chosen, "[00:00.50]chosen\n"));
    CLrcIndex index(m_dir.filePath("config/lyrics.xml"), QString());
    m_lyric->SetLyricIndex(&index);
    m_lyric->SetLyricFileChooser([&] { return chosen; });
    m_lyric->OnCommand(kLrcMenuAssociate);
    EXPECT_EQ(m_lyric->LyricPath(), chosen);
    EXPECT_EQ(m_lyric->Document().Lines()[0].text, "chosen");
    QString registered;
    EXPECT_TRUE(index.Lookup(LyricKey(QString(), "menu"), &registered));
    EXPECT_EQ(registered, chosen);
}
