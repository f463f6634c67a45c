/*
 * Drives playback of a play queue: PlayerCore opens local files in the engine or, for tracks not
 * on disk, starts worker jobs that fetch download addresses and lyrics through CPlayerServices and
 * hand the download to the bridge. A CPlayerCoreDriver timer calls PollEngineState and
 * PollDownload on the owning thread, and the state changes they find run React, EndOfTrack and
 * Next to move through the queue, while Broadcast tells listeners of each change. Worker jobs
 * share only WorkerShared, held by shared_ptr, and work on copies of entries. Each new request
 * bumps a RequestPair, and a job whose pair is no longer current drops its result.
 */
#include "app/playercore.h"

#include "library/albumstore.h"
#include "library/entryfactory.h"
#include "lyrics/lrcindex.h"
#include "net/downloadbridge.h"
#include "net/httpsession.h"
#include "platform/messagebox.h"
#include "platform/network.h"
#include "playback/equalizer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimerEvent>
#include <QUrl>

#include <algorithm>

// Text of the message Initialize shows once when the sound engine cannot start.
QString EngineStartFailedMessage() {
    return QString::fromUtf8("初始化声卡驱动失败,请检查声音设备。^_^");
}

// Fallbacks used when no services object is given: nothing is found or reported, so a track not on
// disk can only be downloaded from its own online path.
bool CPlayerServices::GetDownloadAddresses(const MusicEntry &, TrackDownloadAddresses &) {
    return false;
}
QString CPlayerServices::FindLyric(const QString &, const QString &, const QString &, bool) {
    return {};
}
void CPlayerServices::ReportListening(const QString &, const QString &) {}
void CPlayerServices::SettingsChanged(const AppConfig &) {}
QString CPlayerServices::SignedInAccount() const {
    return {};
}
std::vector<std::unique_ptr<MusicEntry>> CPlayerServices::LookUpEntries(const QString &,
                                                                        const QStringList &,
                                                                        const QStringList &) {
    return {};
}

namespace {

// A file name made of the entry's author and name: characters a file name
// cannot hold, and path separators, become "_", so a name from the service
// can never point outside the download folder.
QString SafeFileName(QString name) {
    // Example: "AC/DC: Live?" becomes "AC_DC_ Live_".
    for (QChar &c : name) {
        if (c == '/' || c == '\\' || c.unicode() < 0x20 || c == ':' || c == '*' || c == '?' ||
            c == '"' || c == '<' || c == '>' || c == '|')
            c = '_';
    }
    name = name.trimmed();
    // Leading dots are stripped after trimming, so "..mix" becomes "mix"; a name that is empty
    // after this, such as "...", becomes "track".
    while (name.startsWith('.'))
        name.remove(0, 1);
    return name.left(200).isEmpty() ? QStringLiteral("track") : name.left(200);
}

// The extension of a URL's path (".mp3"), or empty.
QString UrlExtension(const QString &url) {
    const QString suffix = QFileInfo(QUrl(url).path()).suffix();
    return suffix.isEmpty() || suffix.size() > 5 ? QString() : "." + suffix.toLower();
}

}  // namespace

PlayerCore::PlayerCore(std::unique_ptr<AppConfig> config,
                       std::unique_ptr<CMediaCoreController> engine, CDownloadBridge *bridge,
                       AlbumStore *store, std::unique_ptr<CPlayerServices> services)
    : m_engine(std::move(engine)),
      m_config(std::move(config)),
      m_bridge(bridge),
      m_store(store),
      m_shared(std::make_shared<WorkerShared>()),
      m_workers(std::make_unique<CWorkerThreads>(kWorkerJoinBoundMs)) {
    // Without a services object the base class's empty answers are used, so Services() is never
    // null.
    m_shared->services = services ? std::move(services) : std::make_unique<CPlayerServices>();
    m_shared->bridge = bridge;
    if (!m_config)
        m_config = std::make_unique<AppConfig>(Paths());
    // The store reports entries it is about to remove through OnEntriesRemoving, which clears the
    // pointers this core keeps to them.
    if (m_store)
        m_store->SetEntryListener(this);
}

void PlayerCore::SetAlbumStore(AlbumStore *store) {
    // The listener moves with the store, so an old store never calls back into this core.
    if (m_store)
        m_store->SetEntryListener(nullptr);
    m_store = store;
    if (m_store)
        m_store->SetEntryListener(this);
}

