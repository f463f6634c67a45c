#pragma once
// CTrayListener: the player's icon in the system tray. Its tool tip follows
// the player core (the playing track's name, the product name without
// one); a left click runs the window's tray-click command and a right click
// its main-menu command, through the command table. Balloons show the
// window's notices. Without a system tray there is no icon and nothing
// shows.
//
// User-interface thread only.

#include "platform/playerevents.h"

#include <QObject>

class CCommandTable;
class PlayerCore;
class QIcon;
class QSystemTrayIcon;

class CTrayListener : public QObject, public CMusicEventListener {
    Q_OBJECT

public:
    // core and commands outlive the listener.
    CTrayListener(PlayerCore *core, CCommandTable *commands, const QIcon &icon,
                  QObject *parent = nullptr);
    ~CTrayListener() override;

    // The icon (null without a system tray).
    QSystemTrayIcon *Icon() const { return m_icon; }
    // A balloon over the icon (information kind, 10 s).
    void ShowBalloon(const QString &title, const QString &text);

    void OnPlayState(int state) override;

private:
    PlayerCore *m_core;
    CCommandTable *m_commands;
    QSystemTrayIcon *m_icon = nullptr;
};
