#pragma once
// One player per user. The lock on a file stands for the program's mutex
// (held while the player runs, released by the kernel when it ends, also on
// a crash); a local socket beside it stands for the player's discoverable
// window, through which a second start hands its request over.
//
// Messages on the socket are lines of text:
//   "MSG <message> <wParam> <lParam>"  a posted window message
//   "COPYDATA <dwData> <base64 UTF-8 text>"  the copy-data hand-over
// The owner reads them on the user-interface thread (Qt events) and answers
// "OK" once it handled what arrived, so a second start can tell a running
// player from one that hangs (whose socket still takes the bytes).

#include <QObject>
#include <QString>

#include <sys/types.h>
#include <memory>

class QLocalServer;
class QLocalSocket;

// The folder for the lock and the socket: $XDG_RUNTIME_DIR, or /tmp with the
// user id in the names.
struct InstancePaths {
    QString lockFile;
    QString socketFile;
    static InstancePaths ForCurrentUser();
};

enum class HandOverResult {
    Delivered,     // the running player took the messages
    NotAnswering,  // connected, but the player did not confirm in time
    Unreachable,   // no connection (or it broke)
};

struct HandOverMessage {
    bool isCopyData = false;
    int message = 0;  // window message number (not for copy data)
    qint64 wParam = 0;
    qint64 lParam = 0;  // dwData for copy data
    QString text;       // copy-data text
};

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit CSingleInstance(InstancePaths paths = InstancePaths::ForCurrentUser(),
                             QObject *parent = nullptr);
    ~CSingleInstance() override;

    // Takes the lock without waiting. True: this process is the player (its
    // id is written into the lock file). False: another player holds it.
    bool TryAcquire();
    // False when the lock file could not even be created.
    bool HasLockFile() const { return m_lockFd >= 0; }
    // Waits, without time limit, until the lock is free and takes it.
    bool AcquireWaiting();
    // Starts listening for hand-overs (after the lock was taken).
    bool Listen();

    // The process id the running player wrote into the lock file (0: none).
    pid_t OwnerPid() const;

    // From a second start: sends messages to the running player. Retries the
    // connection for up to connectTimeoutMs (the player may still be
    // starting), then waits up to answerTimeoutMs for its confirmation.
    static HandOverResult SendToRunning(const InstancePaths &paths,
                                        const QList<HandOverMessage> &messages,
                                        int connectTimeoutMs = 2000, int answerTimeoutMs = 5000);

signals:
    void messageReceived(const HandOverMessage &message);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket *socket);
    void WritePid();

    InstancePaths m_paths;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};

// Encodes / decodes one message line (exposed for tests).
QByteArray EncodeHandOver(const HandOverMessage &message);
bool DecodeHandOver(const QByteArray &line, HandOverMessage &message);
