// Global hot keys on a real X server: a private Xvfb for the suite, the
// bindings held by hotkeyprobe (this test program itself runs offscreen)
// and key presses sent with xdotool.
#include "platform/gui/globalhotkeys.h"
#include "tests/common/testutil.h"
#include "tests/platform/childprocess.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <memory>

namespace {

// kStartTimeoutMs bounds a child's start and its first output (the Xvfb display number, the
// probe's "ready"). kReplyTimeoutMs bounds each later reply and each xdotool run.
const int kStartTimeoutMs = 10000;
const int kReplyTimeoutMs = 5000;

// Children inherit this program's environment, with DISPLAY pointed at the private server and the
// Qt platform set to xcb, so the probe uses X even though this test program runs offscreen.
QProcessEnvironment DisplayEnvironment(const QString &display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    return environment;
}

// One hotkeyprobe on the test display: its output lines as they arrive.
class Probe {
public:
    // The probe's stderr is forwarded to the test's stderr. Its stdout is split into whole lines,
    // trimmed of the line break, and appended to m_lines, so every wait below polls m_lines rather
    // than the process.
    Probe(const QString &display, const QStringList &bindings) {
        m_process.setProcessEnvironment(DisplayEnvironment(display));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        EndWithTestProgram(m_process);
        m_process.start(QString(QV_DIST_DIR) + "/../devtools/hotkeyprobe", bindings);
    }
    // Closing stdin asks the probe to end. If it has not finished within 3 s it is stopped by
    // force, so a hung probe cannot outlive its test.
    ~Probe() {
        m_process.closeWriteChannel();  // the probe ends when its input closes
        if (!m_process.waitForFinished(3000))
            StopProcess(m_process);
    }
    // Matches an exact trimmed line seen at any time since the start, so a reply that arrived
    // before this call also counts.
    bool WaitForLine(const QString &line, int timeoutMs = kReplyTimeoutMs) {
        return WaitFor([&] { return m_lines.contains(line); }, timeoutMs);
    }
    // Commands are single lines on the probe's stdin, such as "unregister 1" or "register
    // 4=Ctrl+Alt+Q".
    void Send(const QString &command) { m_process.write((command + "\n").toUtf8()); }
    // filter matches substrings and keeps order, so this is the sequence of activations as the
    // probe reported them.
    QStringList Activations() const { return m_lines.filter("activated "); }
    const QStringList &Lines() const { return m_lines; }

private:
    QProcess m_process;
    QStringList m_lines;
};

class GlobalHotKeysOnX : public ::testing::Test {
protected:
    // If either tool is missing, s_display stays empty and SetUp skips every test of the fixture.
    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
            QStandardPaths::findExecutable("xdotool").isEmpty())
            return;
        s_server = new QProcess;
        EndWithTestProgram(*s_server);
        // The server picks a free display number and writes it once it accepts clients.
        s_server->start("Xvfb",
                        {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
        // The display name is ":" plus the number Xvfb printed; a line "99" gives ":99". If the
        // server fails to start or prints nothing within 10 s, s_display stays empty and the tests
        // skip.
        if (s_server->waitForStarted(kStartTimeoutMs) &&
            WaitFor([] { return s_server->canReadLine(); }, kStartTimeoutMs))
            s_display = ":" + QString::fromLatin1(s_server->readLine()).trimmed();
    }
    static void TearDownTestSuite() {
        if (s_server)
            StopProcess(*s_server);
        delete s_server;
        s_server = nullptr;
        s_display.clear();
    }
    void SetUp() override {
        if (s_display.isEmpty())
            QV_SKIP_MISSING("an X server (Xvfb and xdotool are needed)");
    }
    // Sends key presses ("ctrl+alt+q", "Caps_Lock") to the test display.
    static bool Press(const QString &keys) {
        // Returns false if xdotool does not finish within 5 s (it is then stopped), crashes, or
        // exits with a nonzero code.
        QProcess xdotool;
        xdotool.setProcessEnvironment(DisplayEnvironment(s_display));
        xdotool.start("xdotool", {"key", keys});
        if (!xdotool.waitForFinished(kReplyTimeoutMs)) {
            StopProcess(xdotool);
            return false;
        }
        return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
    }
    // A missing "ready" only fails the expectation with the probe's output attached. The probe is
    // still returned, so the test goes on and its own checks report the rest.
    static std::unique_ptr<Probe> StartProbe(const QStringList &bindings) {
        auto probe = std::make_unique<Probe>(s_display, bindings);
        EXPECT_TRUE(probe->WaitForLine("ready", kStartTimeoutMs))
            << probe->Lines().join('\n').toStdString();
        return probe;
    }

    static QProcess *s_server;
    static QString s_display;
};
QProcess *GlobalHotKeysOnX::s_server = nullptr;
QString GlobalHotKeysOnX::s_display;

}  // namespace

