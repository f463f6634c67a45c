/*
 * Publishes the player as an MPRIS media player on a D-Bus connection of its own. Start connects,
 * builds a bus object carrying the two adaptors, exports it and only then claims the service name.
 * The adaptors read their properties from the publisher and turn incoming calls into its signals.
 * Publish, SetPlaybackStatus, Clear and SetVolume update the publisher's state and, once started,
 * announce only the changed properties with PropertiesChanged. The destructor releases the name
 * and the object and drops the private connection.
 */
#include "platform/mpris.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

#include <algorithm>

const char CMprisPublisher::kServiceName[] = "org.mpris.MediaPlayer2.QvTunaro";
const char CMprisPublisher::kObjectPath[] = "/org/mpris/MediaPlayer2";

namespace {

const char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";

// These are the three values the PlaybackStatus property allows; Publish and SetPlaybackStatus
// ignore any other text.
bool IsPlaybackStatus(const QString &status) {
    return status == "Playing" || status == "Paused" || status == "Stopped";
}

}  // namespace

// org.mpris.MediaPlayer2: who the player is; Raise and Quit become the
// publisher's signals.
class CMprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    // The adaptor becomes a child of busObject, so deleting that object removes it; the publisher
    // is not owned.
    CMprisRootAdaptor(QObject *busObject, CMprisPublisher *publisher)
        : QDBusAbstractAdaptor(busObject), m_publisher(publisher) {}

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return "QvTunaro"; }
    QString DesktopEntry() const { return "qvtunaro"; }
    QStringList SupportedUriSchemes() const { return {"file", "http", "https"}; }
    QStringList SupportedMimeTypes() const {
        return {"audio/mpeg", "audio/x-ms-wma", "video/x-ms-asf",   "audio/x-ape",
                "audio/flac", "audio/x-tta",    "audio/x-wavpack",  "audio/x-wav",
                "audio/midi", "audio/ogg",      "audio/x-musepack", "application/x-cue"};
    }

public slots:
    void Raise() { emit m_publisher->raiseRequested(); }
    void Quit() { emit m_publisher->quitRequested(); }

private:
    CMprisPublisher *m_publisher;
};

// org.mpris.MediaPlayer2.Player: the published state; transport calls
// become the publisher's signals. The player has no seeking through the
// bus and plays at one rate.
class CMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanControl)
    Q_PROPERTY(bool CanGoPrevious READ CanControl)
    Q_PROPERTY(bool CanPlay READ CanControl)
    Q_PROPERTY(bool CanPause READ CanControl)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    CMprisPlayerAdaptor(QObject *busObject, CMprisPublisher *publisher)
        : QDBusAbstractAdaptor(busObject), m_publisher(publisher) {}

    QString PlaybackStatus() const { return m_publisher->PlaybackStatus(); }
    QVariantMap Metadata() const { return m_publisher->Metadata(); }
    double Volume() const { return m_publisher->Volume(); }
    // The clamped value only goes out as volumeRequested; the published Volume changes when
    // SetVolume is called.
    void SetVolume(double volume) {
        emit m_publisher->volumeRequested(std::clamp(volume, 0.0, 1.0));
    }
    // Position reads 0 and CanSeek false, matching the empty Seek and SetPosition slots below.
    qlonglong Position() const { return 0; }
    double Rate() const { return 1.0; }
    bool CanSeek() const { return false; }
    bool CanControl() const { return true; }

public slots:
    void PlayPause() { emit m_publisher->playPauseRequested(); }
    void Play() { emit m_publisher->playRequested(); }
    void Pause() { emit m_publisher->pauseRequested(); }
    void Stop() { emit m_publisher->stopRequested(); }
    void Next() { emit m_publisher->nextRequested(); }
    void Previous() { emit m_publisher->previousRequested(); }
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}

signals:
    // Declared for the interface's signature; nothing here emits it.
    void Seeked(qlonglong Position);

private:
    CMprisPublisher *m_publisher;
};

CMprisPublisher::CMprisPublisher(QObject *parent) : QObject(parent) {}

