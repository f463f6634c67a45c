/*
 * Shared helpers for the tests: file reading and writing, a wait that keeps Qt events flowing,
 * fixture lookup, a scoped file-size limit, a cross-thread flag, a temporary audio null sink,
 * running external tools, and generating test tones.
 */
#include "tests/common/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sys/resource.h>
#include <csignal>

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray ReadFileBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Creates missing parent folders; a short write returns false.
bool WriteFileBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// Each pass handles Qt events for up to 20 ms and then sleeps 5 ms, so queued calls to this thread
// are delivered while it waits. After the timeout, pred is checked once more, so a late success
// still counts.
bool WaitFor(const std::function<bool()> &pred, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Returns an empty string when the fixture does not exist.
QString FixturePath(const QString &relative) {
    const QString path = QString(QV_FIXTURE_DIR) + '/' + relative;
    return QFileInfo::exists(path) ? QDir::cleanPath(path) : QString();
}

bool StrictTests() {
    return qEnvironmentVariable("QV_STRICT_TESTS") == "1";
}

// With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the process.
// Only the soft limit is lowered, and the hard limit is kept so the destructor can restore the old
// soft one.
ScopedFileSizeLimit::ScopedFileSizeLimit(long long bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    m_oldSoft = old.rlim_cur;
    m_oldHard = old.rlim_max;
    rlimit limited{static_cast<rlim_t>(bytes), old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    rlimit old{static_cast<rlim_t>(m_oldSoft), static_cast<rlim_t>(m_oldHard)};
    setrlimit(RLIMIT_FSIZE, &old);
}

void TestSignal::Set() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_set = true;
    m_changed.notify_all();
}

// True once Set has been called. The flag is never cleared, so later waits return at once.
bool TestSignal::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_set; });
}

// pactl prints the loaded module's index, which the destructor unloads. If loading fails, m_module
// stays empty and the destructor does nothing.
ScopedNullSink::ScopedNullSink(const QString &name, const QStringList &options) : m_name(name) {
    QProcess pactl;
    pactl.start("pactl",
                QStringList{"load-module", "module-null-sink", "sink_name=" + name} + options);
    if (pactl.waitForFinished(10000) && pactl.exitCode() == 0)
        m_module = QString::fromUtf8(pactl.readAllStandardOutput().trimmed());
}

ScopedNullSink::~ScopedNullSink() {
    if (!m_module.isEmpty())
        RunTool("pactl", {"unload-module", m_module}, 10000);
}

// False when the program is not on PATH, when it times out (it is then killed), when it crashes,
// or when it exits with a nonzero code. Its standard output is discarded and its errors are
// forwarded.
bool RunTool(const QString &program, const QStringList &arguments, int timeoutMs) {
    if (QStandardPaths::findExecutable(program).isEmpty())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// sox writes wav, flac and ogg directly. Any other suffix is first written as a 16-bit, 44.1 kHz
// stereo WAV beside the target, then encoded and removed: "a.mp3" goes through "a.mp3.src.wav" and
// is encoded at 128 kbit/s. An unknown suffix returns false.
bool MakeTone(const QString &path, double seconds, int frequencyHz) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QStringList synth = {
        "synth", QString::number(seconds), "sine", QString::number(frequencyHz), "vol", "0.5"};
    const QStringList spec = {"-n", "-r", "44100", "-c", "2", "-b", "16"};
    if (suffix == "wav" || suffix == "flac" || suffix == "ogg")
        return RunTool("sox", spec + QStringList{path} + synth);
    const QString wav = path + ".src.wav";
    if (!RunTool("sox", spec + QStringList{"-e", "signed-integer", wav} + synth))
        return false;
    bool ok = false;
    if (suffix == "mp3")
        ok = RunTool("lame", {"--quiet", "-b", "128", wav, path});
    else if (suffix == "wv")
        ok = RunTool("wavpack", {"-q", "-y", wav, "-o", path});
    QFile::remove(wav);
    return ok;
}
