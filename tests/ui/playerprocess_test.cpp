// The real player program under a virtual X display (Xvfb): it shows its
// skinned main window, plays what a second start hands it, and quits from
// its close button. Skipped where Xvfb or xdotool is missing.
#include "tests/common/playerinstall.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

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
            GTEST_SKIP() << "Xvfb or xdotool missing";
        // A private install folder: the program, the dark skin, the engine.
        m_install = m_root.filePath("install/");
        ASSERT_TRUE(InstallPlayerCopy(m_root.path()));
        ASSERT_TRUE(InstallSkinAndEngine(m_install));
        StartDisplay();
    }

    void TearDown() override {
        for (QProcess *p : {&m_player, &m_xvfb}) {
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
    }

    QString XdoTool(const QStringList &args) {
        QByteArray out;
        RunAndRead("xdotool", args, &out, m_env);
        return QString::fromUtf8(out);
    }

    QTemporaryDir m_root;
    QString m_install;
    QProcess m_xvfb;
    QProcess m_player;
    QProcessEnvironment m_env;
};

}  // namespace

TEST_F(PlayerUnderXvfbTest, ShowsTheMainWindowPlaysAHandedOverTrackAndQuitsFromClose) {
    const QString wav = m_root.filePath("tone.wav"), mp3 = m_root.filePath("tone.mp3");
    ASSERT_TRUE(
        RunTool("sox", {"-n", "-r", "44100", "-c", "2", wav, "synth", "20", "sine", "440"}));
    ASSERT_TRUE(RunTool("lame", {"--quiet", "-b", "64", wav, mp3}));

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
