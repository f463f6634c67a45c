// Formats beyond the engine's own graphs (Ogg Opus, AAC, AIFF, MPEG layer
// II) are playable files: the tables accept them and the engine plays them
// to the end. Files that are no music end quickly instead of hanging.
#include "library/addworker.h"
#include "library/filekind.h"
#include "playback/dshowplayerwrapper.h"
#include "tests/common/testutil.h"
#include "tests/playback/playbacktestutil.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <chrono>
#include <thread>

namespace {

std::unique_ptr<CDShowPlayerWrapper> MakeEngine() {
    return std::make_unique<CDShowPlayerWrapper>(nullptr, QString(QV_DIST_DIR) + "/");
}

// One second of a stereo tone in the format the extension names.
bool MakeToneWithFfmpeg(const QString &path) {
    return RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                              "sine=frequency=880:duration=1:sample_rate=48000", "-ac", "2", path});
}

}  // namespace

TEST(Formats, EveryFormatTheEngineDecodesIsAcceptedAndPlaysToTheEnd) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList names = {"tone.opus", "tone.m4a", "tone.aiff", "tone.mp2", "tone.oga"};
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(MakeToneWithFfmpeg(path)) << name.toStdString();
        EXPECT_TRUE(IsPlayableFile(path)) << name.toStdString();
    }
    // A folder holding them gives an entry for each.
    const AddEntriesResult added = MakeEntriesForAdd({{dir.path()}, false});
    EXPECT_EQ(added.entries.size(), static_cast<size_t>(names.size()));

    auto engine = MakeEngine();
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(engine->Open(dir.filePath(name), 0));
        EXPECT_NEAR(engine->GetDuration(), 1.0, 0.15);
        ASSERT_TRUE(engine->Play());
        EXPECT_EQ(PollUntilEnd(*engine, 10000), (std::vector<int>{Playing, Stopped}));
    }
}

// A track whose length reads as zero or unknown still ends: the queue must
// never stall on it.
TEST(Formats, TracksOfNoLengthEndOrFail) {
    QTemporaryDir dir;
    // A WAVE header with its data chunk and nothing in it.
    QByteArray wav = "RIFF";
    const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    const auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    wav += le32(36) + "WAVEfmt " + le32(16) + le16(1) + le16(2) + le32(44100) + le32(176400) +
           le16(4) + le16(16) + "data" + le32(0);
    ASSERT_TRUE(WriteFileBytes(dir.filePath("empty.wav"), wav));
    auto engine = MakeEngine();
    for (const QString &name : {QString("empty.wav")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(engine->OpenAndPlay(dir.filePath(name), 0));
        EXPECT_EQ(PollUntilEnd(*engine, 10000).back(), Stopped);
    }
}

TEST(Formats, FilesThatAreNoMusicFailAtOnce) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("stream.mp3");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("zero.wav")));
    auto engine = MakeEngine();
    for (const QString &path : {fifo, dir.filePath("zero.wav"), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        // A plain open of the FIFO would block here for good.
        EXPECT_FALSE(engine->OpenAndPlay(path, 0));
        EXPECT_EQ(engine->GetState(), Error);
    }
}
