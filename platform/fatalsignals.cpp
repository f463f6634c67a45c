#include "platform/fatalsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::function<void()> g_emergencySave;
QByteArray g_dumpFolder;
std::atomic<bool> g_inFatalHandler{false};
int g_quitPipe[2] = {-1, -1};

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void WriteAll(int fd, const char *text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void WriteDump(int sig) {
    if (g_dumpFolder.isEmpty())
        return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/crash-%d-%ld.txt", g_dumpFolder.constData(),
                  static_cast<int>(::getpid()), static_cast<long>(std::time(nullptr)));
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char header[256];
    std::snprintf(header, sizeof header, "QvTunaro stopped by signal %d (%s)\nBacktrace:\n", sig,
                  strsignal(sig));
    WriteAll(fd, header);
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

void OnFatalSignal(int sig) {
    // A second fault inside the handler goes straight to the default action.
    if (!g_inFatalHandler.exchange(true)) {
        if (g_emergencySave)
            g_emergencySave();
        WriteDump(sig);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void OnTerminationSignal(int) {
    const char byte = 1;
    if (g_quitPipe[1] >= 0)
        (void)!::write(g_quitPipe[1], &byte, 1);
}

}  // namespace

void InstallFatalSignalHandlers(std::function<void()> emergencySave, const QString &dumpFolder) {
    g_emergencySave = std::move(emergencySave);
    g_dumpFolder = QFile::encodeName(QDir::cleanPath(dumpFolder));
    QDir().mkpath(dumpFolder);
    for (int sig : kFatalSignals) {
        struct sigaction action {};
        action.sa_handler = OnFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(sig, &action, nullptr);
    }
}

void QuitEventLoopOnTermination() {
    if (g_quitPipe[0] >= 0 || ::pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buffer[16];
        while (::read(g_quitPipe[0], buffer, sizeof buffer) > 0) {
        }
        // exit, not quit: quit first asks every window to close, and a
        // window may ask the user (close reminder) instead of ending.
        QCoreApplication::exit(0);
    });
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(sig, &action, nullptr);
    }
}
