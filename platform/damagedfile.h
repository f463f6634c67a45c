#pragma once
// Keeping a damaged file of the user's before anything replaces it. A file
// the player could not read (cut short by a full disk, garbled, or not a
// regular file at all) must never be overwritten by the next save: it is set
// aside as "<name>.damaged-<yyyyMMdd-HHmmss>" first, and only once that copy
// is safe may the original name be written again.

#include <QString>

// Sets the file at path aside. A regular file is copied (and the copy
// flushed to disk) so the original stays where it is until a save replaces
// it; anything else (a FIFO, a device) is renamed out of the way without
// being read. Returns the path of what was kept, or an empty string when
// nothing could be kept (the caller must then leave path alone).
QString KeepDamagedFile(const QString &path);

// True when something (a file, a FIFO, a dangling link...) is at path.
bool PathExists(const QString &path);
