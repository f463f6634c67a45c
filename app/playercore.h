#pragma once
// PlayerCore: the one object through which the windows play music. It owns
// the configuration, the playback engine (used only through
// CMediaCoreController) and the play queue; it decides what happens when a
// track is chosen, ends or fails, fetches online tracks through the
// download bridge before they play, and tells every listening window about
// each change with WM_PLAYER_EVENT.
//
// Threads: every command runs on the user-interface thread. Download, lyric
// and report workers run as jobs of CWorkerThreads; they touch only copies
// and the shared worker state below (under its locks), never the core, and
// hand results back by posting them to the user-interface thread. A result
// is dropped when a newer request was made meanwhile (request pairs).

#include "app/appconfig.h"
#include "app/playqueue.h"
#include "library/album.h"
#include "platform/playerevents.h"
#include "platform/workerthreads.h"
#include "playback/mediacorecontroller.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CDownloadBridge;
class AlbumStore;

// The engine's message when it cannot start.
QString EngineStartFailedMessage();

// Where an online track can be fetched from, as the service answers.
struct TrackDownloadAddresses {
    QStringList urls;
    QList<qint64> lengths;
    QList<bool> wmaFlags;
    bool group = false;
};

// What the core asks of the online service and the lyric finder. Every
// call runs on a worker thread. This base does nothing (no service): online
// tracks are then fetched from their own address, only local lyrics are
// found and no listening is reported.
class CPlayerServices {
public:
    virtual ~CPlayerServices() = default;
    // The track's download addresses; false when the call failed.
    virtual bool GetDownloadAddresses(const MusicEntry &entry, TrackDownloadAddresses &out);
    // A lyric file for the track from the service (downloaded and stored);
    // empty: none. The core has looked for a local lyric before, unless
    // serviceFirst (a forced fetch) is set. Called only while the network is up.
    virtual QString FindLyric(const QString &name, const QString &author, const QString &onlineLrc,
                              bool serviceFirst);
    // Tells the service the signed-in user listened to the track.
    virtual void ReportListening(const QString &name, const QString &author);
    // The signed-in account (name and domain); empty when nobody is.
    virtual QString SignedInAccount() const;
    // The entries a web command names (method "tunaro.getMusicListById" or
    // "tunaro.getMusicListByAlbumId" with the command's two value lists);
    // empty when the call failed.
    virtual std::vector<std::unique_ptr<MusicEntry>> LookUpEntries(const QString &method,
                                                                   const QStringList &first,
                                                                   const QStringList &second);
    // The settings were loaded or applied (user-interface thread).
    virtual void SettingsChanged(const AppConfig &config);
};

// A request counter: the low word counts up, the high word counts how
// often it wrapped. A worker remembers the pair it started with.
struct RequestPair {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    bool operator==(const RequestPair &o) const { return low == o.low && high == o.high; }
    void Next() {
        if (++low == 0)
            ++high;
    }
};

class PlayerCore : public EntryRemovalListener {
public:
    // How long destruction waits for running workers before leaving them
    // to finish on their own.
    static constexpr int kWorkerJoinBoundMs = 2000;

    // bridge and store are process-wide objects that outlive the core (or
    // null: no online tracks / no album bookkeeping).
    PlayerCore(std::unique_ptr<AppConfig> config, std::unique_ptr<CMediaCoreController> engine,
               CDownloadBridge *bridge, AlbumStore *store,
               std::unique_ptr<CPlayerServices> services = nullptr);
    ~PlayerCore() override;
    PlayerCore(const PlayerCore &) = delete;
    PlayerCore &operator=(const PlayerCore &) = delete;

    // Links the core to the album store (null: unlinked), so it is told
    // before entries are destroyed and records the album being played.
    void SetAlbumStore(AlbumStore *store);

    // Listeners.
    void AddListener(CMusicEventListener *listener) { m_hub.AddListener(listener); }
    void RemoveListener(CMusicEventListener *listener) { m_hub.RemoveListener(listener); }
    // See CPlayerEventHub::Broadcast: on the user-interface thread the
    // listeners handle the event before this returns (ticks are posted).
    // Applied settings (PlayerEventSettingsChanged) first reach the network
    // layer, the download bridge and the services.
    void Broadcast(const PlayerEvent &event, bool post = false);

    // Playback commands.
    bool Initialize();
    bool IsInitialized() const { return m_initialized; }
    // Hands the configured proxy (mode, host, port, user, password) to the
    // HTTP layer and the download bridge, and the settings to the services.
    // Done at Initialize and whenever the settings are applied.
    void ApplyNetworkSettings();
    bool PlayEntry(MusicEntry *entry);
    void PlayPause();
    void Stop();
    void StopAll();
    void Next();
    void Previous();
    void PlayIndex(int index);
    void RestoreLastPosition();
    void ReplayCurrent(bool respectUserStop);
    void ToggleMute();
    void ChangeVolume(int delta);

    // Driven by the main window's 100 ms state timer.
    void OnEngineState(int state);
    // Called every 100 ms: hands the engine's state to OnEngineState when it
    // changed since the last poll or a track was opened since then (the next
    // track may report the same state as the one before).
    void PollEngineState();
    void PollDownload();

