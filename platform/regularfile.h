#pragma once
// Opening files that come from outside the player (the user's music, play
// lists, cue sheets, start-up and skin documents, downloads) so that a name
// that turns out to be a FIFO, a device or a folder can neither block the
// caller in open() nor feed it an endless stream: such a path is refused.
// The check is made on the opened descriptor (opened non-blocking, then
// switched back to blocking reads), so a file swapped for a FIFO after a
// name check is refused too.

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

enum class FileOpenError { None, Missing, NotRegular, Unreadable, TooLarge };

// Opens path read-only into file (which owns the descriptor afterwards).
// False, with file closed, when path is not a readable regular file.
bool OpenRegularFile(QFile &file, const QString &path, FileOpenError *error = nullptr);

// The same as a read-only descriptor (blocking mode, close-on-exec), which
// the caller closes; -1 when path is not a readable regular file.
int OpenRegularFileDescriptor(const QString &path, FileOpenError *error = nullptr);

// True when path names a regular file that can be opened for reading.
bool IsReadableRegularFile(const QString &path);

// The whole content of a regular file of at most maxBytes. The limit is
// applied to the bytes actually read, not to the size the file claims.
std::optional<QByteArray> ReadRegularFile(const QString &path, qint64 maxBytes,
                                          FileOpenError *error = nullptr);
