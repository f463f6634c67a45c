// The media-player bus on a private D-Bus daemon: the publisher on one
// connection, a desktop's view of it from a second one.
#include "platform/mpris.h"
#include "tests/common/testutil.h"
#include "tests/platform/childprocess.h"

#include <gtest/gtest.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {

// Bounds the daemon's start and every D-Bus call the desktop makes.
const int kTimeoutMs = 5000;
const char kRoot[] = "org.mpris.MediaPlayer2";
const char kPlayer[] = "org.mpris.MediaPlayer2.Player";
// Qt returns the existing connection when connectToBus is given a name already in use, so every
// Desktop() call shares one connection. TearDownTestSuite closes it once.
const char kClientName[] = "mpris-test-desktop";

// Records PropertiesChanged as a desktop sees it.
class ChangeRecorder : public QObject {
    Q_OBJECT
public:
    // The third argument of PropertiesChanged, the invalidated properties, is not kept.
    struct Change {
        QString interface;
        QVariantMap changed;
    };
    QList<Change> changes;

public slots:
    void OnPropertiesChanged(const QString &interface, const QVariantMap &changed,
                             const QStringList &) {
        changes.append({interface, changed});
    }
};

// a{sv} arrives as a QDBusArgument inside a variant.
QVariantMap AsMap(const QVariant &value) {
    // A map read from the bus comes demarshalled as a QDBusArgument. An already plain map goes
    // through toMap, and an invalid variant gives an empty map.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

class MprisOnABus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            return;
        s_daemon = new QProcess;
        EndWithTestProgram(*s_daemon);
        // --print-address=1 writes the bus address as the first line of stdout; that line becomes
        // s_address, or the tests skip.
        s_daemon->start("dbus-daemon",
                        {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (s_daemon->waitForStarted(kTimeoutMs) &&
            WaitFor([] { return s_daemon->canReadLine(); }, kTimeoutMs))
            s_address = QString::fromLatin1(s_daemon->readLine()).trimmed();
    }
    static void TearDownTestSuite() {
        // The desktop's connection is closed before the daemon it talks to is stopped.
        QDBusConnection::disconnectFromBus(kClientName);
        if (s_daemon)
            StopProcess(*s_daemon);
        delete s_daemon;
        s_daemon = nullptr;
    }
    void SetUp() override {
        if (s_address.isEmpty())
            QV_SKIP_MISSING("a private D-Bus daemon (dbus-daemon)");
        // Each test gets a fresh publisher that must claim the name. The fixture object, and with
        // it the publisher, is destroyed after each test, so the next test can claim the name
        // again.
        m_publisher = std::make_unique<CMprisPublisher>();
        ASSERT_TRUE(m_publisher->Start(s_address));
    }
    static QDBusConnection Desktop() {
        return QDBusConnection::connectToBus(s_address, kClientName);
    }

    // A blocking call that still lets this thread answer for the publisher.
    static QDBusMessage Call(const QString &interface, const QString &method,
                             const QVariantList &arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            CMprisPublisher::kServiceName, CMprisPublisher::kObjectPath, interface, method);
        message.setArguments(arguments);
        // The publisher runs on this same thread, so the reply can only be produced while this
        // call keeps processing events.
        return Desktop().call(message, QDBus::BlockWithGui, kTimeoutMs);
    }
    // An error or empty reply yields an invalid QVariant, which fails any comparison with an
    // expected value. Otherwise the D-Bus variant wrapper is removed.
    static QVariant Get(const QString &interface, const QString &property) {
        const QDBusMessage reply =
            Call("org.freedesktop.DBus.Properties", "Get", {interface, property});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QVariant();
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    std::unique_ptr<CMprisPublisher> m_publisher;
    static QProcess *s_daemon;
    static QString s_address;
};
QProcess *MprisOnABus::s_daemon = nullptr;
QString MprisOnABus::s_address;

}  // namespace

