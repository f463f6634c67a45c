// The real player program under a virtual X display (Xvfb): it shows its
// skinned main window, plays what a second start hands it, and quits from
// its close button; with PulseAudio it plays through a null sink of its own
// that the test records. Skipped where Xvfb or xdotool (or, for the audio
// test, a PulseAudio server) is missing.
#include "app/appconfig.h"
#include "tests/common/playerinstall.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

namespace {

bool RunAndRead(const QString &program, const QStringList &args, QByteArray *out,
                const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    const bool ok =
        p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = p.readAllStandardOutput().trimmed();
    return ok;
}

class PlayerUnderXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
            QStandardPaths::findExecutable("xdotool").isEmpty())
            QV_SKIP_MISSING("Xvfb or xdotool");
        // A private install folder: the program, the dark skin, the engine.
        m_install = m_root.filePath("install/");
        ASSERT_TRUE(InstallPlayerCopy(m_root.path()));
        ASSERT_TRUE(InstallSkinAndEngine(m_install));
        // The web window (which would open over the small screen a few
        // seconds in) stays closed.
        ASSERT_TRUE(WriteConfig("<showLive>0</showLive>"));
        StartDisplay();
    }

    void TearDown() override {
        for (QProcess *p : {&m_player, &m_windowManager, &m_xvfb}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // Xvfb picks a free display number and writes it to its output.
    void StartDisplay() {
        m_xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "800x500x24", "-nolisten", "tcp"});
        ASSERT_TRUE(m_xvfb.waitForStarted(5000));
        QByteArray number;
        ASSERT_TRUE(WaitFor(
            [&] {
                m_xvfb.waitForReadyRead(50);
                number += m_xvfb.readAllStandardOutput();
                return number.contains('\n');
            },
            10000));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
        m_env.insert("XDG_RUNTIME_DIR", m_root.filePath("run"));
        m_env.insert("XDG_CONFIG_HOME", m_root.filePath("cfg"));
        m_env.insert("HOME", m_root.filePath("home"));
        m_env.insert("QT_QPA_PLATFORM", "xcb");
        m_env.insert("QVTUNARO_AUDIO", "null");
        m_env.insert("QVTUNARO_DEBUG", "1");  // "running" tells when the window is up
    }

    bool WriteConfig(const QByteArray &mainGroup) {
        return WriteFileBytes(
            m_install + "config/config.xml",
            "<?xml version='1.0'?><config><main>" + mainGroup + "</main></config>");
    }

    QString XdoTool(const QStringList &args) {
        QByteArray out;
        RunAndRead("xdotool", args, &out, m_env);
        return QString::fromUtf8(out);
    }

    // Starts the player and waits until its main window shows; returns the
    // window id (empty on failure).
    QString StartPlayer() {
        m_player.setProcessEnvironment(m_env);
        m_player.start(m_install + "QvTunaro", {"-local", ""});
        QByteArray err;
        if (!WaitFor(
                [&] {
                    m_player.waitForReadyRead(50);
                    err += m_player.readAllStandardError();
                    return err.contains("QvTunaro: running");
                },
                15000))
            return {};
        QString window;
        WaitFor(
            [&] {
                // The caption is the product's name, after the playing
                // track's name while one plays.
                window =
                    XdoTool({"search", "--onlyvisible", "--name", "QvTunaro$"}).section('\n', 0, 0);
                return !window.isEmpty();
            },
            10000);
        return window;
    }

    // Clicks at a point of the window (its layout coordinates).
    void Click(const QString &window, int x, int y) {
        XdoTool({"mousemove", "--window", window, QString::number(x), QString::number(y), "click",
                 "1"});
    }

    bool TitleContains(const QString &window, const QString &text, int timeoutMs) {
        return WaitFor(
            [&] {
                return XdoTool({"getwindowname", window}).contains(text);
            },
            timeoutMs);
    }

    // The volume the player saved, read as the player reads it (-1: its
    // configuration cannot be read).
    int SavedVolume() const {
        PathEnvironment env;
        env.home = m_root.filePath("home");
        env.xdgConfigHome = m_root.filePath("cfg");
        AppConfig config(ComputeAppPaths(m_install + "QvTunaro", env, true));
        return config.LoadShared() ? config.volume : -1;
    }

    // The whole screen as an image.
    QImage Screenshot(const QString &name) {
        const QString path = m_root.filePath(name + ".png");
        RunAndRead("import", {"-window", "root", path}, nullptr, m_env);
        return QImage(path);
    }

    // Starts openbox on the display and waits until it manages windows
    // (it then answers for the active window). False when it does not.
    bool StartWindowManager() {
        m_windowManager.setProcessEnvironment(m_env);
        m_windowManager.start("openbox", {"--sm-disable"});
        if (!m_windowManager.waitForStarted(5000))
            return false;
        return WaitFor(
            [&] {
                QProcess probe;
                probe.setProcessEnvironment(m_env);
                probe.start("xdotool", {"getactivewindow"});
                probe.waitForFinished(5000);
                return !probe.readAllStandardError().contains("windowmanager");
            },
            10000);
    }

    // The rectangle of a window on the screen.
    QRect WindowRect(const QString &window) {
        const QString text = XdoTool({"getwindowgeometry", window});
        const QRegularExpressionMatch at =
            QRegularExpression("Position: (\\d+),(\\d+)").match(text);
        const QRegularExpressionMatch size =
            QRegularExpression("Geometry: (\\d+)x(\\d+)").match(text);
        if (!at.hasMatch() || !size.hasMatch())
            return {};
        return QRect(at.captured(1).toInt(), at.captured(2).toInt(), size.captured(1).toInt(),
                     size.captured(2).toInt());
    }

    QTemporaryDir m_root;
    QString m_install;
    QProcess m_windowManager;
    QProcess m_xvfb;
    QProcess m_player;
    QProcessEnvironment m_env;
};

}  // namespace