    // After a sign-in or sign-out: the new account's per-user settings and
    // albums.
    void OnAccountChanged();
    // The per-user save: the album (and track) to remember for the account.
    bool SavePerUser();

    // A file that is on disk whole: a local file that exists, or any entry
    // whose file exists with the expected length (a finished download).
    static bool IsLocallyPlayable(const MusicEntry &entry);
    // The file a download of the entry is written to.
    QString DownloadTargetPath(const MusicEntry &entry) const;

    AppConfig &Config() { return *m_config; }
    CPlayerServices *Services() { return m_shared->services.get(); }
    // For workers outside the core, which must keep the services alive.
    std::shared_ptr<CPlayerServices> SharedServices() const { return m_shared->services; }
    CMediaCoreController *Engine() { return m_engine.get(); }
    PlayQueue &Queue() { return m_queue; }
    int PlayState() const { return m_playState; }
    bool Idle() const { return m_idle; }
    bool StoppedByUser() const { return m_stoppedByUser; }
    MusicEntry *DownloadEntry() const;
    bool EngineOpen() const { return m_engineOpen; }
    // Waits (handling no events) until the download, lyric and report jobs
    // have returned, at most timeoutMs; their results may still be queued.
    bool WaitWorkersIdle(int timeoutMs) { return m_workers->WaitIdle(timeoutMs); }

    // EntryRemovalListener: entries about to be destroyed are forgotten.
    void OnEntriesRemoving(const std::vector<const MusicEntry *> &entries) override;

private:
    // What the worker jobs share with the core. Held by shared_ptr: a job
    // left running after the core's bounded join keeps it alive.
    struct WorkerShared {
        std::shared_ptr<CPlayerServices> services;
        CDownloadBridge *bridge = nullptr;  // process-wide; outlives the core
        // Guards downloadRequest and the core's m_downloadEntry.
        std::mutex downloadRequestLock;
        RequestPair downloadRequest;
        std::mutex lyricRequestLock;  // guards lyricRequest
        RequestPair lyricRequest;
        // Serialises download starts on the bridge, so a stale start cannot
        // overtake the current one.
        std::mutex downloadStartLock;
        std::atomic<int> reportBusy{0};  // a listening report is in flight

        bool DownloadCurrent(const RequestPair &pair);
        bool LyricCurrent(const RequestPair &pair);
    };

    void React(int state);
    void EndOfTrack(int state);
    // One more failed attempt to play entry; its row is redrawn.
    void NoteFailure(MusicEntry *entry);
    void SetPlayState(int state);
    void StartDownloadWorker(MusicEntry *entry);
    void StartLyricWorker(MusicEntry *entry, bool serviceFirst = false);
    void SendListeningReport(MusicEntry *entry);
    void Prefetch(MusicEntry *entry);
    void RefreshFinishedDownload(MusicEntry *entry);
    // On the user-interface thread: a lyric job's result.
    void OnLyricFound(const RequestPair &pair, const QString &path);
    // The download job: asks for the track's addresses and starts the
    // bridge's download unless a newer request was made meanwhile.
    static void RunDownloadJob(WorkerShared &shared, CWorkerJob &job, const MusicEntry &entry,
                               const QString &target, const RequestPair &pair);

    bool m_initialized = false;
    bool m_engineFailed = false;  // the engine could not start (the user was told)
    CPlayerEventHub m_hub;
    std::unique_ptr<CMediaCoreController> m_engine;
    PlayQueue m_queue;
    std::unique_ptr<AppConfig> m_config;
    CDownloadBridge *m_bridge;
    AlbumStore *m_store;
    std::shared_ptr<WorkerShared> m_shared;

    // Owned by the user-interface thread.
    bool m_stoppedByUser = true;
    bool m_idle = true;
    int m_openCount = 0;  // tracks opened in the engine
    int m_polledState = 0;
    int m_polledOpenCount = 0;
    bool m_engineOpen = false;
    bool m_forceStatus = false;
    int m_lastDownloadStatus = 0;
    int m_playState = 0;
    int m_prefetchOffset = 0;

    // Guarded by m_shared->downloadRequestLock.
    MusicEntry *m_downloadEntry = nullptr;

    // The worker jobs; stopped first at destruction.
    std::unique_ptr<CWorkerThreads> m_workers;
};

// Drives a core the way the main window's timers do: every 100 ms the
// engine's state is polled (a change goes to OnEngineState) and the download
// status is polled; every 100 ms a tick is posted to the listeners.
class CPlayerCoreDriver : public QObject {
    Q_OBJECT
public:
    explicit CPlayerCoreDriver(PlayerCore *core, QObject *parent = nullptr);
    void Start(int intervalMs = 100);
    void Stop();
    // One state poll and download poll, as the timer runs it.
    void PollOnce();

private:
    PlayerCore *m_core;
    int m_stateTimer = 0;
    int m_tickTimer = 0;

protected:
    void timerEvent(QTimerEvent *event) override;
};
