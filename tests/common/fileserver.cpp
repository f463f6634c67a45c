/*
 * Starts a Python file server as a child process serving root, and reads its standard output until
 * a "PORT n" line gives the port. Url builds a loopback address from that port, Log gathers the
 * output that comes later, and the destructor kills the process.
 */
#include "tests/common/fileserver.h"

#include <QElapsedTimer>

namespace {

constexpr int kStartTimeoutMs = 30000;

}  // namespace

CFileServer::CFileServer(const QString &root, int rate, qint64 stopAfter) {
    QStringList args = {QString(QV_SOURCE_DIR) + "/tools/kettrel/fileserver.py",
                        "--root",
                        root,
                        "--rate",
                        QString::number(rate),
                        "--lifetime",
                        "120"};
    if (stopAfter > 0)
        args << "--stop-after" << QString::number(stopAfter);
    m_process.start("python3", args);
    // Python may take seconds to start on a loaded machine; the server
    // prints its port once it listens.
    QElapsedTimer timer;
    timer.start();
    // The loop ends when the port is found, when 30 s have passed, or when the process exits; on
    // failure the port stays 0. Any line read here that is not a port line is dropped and never
    // reaches Log.
    while (m_port == 0 && timer.elapsed() < kStartTimeoutMs &&
           m_process.state() != QProcess::NotRunning) {
        if (!m_process.canReadLine()) {
            m_process.waitForReadyRead(1000);
            continue;
        }
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
    }
}

CFileServer::~CFileServer() {
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString CFileServer::Url(const QString &name) const {
    return QString("http://127.0.0.1:%1/%2").arg(m_port).arg(name);
}

// Waits up to 100 ms for more output and appends it, so each call returns everything gathered so
// far.
QString CFileServer::Log() {
    m_process.waitForReadyRead(100);
    m_log += QString::fromUtf8(m_process.readAllStandardOutput());
    return m_log;
}