PlayerCore::~PlayerCore() {
    if (m_store)
        m_store->SetEntryListener(nullptr);
    // First, while the rest of the core still exists: results not delivered
    // yet are dropped, the jobs are cancelled and joined within the bound.
    m_workers.reset();
    // Config and engine are released only after every job has been joined.
    m_config.reset();
    m_engine.reset();
}

// Called from worker threads, hence the lock; true only while no newer download request has been
// started.
bool PlayerCore::WorkerShared::DownloadCurrent(const RequestPair &pair) {
    std::lock_guard<std::mutex> lock(downloadRequestLock);
    return downloadRequest == pair;
}

bool PlayerCore::WorkerShared::LyricCurrent(const RequestPair &pair) {
    std::lock_guard<std::mutex> lock(lyricRequestLock);
    return lyricRequest == pair;
}

// m_downloadEntry is written under the same lock by PlayEntry, StartDownloadWorker,
// OnEntriesRemoving and OnAccountChanged.
MusicEntry *PlayerCore::DownloadEntry() const {
    std::lock_guard<std::mutex> lock(m_shared->downloadRequestLock);
    return m_downloadEntry;
}

bool PlayerCore::Initialize() {
    // Repeated calls after success do nothing; after a failure each call tries the engine again,
    // but the message is shown only the first time.
    if (m_initialized)
        return true;
    if (!m_engine || !m_engine->Initialize()) {
        // Said once: the player goes on without playback.
        if (!m_engineFailed)
            ShowMessage(EngineStartFailedMessage(), ProductName(), MessageIcon::Information);
        m_engineFailed = true;
        return false;
    }
    m_initialized = true;
    // The equalizer is set up from the saved band gains before the saved volume, mute and
    // play-mode settings are applied.
    if (CEqualizer *eq = m_engine->Equalizer()) {
        eq->InitEqualizer(kEqBands);
        for (int b = 0; b < kEqBands; ++b)
            eq->SetBandGain(b, m_config->eqValues[static_cast<size_t>(b)]);
        eq->SetEnabled(m_config->eqEnable != 0);
    }
    m_engine->SetVolume(m_config->volume, true);
    if (m_config->mute)
        m_engine->SetMute(true);
    m_queue.SetRepeat(m_config->repeat != 0);
    // Random order is chosen only by play mode 2; EndOfTrack separately moves on with Next for any
    // non-zero play mode.
    m_queue.SetRandom(m_config->playMode == 2);
    ApplyNetworkSettings();
    return true;
}

void PlayerCore::ApplyNetworkSettings() {
    // The same proxy is applied to the process-wide defaults and to the download bridge, and then
    // the services see the new settings (COnlineServices takes its lyric folder from them).
    ProxyDefaults proxy;
    proxy.type = m_config->proxyType;
    proxy.host = m_config->proxyServer;
    proxy.port = m_config->proxyPort;
    proxy.user = m_config->proxyUser;
    proxy.password = m_config->proxyPass;
    SetProxyDefaults(proxy);
    if (m_bridge) {
        DownloadProxySettings bridgeProxy;
        bridgeProxy.mode = proxy.type;
        bridgeProxy.host = proxy.host;
        bridgeProxy.port = proxy.port;
        bridgeProxy.user = proxy.user;
        bridgeProxy.password = proxy.password;
        m_bridge->SetProxySettings(bridgeProxy);
    }
    Services()->SettingsChanged(*m_config);
}

void PlayerCore::Broadcast(const PlayerEvent &event, bool post) {
    // Network settings are re-applied before listeners hear of the change.
    if (event.type == PlayerEventSettingsChanged)
        ApplyNetworkSettings();
    m_hub.Broadcast(event, post);
}

bool PlayerCore::IsLocallyPlayable(const MusicEntry &entry) {
    if (entry.localPath.isEmpty())
        return false;
    const QFileInfo file(entry.localPath);
    if (!file.isFile())
        return false;
    // A local-file entry is playable whenever the file exists; any other type also needs the size
    // on disk to equal the recorded fileSize, so a partly downloaded file is fetched again.
    return entry.type == kEntryLocalFile || file.size() == entry.fileSize;
}

void PlayerCore::SetPlayState(int state) {
    m_playState = state;
    Broadcast({PlayerEventPlayState, m_playState});
}

