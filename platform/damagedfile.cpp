/*
 * Sets a damaged file aside under a free "<path>.damaged-<time>" name. A regular file is copied
 * through CAtomicFileWriter in 1 MiB chunks, so the copy is complete or absent. A path that
 * OpenRegularFile reports as not regular is renamed instead.
 */
#include "platform/damagedfile.h"

#include "platform/atomicfile.h"
#include "platform/regularfile.h"

#include <QDateTime>
#include <QFile>

#include <sys/stat.h>
#include <cstdio>

namespace {

// "<path>.damaged-<time>", with "-2", "-3"... when that name is taken.
QString FreeDamagedName(const QString &path) {
    const QString base = path + ".damaged-" +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    // Tries "-2" up to "-999"; when every name is taken, an empty name is returned and nothing is
    // kept.
    for (int n = 2; PathExists(name) && n < 1000; ++n)
        name = base + "-" + QString::number(n);
    return PathExists(name) ? QString() : name;
}

}  // namespace

bool PathExists(const QString &path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as present.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString KeepDamagedFile(const QString &path) {
    if (!PathExists(path))
        return {};
    QString kept = FreeDamagedName(path);
    if (kept.isEmpty())
        return {};
    QFile source;
    FileOpenError error = FileOpenError::None;
    if (OpenRegularFile(source, path, &error)) {
        CAtomicFileWriter copy(kept);
        // A writer that could not open skips the loop; Commit then fails and nothing is returned.
        while (copy.IsOpen() && !source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            // An empty read before the end is a read error; returning destroys the writer, which
            // removes the partial copy.
            if (chunk.isEmpty() || !copy.Write(chunk))
                return {};
        }
        return copy.Commit() ? kept : QString();
    }
    // Only a NotRegular result is renamed; any other open failure keeps nothing.
    if (error == FileOpenError::NotRegular &&
        std::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) == 0)
        return kept;
    return {};
}
