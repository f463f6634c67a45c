#pragma once
// CMprisListener: the player on the desktop's media-player bus. It watches
// the player core: the playing track and its state are published while
// notifyMsn is on (cleared otherwise), and the volume follows every tick.
// The desktop's and the media keys' requests run the window's commands
// through its command table; a volume request goes to the volume handler.
//
// User-interface thread only.

#include "platform/playerevents.h"

#include <QObject>

#include <functional>

class CCommandTable;
class CMprisPublisher;
class PlayerCore;

class CMprisListener : public QObject, public CMusicEventListener {
    Q_OBJECT

public:
    // core and commands outlive the listener.
    CMprisListener(PlayerCore *core, CCommandTable *commands, QObject *parent = nullptr);
    // Clears the publication (when notifyMsn is on) and stops listening.
    ~CMprisListener() override;

    // Joins the bus (the session bus when busAddress is empty) and starts
    // listening to the core; false without a bus (requests then never come).
    bool Start(const QString &busAddress = QString());
    // Sets the volume (0 - 100) the desktop asks for.
    void SetVolumeHandler(std::function<void(int volume)> handler) {
        m_setVolume = std::move(handler);
    }
    CMprisPublisher *Publisher() const { return m_publisher; }

    void OnPlayTick() override;
    void OnPlayState(int state) override;
    void OnSettingsChanged() override;

private:
    void Publish(bool show);

    PlayerCore *m_core;
    CCommandTable *m_commands;
    CMprisPublisher *m_publisher;
    std::function<void(int)> m_setVolume;
};
