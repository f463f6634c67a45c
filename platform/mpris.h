#pragma once
// CMprisPublisher: the player on the desktop's media-player bus
// (org.mpris.MediaPlayer2.QvTunaro on the session bus, object
// /org/mpris/MediaPlayer2, interfaces org.mpris.MediaPlayer2 and
// org.mpris.MediaPlayer2.Player). Publishing sets the track metadata and the
// playback status; clearing sets empty metadata and "Stopped". Commands from
// the desktop and media keys (PlayPause, Play, Pause, Stop, Next, Previous,
// Raise, Quit, setting Volume) arrive as signals. Properties changes are
// announced with org.freedesktop.DBus.Properties.PropertiesChanged.
//
// Without a session bus Start returns false and everything else only keeps
// the state. User-interface thread only: bus calls are answered there.

#include <QObject>
#include <QString>
#include <QVariantMap>

struct MprisTrack {
    QString title;
    QString artist;
    QString album;
    QString url;  // file:// or http(s):// address, may be empty
    qint64 lengthUs = 0;
};

class CMprisPublisher : public QObject {
    Q_OBJECT

public:
    static const char kServiceName[];  // "org.mpris.MediaPlayer2.QvTunaro"
    static const char kObjectPath[];   // "/org/mpris/MediaPlayer2"

    explicit CMprisPublisher(QObject *parent = nullptr);
    ~CMprisPublisher() override;  // leaves the bus

    // Registers the service name and object on the bus at busAddress (the
    // session bus when empty). False without a bus or when the name is
    // taken. State set before Start is published by it.
    bool Start(const QString &busAddress = QString());
    bool IsStarted() const { return m_started; }

    // status: "Playing", "Paused" or "Stopped"; any other text is ignored.
    void Publish(const MprisTrack &track, const QString &status);
    void SetPlaybackStatus(const QString &status);
    void Clear();
    // volume 0.0 - 1.0, as the player's volume slider shows it.
    void SetVolume(double volume);

    // The values the bus interfaces read.
    QString PlaybackStatus() const { return m_status; }
    QVariantMap Metadata() const { return m_metadata; }
    double Volume() const { return m_volume; }

signals:
    void playPauseRequested();
    void playRequested();
    void pauseRequested();
    void stopRequested();
    void nextRequested();
    void previousRequested();
    void raiseRequested();
    void quitRequested();
    void volumeRequested(double volume);  // 0.0 - 1.0, already clamped

private:
    void AnnouncePlayerChanges(const QVariantMap &changed);

    bool m_started = false;
    QString m_connectionName;  // empty for the shared session bus
    QObject *m_busObject = nullptr;
    QString m_status = "Stopped";
    QVariantMap m_metadata;
    double m_volume = 1.0;
    quint64 m_trackNumber = 0;
};
