// Files from outside the player are opened only when they are regular
// files, so a FIFO, a device or a folder named like a music file can neither
// block the caller nor stream for ever; saves keep symbolic links and clean
// up after a killed save.

#include "platform/regularfile.h"
#include "platform/atomicfile.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

TEST(RegularFile, OnlyReadableRegularFilesOpenAndNothingBlocks) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString regular = tmp.filePath("song.mp3");
    const QString fifo = tmp.filePath("fifo.mp3");
    const QString zeroLink = tmp.filePath("zero.xml");
    ASSERT_TRUE(WriteFileBytes(regular, "ID3 bytes"));
    // The FIFO has no writer, so a plain blocking open would wait for one for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The link has a music-like name but leads to an endless device. It is followed and refused as
    // not regular.
    ASSERT_TRUE(QFile::link("/dev/zero", zeroLink));
    struct Case {
        QString path;
        bool opens;
        FileOpenError error;
    };
    // A folder counts as not regular, while an empty path counts as missing.
    const Case cases[] = {
        {regular, true, FileOpenError::None},
        {fifo, false, FileOpenError::NotRegular},  // no writer: a plain open would block
        {zeroLink, false, FileOpenError::NotRegular},
        {"/dev/null", false, FileOpenError::NotRegular},
        {tmp.path(), false, FileOpenError::NotRegular},
        {tmp.filePath("missing.mp3"), false, FileOpenError::Missing},
        {QString(), false, FileOpenError::Missing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QFile file;
        FileOpenError error = FileOpenError::None;
        EXPECT_EQ(OpenRegularFile(file, c.path, &error), c.opens);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(file.isOpen(), c.opens);
        // All three entry points must agree on each path.
        EXPECT_EQ(IsReadableRegularFile(c.path), c.opens);
        EXPECT_EQ(ReadRegularFile(c.path, 1024).has_value(), c.opens);
    }
    QFile file;
    ASSERT_TRUE(OpenRegularFile(file, regular));
    EXPECT_EQ(file.readAll(), "ID3 bytes");  // reads block normally again
}

TEST(RegularFile, TheLimitCountsTheBytesRead) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("list.m3u");
    ASSERT_TRUE(WriteFileBytes(path, QByteArray(100, 'x')));
    FileOpenError error = FileOpenError::None;
    // The limit is inclusive: a 100-byte file reads in full under a limit of 100. value_or("none")
    // makes a failed read show up as size 4.
    EXPECT_EQ(ReadRegularFile(path, 100, &error).value_or("none").size(), 100);
    // One byte over the limit gives no data at all, and the error names the cause.
    EXPECT_FALSE(ReadRegularFile(path, 99, &error).has_value());
    EXPECT_EQ(error, FileOpenError::TooLarge);
}

TEST(AtomicFile, SavingOverASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("real")));
    const QString target = tmp.filePath("real/playlist.xml");
    const QString link = tmp.filePath("playlist.xml");
    ASSERT_TRUE(WriteFileBytes(target, "old"));
    // A relative link target is resolved from the link's own folder. The save must write through
    // it to real/playlist.xml and leave the link in place.
    ASSERT_EQ(::symlink("real/playlist.xml", QFile::encodeName(link).constData()), 0);  // relative
    ASSERT_TRUE(WriteFileAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFileBytes(target), "new");

    // A dangling link gets its target created; a chain is followed to its end.
    const QString second = tmp.filePath("second.xml");
    // Here second leads to link, which leads to the target, so two links are followed.
    ASSERT_TRUE(QFile::link(link, second));
    ASSERT_TRUE(WriteFileAtomically(second, "newer"));
    EXPECT_EQ(ReadFileBytes(target), "newer");
    const QString dangling = tmp.filePath("dangling.xml");
    // The target does not exist yet; the save creates it in the folder the link points into.
    ASSERT_TRUE(QFile::link(tmp.filePath("real/later.xml"), dangling));
    ASSERT_TRUE(WriteFileAtomically(dangling, "created"));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(ReadFileBytes(tmp.filePath("real/later.xml")), "created");
}

TEST(AtomicFile, StaleTemporaryFilesOfKilledSavesAreRemoved) {
    QTemporaryDir tmp;
    const QStringList stale = {"playlist.xml.tmp-AbC123", "config.xml.tmp-000000"};
    // The kept names show that only a ".tmp-" suffix of exactly six letters or digits marks a
    // stale save. Three or seven characters, or an underscore, do not.
    const QStringList kept = {"playlist.xml", "notes.tmp-123", "x.tmp-ABCDEFG", "song.tmp-ab_cde"};
    for (const QString &name : stale + kept)
        ASSERT_TRUE(WriteFileBytes(tmp.filePath(name), "x"));
    // The returned count is the number of files removed, 2 here.
    EXPECT_EQ(RemoveStaleTemporaryFiles(tmp.path()), stale.size());
    for (const QString &name : stale)
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath(name))) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_TRUE(QFileInfo::exists(tmp.filePath(name))) << name.toStdString();
}