bool PlayerCore::PlayEntry(MusicEntry *entry) {
    // The previous track is closed and the download entry cleared first, so PollDownload no longer
    // matches a status of the old download to the queue.
    if (m_engine)
        m_engine->Uninitialize();
    m_prefetchOffset = 0;
    {
        std::lock_guard<std::mutex> lock(m_shared->downloadRequestLock);
        m_downloadEntry = nullptr;
    }
    if (!entry) {
        m_idle = true;
        return false;
    }
    m_stoppedByUser = false;
    m_idle = false;
    m_engineOpen = false;
    // m_forceStatus makes the next PollDownload handle the bridge status even if it equals the
    // last one seen.
    m_forceStatus = true;
    SetPlayState(1);
    if (m_store && entry->album)
        m_store->SetPlayingAlbumId(entry->album->Id());

    if (!IsLocallyPlayable(*entry)) {
        if (m_bridge)
            m_bridge->SetConnecting();
        StartDownloadWorker(entry);
        StartLyricWorker(entry);
        return true;
    }
    if (m_bridge)
        m_bridge->ResetStatus();
    if (m_engine && m_engine->OpenAndPlay(entry->localPath, entry->subtk)) {
        m_engineOpen = true;
        ++m_openCount;
        StartLyricWorker(entry);
        SendListeningReport(entry);
        return true;
    }
    // A file the engine cannot open will not open next time either.
    entry->failures = MusicEntry::kMaxFailures - 1;
    NoteFailure(entry);
    m_idle = true;
    return false;
}

void PlayerCore::PollEngineState() {
    if (!m_engineOpen || !m_engine) {
        m_polledState = m_playState;
        return;
    }
    const int state = m_engine->GetState();
    // A new opening (m_openCount changed) is reported even when the engine state equals the last
    // polled one, so each opened track gets its own React.
    if (state == m_polledState && m_openCount == m_polledOpenCount)
        return;
    m_polledState = state;
    m_polledOpenCount = m_openCount;
    OnEngineState(state);
}

void PlayerCore::PlayPause() {
    if (m_idle) {
        if (MusicEntry *current = m_queue.Current())
            PlayEntry(current);
        else if (m_engine)
            m_engine->Stop();
        return;
    }
    if (m_engine)
        m_engine->TogglePause();
}

void PlayerCore::Stop() {
    m_stoppedByUser = true;
    m_idle = true;
    if (m_engine)
        m_engine->Stop();
}

void PlayerCore::StopAll() {
    Stop();
    if (m_bridge)
        m_bridge->TerminateDownloader();
}

void PlayerCore::Next() {
    // Entries that failed too often are passed over; when every entry has,
    // playing stops instead of going round for ever.
    for (int step = 0; step < m_queue.Size(); ++step) {
        if (!m_queue.Advance())
            break;
        MusicEntry *next = m_queue.Current();
        if (next && !next->Unplayable()) {
            PlayEntry(next);
            return;
        }
    }
    PlayEntry(nullptr);
}

void PlayerCore::NoteFailure(MusicEntry *entry) {
    if (!entry)
        return;
    ++entry->failures;
    Broadcast(PlayerEvent(PlayerEventEntryUpdated, entry));
}

void PlayerCore::Previous() {
    PlayEntry(m_queue.StepBack());
}

void PlayerCore::PlayIndex(int index) {
    // A negative index replays the current entry, or stops when the queue is empty; an index past
    // the end wraps to 0.
    if (index < 0) {
        if (m_queue.Empty())
            Stop();
        else
            PlayEntry(m_queue.Current());
        return;
    }
    if (m_queue.Empty())
        return;
    if (index >= m_queue.Size())
        index = 0;
    PlayEntry(m_queue.Select(index));
}

void PlayerCore::RestoreLastPosition() {
    const int index = m_config->lastMusicIndex;
    // With autoPlay the saved index goes through PlayIndex, which handles negative and
    // out-of-range values; otherwise it is only selected, and only when valid.
    if (m_config->autoPlay && !m_queue.Empty())
        PlayIndex(index);
    else if (index >= 0 && index < m_queue.Size())
        m_queue.Select(index);
}

void PlayerCore::ReplayCurrent(bool respectUserStop) {
    if (m_queue.Empty()) {
        Stop();
        return;
    }
    // With respectUserStop set, a track the user stopped is not restarted.
    if (!(respectUserStop && m_stoppedByUser))
        PlayEntry(m_queue.Current());
}

