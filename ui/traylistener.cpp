/*
 * Shows the player's tray icon and keeps it in step with the core. The constructor creates the
 * icon only when a tray exists, routes its activations to the command table and registers with the
 * core, whose play-state calls then reset the tool tip.
 */
#include "ui/traylistener.h"

#include "app/playercore.h"
#include "app/playstate.h"
#include "library/musicentry.h"
#include "platform/messagebox.h"
#include "ui/commandtable.h"
#include "ui/maincommands.h"

#include <QSystemTrayIcon>

namespace {

constexpr int kBalloonMs = 10000;

}  // namespace

CTrayListener::CTrayListener(PlayerCore *core, CCommandTable *commands, const QIcon &icon,
                             QObject *parent)
    : QObject(parent), m_core(core), m_commands(commands) {
    // Returns before creating the icon or registering with the core, so m_icon stays null.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_icon = new QSystemTrayIcon(icon, this);
    m_icon->setToolTip(ProductName());
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // Only a single click and a context request run commands; double and middle clicks
                // do nothing.
                if (why == QSystemTrayIcon::Trigger)
                    m_commands->Run(kCommandTrayClick);
                else if (why == QSystemTrayIcon::Context)
                    m_commands->Run(kIdMenu);
            });
    m_icon->show();
    m_core->AddListener(this);
}

CTrayListener::~CTrayListener() {
    m_core->RemoveListener(this);
}

void CTrayListener::ShowBalloon(const QString &title, const QString &text) {
    if (m_icon)
        m_icon->showMessage(title, text, QSystemTrayIcon::Information, kBalloonMs);
}

// The tool tip names the track from its start on, and the product when the
// queue has no current entry.
void CTrayListener::OnPlayState(int state) {
    // Other states with a current entry leave the tool tip as it was.
    const MusicEntry *entry = m_core->Queue().Current();
    if (!entry)
        m_icon->setToolTip(ProductName());
    else if (state == kPlayStarting)
        m_icon->setToolTip(entry->DisplayName());
}
