/*
 * Saves each fuzz input as a named file in one temporary folder that lasts for the whole process,
 * replacing the previous input.
 */
#include "fuzz/fuzzinput.h"

#include <QFile>
#include <QTemporaryDir>

QString WriteFuzzInput(const std::uint8_t *data, std::size_t size, const QString &name) {
    static QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    return path;
}
