#pragma once
// Player events: the one message, WM_PLAYER_EVENT (9811), through which the
// player core tells every listening window about a change. An event is a
// typed value that owns its data (PlayerEvent). On the listener's own
// thread an event is handled before the broadcast returns; ticks, and every
// event broadcast from another thread, are posted as copies, so a worker
// never makes a window read its memory.

#include "platform/windowmessage.h"

#include <QString>

#include <list>
#include <mutex>
#include <utility>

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

// One player event and its value.
struct PlayerEvent {
    PlayerEvent(PlayerEventType t = PlayerEventTick, int n = 0) : type(t), number(n) {}
    PlayerEvent(PlayerEventType t, QString path) : type(t), text(std::move(path)) {}
    PlayerEvent(PlayerEventType t, const MusicEntry *e) : type(t), entry(e) {}

    PlayerEventType type;
    int number = 0;  // hue angle, play state or fetch status
    QString text;    // lyric file path
    // The entry a lyric is loading for, or that was updated. Only events
    // handled on the user-interface thread carry one (entries belong to that
    // thread); a copy posted from another thread never does.
    const MusicEntry *entry = nullptr;
};

class CPlayerEventReceiver;

// The listener side of every skinned dialog: handlers that do nothing
// unless overridden, and the mapping of player events onto them. Handlers
// run on the listener's (user-interface) thread.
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

    // Maps one player event onto the handlers. An entry event without an
    // entry, or a lyric event without a path, calls nothing.
    void HandlePlayerEvent(const PlayerEvent &event);

    // Where the core delivers this listener's events.
    CPlayerEventReceiver *Receiver() const { return m_receiver; }

private:
    CPlayerEventReceiver *m_receiver;
    int m_tickDivisor = 0;
    int m_tickCounter = 0;
};

// A message target owned by a listener: WM_PLAYER_EVENT reaches the
// listener through it on the thread the listener was created on.
class CPlayerEventReceiver : public CMessageTarget {
    Q_OBJECT
public:
    explicit CPlayerEventReceiver(CMusicEventListener *listener) : m_listener(listener) {}
    // Hands the event to the listener; an exception a handler throws stops
    // there, so the other listeners still hear the event.
    void Deliver(const PlayerEvent &event);

    std::intptr_t OnWindowMessage(int message, std::intptr_t wParam, std::intptr_t lParam) override;
    void OnPayloadMessage(int message, std::intptr_t wParam, CMessagePayload &payload) override;

private:
    CMusicEventListener *m_listener;
};

// The list of listeners and the broadcast to them. Listeners are added and
// removed on any thread; a broadcast works on a snapshot of the list, and
// skips listeners destroyed meanwhile.
class CPlayerEventHub {
public:
    void AddListener(CMusicEventListener *listener);
    void RemoveListener(CMusicEventListener *listener);
    // Tells every listener. On a listener's own thread the event is handled
    // before Broadcast returns, unless post is set (ticks are posted). On
    // any other thread a copy without the entry pointer is posted.
    void Broadcast(const PlayerEvent &event, bool post = false);
    int ListenerCount() const;

private:
    struct Listener {
        const CPlayerEventReceiver *receiver;  // identity only; never dereferenced
        CMessageTargetRef ref;
    };
    mutable std::mutex m_lock;  // guards m_listeners
    std::list<Listener> m_listeners;
};
