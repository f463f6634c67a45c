#include "platform/apppaths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <unistd.h>
#include <mutex>

PathEnvironment PathEnvironment::FromProcess() {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    PathEnvironment result;
    result.home = env.value("HOME", QDir::homePath());
    result.xdgConfigHome = env.value("XDG_CONFIG_HOME");
    result.xdgDataHome = env.value("XDG_DATA_HOME");
    result.tmpDir = env.value("TMPDIR");
    return result;
}

QString WithTrailingSlash(const QString &dir) {
    if (dir.isEmpty() || dir.endsWith('/'))
        return dir;
    return dir + '/';
}

bool EnsureDir(const QString &dir) {
    if (dir.isEmpty())
        return false;
    return QDir().mkpath(dir);
}

AppPaths ComputeAppPaths(const QString &modulePath, const PathEnvironment &env,
                         bool installDirWritable) {
    AppPaths p;
    p.modulePath = modulePath;
    p.installDir = WithTrailingSlash(QFileInfo(modulePath).absolutePath());

    const QString configHome = env.xdgConfigHome.isEmpty()
                                   ? WithTrailingSlash(env.home) + ".config/"
                                   : WithTrailingSlash(env.xdgConfigHome);
    p.userDataDir = configHome + "QvTunaro/";
    p.tempDir = env.tmpDir.isEmpty() ? QString("/tmp/") : WithTrailingSlash(env.tmpDir);

    p.webUiDir = p.installDir + "data/webui/";
    p.codecsDir = p.installDir + "codecs/";
    p.skinsDir = p.installDir + "skins/";

    QString writableBase = p.installDir;
    if (!installDirWritable) {
        const QString dataHome = env.xdgDataHome.isEmpty()
                                     ? WithTrailingSlash(env.home) + ".local/share/"
                                     : WithTrailingSlash(env.xdgDataHome);
        writableBase = dataHome + "QvTunaro/";
    }
    p.lyricsDir = writableBase + "lyrics/";
    p.downloadDir = writableBase + "download/";
    p.configDir = writableBase + "config/";
    p.cacheDir = writableBase + "cache/";
    return p;
}

namespace {
QString RunningProgramPath() {
    const QString exe = QFileInfo("/proc/self/exe").symLinkTarget();
    return exe.isEmpty() ? QDir::currentPath() + "/QvTunaro" : exe;
}
}  // namespace

const AppPaths &Paths() {
    static AppPaths paths;
    static std::once_flag once;
    std::call_once(once, [] {
        const QString exe = RunningProgramPath();
        const QString dir = QFileInfo(exe).absolutePath();
        const bool writable = ::access(QFile::encodeName(dir).constData(), W_OK) == 0;
        paths = ComputeAppPaths(exe, PathEnvironment::FromProcess(), writable);
    });
    return paths;
}

QString AccountFolderName(const QString &accountName) {
    QString folder = accountName;
    folder.replace('/', '_').replace('\\', '_').replace(QChar(0), '_');
    if (folder == QLatin1String(".") || folder == QLatin1String(".."))
        folder.fill('_');
    return folder;
}
