#pragma once
// tools/kettrel/fileserver.py serving one folder over HTTP on 127.0.0.1,
// started for one test and stopped by its process id.

#include <QProcess>
#include <QString>

class CFileServer {
public:
    // rate: bytes per second (0: as fast as possible). stopAfter: bytes of
    // each answer after which the server drops the connection (0: never).
    explicit CFileServer(const QString &root, int rate = 1000000, qint64 stopAfter = 0);
    ~CFileServer();
    CFileServer(const CFileServer &) = delete;
    CFileServer &operator=(const CFileServer &) = delete;

    int Port() const { return m_port; }
    QString Url(const QString &name) const;
    // The request lines logged so far ("GET <path> <range or ->").
    QString Log();

private:
    QProcess m_process;
    int m_port = 0;
    QString m_log;
};
