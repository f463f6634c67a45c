/*
 * Maps WM_PLAYER_EVENT messages onto a listener's handlers and delivers each broadcast to every
 * registered listener. Each listener owns one receiver; the hub keeps guarded pointers to those
 * receivers, so a broadcast skips any whose listener was destroyed. A broadcast either sends or
 * posts the message to the receiver, which passes it to the listener's HandlePlayerEvent.
 */
#include "app/playerevents.h"

#include <algorithm>
#include <exception>
#include <vector>

// The hub's guarded pointer to this receiver becomes null once the destructor deletes it, which is
// how broadcasts and counts skip dead listeners.
CMusicEventListener::CMusicEventListener() : m_receiver(new CPlayerEventReceiver(this)) {}

CMusicEventListener::~CMusicEventListener() { delete m_receiver; }

std::intptr_t CMusicEventListener::HandlePlayerEvent(int type, std::intptr_t value) {
    // Read only for the hue, play-state and fetch-state events; the other events cast the same
    // value to their own pointer type.
    const auto *number = reinterpret_cast<const int *>(value);
    switch (type) {
    case PlayerEventTick:
        if (m_tickCounter == 0)
            OnPlayTick();
        // The counter cycles through 0 to divisor, so with divisor 2 the handler runs on ticks 1,
        // 4, 7 and so on, every third tick.
        m_tickCounter = (m_tickCounter + 1) % (m_tickDivisor + 1);
        break;
    case PlayerEventSkinChanged: OnSkinReload(); break;
    case PlayerEventHueChanged:
        if (number)
            OnHueChanged(*number);
        break;
    case PlayerEventSettingsChanged: OnSettingsChanged(); break;
    case PlayerEventPlayState:
        if (number)
            OnPlayState(*number);
        break;
    case PlayerEventFetchState:
        if (number)
            OnFetchState(*number);
        break;
    case PlayerEventLyricLoading:
        if (value)
            OnLyricLoading(reinterpret_cast<const MusicEntry *>(value));
        break;
    case PlayerEventLyricReady:
        if (value)
            OnLyricReady(*reinterpret_cast<const QString *>(value));
        break;
    case PlayerEventEntryUpdated:
        if (value)
            OnEntryUpdated(reinterpret_cast<const MusicEntry *>(value));
        break;
    case PlayerEventListsReloaded: OnListsReloaded(); break;
    default: break;
    }
    return 0;
}

std::intptr_t CPlayerEventReceiver::OnWindowMessage(int message, std::intptr_t wParam,
                                                    std::intptr_t lParam) {
    // Other messages are ignored and answered with 0.
    if (message != WM_PLAYER_EVENT)
        return 0;
    return m_listener->HandlePlayerEvent(static_cast<int>(wParam), lParam);
}

void CPlayerEventHub::AddListener(CMusicEventListener *listener) {
    if (!listener)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // No duplicate check: a listener added twice hears each event twice, until one RemoveListener
    // call drops both entries.
    m_receivers.emplace_back(listener->Receiver());
}

void CPlayerEventHub::RemoveListener(CMusicEventListener *listener) {
    if (!listener)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    CPlayerEventReceiver *receiver = listener->Receiver();
    // Receivers of destroyed listeners are pruned here too.
    m_receivers.remove_if([receiver](const QPointer<CPlayerEventReceiver> &r) {
        return r.isNull() || r.data() == receiver;
    });
}

int CPlayerEventHub::ListenerCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(std::count_if(m_receivers.begin(), m_receivers.end(),
                                          [](const auto &r) { return !r.isNull(); }));
}

void CPlayerEventHub::Broadcast(int type, std::intptr_t value, bool post) {
    // The lock is held only while copying, so a handler may add or remove listeners without
    // locking the non-recursive mutex a second time.
    std::vector<QPointer<CPlayerEventReceiver>> snapshot;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        snapshot.assign(m_receivers.begin(), m_receivers.end());
    }
    for (const QPointer<CPlayerEventReceiver> &receiver : snapshot) {
        if (receiver.isNull())
            continue;
        try {
            if (post)
                PostWindowMessage(receiver.data(), WM_PLAYER_EVENT, type, value);
            else
                SendWindowMessage(receiver.data(), WM_PLAYER_EVENT, type, value);
        } catch (const std::exception &) {
            // A listener's failure must not stop the others from hearing.
        }
    }
}