TEST_F(PlayerUnderXvfbTest, ShowsTheMainWindowPlaysAHandedOverTrackAndQuitsFromClose) {
    // The main window alone: without a window manager, moving it below
    // would not take docked windows along.
    ASSERT_TRUE(WriteConfig("<showLive>0</showLive><showPl>0</showPl><showLrc>0</showLrc>"));
    const QString mp3 = m_root.filePath("tone.mp3");
    ASSERT_TRUE(MakeTone(mp3, 20, 440));

    m_player.setProcessEnvironment(m_env);
    m_player.start(m_install + "QvTunaro", {"-local", ""});
    QByteArray err;
    ASSERT_TRUE(WaitFor(
        [&] {
            m_player.waitForReadyRead(50);
            err += m_player.readAllStandardError();
            return err.contains("QvTunaro: running");
        },
        15000))
        << err.constData();

    // The skinned main window is visible at the layout's size.
    QString window;
    ASSERT_TRUE(WaitFor(
        [&] {
            window = XdoTool({"search", "--onlyvisible", "--name", "QvTunaro"}).section('\n', 0, 0);
            return !window.isEmpty();
        },
        10000));
    const QString geometry = XdoTool({"getwindowgeometry", window});
    EXPECT_TRUE(geometry.contains("Geometry: 420x180")) << qPrintable(geometry);

    // A second start hands a track over; the caption then carries its name.
    QProcess second;
    second.setProcessEnvironment(m_env);
    second.start(m_install + "QvTunaro", {"-play", mp3});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitFor(
        [&] {
            return XdoTool({"getwindowname", window}).contains("tone");
        },
        10000));

    // Moved, then closed with the close button (top right of the layout):
    // the player ends and remembers where its window was.
    XdoTool({"windowmove", window, "130", "110"});
    ASSERT_TRUE(WaitFor(
        [&] {
            return XdoTool({"getwindowgeometry", window}).contains("Position: 130,110");
        },
        5000));
    XdoTool({"mousemove", "--window", window, "402", "16", "click", "1"});
    // The close reminder asks first; its default answer (quit) is taken.
    QString remind;
    ASSERT_TRUE(WaitFor(
        [&] {
            remind = XdoTool({"search", "--onlyvisible", "--name", QStringLiteral("关闭提示")})
                         .section('\n', 0, 0);
            return !remind.isEmpty();
        },
        10000));
    const QRegularExpressionMatch size =
        QRegularExpression("Geometry: (\\d+)x(\\d+)").match(XdoTool({"getwindowgeometry", remind}));
    ASSERT_TRUE(size.hasMatch());
    // "okButton": 72 x 26, 90 from the right and 14 from the bottom.
    Click(remind, size.captured(1).toInt() - 90 - 36, size.captured(2).toInt() - 14 - 13);
    ASSERT_TRUE(m_player.waitForFinished(15000));
    EXPECT_EQ(m_player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_player.exitCode(), 0);
    EXPECT_TRUE(ReadFileBytes(m_install + "config/config.xml").contains("110 550 290 130"));

    // The next start puts the window back there.
    m_player.start(m_install + "QvTunaro", {"-local", ""});
    ASSERT_TRUE(WaitFor(
        [&] {
            window = XdoTool({"search", "--onlyvisible", "--name", "QvTunaro"}).section('\n', 0, 0);
            return !window.isEmpty() &&
                   XdoTool({"getwindowgeometry", window}).contains("Position: 130,110");
        },
        15000));
    m_player.terminate();
    ASSERT_TRUE(m_player.waitForFinished(15000));
    EXPECT_EQ(m_player.exitCode(), 0);
}

