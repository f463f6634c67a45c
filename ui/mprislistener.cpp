/*
 * Connects the player core to the MPRIS publisher in both directions. Desktop requests arrive as
 * publisher signals and run as menu commands through the command table. Core events go out as
 * published track metadata, playback status and volume. The listener joins the core only after the
 * publisher starts, so without a bus no events are handled. Track publication depends on
 * notifyMsn, while the volume is pushed on every tick regardless.
 */
#include "ui/mprislistener.h"

#include "app/playercore.h"
#include "app/playstate.h"
#include "library/musicentry.h"
#include "library/taginfo.h"
#include "platform/mpris.h"
#include "ui/commandtable.h"
#include "ui/maincommands.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

CMprisListener::CMprisListener(PlayerCore *core, CCommandTable *commands, QObject *parent)
    : QObject(parent), m_core(core), m_commands(commands), m_publisher(new CMprisPublisher(this)) {
    CMprisPublisher *p = m_publisher;
    connect(p, &CMprisPublisher::playPauseRequested, this,
            [this] { m_commands->Run(kMenuPlayPause); });
    // Play and pause only toggle when they would change something.
    connect(p, &CMprisPublisher::playRequested, this, [this] {
        // Play toggles only when the pause button would not be shown, so a buffering track is left
        // alone; pause toggles only from the playing state.
        if (!ShowsPauseButton(m_core->PlayState()))
            m_commands->Run(kMenuPlayPause);
    });
    connect(p, &CMprisPublisher::pauseRequested, this, [this] {
        if (m_core->PlayState() == kPlayPlaying)
            m_commands->Run(kMenuPlayPause);
    });
    connect(p, &CMprisPublisher::stopRequested, this, [this] { m_commands->Run(kMenuStop); });
    connect(p, &CMprisPublisher::nextRequested, this, [this] { m_commands->Run(kMenuNext); });
    connect(p, &CMprisPublisher::previousRequested, this,
            [this] { m_commands->Run(kMenuPrevious); });
    connect(p, &CMprisPublisher::raiseRequested, this,
            [this] { m_commands->Run(kCommandShowPlayer); });
    connect(p, &CMprisPublisher::quitRequested, this, [this] { m_commands->Run(kMenuQuit); });
    // The bus volume is a fraction: 0.456 gives lround(45.6) = 46. With no handler set, the
    // request is dropped.
    connect(p, &CMprisPublisher::volumeRequested, this, [this](double volume) {
        if (m_setVolume)
            m_setVolume(int(std::lround(volume * 100)));
    });
}

CMprisListener::~CMprisListener() {
    m_core->RemoveListener(this);
    // With notifyMsn off, the publication was already cleared when the setting changed.
    if (m_core->Config().notifyMsn)
        m_publisher->Clear();
}

bool CMprisListener::Start(const QString &busAddress) {
    if (!m_publisher->Start(busAddress))
        return false;
    // Publishes the starting volume before the first tick arrives.
    m_publisher->SetVolume(m_core->Config().volume / 100.0);
    m_core->AddListener(this);
    return true;
}

void CMprisListener::OnPlayTick() {
    const AppConfig &config = m_core->Config();
    // Mute publishes 0; otherwise the volume is clamped to 0-100 and scaled, so 75 becomes 0.75.
    m_publisher->SetVolume((config.mute ? 0 : std::clamp(config.volume, 0, 100)) / 100.0);
}

void CMprisListener::OnPlayState(int state) {
    if (!m_core->Config().notifyMsn)
        return;
    // A failed track or no current entry clears the publication.
    Publish(m_core->Queue().Current() != nullptr && state != kPlayFailed);
}

void CMprisListener::OnSettingsChanged() {
    // Turning notifyMsn off clears at once; turning it on publishes the current track without
    // waiting for a state change.
    Publish(m_core->Config().notifyMsn != 0);
}

void CMprisListener::Publish(bool show) {
    const MusicEntry *entry = m_core->Queue().Current();
    if (!show || !entry) {
        m_publisher->Clear();
        return;
    }
    MprisTrack track;
    // The title falls back to the display name when the entry's name is empty.
    track.title = entry->name.isEmpty() ? entry->DisplayName() : entry->name;
    track.artist = entry->author;
    if (entry->tags)
        track.album = entry->tags->album;
    // The length is in microseconds: 215 s gives 215000000.
    track.lengthUs = qint64(entry->durationSec) * 1000000;
    // A local file with a path gets a file URL; any other entry uses onlinePath as it is.
    if (entry->type == kEntryLocalFile && !entry->localPath.isEmpty())
        track.url = QUrl::fromLocalFile(entry->localPath).toString();
    else
        track.url = entry->onlinePath;
    // Paused maps to "Paused", idle or failed to "Stopped", and every other state, including
    // fetching and buffering, to "Playing".
    const int state = m_core->PlayState();
    m_publisher->Publish(track, state == kPlayPaused ? QStringLiteral("Paused")
                                : state == kPlayIdle || state == kPlayFailed
                                    ? QStringLiteral("Stopped")
                                    : QStringLiteral("Playing"));
}
