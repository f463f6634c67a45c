#include "platform/shellintegration.h"

#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The user's desktop folders, all inside a temporary folder; the entry
// templates come from the source tree's install folder files.
class ShellIntegrationTest : public ::testing::Test {
protected:
    ShellIntegrationTest() : m_shell(Places(), "/opt/qv/QvTunaro", QV_SOURCE_DIR "/dist/") {}

    ShellPlaces Places() const {
        ShellPlaces places;
        places.configHome = m_root.filePath("config");
        places.dataHome = m_root.filePath("data");
        places.dataDirs = {m_root.filePath("system")};
        places.desktopDir = m_root.filePath("Desktop");
        places.backupPath = m_root.filePath("config/QvTunaro/previous-handlers.list");
        return places;
    }

    QByteArray MimeApps() const { return ReadFileBytes(m_shell.MimeAppsPath()); }
    void SetMimeApps(const QByteArray &text) {
        ASSERT_TRUE(WriteFileBytes(m_shell.MimeAppsPath(), text));
    }

    QTemporaryDir m_root;
    CShellIntegration m_shell;
};

// What the user had before, with a comment, another group and other types
// that no operation of the player may disturb.
QByteArray UserMimeApps(const QByteArray &mp3Default) {
    QByteArray text =
        "# my handlers\n[Added Associations]\naudio/mpeg=vlc.desktop;\n\n"
        "[Default Applications]\ntext/html=firefox.desktop\n";
    if (!mp3Default.isEmpty())
        text += "audio/mpeg=" + mp3Default + "\n";
    return text + "image/png=gimp.desktop\n";
}

}  // namespace

// Taking a type and giving it back leaves mimeapps.list byte for byte as
// the user had it, whatever the previous handler was, and no backup of it
// is left over.
TEST_F(ShellIntegrationTest, AssociationThenUndoRestoresThePreviousHandler) {
    const QByteArray cases[] = {"rhythmbox.desktop", "a.desktop;b.desktop;", ""};
    for (const QByteArray &previous : cases) {
        SCOPED_TRACE(previous.constData());
        const QByteArray before = UserMimeApps(previous);
        SetMimeApps(before);
        ASSERT_TRUE(m_shell.SetAssociations({"mp3"}, true));
        EXPECT_EQ(m_shell.AssociatedKinds(), QStringList{"mp3"});
        const QByteArray taken = MimeApps();
        EXPECT_TRUE(taken.contains("\naudio/mpeg=qvtunaro-open.desktop\n")) << taken.constData();
        EXPECT_EQ(taken.count("[Default Applications]"), 1) << taken.constData();

        ASSERT_TRUE(m_shell.RestoreAssociations());
        EXPECT_EQ(MimeApps(), before);
        EXPECT_TRUE(m_shell.AssociatedKinds().isEmpty());
        EXPECT_FALSE(ReadFileBytes(Places().backupPath).contains("audio/mpeg"));
    }
}

// With no mimeapps.list at all, undo removes the player's default again.
TEST_F(ShellIntegrationTest, UndoWithoutAnyEarlierFileLeavesNoDefault) {
    ASSERT_TRUE(m_shell.AssociateAll());
    EXPECT_TRUE(m_shell.IsAssociatedAll());
    ASSERT_TRUE(m_shell.UnassociateAll());
    EXPECT_FALSE(MimeApps().contains("audio/"));
}

// A second association must not take the player itself for the previous
// handler, or undo would never give the type back.
TEST_F(ShellIntegrationTest, AssociatingTwiceStillRestoresTheProgramBeforeThePlayer) {
    const QByteArray before = UserMimeApps("rhythmbox.desktop");
    SetMimeApps(before);
    ASSERT_TRUE(m_shell.AssociateAll());
    ASSERT_TRUE(m_shell.AssociateAll());
    ASSERT_TRUE(m_shell.RestoreAssociations());
    EXPECT_EQ(MimeApps(), before);
}

// Once another program took the type, undo is not the player's to do.
TEST_F(ShellIntegrationTest, UndoAfterAnotherProgramTookTheTypeChangesNothing) {
    SetMimeApps(UserMimeApps("rhythmbox.desktop"));
    ASSERT_TRUE(m_shell.AssociateAll());
    const QByteArray other = UserMimeApps("audacious.desktop");
    SetMimeApps(other);
    EXPECT_TRUE(m_shell.RestoreAssociations());
    EXPECT_EQ(MimeApps(), other);
    EXPECT_FALSE(m_shell.IsAssociated("audio/mpeg", kOpenDesktopId));
}

