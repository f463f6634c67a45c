/*
 * Works out where the program's folders are and moves files left in the install folder into
 * per-user ones. ComputeAppPaths derives every folder from the program path and a PathEnvironment
 * snapshot. In portable mode lyrics, downloads, config and cache sit under the install folder;
 * otherwise they sit under the XDG data, config and cache homes. Paths computes this once per
 * process and picks portable mode by a marker file beside the executable.
 * MoveFilesLeftInInstallDir relocates files from the install-folder subfolders to the computed
 * ones and rewrites folder names inside moved XML files.
 */
#include "platform/apppaths.h"

#include "platform/atomicfile.h"
#include "platform/regularfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <mutex>
#include <optional>
#include <vector>

PathEnvironment PathEnvironment::FromProcess() {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    PathEnvironment result;
    // QDir::homePath is used only when HOME is unset; unset XDG values stay empty, and XdgHome
    // supplies their defaults.
    result.home = env.value("HOME", QDir::homePath());
    result.xdgConfigHome = env.value("XDG_CONFIG_HOME");
    result.xdgDataHome = env.value("XDG_DATA_HOME");
    result.xdgCacheHome = env.value("XDG_CACHE_HOME");
    result.tmpDir = env.value("TMPDIR");
    return result;
}

// Empty stays empty, so an empty home makes XdgHome return a relative path such as .config/.
QString WithTrailingSlash(const QString &dir) {
    if (dir.isEmpty() || dir.endsWith('/'))
        return dir;
    return dir + '/';
}

bool EnsureDir(const QString &dir) {
    if (dir.isEmpty())
        return false;
    // mkpath creates missing parents and also returns true for a folder that already exists.
    return QDir().mkpath(dir);
}

const char kPortableMarkerName[] = "portable";

namespace {

// $XDG_..._HOME, or its default below the home folder when it is not set
// (or not absolute, which the XDG rules say to ignore).
QString XdgHome(const QString &value, const PathEnvironment &env, const char *fallback) {
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return WithTrailingSlash(value);
    return WithTrailingSlash(env.home) + fallback;
}

}  // namespace

AppPaths ComputeAppPaths(const QString &modulePath, const PathEnvironment &env, bool portable) {
    AppPaths p;
    p.modulePath = modulePath;
    p.installDir = WithTrailingSlash(QFileInfo(modulePath).absolutePath());

    p.userDataDir = XdgHome(env.xdgConfigHome, env, ".config/") + "QvTunaro/";
    // TMPDIR is taken as set, absolute or not.
    p.tempDir = env.tmpDir.isEmpty() ? QString("/tmp/") : WithTrailingSlash(env.tmpDir);

    p.webUiDir = p.installDir + "data/webui/";
    p.codecsDir = p.installDir + "codecs/";
    p.skinsDir = p.installDir + "skins/";

    // Portable mode still keeps userDataDir in the XDG config home; only the four folders below
    // sit next to the program.
    if (portable) {
        p.lyricsDir = p.installDir + "lyrics/";
        p.downloadDir = p.installDir + "download/";
        p.configDir = p.installDir + "config/";
        p.cacheDir = p.installDir + "cache/";
        return p;
    }
    const QString dataDir = XdgHome(env.xdgDataHome, env, ".local/share/") + "QvTunaro/";
    p.lyricsDir = dataDir + "lyrics/";
    p.downloadDir = dataDir + "download/";
    // Outside portable mode, config shares the user data folder.
    p.configDir = p.userDataDir;
    p.cacheDir = XdgHome(env.xdgCacheHome, env, ".cache/") + "QvTunaro/";
    return p;
}

