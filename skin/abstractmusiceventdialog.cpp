/*
 * Keeps a process-wide list of live music-event dialogs, added in the constructor and removed in
 * the destructor, so that BroadcastToAll can reach each one. Skin reloads and hue changes pass
 * straight to the layout base class.
 */
#include "skin/abstractmusiceventdialog.h"

#include <algorithm>

namespace {
// A function-local static with no lock, built on first use, so it holds only on the user-interface
// thread.
std::vector<CAbstractMusicEventDialog *> &LiveDialogs() {
    static std::vector<CAbstractMusicEventDialog *> dialogs;
    return dialogs;
}
}  // namespace

CAbstractMusicEventDialog::CAbstractMusicEventDialog(int layoutId, QWidget *parentWindow)
    : CAbstractLayoutDialog(layoutId, parentWindow) {
    LiveDialogs().push_back(this);
}

CAbstractMusicEventDialog::~CAbstractMusicEventDialog() {
    auto &dialogs = LiveDialogs();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
}

void CAbstractMusicEventDialog::OnSkinReload() {
    ApplyLayout();
}

void CAbstractMusicEventDialog::OnHueChanged(int angle) {
    CAbstractLayoutDialog::OnHueChanged(angle);
}

void CAbstractMusicEventDialog::BroadcastToAll(int type, int value) {
    // A snapshot: a receiver may open or close windows.
    const std::vector<CAbstractMusicEventDialog *> snapshot = LiveDialogs();
    const PlayerEvent event(static_cast<PlayerEventType>(type), value);
    for (CAbstractMusicEventDialog *dialog : snapshot) {
        // Each dialog is looked up again before it is called, so one destroyed by an earlier
        // receiver is skipped.
        const auto &live = LiveDialogs();
        if (std::find(live.begin(), live.end(), dialog) != live.end())
            dialog->HandlePlayerEvent(event);
    }
}