CMprisPublisher::~CMprisPublisher() {
    // Nothing to leave when Start was never called or failed, since a failed Start empties the
    // name.
    if (m_connectionName.isEmpty())
        return;
    QDBusConnection bus(m_connectionName);
    // Only a started publisher registered the name and the object.
    if (m_started) {
        bus.unregisterService(kServiceName);
        bus.unregisterObject(kObjectPath);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool CMprisPublisher::Start(const QString &busAddress) {
    // A second call while started does nothing; after a failure a new attempt starts over with a
    // fresh connection.
    if (m_started)
        return true;
    // A connection of our own, so that leaving the bus drops the name at once.
    m_connectionName = QString("qvtunaro-mpris-%1").arg(quintptr(this), 0, 16);
    QDBusConnection bus =
        busAddress.isEmpty()
            ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
            : QDBusConnection::connectToBus(busAddress, m_connectionName);
    if (bus.isConnected()) {
        // A failed earlier attempt leaves its bus object behind; replacing it keeps one pair of
        // adaptors per exported object.
        delete m_busObject;
        m_busObject = new QObject(this);
        new CMprisRootAdaptor(m_busObject, this);
        new CMprisPlayerAdaptor(m_busObject, this);
        // The name last: a desktop that sees it finds the object ready.
        if (bus.registerObject(kObjectPath, m_busObject, QDBusConnection::ExportAdaptors)) {
            if (bus.registerService(kServiceName)) {
                m_started = true;
                return true;
            }
            // The name is taken: the object is withdrawn so a failed Start leaves nothing
            // exported.
            bus.unregisterObject(kObjectPath);
        }
    }
    // Every failure drops the connection and empties the name, which the destructor and a later
    // Start rely on.
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_connectionName.clear();
    return false;
}

void CMprisPublisher::Publish(const MprisTrack &track, const QString &status) {
    QVariantMap metadata;
    // Each Publish makes a new track id, so republishing the same track still reads as a new one:
    // the first call gives /org/qvtunaro/track/1, the next /org/qvtunaro/track/2.
    metadata["mpris:trackid"] = QVariant::fromValue(
        QDBusObjectPath(QString("/org/qvtunaro/track/%1").arg(++m_trackNumber)));
    // Empty fields are left out of the map rather than sent as empty strings.
    if (!track.title.isEmpty())
        metadata["xesam:title"] = track.title;
    // In MPRIS metadata xesam:artist is a list of strings.
    if (!track.artist.isEmpty())
        metadata["xesam:artist"] = QStringList{track.artist};
    if (!track.album.isEmpty())
        metadata["xesam:album"] = track.album;
    if (!track.url.isEmpty())
        metadata["xesam:url"] = track.url;
    if (track.lengthUs > 0)
        metadata["mpris:length"] = qint64(track.lengthUs);
    // Metadata is announced on every call, as the track id always changes; PlaybackStatus only
    // when the text is valid and differs.
    m_metadata = metadata;
    QVariantMap changed{{"Metadata", m_metadata}};
    if (IsPlaybackStatus(status) && status != m_status) {
        m_status = status;
        changed["PlaybackStatus"] = m_status;
    }
    AnnouncePlayerChanges(changed);
}

void CMprisPublisher::SetPlaybackStatus(const QString &status) {
    // Invalid or unchanged statuses send nothing.
    if (!IsPlaybackStatus(status) || status == m_status)
        return;
    m_status = status;
    AnnouncePlayerChanges({{"PlaybackStatus", m_status}});
}

void CMprisPublisher::Clear() {
    QVariantMap changed;
    // Only what actually changes is announced; a publisher already empty and Stopped sends
    // nothing, since AnnouncePlayerChanges skips an empty map.
    if (!m_metadata.isEmpty()) {
        m_metadata.clear();
        changed["Metadata"] = m_metadata;
    }
    if (m_status != "Stopped") {
        m_status = "Stopped";
        changed["PlaybackStatus"] = m_status;
    }
    AnnouncePlayerChanges(changed);
}

void CMprisPublisher::SetVolume(double volume) {
    // Clamping comes before the comparison, so 1.4 after 1.0 counts as no change and sends
    // nothing.
    volume = std::clamp(volume, 0.0, 1.0);
    if (volume == m_volume)
        return;
    m_volume = volume;
    AnnouncePlayerChanges({{"Volume", m_volume}});
}

void CMprisPublisher::AnnouncePlayerChanges(const QVariantMap &changed) {
    // Before Start, changes are only stored; bus readers get them through the properties once the
    // object is exported.
    if (!m_started || changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, "org.freedesktop.DBus.Properties",
                                                     "PropertiesChanged");
    // PropertiesChanged carries the interface name, the changed values and an empty list of
    // invalidated properties.
    signal << QString(kPlayerInterface) << changed << QStringList();
    // The signal goes out on the publisher's own connection, looked up by its name.
    QDBusConnection(m_connectionName).send(signal);
}

#include "mpris.moc"
