#pragma once
// Finding and ending processes of the current user by program name, the
// Linux stand-in for process snapshots and termination.

#include <QString>

#include <sys/types.h>
#include <vector>

// Process ids of this user's processes whose program file is named `name`
// (compared case-sensitively), this process excluded.
std::vector<pid_t> FindProcessesByName(const QString &name);

// The program file name of a process, empty when it is gone or not ours.
QString ProcessProgramName(pid_t pid);

// When a process of this user started, in clock ticks since boot (field 22
// of /proc/<pid>/stat); -1 when it is gone or not ours. A process id with
// its start time names one process even after the id is reused.
qint64 ProcessStartTime(pid_t pid);

// Ends a process at once (SIGKILL). False when it cannot be signalled.
bool KillProcess(pid_t pid);

// Ends every process of this user named `name`; returns how many.
int KillProcessesByName(const QString &name);
