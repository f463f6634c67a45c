#include "app/qvtunaroapp.h"

#include "platform/messagebox.h"
#include "platform/processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>

QString NoSkinMessage() { return QString::fromUtf8("加载皮肤资源失败。-_-#"); }

QString ChooseSkinName(const QString &configured, const QStringList &catalog) {
    if (catalog.contains(configured))
        return configured;
    return catalog.isEmpty() ? QString() : catalog.first();
}

namespace {

// The account of the last line of "loginRem": the text before its first TAB.
QString LastRememberedAccount(const QString &loginRemPath) {
    QFile file(loginRemPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString lastLine;
    // Bounded: a remembered-accounts list is a few lines.
    const QByteArray bytes = file.read(1024 * 1024);
    for (const QByteArray &line : bytes.split('\n')) {
        if (!line.trimmed().isEmpty())
            lastLine = QString::fromUtf8(line).remove('\r');
    }
    const int tab = lastLine.indexOf('\t');
    return tab > 0 ? lastLine.left(tab) : QString();
}

}  // namespace

void RunHousekeeping(const AppPaths &paths) {
    QFile::remove(paths.installDir + "fmodex.dll");

    const QString account = LastRememberedAccount(paths.userDataDir + "loginRem");
    const QString shared = paths.configDir + "config.xml";
    if (!account.isEmpty() && !account.contains('/') && account != "." && account != "..") {
        const QString older = paths.configDir + account + "/config.xml";
        if (QFileInfo::exists(older) && QFileInfo(older).absoluteFilePath() !=
                                            QFileInfo(shared).absoluteFilePath()) {
            QFile::remove(shared);
            QFile::copy(older, shared);
        }
    }
    const QStringList folders =
        QDir(paths.configDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &folder : folders)
        QFile::remove(paths.configDir + folder + "/config.xml");
}

CQvTunaroApp::CQvTunaroApp(const QStringList &arguments, const AppPaths &paths,
                           const InstancePaths &instancePaths, StartupHooks hooks)
    : m_arguments(arguments), m_paths(paths), m_instancePaths(instancePaths),
      m_hooks(std::move(hooks)) {}

CQvTunaroApp::~CQvTunaroApp() = default;

int CQvTunaroApp::Run() {
    if (InitInstance() && m_hooks.runParentDialog)
        m_hooks.runParentDialog(*this);
    ExitInstance();
    return 0;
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
        CSingleInstance::SendToRunning(m_instancePaths, messages);
        m_secondInstance = true;
        return false;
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

    RunHousekeeping(m_paths);
    KillProcessesByName("Kettrel");

    // The player core reads config.xml, loginConfig.xml and the per-user
    // file (of the signed-in account once sign-in exists; the config folder
    // until then).
    auto config = std::make_unique<AppConfig>(m_paths);
    config->LoadShared();
    config->LoadLogin();
    config->LoadPerUser();
    m_core = std::make_unique<PlayerCore>(
        std::move(config), m_hooks.createEngine ? m_hooks.createEngine() : nullptr,
        m_hooks.downloadBridge ? m_hooks.downloadBridge() : nullptr, nullptr);
    AppConfig &settings = m_core->Config();

    if (m_hooks.setHueAngle)
        m_hooks.setHueAngle(settings.hueAngle);

    const QStringList skins = m_hooks.loadSkinCatalog ? m_hooks.loadSkinCatalog() : QStringList();
    if (skins.isEmpty()) {
        ShowMessage(NoSkinMessage(), ProductName(), MessageIcon::Information);
        return false;
    }
    if (m_hooks.loadAlbums) {
        m_core->SetAlbumStore(m_hooks.loadAlbums());
        m_albumsLoaded = true;
    }
    settings.skin = ChooseSkinName(settings.skin, skins);
    if (m_hooks.chooseSkin)
        m_hooks.chooseSkin(settings.skin);
    return true;
}

void CQvTunaroApp::SaveAll() {
    if (m_hooks.saveAlbums && m_albumsLoaded)
        m_hooks.saveAlbums();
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
    if (m_hooks.releaseSkin)
        m_hooks.releaseSkin();
    if (m_core)
        m_core->SetAlbumStore(nullptr);
    if (m_hooks.deleteSingletons)
        m_hooks.deleteSingletons();
    m_core.reset();
    m_instance.reset();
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
