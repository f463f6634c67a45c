/*
 * Runs the qvplay tool and watches the playback engine for the playback tests. RunQvPlay starts
 * the tool from the dist directory and sends each timed command to its standard input once that
 * command's delay has passed. It waits in 20 ms steps until the tool exits or the timeout kills
 * it, and only then reads and parses the output. PositionOf extracts the pos= number from a line,
 * and PollUntilEnd samples the engine state every 50 ms.
 */
#include "tests/playback/playbacktestutil.h"

#include "playback/mediacorecontroller.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <thread>
#include <vector>

QvPlayResult RunQvPlay(const QStringList &args, int timeoutMs,
                       const std::vector<TimedCommand> &commands) {
    QvPlayResult result;
    QProcess process;
    // Standard error is forwarded to the test's own output, so the lines parsed below hold
    // standard output alone.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QString(QV_DIST_DIR) + "/qvplay", args);
    if (!process.waitForStarted(5000))
        return result;
    QElapsedTimer timer;
    timer.start();
    std::size_t next = 0;
    while (process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs) {
        // Every command that has fallen due is sent before the next wait, so two due within the
        // same 20 ms step go out together.
        while (next < commands.size() && timer.elapsed() >= commands[next].atMs) {
            process.write((commands[next].line + "\n").toUtf8());
            ++next;
        }
        process.waitForFinished(20);
    }
    // A killed tool keeps exitCode at -1, the value callers read as a hang.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    } else {
        result.exitCode = process.exitCode();
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    result.lines = out.split('\n', Qt::SkipEmptyParts);
    // If several lines match, the last end line wins.
    static const QRegularExpression endLine(R"(^end pos=([0-9.]+))");
    for (const QString &line : result.lines) {
        auto match = endLine.match(line);
        if (match.hasMatch())
            result.endPositionSec = match.captured(1).toDouble();
        if (line.startsWith("graph "))
            result.graph = line.mid(6);
    }
    return result;
}

double PositionOf(const QString &line) {
    static const QRegularExpression pos(R"(pos=([0-9.]+))");
    auto match = pos.match(line);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

std::vector<int> PollUntilEnd(CMediaCoreController &engine, int timeoutMs) {
    std::vector<int> seen;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const int state = engine.GetState();
        // Repeats are folded, so Playing, Playing, Stopped is recorded as Playing, Stopped.
        if (seen.empty() || seen.back() != state)
            seen.push_back(state);
        if (state == Stopped || state == Error)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return seen;
}