void PlayerCore::ToggleMute() {
    m_config->mute = m_config->mute ? 0 : 1;
    if (m_engine)
        m_engine->SetMute(m_config->mute != 0);
    // On unmute the saved volume is clamped to 0..100 and applied again.
    if (!m_config->mute) {
        m_config->volume = std::clamp(m_config->volume, 0, 100);
        if (m_engine)
            m_engine->SetVolume(m_config->volume, true);
    }
}

void PlayerCore::ChangeVolume(int delta) {
    m_config->volume = std::clamp(m_config->volume + delta, 0, 100);
    m_config->mute = 0;
    if (m_engine)
        m_engine->SetVolume(m_config->volume, true);
}

// m_playState is updated before React, so the handlers and the broadcast after them see the new
// state.
void PlayerCore::OnEngineState(int state) {
    m_playState = state;
    React(state);
    Broadcast({PlayerEventPlayState, m_playState});
}

void PlayerCore::React(int state) {
    switch (state) {
        case Opened:
            if (m_engine)
                m_engine->Play();
            break;
        case Playing: {
            MusicEntry *current = m_queue.Current();
            // A track that reaches Playing has its failure count cleared, and its duration is
            // corrected from the engine's value, truncated to whole seconds.
            if (current && current->failures != 0) {
                current->failures = 0;
                Broadcast(PlayerEvent(PlayerEventEntryUpdated, current));
            }
            const double seconds = m_engine ? m_engine->GetDuration() : 0.0;
            const int duration = static_cast<int>(seconds);
            if (current && seconds > 0 && duration != current->durationSec) {
                current->durationSec = duration;
                Broadcast(PlayerEvent(PlayerEventEntryUpdated, current));
            }
            break;
        }
        case Stopped:
        case Error:
            if (state == Error)
                NoteFailure(m_queue.Current());
            EndOfTrack(state);
            break;
        default:
            break;
    }
}

void PlayerCore::EndOfTrack(int state) {
    // An empty queue, or an error on a one-entry queue, ends playback instead of retrying the same
    // failing track.
    if (m_queue.Empty() || (m_queue.Size() == 1 && state == Error)) {
        if (m_engine)
            m_engine->Uninitialize();
        m_idle = true;
        return;
    }
    // After a user stop the core only goes idle; otherwise any non-zero play mode moves on, and
    // repeat replays the current track unless it became unplayable.
    if (!m_stoppedByUser) {
        if (m_config->playMode != 0) {
            Next();
            return;
        }
        if (m_config->repeat) {
            MusicEntry *current = m_queue.Current();
            if (current && !current->Unplayable())
                ReplayCurrent(false);
            else
                m_idle = true;
            return;
        }
    }
    m_idle = true;
}

void PlayerCore::PollDownload() {
    if (!m_initialized || !m_bridge)
        return;
    const int status = m_bridge->QueryStatus();
    // Unchanged statuses are skipped unless a new request set m_forceStatus.
    if (!m_forceStatus && status == m_lastDownloadStatus)
        return;
    m_lastDownloadStatus = status;
    m_forceStatus = false;
    MusicEntry *download = DownloadEntry();
    MusicEntry *current = m_queue.Current();
    // Status changes of a prefetch (a download that is not the current entry) must not alter the
    // play state.
    const bool isCurrent = download && download == current;

    switch (status) {
        case FetchStateConnecting:
            if (isCurrent) {
                m_engineOpen = false;
                m_playState = 2;
                React(m_playState);
                Broadcast({PlayerEventPlayState, m_playState});
            }
            break;
        case FetchStateFailed:
            if (isCurrent) {
                m_engineOpen = false;
                m_playState = Error;
                React(m_playState);
                Broadcast({PlayerEventPlayState, m_playState});
            } else {
                // A failed prefetch moves the prefetch window one entry further ahead.
                ++m_prefetchOffset;
                Prefetch(m_queue.Ahead(m_prefetchOffset));
            }
            break;
        case FetchStateDownloading:
            if (download) {
                // The bridge's StatusText is taken as the local file path and Size() as its size,
                // negative sizes as 0; only the current entry is opened in the engine and reported
                // as listened.
                download->localPath = m_bridge->StatusText();
                download->fileSize = std::max<qint64>(m_bridge->Size(), 0);
                if (isCurrent) {
                    m_engineOpen = true;
                    ++m_openCount;
                    if (m_engine)
                        m_engine->OpenAndPlay(download->localPath, 0);
                    SendListeningReport(download);
                }
            }
            break;
        case FetchStateFinished:
            // A finished URL download is re-read for tags; for a prefetch no more is done, while
            // for the current entry the next entry ahead is prefetched as in the idle case.
            if (download && download->type == kEntryUrl)
                RefreshFinishedDownload(download);
            if (!isCurrent)
                break;
            [[fallthrough]];
        case FetchStateIdle:
            // The track is already open in the engine (no new opening).
            ++m_prefetchOffset;
            m_engineOpen = true;
            Prefetch(m_queue.Ahead(m_prefetchOffset));
            break;
        default:
            break;
    }
    Broadcast({PlayerEventFetchState, status});
}

