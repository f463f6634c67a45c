#pragma once
// CMprisPublisher: the player on the desktop's media-player bus
// (org.mpris.MediaPlayer2.QvTunaro on the session bus, object
// /org/mpris/MediaPlayer2, interfaces org.mpris.MediaPlayer2 and
// org.mpris.MediaPlayer2.Player). Publishing sets the track metadata and the
// playback status; clearing sets empty metadata and "Stopped". Commands from
// the desktop and media keys (PlayPause, Play, Pause, Stop, Next, Previous,
// Raise, Quit) arrive as signals. Properties changes are announced with
// org.freedesktop.DBus.Properties.PropertiesChanged.
//
// Without a session bus Start returns false and everything else does
// nothing. User-interface thread only.

#include <QObject>
#include <QString>

struct MprisTrack {
    QString title;
    QString artist;
    QString album;
    QString url;        // file:// or http(s):// address, may be empty
    qint64 lengthUs = 0;
};

class CMprisPublisher : public QObject {
    Q_OBJECT

public:
    explicit CMprisPublisher(QObject *parent = nullptr);
    ~CMprisPublisher() override;

    // Registers the service name and object. False without a bus or when
    // the name is taken.
    bool Start();
    bool IsStarted() const { return m_started; }

    // status: "Playing", "Paused" or "Stopped".
    void Publish(const MprisTrack &track, const QString &status);
    void SetPlaybackStatus(const QString &status);
    void Clear();

signals:
    void playPauseRequested();
    void playRequested();
    void pauseRequested();
    void stopRequested();
    void nextRequested();
    void previousRequested();
    void raiseRequested();
    void quitRequested();

private:
    bool m_started = false;
};
