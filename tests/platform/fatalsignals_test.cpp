// The fatal-signal handlers in a program that crashes (fatalsignalprobe):
// whatever the crash left locked or however the save misbehaves, the program
// ends by its own signal within a bound and leaves a crash note; the
// emergency save runs where it can.
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>

TEST(FatalSignals, EveryCrashEndsByItsSignalWithANoteAndSavesWhereItCan) {
    const struct {
        const char *kind;
        int signal;
        bool saved;
    } cases[] = {
        {"plain", SIGSEGV, true},
        {"abort", SIGABRT, true},
        // The save waits for the album lock held by the crashed thread; it
        // is killed after 2 s.
        {"lock-held", SIGSEGV, false},
        {"save-blocks", SIGSEGV, false},
        // Another thread held the allocator's lock at the crash: the first
        // copy hangs on it and is killed, the second one saves.
        {"allocator-busy", SIGSEGV, true},
        // The handler would wait 10 minutes for the save: only the alarm
        // (2 s) can end the program within the bound below.
        {"deadline", SIGSEGV, false},
    };
    const QString probe = QCoreApplication::applicationDirPath() + "/fatalsignalprobe";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(probe, {c.kind, folder.path()});
        ASSERT_TRUE(process.waitForStarted(10000)) << probe.toStdString();
        // Generous for a loaded machine; a hung handler never finishes.
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(process.exitCode(), c.signal);  // the signal, for a crash
        EXPECT_EQ(QFile::exists(folder.filePath("saved")), c.saved);

        const QDir dump(folder.filePath("dump"));
        const QStringList notes = dump.entryList({"crash-*.txt"});
        ASSERT_EQ(notes.size(), 1);
        EXPECT_TRUE(QRegularExpression("^crash-\\d+-\\d+\\.txt$").match(notes.first()).hasMatch())
            << notes.first().toStdString();
        const QByteArray note = ReadFileBytes(dump.filePath(notes.first()));
        const QByteArray header = "QvTunaro stopped by signal " + QByteArray::number(c.signal) +
                                  " (" + strsignal(c.signal) + ")\nBacktrace:\n";
        EXPECT_TRUE(note.startsWith(header)) << note.constData();
        EXPECT_TRUE(note.contains("fatalsignalprobe("))
            << note.constData();  // a frame of the program
    }
}