void PlayerCore::RefreshFinishedDownload(MusicEntry *entry) {
    // The tags are read from a copy marked as a local file, and only non-empty names, authors and
    // positive durations replace those of the entry.
    MusicEntry copy = *entry;
    copy.type = kEntryLocalFile;  // read the finished file as a local one
    if (!RefreshEntry(copy, false))
        return;
    if (!copy.name.trimmed().isEmpty())
        entry->name = copy.name;
    if (!copy.author.trimmed().isEmpty())
        entry->author = copy.author;
    if (copy.durationSec > 0)
        entry->durationSec = copy.durationSec;
    entry->fileSize = QFileInfo(entry->localPath).size();
    // The lyric search is restarted because the name or author may have changed.
    if (entry == m_queue.Current())
        StartLyricWorker(entry);
    Broadcast(PlayerEvent(PlayerEventEntryUpdated, entry));
}

void PlayerCore::Prefetch(MusicEntry *entry) {
    // The current entry and files already on disk are never prefetched.
    if (!entry || entry == m_queue.Current() || IsLocallyPlayable(*entry))
        return;
    m_forceStatus = true;
    if (m_bridge)
        m_bridge->SetConnecting();
    StartDownloadWorker(entry);
}

QString PlayerCore::DownloadTargetPath(const MusicEntry &entry) const {
    QString folder = m_config->downloadPath;
    // A missing or invalid download folder falls back to the default download directory, created
    // if needed; if that cannot be made, no target is returned and the job marks the bridge
    // invalid.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder =
            EnsureDir(m_config->paths().downloadDir) ? m_config->paths().downloadDir : QString();
    if (folder.isEmpty())
        return {};
    folder = WithTrailingSlash(folder);
    // Example: author "A", name "B" gives "A - B.idx" for a service track, and "A-B.mp3" for a URL
    // ending in ".mp3".
    const QString separator = entry.type == kEntryUrl ? "-" : " - ";
    const QString title =
        entry.author.isEmpty() ? entry.name : entry.author + separator + entry.name;
    // Online tracks of the service are cached scrambled; a URL keeps its own
    // extension so the finished file is an ordinary audio file.
    const QString extension = entry.type == kEntryUrl ? UrlExtension(entry.onlinePath) : ".idx";
    return folder + SafeFileName(title) + extension;
}

void PlayerCore::StartDownloadWorker(MusicEntry *entry) {
    // Nothing starts without a bridge or when the service host is unreachable.
    if (!entry || !m_bridge || !IsNetworkAlive(GlobalIni().serverHost))
        return;
    RequestPair pair;
    {
        std::lock_guard<std::mutex> lock(m_shared->downloadRequestLock);
        // Next() replaces the pair, so every job of an earlier request sees DownloadCurrent fail
        // and gives up.
        m_shared->downloadRequest.Next();
        pair = m_shared->downloadRequest;
        m_downloadEntry = entry;
    }
    // The job gets a copy of the entry and its target path computed here, since the entry belongs
    // to this thread.
    const MusicEntry copy = *entry;
    const QString target = DownloadTargetPath(copy);
    // A track that failed before waits longer each time (1 s, 2 s, 4 s), so a
    // list of unreachable addresses does not restart the downloader on every
    // poll.
    const int backOffMs = copy.failures > 0 ? std::min(1000 << (copy.failures - 1), 8000) : 0;
    m_workers->Start([shared = m_shared, copy, target, pair, backOffMs](CWorkerJob &job) {
        if (backOffMs > 0 && job.WaitCancelled(backOffMs))
            return;
        RunDownloadJob(*shared, job, copy, target, pair);
    });
}

