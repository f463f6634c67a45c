/*
 * Starts the downloader as a child with posix_spawn, remembers its pid, and checks on it or kills
 * it. IsRunning and Terminate both poll waitpid without blocking, so a child that has ended is
 * reaped and its pid cleared. The destructor kills a child that is still remembered and waits up
 * to 2000 ms for it.
 */
#include "net/downloaderprocess.h"

#include <QFile>
#include <QThread>

#include <spawn.h>
#include <sys/wait.h>
#include <csignal>
#include <vector>

extern char **environ;

namespace {

// The environment for the child: ours, with the extra entries replacing
// same-named ones.
std::vector<QByteArray> ChildEnvironment(const QList<QPair<QByteArray, QByteArray>> &extra) {
    std::vector<QByteArray> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        bool replaced = false;
        // Matching the name together with its '=' means an extra HOME replaces HOME=/h but keeps
        // HOMEDIR=/d; the new values are appended after the inherited entries.
        for (const auto &pair : extra)
            replaced = replaced || text.startsWith(pair.first + '=');
        if (!replaced)
            entries.push_back(text);
    }
    for (const auto &pair : extra)
        entries.push_back(pair.first + '=' + pair.second);
    return entries;
}

// The pointers refer to the buffers inside texts, which must outlive the spawn and stay unchanged;
// the final null ends the array.
std::vector<char *> PointerArray(std::vector<QByteArray> &texts) {
    std::vector<char *> pointers;
    pointers.reserve(texts.size() + 1);
    for (QByteArray &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

CDownloaderProcess::~CDownloaderProcess() {
    Terminate(2000);
}

bool CDownloaderProcess::Start(const QString &program, const QStringList &arguments,
                               const QList<QPair<QByteArray, QByteArray>> &extraEnvironment) {
    m_pid = 0;
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> args{path};
    for (const QString &argument : arguments)
        args.push_back(argument.toUtf8());
    std::vector<QByteArray> env = ChildEnvironment(extraEnvironment);
    std::vector<char *> argv = PointerArray(args);
    std::vector<char *> envp = PointerArray(env);

    // The child starts with default signal handling and nothing blocked,
    // whatever the calling thread had set up.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // posix_spawn does no PATH search, so program must be a path; argv[0] is that same encoded
    // path.
    const int error = posix_spawn(&pid, path.constData(), nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    if (error != 0)
        return false;
    m_pid = pid;
    return true;
}

bool CDownloaderProcess::IsRunning() {
    if (m_pid <= 0)
        return false;
    int status = 0;
    const pid_t result = waitpid(m_pid, &status, WNOHANG);
    if (result == 0)
        return true;
    m_pid = 0;  // exited (now reaped) or not our child any more
    return false;
}

void CDownloaderProcess::Terminate(int waitMs) {
    if (!IsRunning())
        return;
    kill(m_pid, SIGKILL);
    // Polls every 5 ms, so a 2000 ms wait allows about 400 checks; any nonzero result (reaped, or
    // not waitable) ends the wait.
    for (int waitedMs = 0; waitedMs < waitMs; waitedMs += 5) {
        int status = 0;
        const pid_t result = waitpid(m_pid, &status, WNOHANG);
        if (result != 0)
            break;
        QThread::msleep(5);
    }
    m_pid = 0;
}
