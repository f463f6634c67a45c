/*
 * Tests the ASF tag reader and writer on a generated file and on sample files, skipping when the
 * encoder or samples are absent. Each write must keep every byte after the header object
 * unchanged, leave no extra file in the folder, and read back the same way through both this
 * code's reader and TagLib. A write that fails, through a file-size limit or an over-long title,
 * must leave the file byte-for-byte as it was. Crafted headers with implausible sizes and counts
 * must make both reading and writing fail without touching the file.
 */
#include "library/asfparser.h"
#include "library/tagreader.h"
#include "tests/common/testutil.h"
#include "tests/library/mediafixtures.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <taglib/asffile.h>

#include <gtest/gtest.h>

namespace {

// The crafted headers below begin with these raw identifier bytes, which are written to the file
// as they stand.
const QByteArray kHeaderGuid = QByteArray::fromHex("3026B2758E66CF11A6D900AA0062CE6C");

// The header object's total size is the little-endian 64-bit value right after its 16-byte
// identifier, so the file must hold at least 24 bytes.
qint64 HeaderSize(const QByteArray &file) {
    return qFromLittleEndian<qint64>(file.constData() + 16);
}

// The bytes after the header object: the data and index objects.
QByteArray AfterHeader(const QByteArray &file) {
    return file.mid(HeaderSize(file));
}

// Every text field is non-ASCII, so a round trip exercises the writer's text encoding rather than
// plain ASCII.
TagInfo ChineseTags() {
    TagInfo tags;
    tags.title = "新的标题";
    tags.artist = "歌手 Artist";
    tags.album = "专辑";
    tags.comment = "说明";
    tags.genre = "流行";
    tags.year = 1999;
    return tags;
}

// Hidden files are listed too, so a leftover temporary file from the writer would show up in the
// count.
QStringList FolderEntries(const QString &path) {
    return QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
}

}  // namespace

TEST(AsfParser, ReadsContentDescriptionAndExtendedValues) {
    const QString path = GeneratedMedia("wma");
    if (path.isEmpty())
        QV_SKIP_MISSING("ffmpeg");
    TagInfo info;
    ASSERT_TRUE(CAsfParser(path).Read(info));
    EXPECT_EQ(info.title, QString("Fixture wma"));
    EXPECT_EQ(info.artist, QString("Fixture Artist"));
    EXPECT_EQ(info.album, QString("Fixture Album"));
    EXPECT_EQ(info.genre, QString("Pop"));
    EXPECT_EQ(info.track, 4u);        // "WM/TrackNumber"
    EXPECT_EQ(info.bitrate, 128000);  // bits per second, as stored
    EXPECT_EQ(info.durationSec, 3);   // play duration without the preroll
}

// A missing source is noted rather than skipped at once, so the sources that are present still run
// before the test reports a skip.
TEST(AsfParser, WriteRoundTripKeepsTheAudio) {
    const struct {
        const char *name;  // what is missing when source is empty
        QString source;
    } sources[] = {
        {"ffmpeg (WMA encoder)", GeneratedMedia("wma")},
        {"sample file real_example.wma", SampleMedia("real_example.wma")},
        {"sample file lossless.wma", SampleMedia("lossless.wma")},
    };
    QStringList missing;
    for (const auto &[name, source] : sources) {
        // An empty path means the source could not be copied, either because it was never produced
        // or because the sample is absent.
        const QString path = TempCopy(source);
        if (path.isEmpty()) {
            missing << name;
            continue;
        }
        SCOPED_TRACE(source.toStdString());
        const QByteArray before = ReadFileBytes(path);
        TagInfo original;
        ASSERT_TRUE(CAsfParser(path).Read(original));

        ASSERT_TRUE(WriteTagInfo(path, ChineseTags()));
        const QByteArray after = ReadFileBytes(path);
        // The header may grow or shrink with the tags, so only the data and index objects after it
        // are compared.
        EXPECT_EQ(AfterHeader(after), AfterHeader(before));
        // The only file expected in the folder is the copy itself.
        EXPECT_EQ(FolderEntries(path).size(), 1) << "no temporary file left behind";

        TagInfo back;
        ASSERT_TRUE(ReadTagInfo(path, back));
        EXPECT_EQ(back.title, ChineseTags().title);
        EXPECT_EQ(back.artist, ChineseTags().artist);
        EXPECT_EQ(back.album, ChineseTags().album);
        EXPECT_EQ(back.comment, ChineseTags().comment);
        EXPECT_EQ(back.genre, ChineseTags().genre);
        EXPECT_EQ(back.year, 1999u);
        EXPECT_EQ(back.durationSec, original.durationSec);
        EXPECT_EQ(back.bitrate, original.bitrate);

        // An independent reader agrees, and finds the file's size recorded.
        const QByteArray name = QFile::encodeName(path);
        // encodeName gives the local 8-bit form of the path that TagLib's char constructor
        // expects.
        TagLib::ASF::File asf(name.constData());
        ASSERT_TRUE(asf.isValid());
        EXPECT_EQ(QString::fromStdString(asf.tag()->title().to8Bit(true)), ChineseTags().title);
        EXPECT_EQ(QString::fromStdString(asf.tag()->album().to8Bit(true)), ChineseTags().album);
        EXPECT_EQ(asf.audioProperties()->lengthInSeconds(), original.durationSec);

        // Shorter texts and removed values shrink the header again.
        TagInfo small;
        // Only the title is set, so writing also clears the fields left empty: the album reads
        // back empty and the year as 0.
        small.title = "t";
        ASSERT_TRUE(WriteTagInfo(path, small));
        TagInfo shrunk;
        ASSERT_TRUE(ReadTagInfo(path, shrunk));
        EXPECT_EQ(shrunk.title, QString("t"));
        EXPECT_TRUE(shrunk.album.isEmpty());
        EXPECT_EQ(shrunk.year, 0u);
        EXPECT_EQ(AfterHeader(ReadFileBytes(path)), AfterHeader(before));
    }
    if (!missing.isEmpty())
        QV_SKIP_MISSING(missing.join(", ").toStdString());
}

