// Where the player keeps the user's files: the XDG folders of the user, or
// the program's folder for a portable program; and the move of what an
// older install left in the program's folder.

#include "platform/apppaths.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

TEST(AppPaths, UserFoldersFollowXdgUnlessPortable) {
    PathEnvironment set;
    set.home = "/home/u";
    set.xdgConfigHome = "/x/cfg";
    set.xdgDataHome = "/x/data/";
    set.xdgCacheHome = "/x/cache";
    PathEnvironment unset;
    unset.home = "/home/u";
    unset.xdgDataHome = "relative/data";  // not absolute: ignored
    struct Case {
        const char *what;
        PathEnvironment env;
        bool portable;
        QString config, lyrics, download, cache, userData;
    };
    const Case cases[] = {
        {"set", set, false, "/x/cfg/QvTunaro/", "/x/data/QvTunaro/lyrics/",
         "/x/data/QvTunaro/download/", "/x/cache/QvTunaro/", "/x/cfg/QvTunaro/"},
        {"defaults", unset, false, "/home/u/.config/QvTunaro/",
         "/home/u/.local/share/QvTunaro/lyrics/", "/home/u/.local/share/QvTunaro/download/",
         "/home/u/.cache/QvTunaro/", "/home/u/.config/QvTunaro/"},
        {"portable", set, true, "/opt/qv/config/", "/opt/qv/lyrics/", "/opt/qv/download/",
         "/opt/qv/cache/", "/x/cfg/QvTunaro/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AppPaths p = ComputeAppPaths("/opt/qv/QvTunaro", c.env, c.portable);
        EXPECT_EQ(p.configDir, c.config);
        EXPECT_EQ(p.lyricsDir, c.lyrics);
        EXPECT_EQ(p.downloadDir, c.download);
        EXPECT_EQ(p.cacheDir, c.cache);
        EXPECT_EQ(p.userDataDir, c.userData);
        // Read-only files stay with the program.
        EXPECT_EQ(p.styleSheetPath(), "/opt/qv/config/style.xsl");
        EXPECT_EQ(p.skinsDir, "/opt/qv/skins/");
    }
}

TEST(AppPaths, FilesLeftInTheProgramFolderMoveOnceAndNothingIsLost) {
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/";
    PathEnvironment env;
    env.home = root + "home";
    const AppPaths paths = ComputeAppPaths(root + "install/QvTunaro", env, false);
    const QString old = paths.installDir;
    const QByteArray oldConfig = "<config><download><downloadPath>" + old.toUtf8() +
                                 "download/</downloadPath></download></config>";
    const QByteArray albums = "<albums><localPath>" + old.toUtf8() + "cache/a.idx</localPath>" +
                              "<localPath>/music/" + old.toUtf8() + "</localPath></albums>";
    ASSERT_TRUE(WriteFileBytes(old + "config/style.xsl", "sheet"));
    ASSERT_TRUE(WriteFileBytes(old + "config/config.xml", oldConfig));
    ASSERT_TRUE(WriteFileBytes(old + "config/bob/playlist.xml", albums));
    ASSERT_TRUE(WriteFileBytes(old + "lyrics/a.lrc", "old a"));
    ASSERT_TRUE(WriteFileBytes(old + "lyrics/b.lrc", "old b"));
    ASSERT_TRUE(WriteFileBytes(old + "cache/a.idx", "track"));
    ASSERT_TRUE(WriteFileBytes(paths.lyricsDir + "b.lrc", "new b"));  // already there

    MoveFilesLeftInInstallDir(paths);
    MoveFilesLeftInInstallDir(paths);  // a second start finds nothing to do

    EXPECT_EQ(ReadFileBytes(paths.configDir + "config.xml"),
              "<config><download><downloadPath>" + paths.downloadDir.toUtf8() +
                  "</downloadPath></download></config>");
    // Only texts that start with an old folder change.
    EXPECT_EQ(ReadFileBytes(paths.configDir + "bob/playlist.xml"),
              "<albums><localPath>" + paths.cacheDir.toUtf8() + "a.idx</localPath>" +
                  "<localPath>/music/" + old.toUtf8() + "</localPath></albums>");
    EXPECT_EQ(ReadFileBytes(paths.lyricsDir + "a.lrc"), "old a");
    EXPECT_EQ(ReadFileBytes(paths.cacheDir + "a.idx"), "track");
    // The newer file stays; the older one is kept where it was.
    EXPECT_EQ(ReadFileBytes(paths.lyricsDir + "b.lrc"), "new b");
    EXPECT_EQ(ReadFileBytes(old + "lyrics/b.lrc"), "old b");
    // The style sheet ships with the program; emptied folders are gone.
    EXPECT_EQ(QDir(old + "config").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"style.xsl"});
    EXPECT_FALSE(QFileInfo::exists(old + "cache"));

    // A portable program keeps its files.
    const AppPaths portable = ComputeAppPaths(root + "install/QvTunaro", env, true);
    MoveFilesLeftInInstallDir(portable);
    EXPECT_EQ(ReadFileBytes(old + "lyrics/b.lrc"), "old b");
}
