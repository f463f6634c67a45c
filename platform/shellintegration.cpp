/*
 * Registers the player with an XDG desktop. It installs desktop entries built from templates in
 * the install folder, copies icons, makes the player the default handler for its audio types and
 * link scheme in mimeapps.list, and manages an autostart entry and a desktop launcher. Key files
 * are edited as raw lines, so an edit touches only its own line. A handler being replaced is first
 * saved to a backup file, and removing the association restores it from there. File contents are
 * written through WriteFileAtomically, and files that already match are left alone.
 */
#include "platform/shellintegration.h"

#include "platform/apppaths.h"
#include "platform/atomicfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStandardPaths>

#include <optional>
#include <utility>

// These are the desktop file ids: the player itself (also used for autostart and the desktop
// shortcut), the opener tied to the audio types, and the handler for the link scheme below.
const char kPlayerDesktopId[] = "qvtunaro.desktop";
const char kOpenDesktopId[] = "qvtunaro-open.desktop";
const char kLinkDesktopId[] = "qvtunaro-link.desktop";
const char kLinkScheme[] = "vidovev";

namespace {

const char kDefaultsGroup[] = "Default Applications";
// The backup file's group is keyed by MIME type and holds each replaced handler; an empty value
// records that there was none.
const char kBackupGroup[] = "Previous Default Applications";
const char kIconName[] = "qvtunaro";

// A key file (mimeapps.list, the backup) as its lines, so that an edit
// changes one line and keeps comments, other groups and their order.
struct KeyFileLines {
    // Lines are kept without their '\n'. A final newline adds no empty line, and saving appends
    // one '\n' per line, so the text round-trips.
    QList<QByteArray> lines;
    // Only WriteEntry sets this, and only when a line really changed; SaveKeyFile writes nothing
    // otherwise.
    bool changed = false;
};

bool IsGroupLine(const QByteArray &line) {
    // Any line starting with '[' after trimming ends the current group, even a malformed header.
    return line.trimmed().startsWith('[');
}

// The index of the group's header line, or -1.
int FindGroup(const KeyFileLines &file, const char *group) {
    const QByteArray header = QByteArray("[") + group + "]";
    for (int i = 0; i < file.lines.size(); ++i) {
        if (file.lines[i].trimmed() == header)
            return i;
    }
    return -1;
}

// The index of the key's line inside the group starting at header, or -1.
int FindKey(const KeyFileLines &file, int header, const QString &key) {
    for (int i = header + 1; i < file.lines.size() && !IsGroupLine(file.lines[i]); ++i) {
        const QByteArray &line = file.lines[i];
        // Comment lines and lines with nothing before '=' are skipped. The key is trimmed and
        // compared exactly, so " audio/mpeg = x" matches audio/mpeg.
        const int equals = line.indexOf('=');
        if (equals > 0 && !line.trimmed().startsWith('#') &&
            QString::fromUtf8(line.left(equals).trimmed()) == key)
            return i;
    }
    return -1;
}

std::optional<QString> ReadEntry(const KeyFileLines &file, const char *group, const QString &key) {
    const int header = FindGroup(file, group);
    const int line = header < 0 ? -1 : FindKey(file, header, key);
    if (line < 0)
        return std::nullopt;
    const QByteArray &text = file.lines[line];
    return QString::fromUtf8(text.mid(text.indexOf('=') + 1).trimmed());
}

// Sets the key's value in the group, or removes the key (no value).
void WriteEntry(KeyFileLines &file, const char *group, const QString &key,
                const std::optional<QString> &value) {
    const QByteArray line = key.toUtf8() + '=' + (value ? value->toUtf8() : QByteArray());
    int header = FindGroup(file, group);
    const int existing = header < 0 ? -1 : FindKey(file, header, key);
    // An existing line is removed, replaced, or left alone when it is already identical; only the
    // first two mark the file changed.
    if (existing >= 0) {
        if (!value)
            file.lines.removeAt(existing);
        else if (file.lines[existing] != line)
            file.lines[existing] = line;
        else
            return;
        file.changed = true;
        return;
    }
    // Removing a key that is not there changes nothing.
    if (!value)
        return;
    // A missing group is appended at the end, after a blank line unless the file is empty or
    // already ends with a blank line.
    if (header < 0) {
        if (!file.lines.isEmpty() && !file.lines.last().trimmed().isEmpty())
            file.lines.append(QByteArray());
        file.lines.append(QByteArray("[") + group + "]");
        header = file.lines.size() - 1;
    }
    // After the group's last entry, before the blank lines that end it.
    int at = header + 1;
    for (int i = header + 1; i < file.lines.size() && !IsGroupLine(file.lines[i]); ++i) {
        if (!file.lines[i].trimmed().isEmpty())
            at = i + 1;
    }
    file.lines.insert(at, line);
    file.changed = true;
}

// A missing file reads as empty; one that exists but cannot be read fails,
// so that it is never replaced by what little was known of it.
std::optional<KeyFileLines> LoadKeyFile(const QString &path) {
    KeyFileLines file;
    QFile in(path);
    if (!in.exists())
        return file;
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = in.readAll();
    // An empty file gives no lines, rather than the one empty line that split would produce.
    if (text.isEmpty())
        return file;
    file.lines = text.split('\n');
    // "a\nb\n" splits into "a", "b" and ""; the trailing empty piece is dropped.
    if (text.endsWith('\n'))
        file.lines.removeLast();
    return file;
}

bool SaveKeyFile(const QString &path, const KeyFileLines &file) {
    if (!file.changed)
        return true;
    QByteArray text;
    for (const QByteArray &line : file.lines)
        text += line + '\n';
    return EnsureDir(QFileInfo(path).absolutePath()) && WriteFileAtomically(path, text);
}

// The default handler of a value such as "a.desktop;b.desktop;": the first.
QString FirstDesktopId(const std::optional<QString> &value) {
    if (!value)
        return QString();
    // "; a.desktop ;b.desktop" gives "a.desktop": empty parts are skipped and the first part is
    // trimmed. No value gives an empty id.
    return value->split(';', Qt::SkipEmptyParts).value(0).trimmed();
}

// Writes the bytes unless the file already holds them.
bool WriteIfDifferent(const QString &path, const QByteArray &bytes) {
    QFile existing(path);
    // A file that cannot be opened counts as different and is written.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;
    return EnsureDir(QFileInfo(path).absolutePath()) && WriteFileAtomically(path, bytes);
}

// An environment folder counts only when absolute, as the XDG rules say.
QString XdgFolder(const char *variable, const QString &fallback) {
    const QString value = qEnvironmentVariable(variable);
    // An empty or relative value falls back; "/tmp//x/" becomes "/tmp/x".
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

// The desktop folder from user-dirs.dirs (the file `xdg-user-dir` reads):
// XDG_DESKTOP_DIR="$HOME/Desktop". The home folder when it names none.
QString DesktopFolder(const QString &configHome, const QString &home) {
    QFile dirs(configHome + "/user-dirs.dirs");
    if (dirs.open(QIODevice::ReadOnly)) {
        for (const QByteArray &raw : dirs.readAll().split('\n')) {
            const QByteArray line = raw.trimmed();
            if (!line.startsWith("XDG_DESKTOP_DIR="))
                continue;
            // 16 is the length of "XDG_DESKTOP_DIR=".
            QString value = QString::fromUtf8(line.mid(16));
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            // Only a leading $HOME is expanded: "$HOME/Desk" becomes home + "/Desk". Any other
            // value must already be absolute.
            if (value.startsWith("$HOME"))
                value = home + value.mid(5);
            // The first usable line wins; a relative value is skipped and the search goes on.
            if (QDir::isAbsolutePath(value))
                return QDir::cleanPath(value);
        }
    }
    return home + "/Desktop";
}

}  // namespace

ShellPlaces ShellPlaces::ForCurrentUser() {
    const QString home = QDir::homePath();
    ShellPlaces places;
    places.configHome = XdgFolder("XDG_CONFIG_HOME", home + "/.config");
    places.dataHome = XdgFolder("XDG_DATA_HOME", home + "/.local/share");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS falls back to the two standard folders, and relative entries
    // are dropped.
    if (dataDirs.isEmpty())
        dataDirs = "/usr/local/share:/usr/share";
    for (const QString &dir : dataDirs.split(':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            places.dataDirs << QDir::cleanPath(dir);
    }
    places.desktopDir = DesktopFolder(places.configHome, home);
    places.backupPath = places.configHome + "/QvTunaro/previous-handlers.list";
    return places;
}

QStringList PlayerFileKinds() {
    // Each kind maps to one MIME type through MimeTypeOfKind.
    return {"mp3", "wma"};
}

QString MimeTypeOfKind(const QString &kind) {
    if (kind == "mp3")
        return "audio/mpeg";
    if (kind == "wma")
        return "audio/x-ms-wma";
    // Any other kind has no type, and SetAssociations counts it as failed.
    return QString();
}

QString DesktopExecValue(const QString &program) {
    // Each of the four characters that stay special inside Exec's double quotes gets a backslash,
    // and then the whole path is quoted.
    QString quoted;
    for (const QChar ch : program) {
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\')
            quoted += '\\';
        quoted += ch;
    }
    quoted = '"' + quoted + '"';
    // '%' would start a field code such as %f, so it is doubled.
    quoted.replace('%', "%%");
    // The file format's own escape comes on top of the quoting's.
    return quoted.replace('\\', "\\\\");
}

bool OpenUrl(const QString &address) {
    // Tries xdg-open, then "gio open". The result is false when neither is found or it fails to
    // start; it never reflects whether opening worked.
    if (address.isEmpty())
        return false;
    if (!QStandardPaths::findExecutable("xdg-open").isEmpty())
        return QProcess::startDetached("xdg-open", {address});
    if (!QStandardPaths::findExecutable("gio").isEmpty())
        return QProcess::startDetached("gio", {"open", address});
    return false;
}

// installDir gets a trailing slash, so the paths below are formed by plain concatenation.
CShellIntegration::CShellIntegration(ShellPlaces places, QString programPath,
                                     const QString &installDir)
    : m_places(std::move(places)),
      m_programPath(std::move(programPath)),
      m_installDir(WithTrailingSlash(installDir)) {}

CShellIntegration CShellIntegration::ForRunningPlayer() {
    return CShellIntegration(ShellPlaces::ForCurrentUser(), Paths().modulePath, Paths().installDir);
}

QString CShellIntegration::MimeAppsPath() const {
    return m_places.configHome + "/mimeapps.list";
}

QString CShellIntegration::AutostartPath() const {
    return m_places.configHome + "/autostart/" + kPlayerDesktopId;
}

QString CShellIntegration::UserEntryPath(const QString &desktopId) const {
    return m_places.dataHome + "/applications/" + desktopId;
}

bool CShellIntegration::Associate(const QString &mimeType, const QString &desktopId) {
    std::optional<KeyFileLines> mimeApps = LoadKeyFile(MimeAppsPath());
    if (!mimeApps)
        return false;
    const std::optional<QString> current = ReadEntry(*mimeApps, kDefaultsGroup, mimeType);
    // Nothing is written when desktopId is already the first handler.
    if (FirstDesktopId(current) == desktopId)
        return true;
    // The previous handler is saved before it is replaced, so that no
    // failure in between can lose it.
    std::optional<KeyFileLines> backup = LoadKeyFile(m_places.backupPath);
    if (!backup)
        return false;
    // A missing handler is stored as an empty value, which Unassociate later treats as removing
    // the key.
    WriteEntry(*backup, kBackupGroup, mimeType, current.value_or(QString()));
    if (!SaveKeyFile(m_places.backupPath, *backup))
        return false;
    // The whole value is replaced, dropping any other handlers listed after the first.
    WriteEntry(*mimeApps, kDefaultsGroup, mimeType, desktopId);
    return SaveKeyFile(MimeAppsPath(), *mimeApps);
}

bool CShellIntegration::IsAssociated(const QString &mimeType, const QString &desktopId) const {
    std::optional<KeyFileLines> mimeApps = LoadKeyFile(MimeAppsPath());
    // The desktop entry must also exist in the user's or a system data folder, so a mimeapps line
    // alone does not count.
    return mimeApps &&
           FirstDesktopId(ReadEntry(*mimeApps, kDefaultsGroup, mimeType)) == desktopId &&
           EntryExists(desktopId);
}

bool CShellIntegration::Unassociate(const QString &mimeType, const QString &desktopId) {
    std::optional<KeyFileLines> mimeApps = LoadKeyFile(MimeAppsPath());
    if (!mimeApps)
        return false;
    // When the first handler is not desktopId, nothing is touched and the backup entry stays.
    if (FirstDesktopId(ReadEntry(*mimeApps, kDefaultsGroup, mimeType)) != desktopId)
        return true;
    std::optional<KeyFileLines> backup = LoadKeyFile(m_places.backupPath);
    if (!backup)
        return false;
    std::optional<QString> previous = ReadEntry(*backup, kBackupGroup, mimeType);
    if (previous && previous->isEmpty())
        previous.reset();  // the type had no default handler of the user's
    // With no backup entry at all, previous is also empty, so the key is removed.
    WriteEntry(*mimeApps, kDefaultsGroup, mimeType, previous);
    // mimeapps.list is saved before the backup entry is dropped, so a failed save keeps the backup
    // for a later attempt.
    if (!SaveKeyFile(MimeAppsPath(), *mimeApps))
        return false;
    WriteEntry(*backup, kBackupGroup, mimeType, std::nullopt);
    return SaveKeyFile(m_places.backupPath, *backup);
}

QStringList CShellIntegration::AssociatedKinds() const {
    QStringList kinds;
    for (const QString &kind : PlayerFileKinds()) {
        if (IsAssociated(MimeTypeOfKind(kind), kOpenDesktopId))
            kinds << kind;
    }
    return kinds;
}

bool CShellIntegration::SetAssociations(const QStringList &kinds, bool on) {
    // Entries and icons are installed first, since IsAssociated requires the entry to exist.
    if (on && !InstallDesktopEntries())
        return false;
    bool ok = true;
    for (const QString &kind : kinds) {
        const QString mimeType = MimeTypeOfKind(kind);
        const bool done = !mimeType.isEmpty() && (on ? Associate(mimeType, kOpenDesktopId)
                                                     : Unassociate(mimeType, kOpenDesktopId));
        // Every kind is tried even after a failure; the result is true only when all of them
        // succeeded.
        ok = ok && done;
    }
    return ok;
}

bool CShellIntegration::RestoreAssociations() {
    return SetAssociations(PlayerFileKinds(), false);
}

QByteArray CShellIntegration::EntryText(const QString &desktopId) const {
    // Templates are named <id>.in under share/applications in the install folder. A missing one
    // gives empty text, which callers treat as failure.
    QFile in(m_installDir + "share/applications/" + desktopId + ".in");
    if (!in.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray text = in.readAll();
    return text.replace("@EXEC@", DesktopExecValue(m_programPath).toUtf8());
}

bool CShellIntegration::EntryExists(const QString &desktopId) const {
    // The user's folder is checked first, then each system data folder in order.
    if (QFileInfo::exists(UserEntryPath(desktopId)))
        return true;
    for (const QString &dir : m_places.dataDirs) {
        if (QFileInfo::exists(dir + "/applications/" + desktopId))
            return true;
    }
    return false;
}

bool CShellIntegration::InstallIcons() const {
    const QString from = m_installDir + "share/icons/hicolor/";
    const QString to = m_places.dataHome + "/icons/hicolor/";
    // Every file named after the icon with any extension, in any subfolder, is copied to the same
    // relative path under the user's hicolor folder.
    QDirIterator it(from, {QString(kIconName) + ".*"}, QDir::Files, QDirIterator::Subdirectories);
    bool found = false;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile icon(path);
        if (!icon.open(QIODevice::ReadOnly) ||
            !WriteIfDifferent(to + path.mid(from.size()), icon.readAll()))
            return false;
        found = true;
    }
    // Finding no icon is a failure, as is any copy that fails; a failure stops the copying midway.
    return found;
}

bool CShellIntegration::InstallDesktopEntries() {
    // An empty template stops the install before the icons.
    for (const char *id : {kPlayerDesktopId, kOpenDesktopId, kLinkDesktopId}) {
        const QByteArray text = EntryText(id);
        if (text.isEmpty() || !WriteIfDifferent(UserEntryPath(id), text))
            return false;
    }
    return InstallIcons();
}

bool CShellIntegration::CreateDesktopShortcut(const QString &name) {
    // A name containing '/' could place the file outside the desktop folder, so it is refused.
    if (name.isEmpty() || name.contains('/'))
        return false;
    const QString path = m_places.desktopDir + '/' + name + ".desktop";
    // An existing file of that name is left as it is and counts as success.
    if (QFileInfo::exists(path))
        return true;
    QByteArray text = EntryText(kPlayerDesktopId);
    // The Path line goes right after the header, which must appear exactly as "[Desktop Entry]"
    // followed by '\n'.
    const int header = text.indexOf("[Desktop Entry]\n");
    if (header < 0)
        return false;
    // Started in its install folder, as a shortcut of the program's own.
    QString folder = m_installDir;
    // Backslashes are doubled as the file format's escape.
    const QByteArray pathLine = "Path=" + folder.replace('\\', "\\\\").toUtf8() + '\n';
    text.insert(header + int(qstrlen("[Desktop Entry]\n")), pathLine);
    if (!EnsureDir(m_places.desktopDir) || !WriteFileAtomically(path, text))
        return false;
    // Desktops start only launchers that are marked executable.
    return QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

bool CShellIntegration::SetRunAtStartup(bool on) {
    // Turning this off succeeds when the entry is absent or has been removed.
    if (!on)
        return !QFileInfo::exists(AutostartPath()) || QFile::remove(AutostartPath());
    const QByteArray text = EntryText(kPlayerDesktopId);
    // The autostart entry is the player's own desktop entry text, rewritten only when it differs.
    return !text.isEmpty() && WriteIfDifferent(AutostartPath(), text);
}

bool CShellIntegration::IsRunAtStartup() const {
    return QFileInfo::exists(AutostartPath());
}

bool CShellIntegration::EnsureProtocolHandler() {
    const QString mimeType = QString("x-scheme-handler/") + kLinkScheme;
    // Entries are installed on every call. The scheme is associated only when it is not already
    // the default with an existing entry.
    return InstallDesktopEntries() &&
           (IsAssociated(mimeType, kLinkDesktopId) || Associate(mimeType, kLinkDesktopId));
}
