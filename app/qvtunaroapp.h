#pragma once
// CQvTunaroApp: owns the player process from start to exit. Start-up scans
// the command line, keeps one player per user (a second start hands its
// request to the first and ends), tidies the install folder, reads the
// configuration, loads skins and albums, and runs the parent dialog whose
// event loop is the player's. Exit saves albums and configuration, then
// tears down in a fixed order. Everything runs on the user-interface thread
// except the emergency save, which a fatal signal runs in a copy of the
// crashed process (see platform/fatalsignals.h).

#include "app/appconfig.h"
#include "app/playercore.h"
#include "app/cmdline.h"
#include "platform/apppaths.h"
#include "platform/singleinstance.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class CQvTunaroApp;

// What later subsystems plug into start-up and exit. A missing hook is
// skipped (a missing skin catalogue counts as "no skin").
struct StartupHooks {
    // Makes the playback engine the player core drives (none: the core
    // reports that the sound device cannot start).
    std::function<std::unique_ptr<CMediaCoreController>()> createEngine;
    // The download bridge the core hands online tracks to (may be null).
    std::function<CDownloadBridge *()> downloadBridge;
    // Hands the configured hue angle to the skin image layer.
    std::function<void(int hueAngle)> setHueAngle;
    // Loads the skin catalogue; the names of the skins found, in order.
    std::function<QStringList()> loadSkinCatalog;
    // Makes the chosen skin current.
    std::function<void(const QString &skin)> chooseSkin;
    // Loads the albums of the signed-in account and the preview album;
    // returns the store, which the core is then linked to.
    std::function<AlbumStore *()> loadAlbums;
    // Saves playlist.xml, then globallist.xml.
    std::function<void()> saveAlbums;
    // Runs the parent dialog; returns when it closes.
    std::function<void(CQvTunaroApp &app)> runParentDialog;
    // Releases skin caches and drawing resources at exit.
    std::function<void()> releaseSkin;
    // Deletes the process-wide objects (album store, lyric index, account,
    // skin catalogue) in that order, after everything was saved.
    std::function<void()> deleteSingletons;
};

// The hand-over messages a running player receives from a second start.
constexpr int WM_TRAY_NOTIFY = 10451;
constexpr int kTrayLeftButtonUp = 514;

class CQvTunaroApp {
public:
    CQvTunaroApp(const QStringList &arguments, const AppPaths &paths,
                 const InstancePaths &instancePaths, StartupHooks hooks);
    ~CQvTunaroApp();

    // The start-up routine, the parent dialog's loop and the exit routine.
    // Returns the process exit code.
    int Run();

    // Saves what can be saved when the process is about to die. Does nothing
    // in a second instance or once the exit routine has saved. Never waits
    // longer than kEmergencyLockWaitMs for a save in progress: in a copy of a
    // crashed process the thread holding its lock no longer exists.
    void EmergencySave();
    static constexpr int kEmergencyLockWaitMs = 2000;

    const StartupOptions &Options() const { return m_options; }
    AppConfig *Config() { return m_core ? &m_core->Config() : nullptr; }
    PlayerCore *Core() { return m_core.get(); }
    CSingleInstance *Instance() { return m_instance.get(); }
    bool IsSecondInstance() const { return m_secondInstance; }

private:
    bool InitInstance();  // false: end start-up (second instance or no skin)
    bool HandOverOrTakeOver();
    void ExitInstance();
    void SaveAll();

    QStringList m_arguments;
    AppPaths m_paths;
    InstancePaths m_instancePaths;
    StartupHooks m_hooks;
    StartupOptions m_options;
    bool m_secondInstance = false;
    // Albums are saved only once they were loaded: saving a store that never
    // read its files would replace the user's albums with an empty list.
    bool m_albumsLoaded = false;
    std::unique_ptr<CSingleInstance> m_instance;
    std::unique_ptr<PlayerCore> m_core;
    // Serialises the exit routine's save and the emergency save.
    std::timed_mutex m_emergencyLock;
    // The exit routine has saved: what it tears down afterwards must not be
    // saved over the files. Guarded by m_emergencyLock.
    bool m_savedAtExit = false;
};

// Tidying of the install folder at start: removes a leftover library file,
// moves an older per-account config.xml of the last remembered account up
// into the config folder, and deletes config.xml in every account folder.
void RunHousekeeping(const AppPaths &paths);

// The skin to use: the configured one when the catalogue has it, else the
// catalogue's first (empty when the catalogue is empty).
QString ChooseSkinName(const QString &configured, const QStringList &catalog);

// The message shown when no skin can be loaded.
QString NoSkinMessage();
