/*
 * Looks at processes through /proc. A process counts only when its /proc entry belongs to the
 * current user, and its program name is the file name that the /proc/<pid>/exe link points to.
 * Finding by name scans the numeric entries; killing by name sends SIGKILL to each match.
 */
#include "platform/processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

namespace {

bool OwnedByUs(pid_t pid) {
    struct stat st {};
    const QByteArray path = QByteArray("/proc/") + QByteArray::number(pid);
    // The owner of the /proc/<pid> folder is taken as the process's user. A process that is gone
    // fails stat and counts as not ours.
    return ::stat(path.constData(), &st) == 0 && st.st_uid == ::getuid();
}

}  // namespace

QString ProcessProgramName(pid_t pid) {
    if (pid <= 0 || !OwnedByUs(pid))
        return {};
    // An unreadable or missing link gives an empty target, and so an empty name.
    const QString exe = QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (exe.isEmpty())
        return {};
    QString name = QFileInfo(exe).fileName();
    // A program replaced on disk while running reads as "name (deleted)".
    if (name.endsWith(" (deleted)"))
        name.chop(10);
    return name;
}

std::vector<pid_t> FindProcessesByName(const QString &name) {
    std::vector<pid_t> result;
    const pid_t self = ::getpid();
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const pid_t pid = entry.toInt(&ok);
        if (ok && pid != self && ProcessProgramName(pid) == name)
            result.push_back(pid);
    }
    return result;
}

qint64 ProcessStartTime(pid_t pid) {
    if (pid <= 0 || !OwnedByUs(pid))
        return -1;
    QFile file(QString("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.read(4096);
    // The program name (field 2) may hold spaces and parentheses: the
    // fields after it start behind its last ')'.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    // mid(close + 2) skips the ')' and the space after it: for the line "12 (a b) S 1 ...", the
    // fields start at "S".
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (the state), so field 22 is fields[19].
    bool ok = false;
    // Fewer than 20 fields, or a field that is not a number, gives -1.
    const qint64 start = fields.size() > 19 ? fields[19].toLongLong(&ok) : -1;
    return ok ? start : -1;
}

bool KillProcess(pid_t pid) {
    return pid > 0 && ::kill(pid, SIGKILL) == 0;
}

int KillProcessesByName(const QString &name) {
    int count = 0;
    for (pid_t pid : FindProcessesByName(name))
        count += KillProcess(pid) ? 1 : 0;
    return count;
}
