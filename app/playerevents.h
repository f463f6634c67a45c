#pragma once
// Player events: the one message, WM_PLAYER_EVENT (9811), through which the
// player core tells every listening window about a change. wParam is the
// event type, lParam its value (a pointer to an int, an entry, a path, or
// nothing). Ticks are posted; every other event is sent, so its value
// pointer stays valid while the listener handles it.

#include "platform/windowmessage.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <list>
#include <mutex>

struct MusicEntry;

constexpr int WM_PLAYER_EVENT = 9811;

enum PlayerEventType {
    PlayerEventTick = 0,
    PlayerEventSkinChanged = 1,
    PlayerEventHueChanged = 2,
    PlayerEventSettingsChanged = 3,
    PlayerEventPlayState = 4,
    PlayerEventFetchState = 5,
    PlayerEventLyricLoading = 6,
    PlayerEventLyricReady = 7,
    PlayerEventEntryUpdated = 8,
    PlayerEventListsReloaded = 9,
};

class CPlayerEventReceiver;

// The listener side of every skinned dialog: handlers that do nothing
// unless overridden, and the mapping of WM_PLAYER_EVENT onto them.
// Handlers run on the listener's (user-interface) thread.
class CMusicEventListener {
public:
    CMusicEventListener();
    virtual ~CMusicEventListener();
    CMusicEventListener(const CMusicEventListener &) = delete;
    CMusicEventListener &operator=(const CMusicEventListener &) = delete;

    virtual void OnSkinReload() {}
    virtual void OnHueChanged(int hueAngle) {}
    virtual void OnPlayTick() {}
    virtual void OnSettingsChanged() {}
    virtual void OnFetchState(int status) {}
    virtual void OnPlayState(int state) {}
    virtual void OnLyricLoading(const MusicEntry *entry) {}
    virtual void OnLyricReady(const QString &lyricPath) {}
    virtual void OnEntryUpdated(const MusicEntry *entry) {}
    virtual void OnListsReloaded() {}

    // With divisor d, OnPlayTick runs on every (d + 1)-th tick.
    void SetTickDivisor(int divisor) { m_tickDivisor = divisor < 0 ? 0 : divisor; }

    // Maps one player event onto the handlers; always returns 0.
    std::intptr_t HandlePlayerEvent(int type, std::intptr_t value);

    // Where the core delivers this listener's messages.
    CPlayerEventReceiver *Receiver() const { return m_receiver; }

private:
    CPlayerEventReceiver *m_receiver;
    int m_tickDivisor = 0;
    int m_tickCounter = 0;
};

// A message target owned by a listener: window messages reach the listener
// through it on the thread the listener was created on.
class CPlayerEventReceiver : public CMessageTarget {
    Q_OBJECT
public:
    explicit CPlayerEventReceiver(CMusicEventListener *listener) : m_listener(listener) {}
    std::intptr_t OnWindowMessage(int message, std::intptr_t wParam,
                                  std::intptr_t lParam) override;

private:
    CMusicEventListener *m_listener;
};

// The list of listeners and the broadcast to them. Listeners are added and
// removed on any thread under the list's lock; a broadcast works on a
// snapshot, and skips listeners destroyed meanwhile.
class CPlayerEventHub {
public:
    void AddListener(CMusicEventListener *listener);
    void RemoveListener(CMusicEventListener *listener);
    // Posts (post = true) or sends WM_PLAYER_EVENT(type, value) to each
    // listener. Only ticks should be posted.
    void Broadcast(int type, std::intptr_t value, bool post);
    int ListenerCount() const;

private:
    mutable std::mutex m_lock;
    std::list<QPointer<CPlayerEventReceiver>> m_receivers;
};