void PlayerCore::RunDownloadJob(WorkerShared &shared, CWorkerJob &job, const MusicEntry &entry,
                                const QString &target, const RequestPair &pair) {
    // Checked again just before starting, since the address lookup may take long and a newer
    // request may have replaced this one.
    const auto stillCurrent = [&] { return !job.Cancelled() && shared.DownloadCurrent(pair); };
    const auto startDownload = [&](const TrackDownloadAddresses &addresses) {
        if (!stillCurrent())
            return;
        // downloadStartLock keeps two jobs from starting the bridge at the same time.
        std::lock_guard<std::mutex> lock(shared.downloadStartLock);
        if (target.isEmpty() ||
            !shared.bridge->StartDownload(target, entry.onlinePath, addresses.urls,
                                          addresses.lengths, addresses.wmaFlags, addresses.group))
            shared.bridge->SetInvalid();
    };
    QElapsedTimer started;
    started.start();
    // A URL entry is downloaded from its own path with no address lookup.
    if (entry.type == kEntryUrl) {
        startDownload(TrackDownloadAddresses());
        return;
    }
    TrackDownloadAddresses addresses;
    bool ok = shared.services->GetDownloadAddresses(entry, addresses) && !addresses.urls.isEmpty();
    if (!ok) {
        addresses = TrackDownloadAddresses();
        // When no addresses come back, the entry's own online path alone is enough to start.
        ok = !entry.onlinePath.trimmed().isEmpty();
    }
    if (ok) {
        startDownload(addresses);
        return;
    }
    // A failure is reported no sooner than five seconds after the start.
    const qint64 left = 5000 - started.elapsed();
    if (left > 0 && job.WaitCancelled(static_cast<int>(left)))
        return;
    if (stillCurrent())
        shared.bridge->SetInvalid();
}

void PlayerCore::StartLyricWorker(MusicEntry *entry, bool serviceFirst) {
    if (!entry)
        return;
    RequestPair pair;
    {
        std::lock_guard<std::mutex> lock(m_shared->lyricRequestLock);
        m_shared->lyricRequest.Next();
        pair = m_shared->lyricRequest;
    }
    // The job works on a copy: the entry belongs to this thread.
    auto track = std::make_shared<MusicEntry>();
    // Only the fields the lyric search uses are copied.
    track->name = entry->name;
    track->author = entry->author;
    track->localPath = entry->localPath;
    track->onlineLrc = entry->onlineLrc;
    const QString serviceHost = GlobalIni().serverHost;
    // The job only carries `this` into its posted result, which runs on this
    // thread while the core exists.
    m_workers->Start(
        [this, shared = m_shared, pair, track, serviceFirst, serviceHost](CWorkerJob &job) {
            // A lyric on disk needs no network: the index, then the file beside
            // the track. A forced fetch (serviceFirst) goes to the service only.
            QString path;
            // path is cleared because a failed FindLyricFile may have left something in it.
            if (serviceFirst || !FindLyricFile(*track, &path)) {
                path.clear();
                if (IsNetworkAlive(serviceHost))
                    path = shared->services->FindLyric(track->name, track->author, track->onlineLrc,
                                                       serviceFirst);
            }
            // Cancelled or outdated results are dropped here, and again in OnLyricFound once the
            // posted result arrives.
            if (path.isEmpty() || job.Cancelled() || !shared->LyricCurrent(pair))
                return;
            job.Post([this, pair, path] { OnLyricFound(pair, path); });
        });
    Broadcast(PlayerEvent(PlayerEventLyricLoading, entry));
}

void PlayerCore::OnLyricFound(const RequestPair &pair, const QString &path) {
    // Checked again here: a newer request may have started while the
    // result was on its way.
    if (m_shared->LyricCurrent(pair))
        Broadcast({PlayerEventLyricReady, path});
}