TEST(AsfParser, FailedWriteLeavesTheFileUntouched) {
    const QString path = TempCopy(GeneratedMedia("wma"));
    if (path.isEmpty())
        QV_SKIP_MISSING("ffmpeg");
    const QByteArray before = ReadFileBytes(path);
    {
        // The disk fills up half-way through the new copy.
        ScopedFileSizeLimit limit(before.size() / 2);
        EXPECT_FALSE(WriteTagInfo(path, ChineseTags()));
    }
    EXPECT_EQ(ReadFileBytes(path), before);
    // The folder must again hold only the original file, with no partial copy.
    EXPECT_EQ(FolderEntries(path), QStringList{QFileInfo(path).fileName()});

    // A title longer than the format's 16-bit length field is refused.
    TagInfo tooLong;
    // 40000 characters take 80000 bytes in UTF-16, more than the 65535 a 16-bit field allows.
    tooLong.title = QString(40000, 'x');
    EXPECT_FALSE(WriteTagInfo(path, tooLong));
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(AsfParser, RefusesImplausibleHeaders) {
    const QString dir = NewTempFolder();
    // Both helpers give fixed-width little-endian fields for building headers byte by byte.
    const auto u32 = [](quint32 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<char *>(&v), 4);
    };
    const auto u64 = [](quint64 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<char *>(&v), 8);
    };
    const QByteArray filler(200, '\0');
    // Worked sizes: identifier 16, size 8, count 4 and two more bytes make 30, and 200 filler
    // bytes bring that to the claimed 230. In the object cases, 30 plus a 16-byte identifier, an
    // 8-byte size and 176 filler bytes is again 230. The last case claims 30 plus 34, with an
    // object of 16 plus 8 plus 10 bytes whose stored lengths exceed those 10.
    const QByteArray cases[] = {
        // Header of 4 GB, and a header claiming 4 billion objects.
        kHeaderGuid + u64(0xFFFFFFFFull) + u32(1) + "\x01\x02" + filler,
        kHeaderGuid + u64(230) + u32(0xFFFFFFFF) + "\x01\x02" + filler,
        // One object that claims more bytes than the header holds.
        kHeaderGuid + u64(230) + u32(1) + "\x01\x02" + QByteArray(16, 'g') + u64(0x100000000ull) +
            filler.left(176),
        // An object smaller than its own head.
        kHeaderGuid + u64(230) + u32(1) + "\x01\x02" + QByteArray(16, 'g') + u64(3) +
            filler.left(176),
        // A content description whose lengths run past the object.
        kHeaderGuid + u64(30 + 34) + u32(1) + "\x01\x02" +
            QByteArray::fromHex("3326B2758E66CF11A6D900AA0062CE6C") + u64(34) +
            QByteArray("\xFF\xFF\x00\x00\x00\x00\x00\x00\x00\x00", 10),
    };
    // Each crafted file must be refused by both the reader and the writer, and must read back
    // unchanged afterwards.
    for (const QByteArray &bytes : cases) {
        ASSERT_TRUE(WriteFileBytes(dir + "/bad.wma", bytes));
        TagInfo info;
        EXPECT_FALSE(CAsfParser(dir + "/bad.wma").Read(info)) << bytes.toHex().constData();
        EXPECT_FALSE(WriteTagInfo(dir + "/bad.wma", ChineseTags()));
        EXPECT_EQ(ReadFileBytes(dir + "/bad.wma"), bytes);
    }
}
