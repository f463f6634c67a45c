#include "platform/fatalsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kFatalSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
constexpr int kSaveWaitStepMs = 10;

// Prepared by InstallFatalSignalHandlers and only read by the handler, which
// may not allocate, lock or format text with stdio.
struct CrashPlan {
    std::function<void()> emergencySave;
    FatalSignalLimits limits;
    char notePrefix[4096] = {};  // "<dump folder>/crash-"; empty: no note
    char signalNames[kFatalSignalCount][64] = {};
};
CrashPlan g_plan;

// The thread handling a fatal signal (0: none yet) and its signal.
std::atomic<pid_t> g_handlingThread{0};
volatile sig_atomic_t g_fatalSignal = 0;

int g_quitPipe[2] = {-1, -1};

// Appends text to the buffer [at, end), keeping room for a final NUL.
char *Append(char *at, char *end, const char *text) {
    while (*text && at + 1 < end)
        *at++ = *text++;
    *at = '\0';
    return at;
}

char *AppendNumber(char *at, char *end, long long value) {
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value)
                                       : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (negative)
        at = Append(at, end, "-");
    char reversed[24];
    for (int i = 0; i < count; ++i)
        reversed[i] = digits[count - 1 - i];
    reversed[count] = '\0';
    return Append(at, end, reversed);
}

void WriteAll(int fd, const char *text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void SetAction(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(sig, &action, nullptr);
}

void Unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Ends the process by sig with its default action.
[[noreturn]] void DieBy(int sig) {
    SetAction(sig, SIG_DFL, 0);
    Unblock(sig);
    ::raise(sig);
    ::_exit(128 + sig);  // only if the signal could not end the process
}

void OnDeadline(int) {
    DieBy(g_fatalSignal);
}

void ArmDeadline() {
    SetAction(SIGALRM, OnDeadline, 0);
    Unblock(SIGALRM);
    ::alarm(static_cast<unsigned>(g_plan.limits.deadlineSec));
}

const char *SignalName(int sig) {
    for (int i = 0; i < kFatalSignalCount; ++i) {
        if (kFatalSignals[i] == sig)
            return g_plan.signalNames[i];
    }
    return "";
}

void WriteCrashNote(int sig) {
    if (g_plan.notePrefix[0] == '\0')
        return;
    char path[sizeof g_plan.notePrefix + 64];
    char *end = path + sizeof path;
    char *at = Append(path, end, g_plan.notePrefix);
    at = AppendNumber(at, end, ::getpid());
    at = Append(at, end, "-");
    at = AppendNumber(at, end, static_cast<long long>(::time(nullptr)));
    Append(at, end, ".txt");
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char header[256];
    char *headerEnd = header + sizeof header;
    at = Append(header, headerEnd, "QvTunaro stopped by signal ");
    at = AppendNumber(at, headerEnd, sig);
    at = Append(at, headerEnd, " (");
    at = Append(at, headerEnd, SignalName(sig));
    Append(at, headerEnd, ")\nBacktrace:\n");
    WriteAll(fd, header);
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

// Runs the emergency save in a copy of this process and waits for it at
// most timeoutMs. True when the copy ended by itself (saved or failed);
// false when it had to be killed, or could not be made.
//
// withoutForkHandlers: _Fork runs no fork handlers, which take the
// allocator's locks and would hang for good on one the crashed thread holds;
// but then a lock another thread held at that moment stays held in the copy.
// fork() waits for such a lock to be let go, and resets it in the copy.
bool SaveInCopy(bool withoutForkHandlers, int timeoutMs) {
    const pid_t child = withoutForkHandlers ? ::_Fork() : ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // A fault of the copy, or a save that outlives its parent, ends it.
        for (int sig : kFatalSignals)
            SetAction(sig, SIG_DFL, 0);
        SetAction(SIGALRM, SIG_DFL, 0);
        ::alarm(static_cast<unsigned>(g_plan.limits.deadlineSec));
        g_plan.emergencySave();
        ::_exit(0);
    }
    for (int waitedMs = 0;; waitedMs += kSaveWaitStepMs) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR))
            return true;
        if (waitedMs >= timeoutMs) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        const timespec step{0, kSaveWaitStepMs * 1000000L};
        ::nanosleep(&step, nullptr);
    }
}

// The save first runs in a copy made without fork handlers. A copy that
// hangs most likely waits for a lock another thread held at the crash
// (the allocator's, typically): a second copy made with them gets it free.
void RunEmergencySave() {
    if (!g_plan.emergencySave)
        return;
    const int firstMs = g_plan.limits.saveTimeoutMs / 2;
    if (!SaveInCopy(true, firstMs))
        SaveInCopy(false, g_plan.limits.saveTimeoutMs - firstMs);
}

void OnFatalSignal(int sig) {
    const pid_t self = static_cast<pid_t>(::gettid());
    pid_t handling = 0;
    if (!g_handlingThread.compare_exchange_strong(handling, self)) {
        if (handling == self)
            DieBy(sig);  // a fault inside this handler
        // Another thread is saving; it (or its alarm) ends the process.
        for (;;)
            ::pause();
    }
    g_fatalSignal = sig;
    ArmDeadline();
    WriteCrashNote(sig);
    RunEmergencySave();
    DieBy(sig);
}

void OnTerminationSignal(int) {
    const char byte = 1;
    if (g_quitPipe[1] >= 0)
        (void)!::write(g_quitPipe[1], &byte, 1);
}

}  // namespace

void InstallFatalSignalHandlers(std::function<void()> emergencySave, const QString &dumpFolder,
                                FatalSignalLimits limits) {
    g_plan.emergencySave = std::move(emergencySave);
    g_plan.limits = limits;
    g_plan.notePrefix[0] = '\0';
    if (!dumpFolder.isEmpty()) {
        QDir().mkpath(dumpFolder);
        const QByteArray prefix = QFile::encodeName(QDir::cleanPath(dumpFolder) + "/crash-");
        if (prefix.size() < static_cast<qsizetype>(sizeof g_plan.notePrefix))
            std::memcpy(g_plan.notePrefix, prefix.constData(), prefix.size() + 1);
    }
    for (int i = 0; i < kFatalSignalCount; ++i) {
        std::snprintf(g_plan.signalNames[i], sizeof g_plan.signalNames[i], "%s",
                      strsignal(kFatalSignals[i]));
    }
    // The first backtrace loads the unwinder, which allocates: done now,
    // the handler's call only walks the stack.
    void *frames[4];
    ::backtrace(frames, 4);
    // No SA_RESETHAND: a fault in a second thread must wait for the first
    // handler instead of ending the process half-way through the save.
    for (int sig : kFatalSignals)
        SetAction(sig, OnFatalSignal, SA_NODEFER);
}

void QuitEventLoopOnTermination() {
    if (g_quitPipe[0] >= 0 || ::pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier =
        new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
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
