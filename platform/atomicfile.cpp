/*
 * Implements the replace-by-rename scheme declared in atomicfile.h. ResolveWriteTarget follows
 * symbolic links to the file that is really replaced. CAtomicFileWriter makes a temporary file
 * beside that target, giving it the target's permissions. Write adds to it, and Commit flushes,
 * closes and renames it over the target. The destructor removes the temporary file unless Commit
 * cleared its path. WriteFileAtomically runs that sequence for one buffer, and
 * RemoveStaleTemporaryFiles deletes temporary files that a killed process left behind.
 */
#include "platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace {

// How many links ResolveWriteTarget follows before it gives up (a loop).
constexpr int kMaxLinkHops = 40;

}  // namespace

QString ResolveWriteTarget(const QString &path) {
    QString current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        // symLinkTarget() is absolute, resolved against the link's folder.
        const QString next = info.symLinkTarget();
        if (next.isEmpty())
            return current;
        current = next;
    }
    // After kMaxLinkHops links (a loop such as a -> b -> a), the original path is returned, so the
    // rename replaces the link itself.
    return path;
}

int RemoveStaleTemporaryFiles(const QString &folder) {
    // The glob accepts any six characters; this pattern keeps only names ending in exactly six
    // letters or digits.
    static const QRegularExpression pattern(QStringLiteral("\\.tmp-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.tmp-??????")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        if (file.isSymLink() || !pattern.match(file.fileName()).hasMatch())
            continue;
        if (QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

CAtomicFileWriter::CAtomicFileWriter(const QString &targetPath)
    : m_target(targetPath.isEmpty() ? QString() : ResolveWriteTarget(targetPath)) {
    if (m_target.isEmpty())
        return;
    // mkstemp fills in the XXXXXX in place, so the temporary file sits in the target's own folder
    // and the later rename stays on one file system.
    m_tempPath = QFile::encodeName(m_target) + ".tmp-XXXXXX";
    m_fd = ::mkstemp(m_tempPath.data());
    // On failure the path is cleared so the destructor unlinks nothing; IsOpen is then false and
    // Write and Commit return false.
    if (m_fd < 0) {
        m_tempPath.clear();
        return;
    }
    // Keep the permissions of the file being replaced (or the usual 0644).
    struct stat st {};
    const QByteArray target = QFile::encodeName(m_target);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits;
    // a target that does not exist yet gets 0644.
    const mode_t mode = ::stat(target.constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(m_fd, mode);
}

CAtomicFileWriter::~CAtomicFileWriter() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_tempPath.isEmpty())
        ::unlink(m_tempPath.constData());
}

bool CAtomicFileWriter::Write(const char *data, qint64 size) {
    if (m_fd < 0 || m_failed)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as a failure so the loop cannot spin. m_failed stays set, so
        // Commit refuses the partial file.
        if (n <= 0) {
            m_failed = true;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool CAtomicFileWriter::Commit() {
    if (m_fd < 0 || m_failed)
        return false;
    const bool synced = ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    // m_fd is reset even when close failed, so the destructor does not close it twice; the
    // temporary path stays set and is unlinked.
    m_fd = -1;
    if (!synced || !closed)
        return false;
    const QByteArray target = QFile::encodeName(m_target);
    if (::rename(m_tempPath.constData(), target.constData()) != 0)
        return false;
    // The temporary name is now the target, so clearing it stops the destructor from unlinking it.
    m_tempPath.clear();
    return true;
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes) {
    CAtomicFileWriter writer(path);
    return writer.Write(bytes) && writer.Commit();
}
