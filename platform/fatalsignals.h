#pragma once
// Process signals.
//
// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT): the handler runs
// the emergency save once, writes a text dump with a backtrace into the dump
// folder ("crash-<pid>-<time>.txt"), then re-raises the signal so the
// process dies as it would have.
//
// Termination requests (SIGTERM, SIGINT, SIGHUP): turned into a normal quit
// of the Qt event loop, so the regular exit routine saves everything.

#include <QString>

#include <functional>

void InstallFatalSignalHandlers(std::function<void()> emergencySave, const QString &dumpFolder);

// Needs a running QCoreApplication; the quit happens on its thread.
void QuitEventLoopOnTermination();
