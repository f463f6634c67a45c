#include "skin/abstractmusiceventdialog.h"

#include <algorithm>

namespace {
std::vector<CAbstractMusicEventDialog *> &LiveDialogs()
{
    static std::vector<CAbstractMusicEventDialog *> dialogs;
    return dialogs;
}
}  // namespace

CAbstractMusicEventDialog::CAbstractMusicEventDialog(int layoutId, QWidget *parentWindow)
    : CAbstractLayoutDialog(layoutId, parentWindow)
{
    LiveDialogs().push_back(this);
}

CAbstractMusicEventDialog::~CAbstractMusicEventDialog()
{
    auto &dialogs = LiveDialogs();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
}

int CAbstractMusicEventDialog::OnPlayerEvent(int type, const void *value)
{
    const int *number = static_cast<const int *>(value);
    switch (type) {
    case kEventTick: OnPlayTick(); break;
    case kEventSkin: ApplyLayout(); break;
    case kEventHue: OnHueChanged(number ? *number : 0); break;
    case kEventSettings: OnSettingsChanged(); break;
    case kEventPlayState: if (number) OnPlayState(*number); break;
    case kEventFetchState: if (number) OnFetchState(*number); break;
    case kEventLyricLoading: if (value) OnLyricLoading(static_cast<const MusicEntry *>(value)); break;
    case kEventLyricReady: if (value) OnLyricReady(*static_cast<const QString *>(value)); break;
    case kEventEntryUpdated: if (value) OnEntryUpdated(static_cast<const MusicEntry *>(value)); break;
    case kEventListsReloaded: OnListsReloaded(); break;
    default: break;
    }
    return 0;
}

void CAbstractMusicEventDialog::BroadcastToAll(int type, int value)
{
    // A snapshot: a receiver may open or close windows.
    const std::vector<CAbstractMusicEventDialog *> snapshot = LiveDialogs();
    for (CAbstractMusicEventDialog *dialog : snapshot) {
        const auto &live = LiveDialogs();
        if (std::find(live.begin(), live.end(), dialog) != live.end())
            dialog->OnPlayerEvent(type, &value);
    }
}