TEST_F(MprisOnABus, TheDesktopReadsWhoThePlayerIsAndWhatItCanDo) {
    const struct {
        const char *interface;
        const char *property;
        QVariant expected;
    } cases[] = {
        {kRoot, "Identity", QString("QvTunaro")},
        {kRoot, "DesktopEntry", QString("qvtunaro")},
        {kRoot, "CanQuit", true},
        {kRoot, "CanRaise", true},
        {kRoot, "HasTrackList", false},
        {kPlayer, "CanPlay", true},
        {kPlayer, "CanGoNext", true},
        {kPlayer, "CanControl", true},
        {kPlayer, "CanSeek", false},
        {kPlayer, "Rate", 1.0},
        {kPlayer, "Position", qlonglong(0)},
        {kPlayer, "PlaybackStatus", QString("Stopped")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Get(c.interface, c.property), c.expected) << c.property;
    EXPECT_TRUE(Get(kRoot, "SupportedUriSchemes").toStringList().contains("file"));
    EXPECT_TRUE(Get(kRoot, "SupportedMimeTypes").toStringList().contains("audio/mpeg"));
}

TEST_F(MprisOnABus, PublishedTrackAndStatusAreReadAndAnnounced) {
    ChangeRecorder recorder;
    // An empty service matches the signal from any sender on the path.
    ASSERT_TRUE(Desktop().connect("", CMprisPublisher::kObjectPath,
                                  "org.freedesktop.DBus.Properties", "PropertiesChanged", &recorder,
                                  SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList))));
    // The match rule travels on its own; a round trip on the same connection
    // puts it in force before anything is published.
    ASSERT_EQ(
        Desktop()
            .call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId"),
                  QDBus::Block, kTimeoutMs)
            .type(),
        QDBusMessage::ReplyMessage);

    // The fields are title, artist, album, URL and length. Following MPRIS, the length is in
    // microseconds: 226000000 is 226 s.
    m_publisher->Publish({"夜曲", "周杰伦", "十一月的萧邦", "file:///music/a%20b.mp3", 226000000},
                         "Playing");
    const QVariantMap metadata = AsMap(Get(kPlayer, "Metadata"));
    EXPECT_EQ(metadata.value("xesam:title").toString(), "夜曲");
    EXPECT_EQ(metadata.value("xesam:artist").toStringList(), QStringList{"周杰伦"});
    EXPECT_EQ(metadata.value("xesam:album").toString(), "十一月的萧邦");
    EXPECT_EQ(metadata.value("xesam:url").toString(), "file:///music/a%20b.mp3");
    // The length must arrive as a 64-bit integer, not an int or a double.
    EXPECT_EQ(metadata.value("mpris:length").userType(), QMetaType::LongLong);
    EXPECT_EQ(metadata.value("mpris:length").toLongLong(), 226000000);
    EXPECT_TRUE(metadata.value("mpris:trackid").canConvert<QDBusObjectPath>());
    EXPECT_EQ(Get(kPlayer, "PlaybackStatus").toString(), "Playing");

    m_publisher->SetPlaybackStatus("Paused");
    // Had "Rewinding" been announced, it would sit at index 2 below and the Clear checks would
    // fail.
    m_publisher->SetPlaybackStatus("Rewinding");  // not a status: ignored
    EXPECT_EQ(Get(kPlayer, "PlaybackStatus").toString(), "Paused");

    m_publisher->Clear();
    EXPECT_TRUE(AsMap(Get(kPlayer, "Metadata")).isEmpty());
    EXPECT_EQ(Get(kPlayer, "PlaybackStatus").toString(), "Stopped");

    // Publish, Paused, Clear: one announcement each, in order.
    ASSERT_TRUE(WaitFor([&] { return recorder.changes.size() >= 3; }, kTimeoutMs));
    for (const auto &change : recorder.changes)
        EXPECT_EQ(change.interface, kPlayer);
    EXPECT_EQ(AsMap(recorder.changes[0].changed.value("Metadata")).value("xesam:title").toString(),
              "夜曲");
    EXPECT_EQ(recorder.changes[0].changed.value("PlaybackStatus").toString(), "Playing");
    // A status-only change announces just PlaybackStatus, with no metadata.
    EXPECT_EQ(recorder.changes[1].changed.keys(), QStringList{"PlaybackStatus"});
    EXPECT_EQ(recorder.changes[1].changed.value("PlaybackStatus").toString(), "Paused");
    EXPECT_TRUE(AsMap(recorder.changes[2].changed.value("Metadata")).isEmpty());
    EXPECT_EQ(recorder.changes[2].changed.value("PlaybackStatus").toString(), "Stopped");
}

