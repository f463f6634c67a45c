#pragma once
// Helpers for the download bridge's tests: a private folder with its own
// socket and install folder, and a scripted downloader that speaks the
// socket protocol from the test's thread.

#include "net/downloadbridge.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder holding the socket ("k.sock"), an install folder and a
// download folder.
class CBridgeFolder {
public:
    CBridgeFolder();
    QString Path() const { return m_dir.path() + "/"; }
    QString SocketPath() const { return Path() + "k.sock"; }
    QString InstallDir() const { return Path() + "install/"; }
    QString DownloadDir() const { return Path() + "download/"; }

    // Puts a shell script named "Kettrel" into the install folder that
    // records its arguments ("Kettrel.args", one a line) and its socket
    // variable ("Kettrel.socket"), then sleeps.
    void InstallSleepingDownloader() const;
    QString RecordedArguments() const;
    QString RecordedSocket() const;

    // Options for a bridge in this folder: plenty of free space, short
    // waits for answers.
    DownloadBridgeOptions Options(int answerTimeoutMs = 2000) const;

private:
    QTemporaryDir m_dir{"/tmp/qvbridge.XXXXXX"};  // short: socket paths are limited
};

// Plays the downloader's side of one connection, from the test's thread.
// Every wait is bounded.
class CScriptedDownloader {
public:
    ~CScriptedDownloader() { Close(); }
    bool Connect(const QString &socketPath, int timeoutMs = 5000);
    // The next command: the bytes that arrive until a line ending is followed
    // by a short quiet time. Empty when nothing came within timeoutMs.
    QByteArray ReadCommand(int timeoutMs = 5000);
    bool Send(const QByteArray &bytes);
    // True when the bridge closes the connection within timeoutMs.
    bool WaitForClose(int timeoutMs = 5000);
    void Close();

private:
    int m_fd = -1;
};

// True while a process with this id exists (zombies count as gone).
bool ProcessAlive(pid_t pid);
