#pragma once
// Helpers for the fuzz targets: most readers of untrusted bytes take a file
// path, so the input goes into a file of a private folder first.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Writes the input to <private folder>/<name> and returns its path.
QString WriteFuzzInput(const std::uint8_t *data, std::size_t size, const QString &name);

inline QByteArray FuzzBytes(const std::uint8_t *data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}