TEST_F(MprisOnABus, DesktopCommandsBecomeSignals) {
    // Each counter must read exactly 1 after its own call, which also shows that no command
    // triggers a signal meant for another.
    int playPause = 0, play = 0, pause = 0, stop = 0, next = 0, previous = 0, raise = 0, quit = 0;
    // Starts at -1 so a missing volumeRequested signal is visible.
    double volume = -1;
    CMprisPublisher *p = m_publisher.get();
    QObject::connect(p, &CMprisPublisher::playPauseRequested, [&] { ++playPause; });
    QObject::connect(p, &CMprisPublisher::playRequested, [&] { ++play; });
    QObject::connect(p, &CMprisPublisher::pauseRequested, [&] { ++pause; });
    QObject::connect(p, &CMprisPublisher::stopRequested, [&] { ++stop; });
    QObject::connect(p, &CMprisPublisher::nextRequested, [&] { ++next; });
    QObject::connect(p, &CMprisPublisher::previousRequested, [&] { ++previous; });
    QObject::connect(p, &CMprisPublisher::raiseRequested, [&] { ++raise; });
    QObject::connect(p, &CMprisPublisher::quitRequested, [&] { ++quit; });
    QObject::connect(p, &CMprisPublisher::volumeRequested, [&](double v) { volume = v; });

    const struct {
        const char *interface;
        const char *method;
        int *counter;
    } cases[] = {
        {kPlayer, "PlayPause", &playPause}, {kPlayer, "Play", &play},
        {kPlayer, "Pause", &pause},         {kPlayer, "Stop", &stop},
        {kPlayer, "Next", &next},           {kPlayer, "Previous", &previous},
        {kRoot, "Raise", &raise},           {kRoot, "Quit", &quit},
    };
    for (const auto &c : cases) {
        const QDBusMessage reply = Call(c.interface, c.method);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << c.method << reply.errorMessage().toStdString();
        // The counter is read as soon as the reply returns, so the signal must already have been
        // emitted when the reply went out.
        EXPECT_EQ(*c.counter, 1) << c.method;
    }

    // A desktop volume beyond the range is clamped before it reaches the player.
    Call("org.freedesktop.DBus.Properties", "Set",
         {kPlayer, "Volume", QVariant::fromValue(QDBusVariant(1.5))});
    // The value asked for, 1.5, reaches the player as 1.0.
    EXPECT_EQ(volume, 1.0);
}

TEST_F(MprisOnABus, StartFailsWithoutABusOrWhileTheNameIsTaken) {
    CMprisPublisher noBus;
    // No bus listens at this path, so the connection fails and the publisher stays unstarted.
    EXPECT_FALSE(noBus.Start("unix:path=/nonexistent/qvtunaro-bus"));
    EXPECT_FALSE(noBus.IsStarted());
    noBus.Publish({"t", "a", "", "", 1}, "Playing");  // harmless without a bus

    CMprisPublisher second;
    // While the fixture's publisher owns the service name, a second claim on the same bus fails.
    EXPECT_FALSE(second.Start(s_address));  // the fixture's publisher holds the name

    m_publisher.reset();  // leaving the bus frees the name
    CMprisPublisher third;
    EXPECT_TRUE(third.Start(s_address));
    // The reply comes from the new publisher, which proves it registered the object as well as the
    // name.
    EXPECT_EQ(Get(kRoot, "Identity").toString(), "QvTunaro");
}

#include "mpris_test.moc"
