#pragma once
// Small helpers shared by the tests.

#include <gtest/gtest.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <condition_variable>
#include <functional>
#include <mutex>

// Reads a whole file (empty when missing).
QByteArray ReadFileBytes(const QString &path);
// Writes bytes to a file, creating its folder. Returns false on failure.
bool WriteFileBytes(const QString &path, const QByteArray &bytes);

// Processes Qt events until pred() holds or timeoutMs passes; returns pred().
bool WaitFor(const std::function<bool()> &pred, int timeoutMs = 5000);

// A one-time signal between threads: one side sets it, the other waits for
// it with a time-out (without handling Qt events).
class TestSignal {
public:
    void Set();
    bool Wait(int timeoutMs);

private:
    std::mutex m_lock;  // guards m_set
    std::condition_variable m_changed;
    bool m_set = false;
};

// Runs a program and waits for it (with a timeout, after which it is
// killed); true when it exited normally with 0. False at once when the
// program is not installed. Its standard output is discarded.
bool RunTool(const QString &program, const QStringList &arguments, int timeoutMs = 60000);

// Makes a stereo 44.1 kHz sine of the given length at path. The format
// follows the extension: .wav (sox), .mp3 (sox + lame), .flac/.ogg (sox),
// .wv (sox + wavpack). False when a tool is missing or fails.
bool MakeTone(const QString &path, double seconds, int frequencyHz = 1000);

// A file or folder of the test data kept in the repository (tests/data), by
// its path there ("media/tagged.tta"); empty when it is missing.
QString FixturePath(const QString &relative);

// True when QV_STRICT_TESTS=1 (CI): everything a test needs from outside
// itself must then be present, so a missing piece fails instead of skipping.
bool StrictTests();

// Ends the current test (in a function returning void) because something it
// cannot make itself is missing: a fixture file, a tool or a server. Skips
// with the reason, or fails with it when StrictTests().
#define QV_SKIP_MISSING(what)                                                         \
    do {                                                                              \
        if (StrictTests())                                                            \
            GTEST_FAIL() << "missing " << what << " (QV_STRICT_TESTS=1 requires it)"; \
        GTEST_SKIP() << "missing " << what;                                           \
    } while (0)

// A null sink of the PulseAudio server this process reaches, unloaded at
// destruction: a test that plays into it and records its monitor hears
// nothing of the tests running beside it.
class ScopedNullSink {
public:
    // options: further module arguments, such as "rate=44100".
    explicit ScopedNullSink(const QString &name, const QStringList &options = {});
    ~ScopedNullSink();
    ScopedNullSink(const ScopedNullSink &) = delete;
    ScopedNullSink &operator=(const ScopedNullSink &) = delete;
    bool Loaded() const { return !m_module.isEmpty(); }
    QString Name() const { return m_name; }
    QString Monitor() const { return m_name + ".monitor"; }

private:
    QString m_name;
    QString m_module;
};

// Limits the size of files this process writes while alive (a write past it
// fails as on a full disk); restores the previous limit afterwards.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(long long bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

private:
    unsigned long long m_oldSoft = 0;
    unsigned long long m_oldHard = 0;
};
