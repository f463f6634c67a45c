#pragma once
// Process signals.
//
// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT): the crashing
// process may hold any lock (the allocator's, the album store's), so the
// handler does only async-signal-safe work, with everything it needs
// prepared at install time:
//   1. it arms an alarm that ends the process by the original signal after
//      deadlineSec, whatever hangs below;
//   2. it writes a crash note with a backtrace into the dump folder
//      ("crash-<pid>-<time>.txt");
//   3. it runs the emergency save in a child process (a single-threaded copy
//      of the crashed one, made without fork handlers) and waits for it at
//      most half of saveTimeoutMs, killing it after that; a copy that had to
//      be killed is followed by one made with fork handlers (which wait for
//      the allocator's locks to be free) for the other half. The save must
//      take its own locks with a bounded wait, as a thread that held one at
//      the crash does not exist in the copy;
//   4. it re-raises the signal with its default action, so the process dies
//      as it would have.
// A fault in another thread meanwhile waits for this end; a fault inside the
// handler itself takes the default action at once.
//
// Termination requests (SIGTERM, SIGINT, SIGHUP): turned into a normal quit
// of the Qt event loop, so the regular exit routine saves everything.

#include <QString>

#include <functional>

struct FatalSignalLimits {
    int saveTimeoutMs = 10000;  // longest wait for the emergency save
    int deadlineSec = 20;       // the process ends by the signal at the latest then
};

void InstallFatalSignalHandlers(std::function<void()> emergencySave, const QString &dumpFolder,
                                FatalSignalLimits limits = {});

// Needs a running QCoreApplication; the quit happens on its thread.
void QuitEventLoopOnTermination();