// Under a window manager, with "总在最前" on: the close reminder opens above
// the main window (not hidden behind it) and has the focus.
TEST_F(PlayerUnderXvfbTest, CloseReminderOpensAboveAnOnTopPlayerWithTheFocus) {
    if (QStandardPaths::findExecutable("openbox").isEmpty())
        QV_SKIP_MISSING("openbox");
    ASSERT_TRUE(StartWindowManager());
    ASSERT_TRUE(
        WriteConfig("<showLive>0</showLive><showPl>0</showPl><showLrc>0</showLrc>"
                    "<onTop>1</onTop><remindClose>1</remindClose>"));
    const QString window = StartPlayer();
    ASSERT_FALSE(window.isEmpty());
    const QRect main = WindowRect(window);
    ASSERT_FALSE(main.isEmpty());
    const QImage before = Screenshot("before");

    XdoTool({"mousemove", "--window", window, "402", "16", "click", "1"});
    QString remind;
    ASSERT_TRUE(WaitFor(
        [&] {
            remind = XdoTool({"search", "--onlyvisible", "--name", QStringLiteral("关闭提示")})
                         .section('\n', 0, 0);
            return !remind.isEmpty();
        },
        10000));
    EXPECT_TRUE(WaitFor([&] { return XdoTool({"getactivewindow"}) == remind; }, 10000));
    // Centred over the player, and where the two overlap below the (moving)
    // now-playing line the screen shows the reminder: it is not stacked
    // under the on-top player.
    const QRect box = WindowRect(remind);
    EXPECT_LE((box.center() - main.center()).manhattanLength(), 4)
        << box.x() << "," << box.y() << " over " << main.x() << "," << main.y();
    const QRect overlap = box & main & QRect(main.left(), main.top() + 120, main.width(), 60);
    ASSERT_FALSE(overlap.isEmpty());
    QImage after;
    EXPECT_TRUE(WaitFor(
        [&] {
            after = Screenshot("after");
            return !after.isNull() && after.copy(overlap) != before.copy(overlap);
        },
        10000));

    // Cancelled: the player goes on.
    Click(remind, box.width() - 12 - 36, box.height() - 14 - 13);  // "cancelButton"
    EXPECT_TRUE(WaitFor(
        [&] {
            return XdoTool({"search", "--onlyvisible", "--name", QStringLiteral("关闭提示")})
                .isEmpty();
        },
        10000));
    EXPECT_EQ(m_player.state(), QProcess::Running);
    m_player.terminate();
    ASSERT_TRUE(m_player.waitForFinished(15000));
}

