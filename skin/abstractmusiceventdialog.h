#pragma once
// CAbstractMusicEventDialog: a layout dialog that listens to player events.
// The mapping of WM_PLAYER_EVENT onto the handlers (and the tick divisor)
// is the listener's (platform/playerevents.h); here a skin switch re-applies the
// layout and a hue change re-tints the window. The handlers do nothing
// otherwise; windows override what they need.
//
// The player core owns the listener list and sends the events; where no
// core is wired (tools, tests), BroadcastToAll reaches every live dialog.
// User-interface thread only.

#include "platform/playerevents.h"
#include "skin/abstractlayoutdialog.h"

class CAbstractMusicEventDialog : public CAbstractLayoutDialog, public CMusicEventListener {
    Q_OBJECT

public:
    CAbstractMusicEventDialog(int layoutId, QWidget *parentWindow = nullptr);
    ~CAbstractMusicEventDialog() override;

    // Hands the event (type, with value as its number) to every live
    // dialog of this kind.
    static void BroadcastToAll(int type, int value);

    void OnSkinReload() override;
    void OnHueChanged(int angle) override;
};
