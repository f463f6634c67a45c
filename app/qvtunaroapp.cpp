#include "app/qvtunaroapp.h"

#include "app/onlineservices.h"

#include "library/albumstore.h"
#include "net/downloadbridge.h"
#include "platform/atomicfile.h"
#include "platform/messagebox.h"
#include "platform/processes.h"
#include "platform/regularfile.h"
#include "playback/dshowplayerwrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>

QString NoSkinMessage() {
    return QString::fromUtf8("加载皮肤资源失败。-_-#");
}

QString ChooseSkinName(const QString &configured, const QStringList &catalog) {
    if (catalog.contains(configured))
        return configured;
    return catalog.isEmpty() ? QString() : catalog.first();
}

namespace {

// A settings file is far smaller than this.
constexpr qint64 kMaxConfigBytes = 16LL * 1024 * 1024;

// The account of the last line of "loginRem": the text before its first TAB.
QString LastRememberedAccount(const QString &loginRemPath) {
    QFile file;
    if (!OpenRegularFile(file, loginRemPath))  // a FIFO would block the start
        return {};
    QString lastLine;
    // Bounded: a remembered-accounts list is a few lines.
    const QByteArray bytes = file.read(qint64(1024) * 1024);
    for (const QByteArray &line : bytes.split('\n')) {
        if (!line.trimmed().isEmpty())
            lastLine = QString::fromUtf8(line).remove('\r');
    }
    const int tab = lastLine.indexOf('\t');
    return tab > 0 ? lastLine.left(tab) : QString();
}

}  // namespace

