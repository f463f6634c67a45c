/*
 * Checks how AppConfig reads, repairs and writes its settings files, and how the lyric style and
 * the global settings resolve. Each fixture test gets a temporary install folder with the shipped
 * style sheet, and WriteShared wraps a body in the shared config.xml root. Several tests compare a
 * freshly constructed record with one loaded from files, because loading applies defaults and
 * value rules that the constructor does not. Tests that change process-wide state, the C locale or
 * environment variables, set it back before they finish.
 */
#include "app/appconfig.h"
#include "library/albumstore.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>

namespace {

// An install folder of its own for each test, with the shipped style sheet.
class AppConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        PathEnvironment env;
        env.home = m_dir.filePath("home");
        m_paths = ComputeAppPaths(m_dir.filePath("install/QvTunaro"), env, true);
        QDir().mkpath(m_paths.installDir + "config");
        QFile::copy(QString(QV_SOURCE_DIR) + "/dist/config/style.xsl", m_paths.styleSheetPath());
    }
    void WriteShared(const QByteArray &body) {
        // An ASSERT inside a helper returns only from the helper, but a failed write still marks
        // the test as failed.
        ASSERT_TRUE(WriteFileBytes(m_paths.configDir + "config.xml",
                                   "<?xml version='1.0'?><config>" + body + "</config>"));
    }

    QTemporaryDir m_dir;
    AppPaths m_paths;
};

}  // namespace

TEST_F(AppConfigTest, FreshRecordAndEmptyFileDefaults) {
    // A constructed record and one loaded from an empty file differ. Before loading, lrcFontSize
    // and lastMusicRecommend are 0; after loading they are 14 and kUnsetInt.
    AppConfig fresh(m_paths);
    EXPECT_EQ(fresh.transparent, 255);
    EXPECT_EQ(fresh.lrcFontSize, 0);
    EXPECT_EQ(fresh.lastMusicRecommend, 0);
    EXPECT_EQ(fresh.deskLrcFont, QString::fromUtf8("幼圆"));
    EXPECT_EQ(fresh.downloadPath, m_paths.downloadDir);

    WriteShared("");
    ASSERT_TRUE(WriteFileBytes(m_paths.userDataDir + "loginConfig.xml", "<config/>"));
    AppConfig config(m_paths);
    ASSERT_TRUE(config.LoadShared());
    ASSERT_TRUE(config.LoadLogin());
    EXPECT_EQ(config.transparent, 255);  // a missing alpha never hides the windows
    EXPECT_EQ(config.lrcFontSize, 14);
    EXPECT_EQ(config.lrcRowGap, 10);
    EXPECT_EQ(config.lrcFontColor, kUnsetInt);
    EXPECT_EQ(config.lastMusicRecommend, kUnsetInt);
    EXPECT_EQ(config.eqEnable, 0);
    EXPECT_EQ(config.playMode, 1);
    EXPECT_EQ(config.downloadPath, m_paths.downloadDir);
    // Loading also creates the download and cache folders.
    EXPECT_TRUE(QFileInfo(m_paths.downloadDir).isDir());
    EXPECT_TRUE(QFileInfo(m_paths.cacheDir).isDir());
}

