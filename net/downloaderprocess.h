#pragma once
// One child process started with posix_spawn: the external downloader.
// Not thread-safe by itself; CDownloadBridge guards it with its process lock.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class CDownloaderProcess {
public:
    CDownloaderProcess() = default;
    ~CDownloaderProcess();  // ends and reaps a child that is still running
    CDownloaderProcess(const CDownloaderProcess &) = delete;
    CDownloaderProcess &operator=(const CDownloaderProcess &) = delete;

    // Starts program with arguments; extraEnvironment entries (name, value)
    // replace or add to this process's environment. Inherits stdout/stderr,
    // no other descriptor of ours (they are all close-on-exec). Returns false
    // when the program cannot be run. A child started before is forgotten
    // (call Terminate first).
    bool Start(const QString &program, const QStringList &arguments,
               const QList<QPair<QByteArray, QByteArray>> &extraEnvironment);

    // True while the remembered child has not exited. Reaps it when it has.
    bool IsRunning();

    // Kills the remembered child (SIGKILL) when it is running, waits at most
    // waitMs for it to end, reaps it and forgets it.
    void Terminate(int waitMs);

    // The remembered child's id, 0 when none.
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = 0;
};
