#include "platform/reveal.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

// The file manager receives a URI: every character that would end or bend
// it ('#', '?', '%', spaces, line breaks) and every non-ASCII byte must be
// percent-encoded, and decoding must give back the very same path.
TEST(Reveal, OddFileNamesBecomeUrisThatDecodeToTheSamePath) {
    const struct {
        QString path;
        const char *uri;
    } cases[] = {
        {"/music/a b#1?.mp3", "file:///music/a%20b%231%3F.mp3"},
        {"/music/100%.flac", "file:///music/100%25.flac"},
        {"/music/周杰伦/夜曲.mp3",
         "file:///music/%E5%91%A8%E6%9D%B0%E4%BC%A6/%E5%A4%9C%E6%9B%B2.mp3"},
        {"/music/two\nlines.wav", "file:///music/two%0Alines.wav"},
        {"/music/[live] a;b=c&d,e+f'(g)!.ape", nullptr},
        {"/music/x/../y/./z.mp3", "file:///music/y/z.mp3"},
    };
    for (const auto &c : cases) {
        const QString uri = RevealUri(c.path);
        if (c.uri) {
            EXPECT_EQ(uri, QString(c.uri)) << c.path.toStdString();
        }
        for (QChar ch : uri)
            EXPECT_TRUE(ch.unicode() > 32 && ch.unicode() < 127) << uri.toStdString();
        ASSERT_TRUE(uri.startsWith("file:///"));
        EXPECT_EQ(QUrl::fromPercentEncoding(uri.mid(7).toLatin1()), QDir::cleanPath(c.path))
            << uri.toStdString();
    }
}

// A relative path is taken from the current folder, as the file manager
// cannot know it.
TEST(Reveal, ARelativePathIsMadeAbsolute) {
    QTemporaryDir dir;  // a name of letters, digits, '-' and '_': none is encoded
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root));
    const QString inside = RevealUri("sub/a b.mp3");
    const QString above = RevealUri("../up.mp3");
    QDir::setCurrent(previous);
    EXPECT_EQ(inside, "file://" + root + "/sub/a%20b.mp3");
    EXPECT_EQ(above, "file://" + QFileInfo(root).absolutePath() + "/up.mp3");
}