// Unknown kinds fail without stopping the known ones; a mimeapps.list that
// cannot be read is never replaced.
TEST_F(ShellIntegrationTest, BadKindsAndUnreadableFilesFailQuietly) {
    EXPECT_FALSE(m_shell.SetAssociations({"xyz", "wma"}, true));
    EXPECT_EQ(m_shell.AssociatedKinds(), QStringList{"wma"});

    QTemporaryDir other;
    ShellPlaces places = Places();
    places.configHome = other.path();
    places.backupPath = other.filePath("previous-handlers.list");
    ASSERT_TRUE(QDir(other.path()).mkpath("mimeapps.list"));  // a folder where the file should be
    CShellIntegration blocked(places, "/opt/qv/QvTunaro", QV_SOURCE_DIR "/dist/");
    EXPECT_FALSE(blocked.AssociateAll());
    EXPECT_TRUE(QFileInfo(blocked.MimeAppsPath()).isDir());
    EXPECT_FALSE(QFileInfo::exists(places.backupPath));
}

// The entries start the given program however odd its path: decoding the
// Exec value by the desktop entry rules gives the path back.
TEST_F(ShellIntegrationTest, ExecValuesDecodeToTheProgramPath) {
    auto decode = [](QString value) {
        value.replace("\\\\", "\\");  // the file format's escape
        QString program;
        EXPECT_TRUE(value.startsWith('"') && value.endsWith('"')) << value.toStdString();
        for (int i = 1; i + 1 < value.size(); ++i) {
            if (value[i] == '\\')
                ++i;
            program += value[i];
        }
        return program.replace("%%", "%");
    };
    for (const QString path : {"/opt/qv/QvTunaro", "/home/a b/音乐/QvTunaro",
                               "/x/\"q\"/$HOME/`id`/50%/back\\slash/QvTunaro"})
        EXPECT_EQ(decode(DesktopExecValue(path)), path);
}

// The entries, the icon, start at login, the desktop launcher and the link
// handler land in the user's folders, and doing it again changes nothing.
TEST_F(ShellIntegrationTest, EntriesShortcutsAndLinkHandlerAreWrittenOnce) {
    ASSERT_TRUE(m_shell.EnsureProtocolHandler());
    const QByteArray mimeApps = MimeApps();
    EXPECT_TRUE(mimeApps.contains("x-scheme-handler/vidovev=qvtunaro-link.desktop\n"));
    const QByteArray open = ReadFileBytes(m_shell.UserEntryPath(kOpenDesktopId));
    EXPECT_TRUE(open.contains("Exec=\"/opt/qv/QvTunaro\" -play %f\n")) << open.constData();
    EXPECT_TRUE(open.contains("Exec=\"/opt/qv/QvTunaro\" -add %f\n"));
    EXPECT_TRUE(QFileInfo::exists(m_root.filePath("data/icons/hicolor/48x48/apps/qvtunaro.png")));
    ASSERT_TRUE(m_shell.EnsureProtocolHandler());
    EXPECT_EQ(MimeApps(), mimeApps);

    EXPECT_FALSE(m_shell.IsRunAtStartup());
    ASSERT_TRUE(m_shell.SetRunAtStartup(true));
    EXPECT_TRUE(m_shell.IsRunAtStartup());
    EXPECT_TRUE(ReadFileBytes(m_shell.AutostartPath()).contains("Exec=\"/opt/qv/QvTunaro\"\n"));
    ASSERT_TRUE(m_shell.SetRunAtStartup(false));
    EXPECT_FALSE(m_shell.IsRunAtStartup());
    EXPECT_TRUE(m_shell.SetRunAtStartup(false));

    ASSERT_TRUE(m_shell.CreateDesktopShortcut("QvTunaro"));
    const QString link = m_root.filePath("Desktop/QvTunaro.desktop");
    EXPECT_TRUE(ReadFileBytes(link).contains("\nPath=" QV_SOURCE_DIR "/dist/\n"));
    EXPECT_TRUE(QFileInfo(link).isExecutable());
    ASSERT_TRUE(WriteFileBytes(link, "mine"));
    EXPECT_TRUE(m_shell.CreateDesktopShortcut("QvTunaro"));
    EXPECT_EQ(ReadFileBytes(link), QByteArray("mine"));
    EXPECT_FALSE(m_shell.CreateDesktopShortcut("../QvTunaro"));
}

// The user's desktop folder is the one user-dirs.dirs names.
TEST(ShellPlaces, DesktopFolderFollowsUserDirs) {
    QTemporaryDir root;
    ASSERT_TRUE(WriteFileBytes(root.filePath("cfg/user-dirs.dirs"),
                               "# comment\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n"));
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_CONFIG_HOME", root.filePath("cfg").toUtf8());
    qputenv("XDG_DATA_HOME", "relative/is/ignored");
    const ShellPlaces places = ShellPlaces::ForCurrentUser();
    qputenv("XDG_CONFIG_HOME", oldConfig);
    qputenv("XDG_DATA_HOME", oldData);
    EXPECT_EQ(places.desktopDir, QDir::homePath() + "/桌面");
    EXPECT_EQ(places.dataHome, QDir::homePath() + "/.local/share");
    EXPECT_TRUE(places.backupPath.startsWith(root.filePath("cfg/")));
}