namespace {

// The address of the PulseAudio server this test reaches (the player runs
// with a runtime folder of its own, so it is told the address), or empty.
QString PulseServerAddress() {
    QProcess pactl;
    pactl.start("pactl", {"info"});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return {};
    for (const QByteArray &line : pactl.readAllStandardOutput().split('\n'))
        if (line.startsWith("Server String: ")) {
            const QString server = QString::fromUtf8(line.mid(15).trimmed());
            return server.startsWith('/') ? "unix:" + server : server;
        }
    return {};
}

// Loudness (RMS of 16-bit mono samples) of ms of sound recorded from a
// sink's monitor, counted from the first data the recorder delivers.
double RecordLoudness(const QString &monitor, int ms) {
    QProcess parec;
    parec.start("parec", {"-d", monitor, "--format=s16le", "--rate=22050", "--channels=1", "--raw",
                          "--latency-msec=20"});
    if (!parec.waitForStarted(5000))
        return -1;
    QByteArray bytes;
    const qsizetype wanted = qsizetype(22050) * 2 * ms / 1000;
    WaitFor(
        [&] {
            parec.waitForReadyRead(20);
            bytes += parec.readAllStandardOutput();
            return bytes.size() >= wanted;
        },
        ms + 5000);
    parec.kill();
    parec.waitForFinished(3000);
    const auto *samples = reinterpret_cast<const std::int16_t *>(bytes.constData());
    const qsizetype count = bytes.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) : -1;
}

}  // namespace

// The whole way a user goes: three tracks handed over by a second start,
// play pressed, sound arrives, the name shows, next, quit; the next start
// finds the same album, track and volume and plays on.
TEST_F(PlayerUnderXvfbTest, PlaysHandedOverTracksAloudAndRemembersThemAcrossStarts) {
    const QString server = PulseServerAddress();
    if (server.isEmpty())
        QV_SKIP_MISSING("a PulseAudio server (scripts/test.sh starts one)");
    ScopedNullSink sink("qv_e2e_" + QString::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(sink.Loaded());
    m_env.remove("QVTUNARO_AUDIO");
    m_env.insert("PULSE_SERVER", server);
    m_env.insert("PULSE_SINK", sink.Name());

    QStringList tracks;
    for (const auto &[name, hz] : {std::pair{"alpha", 440}, {"bravo", 660}, {"charlie", 550}}) {
        const QString mp3 = m_root.filePath(QString(name) + ".mp3");
        ASSERT_TRUE(MakeTone(mp3, 40, hz));
        tracks << mp3;
    }

    QString window = StartPlayer();
    ASSERT_FALSE(window.isEmpty());
    const QImage idle = Screenshot("idle");

    QProcess second;
    second.setProcessEnvironment(m_env);
    second.start(m_install + "QvTunaro", {"-add", tracks[0], "-add", tracks[1], "-add", tracks[2]});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    // The add worker reads the tags off the interface thread; the tracks
    // are in once the play list beside the main window shows them.
    ASSERT_TRUE(WaitFor([&] { return Screenshot("added") != idle; }, 15000));

    // Play (its button at the layout's place), then hear and see it.
    Click(window, 52, 140);
    ASSERT_TRUE(TitleContains(window, "alpha", 15000));
    EXPECT_GT(RecordLoudness(sink.Monitor(), 1500), 1000.0);
    const QImage playing = Screenshot("playing");
    const QString position = XdoTool({"getwindowgeometry", window});
    const QRegularExpressionMatch at =
        QRegularExpression("Position: (\\d+),(\\d+)").match(position);
    ASSERT_TRUE(at.hasMatch()) << qPrintable(position);
    // The now-playing line of the skin shows the name, not the idle text.
    const QRect nowPlaying(at.captured(1).toInt() + 150, at.captured(2).toInt() + 38, 250, 22);
    ASSERT_FALSE(idle.isNull());
    ASSERT_FALSE(playing.isNull());
    EXPECT_NE(idle.copy(nowPlaying), playing.copy(nowPlaying));

    // Volume down three wheel steps (85), then the next track.
    XdoTool(
        {"mousemove", "--window", window, "200", "100", "click", "5", "click", "5", "click", "5"});
    Click(window, 90, 143);
    ASSERT_TRUE(TitleContains(window, "bravo", 15000));

    m_player.terminate();
    ASSERT_TRUE(m_player.waitForFinished(15000));
    EXPECT_EQ(m_player.exitCode(), 0);
    EXPECT_EQ(SavedVolume(), 85);

    // Same album, same track (played on at start), same volume.
    window = StartPlayer();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(TitleContains(window, "bravo", 15000));
    EXPECT_GT(RecordLoudness(sink.Monitor(), 1500), 1000.0);
    // The tracks went to the preview album, which is kept in the user's
    // global list.
    const QByteArray albums = ReadFileBytes(m_root.filePath("cfg/QvTunaro/globallist.xml"));
    for (const char *name : {"alpha.mp3", "bravo.mp3", "charlie.mp3"})
        EXPECT_TRUE(albums.contains(name)) << name;
    m_player.terminate();
    ASSERT_TRUE(m_player.waitForFinished(15000));
    EXPECT_EQ(SavedVolume(), 85);
}

namespace {

// How many separate marks the highlighted lyric line has along its middle
// (the dark skin's highlight is a bright green-blue; the other lines are
// grey); 0 when no line is highlighted.
int HighlightedMarks(const QImage &image) {
    const auto lit = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return qGreen(p) > 150 && qGreen(p) - qRed(p) > 50;
    };
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (lit(x, y))
                box |= QRect(x, y, 1, 1);
    if (box.isEmpty())
        return 0;
    int marks = 0;
    bool inMark = false;
    for (int x = box.left(); x <= box.right(); ++x) {
        const bool on = lit(x, box.center().y());
        marks += on && !inMark;
        inMark = on;
    }
    return marks;
}

}  // namespace

