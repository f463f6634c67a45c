// fatalsignalprobe: installs the fatal-signal handlers, then crashes the way
// its first argument names, for tests/platform/fatalsignals_test.cpp.
//
//   fatalsignalprobe <kind> <folder>
//
// The emergency save needs the "album lock" and then writes <folder>/saved;
// crash notes go to <folder>/dump. Kinds:
//   plain        a null-pointer write on the main thread
//   abort        abort() on a second thread
//   lock-held    the fault happens while the main thread holds the album lock
//   save-blocks  the emergency save never returns
//   deadline     the emergency save never returns and the handler would wait
//                for it longer than the deadline allows
//   allocator-busy  the fault happens while another thread holds the
//                allocator's lock for a moment; the save allocates
#include "platform/fatalsignals.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex g_albumLock;
QByteArray g_savedPath;
bool g_saveBlocks = false;
bool g_saveAllocates = false;
void *volatile g_block = nullptr;

// Opaque to the compiler, so the write below is a real fault.
int *volatile g_nowhere = nullptr;

void EmergencySave() {
    while (g_saveBlocks)
        ::pause();
    std::lock_guard<std::mutex> lock(g_albumLock);
    if (g_saveAllocates) {
        // Too large for the thread's cache: the allocator takes its lock.
        // (Kept in a volatile so that the pair is not optimised away.)
        g_block = std::malloc(64 * 1024);
        std::free(g_block);
    }
    const int fd = ::open(g_savedPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        (void)!::write(fd, "saved\n", 6);
        ::close(fd);
    }
}

// Holds the main arena's lock for about a second from a second thread:
// malloc_stats writes to standard error while it holds each arena's lock, and
// standard error goes to a full pipe that a third thread empties later.
void HoldAllocatorLockAWhile() {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        std::abort();
    ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    char filler[4096];
    std::memset(filler, 'x', sizeof filler);
    while (::write(pipeFds[1], filler, sizeof filler) > 0) {
    }
    ::fcntl(pipeFds[1], F_SETFL, 0);
    ::dup2(pipeFds[1], STDERR_FILENO);
    // The reader starts first: starting a thread allocates, which would wait
    // for the holder.
    std::thread([reader = pipeFds[0]] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        char sink[4096];
        for (;;) {
            if (::read(reader, sink, sizeof sink) <= 0)
                return;
        }
    }).detach();
    std::thread([] { malloc_stats(); }).detach();
    // Long enough for the holder to be stuck inside malloc_stats.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    const std::string kind = argv[1];
    const QString folder = QString::fromLocal8Bit(argv[2]);
    // The test wants the signal, not a core file.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    g_savedPath = QFile::encodeName(folder + "/saved");
    g_saveBlocks = kind == "save-blocks" || kind == "deadline";
    g_saveAllocates = kind == "allocator-busy";
    FatalSignalLimits limits;
    limits.saveTimeoutMs = 2000;
    limits.deadlineSec = 10;
    if (kind == "deadline") {
        limits.saveTimeoutMs = 10 * 60 * 1000;
        limits.deadlineSec = 2;
    }
    InstallFatalSignalHandlers(EmergencySave, folder + "/dump", limits);

    if (kind == "abort") {
        std::thread([] { std::abort(); }).join();
    } else if (kind == "lock-held") {
        g_albumLock.lock();
    } else if (kind == "allocator-busy") {
        HoldAllocatorLockAWhile();
    } else if (kind != "plain" && kind != "save-blocks" && kind != "deadline") {
        return 2;
    }
    *g_nowhere = 1;
    return 1;  // not reached
}
