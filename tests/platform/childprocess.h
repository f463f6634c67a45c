#pragma once
// Children the platform tests start (X server, bus daemon, probes): they
// end with the test program, even when it dies, and stop within a bound.

#include <QProcess>

#include <sys/prctl.h>
#include <csignal>

// The child gets SIGTERM when the test program ends, however it ends.
inline void EndWithTestProgram(QProcess &process) {
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Stops a child: politely, then for sure.
inline void StopProcess(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}
