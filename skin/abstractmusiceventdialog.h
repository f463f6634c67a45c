#pragma once
// CAbstractMusicEventDialog: a layout dialog that listens to player events.
// OnPlayerEvent maps the event types to virtual hooks: 0 play tick, 1 skin
// switched (ApplyLayout), 2 hue changed (OnHueChanged with the angle), 3
// settings changed, 4 play state, 5 fetch state, 6 lyric loading, 7 lyric
// ready, 8 entry updated, 9 lists reloaded. A missing value skips types 4
// to 8. The hooks do nothing here; windows override what they need.
//
// The player core owns the real listener list and sends the events; until
// it is wired, BroadcastToAll reaches every live dialog of this kind.
// User-interface thread only.

#include "skin/abstractlayoutdialog.h"

struct MusicEntry;

class CAbstractMusicEventDialog : public CAbstractLayoutDialog {
    Q_OBJECT

public:
    CAbstractMusicEventDialog(int layoutId, QWidget *parentWindow = nullptr);
    ~CAbstractMusicEventDialog() override;

    // Player event types.
    enum EventType {
        kEventTick = 0,
        kEventSkin = 1,
        kEventHue = 2,
        kEventSettings = 3,
        kEventPlayState = 4,
        kEventFetchState = 5,
        kEventLyricLoading = 6,
        kEventLyricReady = 7,
        kEventEntryUpdated = 8,
        kEventListsReloaded = 9,
    };
    // Dispatches one event; value points to the event's value (an int for
    // types 2, 4 and 5, a MusicEntry for 6 and 8, a QString for 7). Always
    // returns 0.
    int OnPlayerEvent(int type, const void *value);

    // Sends (type, &value) to every live dialog of this kind.
    static void BroadcastToAll(int type, int value);

    virtual void OnPlayTick() {}
    virtual void OnSettingsChanged() {}
    virtual void OnFetchState(int status) {}
    virtual void OnPlayState(int state) {}
    virtual void OnLyricLoading(const MusicEntry *entry) {}
    virtual void OnLyricReady(const QString &path) {}
    virtual void OnEntryUpdated(const MusicEntry *entry) {}
    virtual void OnListsReloaded() {}
};
