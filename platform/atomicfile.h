#pragma once
// Replacing a file so that it is either the old one or the new one, never a
// half-written mix: the bytes go to a temporary file in the same folder,
// which is flushed to disk and then renamed over the target. A target that
// is a symbolic link keeps its link: the file it points to is replaced.

#include <QByteArray>
#include <QString>

// Returns false (and leaves any existing file untouched) when the folder is
// not writable, the disk is full or any write fails.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes);

// Removes the temporary files a replacement left behind when the process
// was killed in the middle of it ("<name>.tmp-XXXXXX" in folder). Call it
// only while no other writer can be saving into the folder (the player
// holds its single-instance lock). Returns how many were removed.
int RemoveStaleTemporaryFiles(const QString &folder);

// The file a write to path replaces: path itself, or the end of the chain
// of symbolic links it starts (which need not exist yet).
QString ResolveWriteTarget(const QString &path);

// A temporary file beside a target, for writers that stream their output.
// Commit() renames it over the target; the destructor removes it otherwise.
class CAtomicFileWriter {
public:
    explicit CAtomicFileWriter(const QString &targetPath);
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter &) = delete;
    CAtomicFileWriter &operator=(const CAtomicFileWriter &) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Appends all bytes; false on any short or failed write.
    bool Write(const char *data, qint64 size);
    bool Write(const QByteArray &bytes) { return Write(bytes.constData(), bytes.size()); }
    // Flushes, closes and renames over the target. False when any earlier
    // write failed or the rename fails; the target is then unchanged.
    bool Commit();

private:
    QString m_target;
    QByteArray m_tempPath;
    int m_fd = -1;
    bool m_failed = false;
};