TEST(GlobalHotKeys, WithoutAnX11DisplayNothingIsRegistered) {
    if (QGuiApplication::platformName() != "offscreen")
        GTEST_SKIP() << "the test program runs on "
                     << QGuiApplication::platformName().toStdString();
    CGlobalHotKeys keys;
    EXPECT_FALSE(keys.Register(1, Qt::ControlModifier | Qt::AltModifier, Qt::Key_F1));
    EXPECT_FALSE(keys.IsRegistered(1));
    keys.Unregister(1);
    keys.UnregisterAll();
}

// The "registered" lines are checked straight after "ready" with no wait, so the probe must print
// them before it.
TEST_F(GlobalHotKeysOnX, BindingsFireWhateverTheLockKeysAndOnlyForTheirModifiers) {
    auto probe = StartProbe({"10=Ctrl+Alt+Up", "5=Ctrl+Alt+Q", "6=Shift+Alt+F5",
                             "13=Toggle Media Play/Pause", "17=Media Previous"});
    for (const char *id : {"10", "5", "6", "13", "17"})
        EXPECT_TRUE(probe->Lines().contains(QString("registered ") + id)) << id;

    // Presses in order; the unbound combinations in between must not fire,
    // and the last press shows that nothing stray came before it.
    const char *presses[] = {"ctrl+alt+Up", "Up",        "ctrl+Up",       "Caps_Lock",
                             "ctrl+alt+q",  "Caps_Lock", "Num_Lock",      "shift+alt+F5",
                             "ctrl+alt+Up", "Caps_Lock", "XF86AudioPlay", "Caps_Lock",
                             "Num_Lock",    "shift+F5",  "XF86AudioPrev", "ctrl+alt+q"};
    for (const char *keys : presses)
        ASSERT_TRUE(Press(keys)) << keys;
    // Seven of the sixteen presses are bound (ctrl+alt+Up twice, ctrl+alt+q twice, shift+alt+F5,
    // XF86AudioPlay, XF86AudioPrev). Several arrive with Caps Lock or Num Lock toggled on. Waiting
    // for seven and then comparing the whole list means any stray activation would push the final
    // "activated 5" out of seventh place.
    ASSERT_TRUE(WaitFor([&] { return probe->Activations().size() >= 7; }, kReplyTimeoutMs))
        << probe->Lines().join('\n').toStdString();
    EXPECT_EQ(probe->Activations(),
              QStringList({"activated 10", "activated 5", "activated 6", "activated 10",
                           "activated 13", "activated 17", "activated 5"}));
}

TEST_F(GlobalHotKeysOnX, AKeyAlreadyTakenIsRefusedUntilItsHolderLetsGo) {
    auto first = StartProbe({"1=Ctrl+Alt+Q", "2=Ctrl+Alt+Q", "3=Ctrl+Alt+F3"});
    EXPECT_TRUE(first->Lines().contains("registered 1"));
    EXPECT_TRUE(first->Lines().contains("refused 2"));  // the same key under a second id
    EXPECT_TRUE(first->Lines().contains("refused 3"));  // the X server keeps Ctrl+Alt+F3 for itself

    auto second = StartProbe({"4=Ctrl+Alt+Q"});
    EXPECT_TRUE(second->Lines().contains("refused 4"));  // held by another program

    // The order matters. The first probe lets go, the second takes the key, and then the first
    // probe's attempt to re-register is refused because the second now holds it.
    first->Send("unregister 1");
    ASSERT_TRUE(first->WaitForLine("unregistered 1"));
    second->Send("register 4=Ctrl+Alt+Q");
    ASSERT_TRUE(second->WaitForLine("registered 4")) << second->Lines().join('\n').toStdString();
    first->Send("register 1=Ctrl+Alt+Q");
    EXPECT_TRUE(first->WaitForLine("refused 1"));

    ASSERT_TRUE(Press("ctrl+alt+q"));
    EXPECT_TRUE(second->WaitForLine("activated 4"));
    // Only the current holder sees the press.
    EXPECT_TRUE(first->Activations().isEmpty());
}
