/*
 * Opens a path in one pass: a non-blocking open, a type check on the descriptor itself, then a
 * switch back to blocking mode. The other functions wrap that descriptor in a QFile, close it at
 * once as a check, or read through it under a size limit.
 */
#include "platform/regularfile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

void SetError(FileOpenError *error, FileOpenError value) {
    if (error)
        *error = value;
}

}  // namespace

int OpenRegularFileDescriptor(const QString &path, FileOpenError *error) {
    // The error starts as None, so a caller reading it after success sees no stale value.
    SetError(error, FileOpenError::None);
    if (path.isEmpty()) {
        SetError(error, FileOpenError::Missing);
        return -1;
    }
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so opening a FIFO without a writer returns at once.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // ENOENT and ENOTDIR mean there is no such file; any other failure, such as missing
        // permission, is reported as Unreadable.
        SetError(error, errno == ENOENT || errno == ENOTDIR ? FileOpenError::Missing
                                                            : FileOpenError::Unreadable);
        return -1;
    }
    struct stat st {};
    // A failed fstat is reported as NotRegular too. The descriptor is closed before every failing
    // return, so nothing leaks.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetError(error, FileOpenError::NotRegular);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Reads should block as they do on any regular file, so the O_NONBLOCK needed only for the
    // open is cleared.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        SetError(error, FileOpenError::Unreadable);
        return -1;
    }
    return fd;
}

bool OpenRegularFile(QFile &file, const QString &path, FileOpenError *error) {
    if (file.isOpen())
        file.close();
    const int fd = OpenRegularFileDescriptor(path, error);
    if (fd < 0)
        return false;
    // With AutoCloseHandle the QFile closes the descriptor from now on; only when this open fails
    // is it closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        SetError(error, FileOpenError::Unreadable);
        return false;
    }
    return true;
}

bool IsReadableRegularFile(const QString &path) {
    const int fd = OpenRegularFileDescriptor(path, nullptr);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::optional<QByteArray> ReadRegularFile(const QString &path, qint64 maxBytes,
                                          FileOpenError *error) {
    QFile file;
    if (!OpenRegularFile(file, path, error))
        return std::nullopt;
    // One byte more than allowed tells an oversized file from one that fits.
    QByteArray bytes = file.read(maxBytes + 1);
    // For maxBytes 10, an 11-byte read means the file is larger, while exactly 10 bytes pass.
    if (bytes.size() > maxBytes) {
        SetError(error, FileOpenError::TooLarge);
        return std::nullopt;
    }
    return bytes;
}
