#pragma once
// CQvTunaroApp: owns the player process from start to exit, and every
// service of it: it creates them in order and hands each what it needs.
// Start-up scans the command line, keeps one player per user (a second
// start hands its request to the first and ends), tidies the install
// folder, creates the download bridge, the player core with its
// configuration and engine, loads skins (through the shell) and albums, and
// runs the parent dialog whose event loop is the player's. Exit saves albums
// and configuration, then tears down in a fixed order. Everything runs on
// the user-interface thread except the emergency save, which a fatal signal
// runs in a copy of the crashed process (see platform/fatalsignals.h).

#include "app/appconfig.h"
#include "app/cmdline.h"
#include "app/playercore.h"
#include "platform/apppaths.h"
#include "platform/singleinstance.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class AlbumStore;
class CDownloadBridge;
class CQvTunaroApp;

// The parts of the player above the application core: the skin layer and
// the windows. The application owns its shell and calls it at these steps
// of start-up and exit.
class CAppShell {
public:
    virtual ~CAppShell() = default;
    // Hands the configured hue angle to the skin image layer.
    virtual void SetHueAngle(int hueAngle) = 0;
    // Loads the skin catalogue of the folder; the names of the skins found,
    // in order.
    virtual QStringList LoadSkinCatalog(const QString &skinsDir) = 0;
    // Makes the chosen skin current.
    virtual void ChooseSkin(const QString &skin) = 0;
    // Runs the parent dialog; returns when it closes.
    virtual void RunParentDialog(CQvTunaroApp &app) = 0;
    // Releases skin caches and drawing resources at exit.
    virtual void ReleaseSkin() = 0;
};

// The hand-over messages a running player receives from a second start.
constexpr int WM_TRAY_NOTIFY = 10451;
constexpr int kTrayLeftButtonUp = 514;

class CQvTunaroApp {
public:
    CQvTunaroApp(const QStringList &arguments, const AppPaths &paths,
                 const InstancePaths &instancePaths, std::unique_ptr<CAppShell> shell);
    ~CQvTunaroApp();

    // The start-up routine, the parent dialog's loop and the exit routine.
    // Returns the process exit code.
    int Run();

    // Saves what can be saved when the process is about to die. Does nothing
    // in a second instance or once the exit routine has saved. Never waits
    // longer than kEmergencyLockWaitMs for a save in progress: in a copy of a
    // crashed process the thread holding its lock no longer exists.
    void EmergencySave();
    // Saves albums and settings now (the exit routine saves again).
    void SaveNow();
    static constexpr int kEmergencyLockWaitMs = 2000;

    const StartupOptions &Options() const { return m_options; }
    AppConfig *Config() { return m_core ? &m_core->Config() : nullptr; }
    PlayerCore *Core() { return m_core.get(); }
    // The album store (null until the albums are loaded).
    AlbumStore *Store() { return m_store; }
    CSingleInstance *SingleInstance() { return m_instance.get(); }
    bool IsSecondInstance() const { return m_secondInstance; }

private:
    bool InitInstance();  // false: end start-up (second instance or no skin)
    bool HandOverOrTakeOver();
    bool AskToReplaceHungPlayer();
    void ExitInstance();
    void LoadAlbums();
    void SaveAll();

    QStringList m_arguments;
    AppPaths m_paths;
    InstancePaths m_instancePaths;
    std::unique_ptr<CAppShell> m_shell;
    StartupOptions m_options;
    bool m_secondInstance = false;
    // Albums are saved only once they were loaded: saving a store that never
    // read its files would replace the user's albums with an empty list.
    bool m_albumsLoaded = false;
    std::unique_ptr<CSingleInstance> m_instance;
    // The process-wide download bridge and album store: created here, handed
    // to whoever needs them, deleted at exit.
    CDownloadBridge *m_bridge = nullptr;
    AlbumStore *m_store = nullptr;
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

// Removes the temporary files that saves killed half-way left in the config,
// account and user data folders. Only while this player holds the lock.
void RemoveStaleSaves(const AppPaths &paths);

// The skin to use: the configured one when the catalogue has it, else the
// catalogue's first (empty when the catalogue is empty).
QString ChooseSkinName(const QString &configured, const QStringList &catalog);

// The message when the chosen skin cannot build the windows and another is
// used instead.
QString SkinFallbackMessage(const QString &broken, const QString &used);

// The question asked when the running player does not answer a second start.
QString HungPlayerMessage();

// The message shown when no skin can be loaded.
QString NoSkinMessage();