// A track with a lyric beside it: the lyric window below the main window
// highlights the line that is sung, and moves on to the next one in time.
TEST_F(PlayerUnderXvfbTest, TheLyricWindowHighlightsTheLineThatPlays) {
    ASSERT_TRUE(WriteConfig("<showLive>0</showLive><showPl>0</showPl><showLrc>1</showLrc>"));
    const QString mp3 = m_root.filePath("sung.mp3");
    ASSERT_TRUE(MakeTone(mp3, 40, 440));
    // Line i (every 4 s from 1 s) is i + 1 squares, so a screenshot tells
    // which line is lit.
    QByteArray lyric;
    for (int i = 0; i < 9; ++i)
        lyric += QString::asprintf("[00:%02d.00]", 1 + 4 * i).toUtf8() +
                 QStringList(i + 1, QStringLiteral("■")).join(QStringLiteral("   ")).toUtf8() +
                 "\n";
    ASSERT_TRUE(WriteFileBytes(m_root.filePath("sung.lrc"), lyric));

    ASSERT_FALSE(StartPlayer().isEmpty());
    QString lyricWindow;
    ASSERT_TRUE(WaitFor(
        [&] {
            lyricWindow = XdoTool({"search", "--onlyvisible", "--name", QStringLiteral("^歌词$")})
                              .section('\n', 0, 0);
            return !lyricWindow.isEmpty();
        },
        10000));
    const QString geometry = XdoTool({"getwindowgeometry", lyricWindow});
    const QRegularExpressionMatch at =
        QRegularExpression("Position: (\\d+),(\\d+).*Geometry: (\\d+)x(\\d+)",
                           QRegularExpression::DotMatchesEverythingOption)
            .match(geometry);
    ASSERT_TRUE(at.hasMatch()) << qPrintable(geometry);
    // The lyric area of the layout: 12 pixels in, 34 from the top.
    const QRect area(at.captured(1).toInt() + 12, at.captured(2).toInt() + 34,
                     at.captured(3).toInt() - 24, at.captured(4).toInt() - 46);

    QProcess second;
    second.setProcessEnvironment(m_env);
    second.start(m_install + "QvTunaro", {"-play", mp3});
    ASSERT_TRUE(second.waitForFinished(15000));

    int first = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            first = HighlightedMarks(Screenshot("first").copy(area));
            return first > 0;
        },
        20000));
    int next = first;
    ASSERT_TRUE(WaitFor(
        [&] {
            next = HighlightedMarks(Screenshot("next").copy(area));
            return next != first;
        },
        15000));
    EXPECT_EQ(next, first + 1);
    m_player.terminate();
    ASSERT_TRUE(m_player.waitForFinished(15000));
}