TEST(ConfigRectText, ReadsOneToFourNumbers) {
    struct Case {
        const char *text;
        ConfigRect expected;
    };
    // Traced through the cases: two numbers repeat as the second pair, and three numbers copy the
    // second into the fourth. A doubled space leaves that field kUnsetInt. A single number, or
    // empty text, gives all zeros.
    const Case cases[] = {
        {"10 20 30 40", {10, 20, 30, 40}}, {" 5 7 ", {5, 7, 5, 7}},          {"5", {0, 0, 0, 0}},
        {"1 2 3", {1, 2, 3, 2}},           {"1  3 4", {1, kUnsetInt, 3, 4}}, {"", {0, 0, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseConfigRect(c.text), c.expected) << c.text;
    EXPECT_EQ(FormatConfigRect({10, 20, 30, 40}), "10 20 30 40");
}

TEST_F(AppConfigTest, ValueRulesAfterReading) {
    WriteShared(
        "<main><transparent>0</transparent><mainDlgRect>10 20 30 40</mainDlgRect></main>"
        "<download><proxyPort>-8080</proxyPort><downloadPath>D:\\Music\\</downloadPath>"
        "</download><lrc><lrcPath>" +
        m_dir.filePath("my lyrics").toUtf8() +
        "</lrcPath>"
        "<lrcFontSize> 16pt</lrcFontSize></lrc>"
        "<eq><eqEnable>1</eqEnable><eqValue0>0.000000</eqValue0></eq>");
    AppConfig config(m_paths);
    ASSERT_TRUE(config.LoadShared());
    // Value rules: an alpha of 0 is raised to kMinWindowAlpha and a negative proxy port becomes 0.
    // A drive-letter path that is not a folder here falls back to the download folder, and " 16pt"
    // reads as 16.
    EXPECT_EQ(config.transparent, kMinWindowAlpha);
    EXPECT_EQ(config.mainDlgRect, (ConfigRect{10, 20, 30, 40}));
    EXPECT_EQ(config.proxyPort, 0);
    EXPECT_EQ(config.downloadPath, m_paths.downloadDir);  // not a folder on this system
    // The lyric path gains a trailing slash, and the folder is created.
    EXPECT_EQ(config.lrcPath, m_dir.filePath("my lyrics") + "/");
    EXPECT_TRUE(QFileInfo(config.lrcPath).isDir());
    EXPECT_EQ(config.lrcFontSize, 16);
    EXPECT_EQ(config.eqEnable, 0);  // all bands flat: the equaliser is off

    // One band off zero is enough for eqEnable to stay 1.
    WriteShared("<eq><eqEnable>1</eqEnable><eqValue3>-4.500000</eqValue3></eq>");
    AppConfig eq(m_paths);
    ASSERT_TRUE(eq.LoadShared());
    EXPECT_EQ(eq.eqEnable, 1);
    EXPECT_FLOAT_EQ(eq.eqValues[3], -4.5f);
}

TEST_F(AppConfigTest, DamagedFilesKeepTheRecord) {
    // Empty, non-XML, cut-off and badly encoded bytes each fail to load and leave the defaults
    // untouched.
    for (const QByteArray &bytes :
         {QByteArray(""), QByteArray("garbage"),
          QByteArray("<?xml version='1.0'?><config><main><skin>x"), QByteArray("\xff\xfe\x00<")}) {
        // The folder is cleared each round so that exactly one damaged copy can be counted.
        QDir(m_paths.configDir).removeRecursively();
        ASSERT_TRUE(WriteFileBytes(m_paths.configDir + "config.xml", bytes));
        AppConfig config(m_paths);
        EXPECT_FALSE(config.LoadShared());
        EXPECT_EQ(config.transparent, 255);
        EXPECT_EQ(config.volume, 100);
        EXPECT_EQ(config.skin, "");
        // The damaged file is kept beside it before the next save replaces it.
        const QStringList kept =
            QDir(m_paths.configDir).entryList({"config.xml.damaged-*"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(ReadFileBytes(m_paths.configDir + kept[0]), bytes);
        // Saving over the damaged file still succeeds.
        EXPECT_TRUE(config.SaveShared());
    }
}

// Settings files hold "-4.500000" whatever the user's locale: a comma-decimal
// locale must neither truncate what is read nor change what is written.
TEST_F(AppConfigTest, NumbersInSettingsDoNotFollowTheLocale) {
    QTemporaryDir locales;
    const QString name = "de_DE.UTF-8";
    // localedef builds the locale into a temporary folder, and LOCPATH is then pointed at it.
    // Without the tool or its sources the test is skipped.
    if (!RunTool("localedef", {"-i", "de_DE", "-f", "UTF-8", locales.filePath(name)}))
        QV_SKIP_MISSING("the de_DE locale source (package locales)");
    qputenv("LOCPATH", QFile::encodeName(locales.path()));
    ASSERT_NE(std::setlocale(LC_ALL, name.toLatin1().constData()), nullptr);
    EXPECT_EQ(std::strtof("1.5", nullptr), 1.0f);  // the locale is in force

    WriteShared("<eq><eqEnable>1</eqEnable><eqValue3>-4.500000</eqValue3></eq>");
    AppConfig config(m_paths);
    EXPECT_TRUE(config.LoadShared());
    EXPECT_FLOAT_EQ(config.eqValues[3], -4.5f);
    // A second band is changed so that the save also writes a value that did not come from the
    // file.
    config.eqValues[1] = -2.25f;
    EXPECT_TRUE(config.SaveShared());
    const QByteArray text = ReadFileBytes(m_paths.configDir + "config.xml");
    // The C locale and LOCPATH are restored before the text checks, so later tests run without
    // them.
    std::setlocale(LC_ALL, "C");
    qunsetenv("LOCPATH");
    EXPECT_TRUE(text.contains("<eqValue1>-2.250000</eqValue1>")) << text.constData();
    EXPECT_TRUE(text.contains("<eqValue3>-4.500000</eqValue3>"));
}

TEST_F(AppConfigTest, SavedFilesReadBackTheSameRecord) {
    AppConfig config(m_paths);
    config.skin = QString::fromUtf8("深色");
    config.transparent = 200;
    config.lrcDlgRect = {1, 2, 3, 4};
    // The angle brackets and the ampersand check that text is escaped on save and unescaped on
    // load.
    config.proxyServer = "proxy <&> host";
    config.volume = 37;
    config.eqEnable = 1;
    config.eqValues = {1.5f, -2.25f, 0, 0, 0, 0, 0, 0, 0, 12};
    config.guid = "abc";
    config.lastMusicRecommend = kUnsetInt;
    config.lastAlbumId = "17";
    config.lastMusicIndex = 42;
    ASSERT_TRUE(config.SaveShared());
    ASSERT_TRUE(config.SaveLogin());
    // Per-user values go to the account's folder, separately from the shared and login files.
    ASSERT_TRUE(config.SavePerUser(config.AccountFolder("alice@example")));

    const QByteArray text = ReadFileBytes(m_paths.configDir + "config.xml");
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\"")) << text.constData();
    EXPECT_TRUE(text.contains("<lrcDlgRect>1 2 3 4</lrcDlgRect>"));
    EXPECT_TRUE(text.contains("<eqValue1>-2.250000</eqValue1>"));
    EXPECT_LT(text.indexOf("<main>"), text.indexOf("<download>"));

    AppConfig back(m_paths);
    ASSERT_TRUE(back.LoadShared());
    ASSERT_TRUE(back.LoadLogin());
    // Without an account folder there are no per-user settings to load.
    EXPECT_FALSE(back.LoadPerUser());  // nothing saved for the anonymous user
    ASSERT_TRUE(back.LoadPerUser(back.AccountFolder("alice@example")));
    EXPECT_EQ(back.skin, config.skin);
    EXPECT_EQ(back.transparent, 200);
    EXPECT_EQ(back.lrcDlgRect, config.lrcDlgRect);
    EXPECT_EQ(back.proxyServer, config.proxyServer);
    EXPECT_EQ(back.volume, 37);
    EXPECT_EQ(back.eqEnable, 1);
    EXPECT_EQ(back.eqValues, config.eqValues);
    EXPECT_EQ(back.guid, "abc");
    EXPECT_EQ(back.lastMusicRecommend, kUnsetInt);
    EXPECT_EQ(back.lastAlbumId, "17");
    EXPECT_EQ(back.lastMusicIndex, 42);
}

// The settings of an account go to the same folder as its albums, always
// inside the config folder.
TEST_F(AppConfigTest, AccountFoldersAreTheAlbumStoresAndStayInside) {
    AppConfig config(m_paths);
    // Names containing dot-dot, backslashes or slashes must still map to exactly one level under
    // the config folder.
    for (const char *account : {"bob@b.com", "../../x", "..", "a\\b", "a/b"}) {
        SCOPED_TRACE(account);
        AlbumStorage albums;
        albums.configDir = m_paths.configDir;
        albums.accountName = account;
        EXPECT_EQ(config.AccountFolder(account), albums.AccountDir());
        // Appending ".." and cleaning yields the config folder only because AccountFolder ends in
        // a separator.
        EXPECT_EQ(QDir::cleanPath(config.AccountFolder(account) + ".."),
                  QDir::cleanPath(m_paths.configDir));
    }
}

TEST_F(AppConfigTest, LyricLookFollowsTheSkinUntilCustomised) {
    AppConfig config(m_paths);
    config.lrcFontSize = 0;
    config.lrcRowGap = -3;
    // With no skin source, a font size of 0 reads as 12 and a negative row gap reads as 0.
    EXPECT_EQ(config.GetLrcFont(), QString::fromUtf8("新宋体"));  // no skin, no face
    EXPECT_EQ(config.GetLrcFontSize(), 12);
    EXPECT_EQ(config.GetLrcRowGap(), 0);

    SkinLyricStyle skin;
    skin.font = "Noto Sans";
    skin.fontSize = 18;
    skin.fontColor = 0x112233;
    config.SetSkinLyricStyleSource([skin] { return std::optional<SkinLyricStyle>(skin); });
    EXPECT_EQ(config.GetLrcFont(), "Noto Sans");
    EXPECT_EQ(config.GetLrcFontSize(), 18);
    // Colours the skin leaves out are not set, never black.
    EXPECT_EQ(config.GetLrcBackColor(), kUnsetInt);
    EXPECT_EQ(config.GetLrcHighLineColor(true), kUnsetInt);

    config.SetLrcFontSize(18);  // the skin's own value: still following the skin
    EXPECT_EQ(config.lrcCustomStyle, 0);
    config.SetLrcFontColor(0x445566);
    EXPECT_EQ(config.lrcCustomStyle, 1);
    EXPECT_EQ(config.GetLrcFontColor(), 0x445566);
    // The true argument reads the skin's colour, which stays available after the style is
    // customised.
    EXPECT_EQ(config.GetLrcFontColor(true), 0x112233);

    config.SetSkinLyricStyleSource([] { return std::optional<SkinLyricStyle>(); });
    config.lrcCustomStyle = 0;
    config.SetLrcBold(false);  // the skin has no lyric component: customised
    EXPECT_EQ(config.lrcCustomStyle, 1);
}

TEST(GlobalSettingsFile, DefaultsAndValues) {
    QTemporaryDir dir;
    const GlobalSettings missing = ReadGlobalSettings(dir.filePath("global.ini"));
    EXPECT_EQ(missing.serverPort, 80);
    // A missing file gives port 80 and a non-empty default host.
    EXPECT_FALSE(missing.serverHost.isEmpty());

    ASSERT_TRUE(WriteFileBytes(dir.filePath("global.ini"),
                               "[Server]\nserverHost = music.example\nserverPort=\n"
                               "[update]\nupdateServerLink=http://u.example/up/\n"));
    const GlobalSettings s = ReadGlobalSettings(dir.filePath("global.ini"));
    EXPECT_EQ(s.serverHost, "music.example");
    // An empty serverPort keeps 80, and spaces around the equals sign are dropped from the host.
    EXPECT_EQ(s.serverPort, 80);
    EXPECT_EQ(s.updateServerLink, "http://u.example/up/");
}

TEST(GlobalSettingsFile, EnvironmentNamesTheFileOfARun) {
    // scripts/run.sh points the player at its stand-in service this way.
    const QByteArray saved = qgetenv("QVTUNARO_GLOBAL_INI");
    qputenv("QVTUNARO_GLOBAL_INI", "/run/qv/global.ini");
    // The variable's value is returned as the path unchanged.
    EXPECT_EQ(GlobalIniPath(), "/run/qv/global.ini");
    qunsetenv("QVTUNARO_GLOBAL_INI");
    EXPECT_EQ(GlobalIniPath(), Paths().globalIniPath());
    // The variable is put back only when it was set before the test.
    if (!saved.isEmpty())
        qputenv("QVTUNARO_GLOBAL_INI", saved);
}