namespace {

struct MovedFolder {
    QString from;  // in the program's folder
    QString to;    // the user's folder
};

// Every file below folder, as paths relative to it.
QStringList FilesBelow(const QString &folder) {
    QStringList files;
    // Hidden and system files are included, so every file is offered for the move.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(folder.size());
    return files;
}

// Removes the empty folders below folder (and folder when it empties).
void RemoveEmptyFolders(const QString &folder) {
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList folders;
    while (it.hasNext())
        folders.prepend(it.next());  // deepest last found, so removed first
    // rmdir fails on a folder that still holds entries, such as files that could not move, so only
    // empty folders go.
    for (const QString &sub : folders)
        QDir().rmdir(sub);
    QDir().rmdir(folder);
}

// Settings, album and lyric-index files name the old folders in element
// texts ("<downloadPath>/opt/qv/download/</downloadPath>"): those texts
// now start with the new folders.
void RenameFoldersInside(const QString &xmlFile, const std::vector<MovedFolder> &folders) {
    const std::optional<QByteArray> read = ReadRegularFile(xmlFile, 64LL * 1024 * 1024);
    if (!read)
        return;
    QByteArray bytes = *read;
    for (const MovedFolder &folder : folders)
        bytes.replace(">" + folder.from.toUtf8(), ">" + folder.to.toUtf8());
    if (bytes != *read)
        WriteFileAtomically(xmlFile, bytes);
}

// Moves one file; a program folder the user may not change keeps its copy.
// False when the file is not at its new place.
bool MoveOneFile(const QString &from, const QString &to) {
    // Never overwrites: an existing target leaves the source in place, and so does a symlink at
    // the target even when it points nowhere, since exists follows links.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink() || !EnsureDir(QFileInfo(to).path()))
        return false;
    // When rename fails, copy leaves the original behind; true from either means the file is now
    // at to.
    return QFile::rename(from, to) || QFile::copy(from, to);
}

}  // namespace

void MoveFilesLeftInInstallDir(const AppPaths &paths) {
    const std::vector<MovedFolder> folders = {
        {paths.installDir + "config/", paths.configDir},
        {paths.installDir + "lyrics/", paths.lyricsDir},
        {paths.installDir + "download/", paths.downloadDir},
        {paths.installDir + "cache/", paths.cacheDir},
    };
    const QString styleSheet = paths.styleSheetPath();
    for (const MovedFolder &folder : folders) {
        // In portable mode each from equals its to, so nothing moves.
        if (folder.from == folder.to || !QFileInfo(folder.from).isDir())
            continue;
        for (const QString &relative : FilesBelow(folder.from)) {
            const QString from = folder.from + relative;
            const QString to = folder.to + relative;
            // The file at styleSheetPath is never moved.
            if (from == styleSheet || !MoveOneFile(from, to))
                continue;
            if (relative.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
                RenameFoldersInside(to, folders);
        }
        RemoveEmptyFolders(folder.from);
    }
}

namespace {
QString RunningProgramPath() {
    // Reads the running executable from the /proc link; when that fails, the current folder plus
    // the program's file name is used.
    const QString exe = QFileInfo("/proc/self/exe").symLinkTarget();
    return exe.isEmpty() ? QDir::currentPath() + "/QvTunaro" : exe;
}
}  // namespace

const AppPaths &Paths() {
    static AppPaths paths;
    static std::once_flag once;
    // call_once makes the first caller on any thread compute the paths while other callers wait;
    // later calls just return them.
    std::call_once(once, [] {
        const QString exe = RunningProgramPath();
        const QString dir = QFileInfo(exe).absolutePath();
        // Portable mode is on when a file named portable sits beside the executable.
        const bool portable = QFileInfo::exists(dir + "/" + kPortableMarkerName);
        paths = ComputeAppPaths(exe, PathEnvironment::FromProcess(), portable);
    });
    return paths;
}

QString AccountFolderName(const QString &accountName) {
    QString folder = accountName;
    // Separators and NUL become '_', so the result is a single path component.
    folder.replace('/', '_').replace('\\', '_').replace(QChar(0), '_');
    if (folder == QLatin1String(".") || folder == QLatin1String(".."))
        folder.fill('_');
    return folder;
}
