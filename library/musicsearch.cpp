#include "library/musicsearch.h"

#include "library/entryfactory.h"
#include "library/filekind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace {

// The device a path lives on, or 0 when it cannot be read.
dev_t DeviceOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : 0;
}

class Scanner {
public:
    Scanner(const MusicSearchJob &job, const std::atomic<bool> &stop, const MusicSearchSink &sink)
        : m_job(job), m_stop(stop), m_sink(sink) {}

    void ScanRoot(const QString &root) {
        m_device = DeviceOf(root);
        ScanFolder(root);
    }

private:
    void ScanFolder(const QString &folder) {
        if (m_stop.load())
            return;
        // Unsorted: the order the file system keeps, as a walk of a large
        // tree should not wait for sorting.
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QFileInfo &entry : entries) {
            if (m_stop.load())
                return;
            if (m_job.pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_job.pauseMs));
            const QString path = entry.filePath();
            if (m_sink.looking)
                m_sink.looking(path);
            if (entry.isDir() && !entry.isSymLink()) {
                if (DeviceOf(path) == m_device)
                    ScanFolder(path);
            } else if (entry.isFile()) {
                ConsiderFile(path);
            }
        }
    }

    void ConsiderFile(const QString &path) {
        if (!m_job.extensions.contains(FileExtension(path)) ||
            m_job.skipPaths.contains(QDir::cleanPath(path)))
            return;
        std::unique_ptr<MusicEntry> entry = EntryFromText(path);
        entry->localPath = path;
        RefreshEntry(*entry, false);
        // A cue sheet stands for a whole disc whose length its tags do
        // not give, so the minimum does not apply to it.
        if (entry->durationSec < m_job.minDurationSec && !IsCueSheet(path))
            return;
        if (m_sink.found)
            m_sink.found(std::move(entry));
    }

    const MusicSearchJob &m_job;
    const std::atomic<bool> &m_stop;
    const MusicSearchSink &m_sink;
    dev_t m_device = 0;
};

// mountinfo writes space, tab, newline and backslash in paths as "\ooo".
QString UnescapeMountField(const QString &field) {
    const QByteArray in = field.toUtf8();
    QByteArray out;
    // Past the end counts as no octal digit.
    const auto isOctal = [&in](qsizetype at) {
        return at < in.size() && in[at] >= '0' && in[at] <= '7';
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            out += char(in.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            out += in[i];
        }
    }
    return QString::fromUtf8(out);
}

// File systems that are not a local disk even when they name a device.
bool IsPseudoOrNetworkFs(const QString &type) {
    static const QSet<QString> excluded = {
        "nfs",         "nfs4",     "cifs",      "smb3",      "smbfs",      "ncpfs",    "afs",
        "9p",          "ceph",     "glusterfs", "tmpfs",     "ramfs",      "devtmpfs", "proc",
        "sysfs",       "cgroup",   "cgroup2",   "devpts",    "securityfs", "debugfs",  "tracefs",
        "pstore",      "bpf",      "mqueue",    "hugetlbfs", "configfs",   "fusectl",  "autofs",
        "binfmt_misc", "efivarfs", "overlay",   "squashfs",  "iso9660",    "udf",      "nsfs"};
    // sshfs and other FUSE file systems reach over the network or are virtual.
    return excluded.contains(type) || type.startsWith(QLatin1String("fuse"));
}

}  // namespace

void ScanForMusic(const MusicSearchJob &job, const std::atomic<bool> &stop,
                  const MusicSearchSink &sink) {
    Scanner scanner(job, stop, sink);
    const QStringList roots = job.root.isEmpty() ? FixedDriveRoots() : QStringList{job.root};
    for (const QString &root : roots) {
        if (stop.load())
            return;
        scanner.ScanRoot(root);
    }
}

QStringList FixedDriveRoots(const QString &mountInfo,
                            const std::function<bool(const QString &device)> &removable) {
    QStringList roots;
    for (const QString &line : mountInfo.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // "id parent major:minor root mountpoint options [optional...] - type source super"
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const qsizetype dash = fields.indexOf(QStringLiteral("-"));
        if (fields.size() < 5 || dash < 5 || dash + 2 >= fields.size())
            continue;
        const QString &device = fields[2];
        const QString &type = fields[dash + 1];
        const QString &source = fields[dash + 2];
        // Only whole file systems: a bind mount of a folder repeats files
        // its own file system already holds.
        if (fields[3] != QLatin1String("/"))
            continue;
        if (IsPseudoOrNetworkFs(type) || !source.startsWith(QLatin1String("/dev/")))
            continue;
        if (removable && removable(device))
            continue;
        const QString mountPoint = UnescapeMountField(fields[4]);
        if (!roots.contains(mountPoint))
            roots << mountPoint;
    }
    return roots;
}

QStringList FixedDriveRoots() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A partition has no "removable" file of its own; its disk (the parent
    // folder in sysfs) has.
    const auto removable = [](const QString &device) {
        const QString base = QStringLiteral("/sys/dev/block/") + device;
        for (const QString &path :
             {base + QStringLiteral("/removable"), base + QStringLiteral("/../removable")}) {
            QFile flag(path);
            if (flag.open(QIODevice::ReadOnly))
                return flag.read(1) == "1";
        }
        return false;
    };
    return FixedDriveRoots(QString::fromUtf8(file.readAll()), removable);
}

bool CMusicSearch::Start(MusicSearchJob job, CMessageTargetRef target) {
    // A stopped scan ends before its next entry; give it that long.
    if (IsRunning() && !(m_stopRequested && m_threads.WaitIdle(kRestartWaitMs)))
        return false;
    m_stopRequested = false;
    const int sequence = ++m_sequence;
    // The job works on its own copies; it reaches the dialog only through
    // the target reference, which drops what arrives after the dialog is gone.
    m_threads.Start([job = std::move(job), target, sequence](CWorkerJob &work) {
        MusicSearchSink sink;
        sink.looking = [&target, sequence](const QString &path) {
            target.Post(WM_SEARCH_PATH, sequence, MakePayload(path));
        };
        sink.found = [&target, sequence](std::unique_ptr<MusicEntry> entry) {
            target.Post(WM_SEARCH_FOUND, sequence, MakePayload(std::move(entry)));
        };
        ScanForMusic(job, work.CancelFlag(), sink);
        target.Post(WM_SEARCH_DONE, sequence, 0);
    });
    return true;
}

void CMusicSearch::Stop() {
    m_stopRequested = true;
    m_threads.Cancel();
}