void PlayerCore::SendListeningReport(MusicEntry *entry) {
    // Only online tracks are reported, and only while an account is signed in.
    if (!entry || entry->type != kEntryOnlineTrack || Services()->SignedInAccount().isEmpty())
        return;
    int expected = 0;
    // reportBusy allows one report in flight; a report asked for meanwhile is dropped, not queued.
    if (!m_shared->reportBusy.compare_exchange_strong(expected, 1))
        return;
    const QString name = entry->name, author = entry->author;
    m_workers->Start([shared = m_shared, name, author](CWorkerJob &) {
        shared->services->ReportListening(name, author);
        // The flag is cleared through shared, which outlives the core, so the job never touches
        // the core itself.
        shared->reportBusy = 0;
    });
}

void PlayerCore::OnEntriesRemoving(const std::vector<const MusicEntry *> &entries) {
    // The lock is held for the whole update so a job cannot read m_downloadEntry half-way.
    std::lock_guard<std::mutex> lock(m_shared->downloadRequestLock);
    for (const MusicEntry *e : entries) {
        if (e == m_downloadEntry)
            m_downloadEntry = nullptr;
    }
    // The queue keeps pointers too: drop the entries from it.
    std::vector<PlayQueue::Entry> kept;
    bool changed = false;
    for (MusicEntry *e : m_queue.Entries()) {
        if (std::find(entries.begin(), entries.end(), e) == entries.end())
            kept.push_back(e);
        else
            changed = true;
    }
    if (changed) {
        MusicEntry *current = m_queue.Current();
        const auto it = std::find(kept.begin(), kept.end(), current);
        // The current entry keeps its place in the shortened queue; if it was removed, the queue
        // starts again at index 0.
        m_queue.SetEntries(kept, it == kept.end() ? 0 : static_cast<int>(it - kept.begin()));
    }
}

bool PlayerCore::SavePerUser() {
    if (!m_store)
        return false;
    Album *album = m_store->FindAlbum(m_store->PlayingAlbumId());
    // While the radio album plays, the currently shown album is saved instead.
    if (m_store->PlayingAlbumId() == RADIO_ALBUM_ID)
        album = m_store->FindAlbum(m_store->CurrentAlbumId());
    if (!album)
        return false;
    m_config->lastAlbumId = album->Id();
    // The track index is saved only when the play state is not 0, and only if the album still
    // holds the current entry.
    if (m_playState != 0) {
        const int index = album->IndexOf(m_queue.Current());
        if (index >= 0)
            m_config->lastMusicIndex = index;
    }
    return m_config->SavePerUser(m_config->AccountFolder(Services()->SignedInAccount()));
}

void PlayerCore::OnAccountChanged() {
    const QString account = Services()->SignedInAccount();
    m_config->LoadPerUser(m_config->AccountFolder(account));
    if (m_store) {
        const QString playing = m_store->PlayingAlbumId();
        // Preview and radio playback go on; any other playback is stopped and the queue emptied
        // before the store switches account, so the queue holds no entries of the old account's
        // lists.
        if (playing != PREVIEW_ALBUM_ID && playing != RADIO_ALBUM_ID) {
            StopAll();
            {
                std::lock_guard<std::mutex> lock(m_shared->downloadRequestLock);
                m_downloadEntry = nullptr;
            }
            m_queue.SetEntries({}, 0);
        }
        m_store->ChangeAccount(account);
    }
    Broadcast({PlayerEventListsReloaded});
}

// ---- driver

CPlayerCoreDriver::CPlayerCoreDriver(PlayerCore *core, QObject *parent)
    : QObject(parent), m_core(core) {}

void CPlayerCoreDriver::Start(int intervalMs) {
    // Stop first, so calling Start again does not leave earlier timers running.
    Stop();
    m_stateTimer = startTimer(intervalMs);
    // Two timers with the same interval: one polls the engine and the download, the other sends a
    // posted tick broadcast.
    m_tickTimer = startTimer(intervalMs);
}

void CPlayerCoreDriver::Stop() {
    if (m_stateTimer)
        killTimer(m_stateTimer);
    if (m_tickTimer)
        killTimer(m_tickTimer);
    m_stateTimer = m_tickTimer = 0;
}

void CPlayerCoreDriver::PollOnce() {
    // The engine is polled before the download, so a state change of the open track is handled
    // before the download status is looked at.
    m_core->PollEngineState();
    m_core->PollDownload();
}

void CPlayerCoreDriver::timerEvent(QTimerEvent *event) {
    if (event->timerId() == m_stateTimer)
        PollOnce();
    else if (event->timerId() == m_tickTimer)
        m_core->Broadcast({PlayerEventTick}, true);
}
