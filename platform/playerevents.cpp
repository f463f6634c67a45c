/*
 * Carries player events from the hub to each listener's handlers. Broadcast copies the listener
 * refs under the lock. For each ref it then either posts a copy through the message target or, on
 * that target's own thread, calls the receiver's Deliver at once. Posted events arrive in
 * OnPayloadMessage, which unwraps the PlayerEvent and delivers it the same way. Each listener
 * creates its receiver in its constructor and deletes it in its destructor.
 */
#include "platform/playerevents.h"

#include <algorithm>
#include <exception>
#include <vector>

CMusicEventListener::CMusicEventListener() : m_receiver(new CPlayerEventReceiver(this)) {}

CMusicEventListener::~CMusicEventListener() {
    delete m_receiver;
}

void CMusicEventListener::HandlePlayerEvent(const PlayerEvent &event) {
    switch (event.type) {
        case PlayerEventTick:
            if (m_tickCounter == 0)
                OnPlayTick();
            // The counter cycles through 0..d. With divisor 2, ticks 0, 3 and 6 reach OnPlayTick
            // and the two ticks between each pair are swallowed.
            m_tickCounter = (m_tickCounter + 1) % (m_tickDivisor + 1);
            break;
        case PlayerEventSkinChanged:
            OnSkinReload();
            break;
        case PlayerEventHueChanged:
            OnHueChanged(event.number);
            break;
        case PlayerEventSettingsChanged:
            OnSettingsChanged();
            break;
        case PlayerEventPlayState:
            OnPlayState(event.number);
            break;
        case PlayerEventFetchState:
            OnFetchState(event.number);
            break;
        case PlayerEventLyricLoading:
            if (event.entry)
                OnLyricLoading(event.entry);
            break;
        case PlayerEventLyricReady:
            if (!event.text.isEmpty())
                OnLyricReady(event.text);
            break;
        case PlayerEventEntryUpdated:
            if (event.entry)
                OnEntryUpdated(event.entry);
            break;
        case PlayerEventListsReloaded:
            OnListsReloaded();
            break;
        default:
            break;
    }
}

void CPlayerEventReceiver::Deliver(const PlayerEvent &event) {
    try {
        m_listener->HandlePlayerEvent(event);
    } catch (const std::exception &) {
        // A listener's failure must not stop the others from hearing.
    }
}

std::intptr_t CPlayerEventReceiver::OnWindowMessage(int, std::intptr_t, std::intptr_t) {
    return 0;  // player events always come with their PlayerEvent payload
}

void CPlayerEventReceiver::OnPayloadMessage(int message, std::intptr_t, CMessagePayload &payload) {
    if (message != WM_PLAYER_EVENT)
        return;
    if (const PlayerEvent *event = PayloadValue<PlayerEvent>(payload))
        Deliver(*event);
}

void CPlayerEventHub::AddListener(CMusicEventListener *listener) {
    if (!listener)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // Each add appends a new entry, so a listener added twice hears every broadcast twice until it
    // is removed.
    m_listeners.push_back(Listener{listener->Receiver(), listener->Receiver()->Ref()});
}

void CPlayerEventHub::RemoveListener(CMusicEventListener *listener) {
    if (!listener)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    const CPlayerEventReceiver *receiver = listener->Receiver();
    // Removal also prunes entries whose target is no longer alive; the receiver pointer is only
    // compared, never dereferenced.
    m_listeners.remove_if(
        [receiver](const Listener &l) { return !l.ref.IsAlive() || l.receiver == receiver; });
}

int CPlayerEventHub::ListenerCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(std::count_if(m_listeners.begin(), m_listeners.end(),
                                          [](const Listener &l) { return l.ref.IsAlive(); }));
}

void CPlayerEventHub::Broadcast(const PlayerEvent &event, bool post) {
    // The lock covers only the copy, so a handler that adds or removes listeners during delivery
    // does not deadlock on the non-recursive m_lock.
    std::vector<CMessageTargetRef> snapshot;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const Listener &l : m_listeners)
            snapshot.push_back(l.ref);
    }
    for (const CMessageTargetRef &ref : snapshot) {
        // From another thread the event is posted whatever post says, and its entry is cleared, so
        // entry events reach such listeners without calling any handler.
        if (!ref.OnTargetThread()) {
            PlayerEvent copy = event;
            copy.entry = nullptr;  // entries are not the worker's to hand out
            ref.Post(WM_PLAYER_EVENT, event.type, MakePayload(std::move(copy)));
        } else if (post) {
            // On the listener's own thread with post set, the event is queued with its entry and
            // handled later through OnPayloadMessage.
            ref.Post(WM_PLAYER_EVENT, event.type, MakePayload(event));
        } else if (auto *receiver = static_cast<CPlayerEventReceiver *>(ref.TargetOnItsThread())) {
            // Still alive: an earlier listener may have closed this window.
            receiver->Deliver(event);
        }
    }
}