void RemoveStaleSaves(const AppPaths &paths) {
    QStringList folders = {paths.configDir, paths.userDataDir};
    for (const QString &account :
         QDir(paths.configDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        folders << paths.configDir + account + "/";
    for (const QString &folder : folders)
        RemoveStaleTemporaryFiles(folder);
}

void RunHousekeeping(const AppPaths &paths) {
    QFile::remove(paths.installDir + "fmodex.dll");

    const QString account = LastRememberedAccount(paths.userDataDir + "loginRem");
    const QString shared = paths.configDir + "config.xml";
    if (!account.isEmpty()) {
        const QString older = paths.configDir + AccountFolderName(account) + "/config.xml";
        if (QFileInfo::exists(older) &&
            QFileInfo(older).absoluteFilePath() != QFileInfo(shared).absoluteFilePath()) {
            // Copy first, then replace: the shared file is never missing.
            if (const std::optional<QByteArray> bytes = ReadRegularFile(older, kMaxConfigBytes))
                WriteFileAtomically(shared, *bytes);
        }
    }
    const QStringList folders =
        QDir(paths.configDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &folder : folders)
        QFile::remove(paths.configDir + folder + "/config.xml");
}

CQvTunaroApp::CQvTunaroApp(const QStringList &arguments, const AppPaths &paths,
                           const InstancePaths &instancePaths, std::unique_ptr<CAppShell> shell)
    : m_arguments(arguments),
      m_paths(paths),
      m_instancePaths(instancePaths),
      m_shell(std::move(shell)) {}

CQvTunaroApp::~CQvTunaroApp() = default;

int CQvTunaroApp::Run() {
    if (InitInstance())
        m_shell->RunParentDialog(*this);
    ExitInstance();
    return 0;
}

QString HungPlayerMessage() {
    return QString::fromUtf8(
        "QvTunaro 已经在运行，但没有响应。\n"
        "要结束它并重新启动 QvTunaro 吗？（也可以用 -force 启动）");
}

// A running player that holds the lock but does not answer (its window
// hangs) would otherwise make every later start hand over and end silently.
bool CQvTunaroApp::AskToReplaceHungPlayer() {
    std::fprintf(stderr, "QvTunaro: the running player does not answer; -force replaces it\n");
    return ShowMessage(HungPlayerMessage(), ProductName(), MessageIcon::Question,
                       MessageButtons::YesNo) == MessageAnswer::Yes;
}

bool CQvTunaroApp::HandOverOrTakeOver() {
    m_instance = std::make_unique<CSingleInstance>(m_instancePaths);
    if (m_instance->TryAcquire())
        return true;
    if (!m_instance->HasLockFile()) {
        // No place for the lock (runtime folder missing or read-only): run
        // anyway rather than refuse to start.
        std::fprintf(stderr, "QvTunaro: cannot create %s; running without the one-player check\n",
                     qPrintable(m_instancePaths.lockFile));
        return true;
    }

    if (!m_options.force) {
        // Bring the running player forward, then hand the paths over.
        QList<HandOverMessage> messages;
        HandOverMessage show;
        show.message = WM_TRAY_NOTIFY;
        show.wParam = 0;
        show.lParam = kTrayLeftButtonUp;
        messages.append(show);
        if (!m_options.pathText.isEmpty()) {
            HandOverMessage copy;
            copy.isCopyData = true;
            copy.lParam = 0;
            copy.text = m_options.handOverMode + " " + m_options.pathText;
            messages.append(copy);
        }
        const HandOverResult result = CSingleInstance::SendToRunning(m_instancePaths, messages);
        if (result != HandOverResult::NotAnswering || !AskToReplaceHungPlayer()) {
            m_secondInstance = true;
            return false;
        }
    }

    // Force: end the running player and take its place once its lock is free.
    const pid_t old = m_instance->OwnerPid();
    const bool oldRunning = old > 0 && !ProcessProgramName(old).isEmpty();
    if (oldRunning && !KillProcess(old)) {
        m_secondInstance = true;
        return false;
    }
    return m_instance->AcquireWaiting();
}

bool CQvTunaroApp::InitInstance() {
    m_options = ScanCommandLine(CQvTunaroCmdLine(m_arguments).Parameters());
    if (!HandOverOrTakeOver()) {
        m_secondInstance = true;
        return false;
    }
    m_instance->Listen();

    // Only now, as the one player of the user: an older install's settings
    // and data move from the program's folder to the user's folders.
    MoveFilesLeftInInstallDir(m_paths);
    RunHousekeeping(m_paths);
    if (m_instance->HasLockFile()) {
        // This is the only player of the user: what a killed save or a
        // crashed run left behind is its own.
        RemoveStaleSaves(m_paths);
        CDownloadBridge::EndStaleDownloader(DownloadBridgeOptions::Defaults().pidFilePath);
    }

    // The player core reads config.xml, loginConfig.xml and the per-user
    // file (of the signed-in account once sign-in exists; the config folder
    // until then). Its engine plays online tracks from the download bridge.
    auto config = std::make_unique<AppConfig>(m_paths);
    config->LoadShared();
    config->LoadLogin();
    config->LoadPerUser();
    m_bridge = &CDownloadBridge::Instance();
    // The service answers download addresses, lyrics, listening reports and
    // web-command look-ups at the address global.ini names.
    ServiceEndpoint endpoint;
    endpoint.host = GlobalIni().serverHost;
    endpoint.port = GlobalIni().serverPort;
    auto services = std::make_unique<COnlineServices>(endpoint, config->lrcPath, m_paths.lyricsDir);
    m_core = std::make_unique<PlayerCore>(
        std::move(config), std::make_unique<CDShowPlayerWrapper>(m_bridge, m_paths.installDir),
        m_bridge, nullptr, std::move(services));
    AppConfig &settings = m_core->Config();

    m_shell->SetHueAngle(settings.hueAngle);
    const QStringList skins = m_shell->LoadSkinCatalog(m_paths.skinsDir);
    if (skins.isEmpty()) {
        ShowMessage(NoSkinMessage(), ProductName(), MessageIcon::Information);
        return false;
    }
    LoadAlbums();
    settings.skin = ChooseSkinName(settings.skin, skins);
    m_shell->ChooseSkin(settings.skin);
    return true;
}

// The albums of the signed-in account, then the preview album; the core is
// linked to the store from then on.
void CQvTunaroApp::LoadAlbums() {
    m_store = AlbumStore::Instance();
    m_store->LoadAlbums();
    m_store->LoadGlobal();
    m_core->SetAlbumStore(m_store);
    m_albumsLoaded = true;
}

void CQvTunaroApp::SaveAll() {
    if (m_store && m_albumsLoaded) {
        m_store->SaveAlbums();
        m_store->SaveGlobal();
    }
    if (!m_core)
        return;
    m_core->Config().SaveShared();
    m_core->Config().SaveLogin();
    if (m_albumsLoaded)
        m_core->SavePerUser();
}

void CQvTunaroApp::ExitInstance() {
    if (m_secondInstance)
        return;
    {
        std::lock_guard<std::timed_mutex> lock(m_emergencyLock);
        SaveAll();
        m_savedAtExit = true;
    }
    m_shell->ReleaseSkin();
    // The album store goes first, then the skin catalogue (with the shell),
    // the core with its engine, and the bridge the engine read from.
    if (m_core)
        m_core->SetAlbumStore(nullptr);
    if (m_store) {
        m_store = nullptr;
        AlbumStore::DestroyInstance();
    }
    m_shell.reset();
    m_core.reset();
    if (m_bridge) {
        m_bridge = nullptr;
        CDownloadBridge::DestroyInstance();
    }
    m_instance.reset();
}

QString SkinFallbackMessage(const QString &broken, const QString &used) {
    return QString::fromUtf8("皮肤“%1”已损坏，无法使用，已改用皮肤“%2”。").arg(broken, used);
}

void CQvTunaroApp::SaveNow() {
    if (m_secondInstance)
        return;
    std::lock_guard<std::timed_mutex> lock(m_emergencyLock);
    SaveAll();
}

void CQvTunaroApp::EmergencySave() {
    if (m_secondInstance)
        return;
    // A bounded wait: after a fault inside the exit routine's save the lock
    // is never released, and the files that save replaces keep their old
    // contents until it completes.
    std::unique_lock<std::timed_mutex> lock(m_emergencyLock,
                                            std::chrono::milliseconds(kEmergencyLockWaitMs));
    if (!lock.owns_lock() || m_savedAtExit)
        return;
    SaveAll();
}
