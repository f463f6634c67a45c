#pragma once
// CAbstractMusicEventDialog: a layout dialog that listens to player events.
// The mapping of WM_PLAYER_EVENT onto the handlers (and the tick divisor)
// is the listener's (app/playerevents.h); here a skin switch re-applies the
// layout and a hue change re-tints the window. The handlers do nothing
// otherwise; windows override what they need.
//
// The player core owns the listener list and sends the events; where no
// core is wired (tools, tests), BroadcastToAll reaches every live dialog.
// User-interface thread only.

#include "app/playerevents.h"
#include "skin/abstractlayoutdialog.h"

class CAbstractMusicEventDialog : public CAbstractLayoutDialog, public CMusicEventListener {
    Q_OBJECT

public:
    CAbstractMusicEventDialog(int layoutId, QWidget *parentWindow = nullptr);
    ~CAbstractMusicEventDialog() override;

    // Dispatches one event; value points to the event's value (an int for
    // types 2, 4 and 5, a MusicEntry for 6 and 8, a QString for 7). Always
    // returns 0.
    int OnPlayerEvent(int type, const void *value);

    // Sends (type, &value) to every live dialog of this kind.
    static void BroadcastToAll(int type, int value);

    void OnSkinReload() override;
    void OnHueChanged(int angle) override;
};
