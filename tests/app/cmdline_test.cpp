/*
 * Checks how raw arguments become startup options: CQvTunaroCmdLine strips the dashes from
 * switches, and ScanCommandLine turns that parameter list into StartupOptions. The table cases
 * cover local mode, the hand-over mode, the collected paths, the force flag and the local command.
 * Separate tests cover the login values and the choice of debug output from the verbose switch or
 * an environment value.
 */
#include "app/cmdline.h"

#include <gtest/gtest.h>
#include <QDir>

namespace {
// Chains both stages, so each case gives raw argv and reads back the finished StartupOptions.
StartupOptions Scan(const QStringList &argv) {
    return ScanCommandLine(CQvTunaroCmdLine(argv).Parameters());
}
}  // namespace

TEST(CommandLine, SwitchesLoseTheirDashesButPathsKeepTheirSlash) {
    // One or two leading dashes are removed. A leading slash is kept, and a plain word passes
    // unchanged.
    EXPECT_EQ(CQvTunaroCmdLine({"-add", "--force", "/music/a.mp3", "x"}).Parameters(),
              (QStringList{"add", "force", "/music/a.mp3", "x"}));
}

TEST(CommandLine, ScanTable) {
    struct Case {
        QStringList argv;
        bool local;
        QString mode;
        QString paths;
        bool force;
        QString localCommand;
    };
    // Paths are trimmed, and paths from several switches are joined one per line. When "-add" and
    // "-play" are mixed, the later mode wins but both paths are kept, giving "/a\n/b". "-local"
    // takes the next value as its command, and even with no value it still turns on local mode.
    const Case cases[] = {
        {{}, false, "", "", false, ""},
        {{"-add", " /m/a.mp3 "}, true, "add", "/m/a.mp3", false, ""},
        {{"-play", "/a", "-play", "/b"}, true, "play", "/a\n/b", false, ""},  // one per line
        {{"-add", "/a", "-play", "/b"}, true, "play", "/a\n/b", false, ""},
        // A relative path is taken from the folder the player started in.
        {{"-add", "music/a.mp3"}, true, "add", QDir::current().filePath("music/a.mp3"), false, ""},
        {{"-play", "http://h/a.mp3"}, true, "play", "http://h/a.mp3", false, ""},
        {{"-local", "addMusic 12"}, true, "", "", false, "addMusic 12"},
        {{"-local"}, true, "", "", false, ""},
        {{"-force", "-add"}, true, "add", "", true, ""},
        {{"/add", "x"}, false, "", "", false, ""},  // "/" is never a switch
        {{"-Add", "x"}, false, "", "", false, ""},  // switches are case-sensitive
    };
    for (const Case &c : cases) {
        const StartupOptions o = Scan(c.argv);
        // The loop has no index, so the joined argv names the failing case.
        const std::string label = c.argv.join(' ').toStdString();
        EXPECT_EQ(o.localMode, c.local) << label;
        EXPECT_EQ(o.handOverMode, c.mode) << label;
        EXPECT_EQ(o.pathText, c.paths) << label;
        EXPECT_EQ(o.force, c.force) << label;
        EXPECT_EQ(o.localCommand, c.localCommand) << label;
    }
}

// Values count from zero after "-login". An empty second value makes the login incomplete even
// when the sixth value is filled, while an empty seventh value does not matter.
TEST(CommandLine, LoginNeedsTheFirstFiveValues) {
    const StartupOptions complete = Scan({"-login", "bob", "mail.example", "sid", "42", "v5", ""});
    EXPECT_TRUE(complete.HasCompleteLogin());
    EXPECT_EQ(complete.loginValues[3], "42");

    const StartupOptions gap = Scan({"-login", "bob", "", "sid", "42", "v5", "Bob"});
    EXPECT_FALSE(gap.HasCompleteLogin());

    // The values are examined as entries too: a value "local" sets local mode.
    const StartupOptions seen = Scan({"-login", "bob", "d", "s", "1", "local", "x"});
    EXPECT_TRUE(seen.localMode);
    EXPECT_EQ(seen.localCommand, "x");

    // A single value cannot make a complete login.
    EXPECT_FALSE(Scan({"-login", "bob"}).HasCompleteLogin());
}

TEST(CommandLine, DebugLinesNeedTheVerboseSwitchOrTheVariable) {
    struct Case {
        QStringList argv;
        QByteArray variable;
        bool wanted;
    };
    // Only "-v" or "--v", or the value "1" in the variable, turns debug lines on. "-V" and "0"
    // both leave them off.
    const Case cases[] = {
        {{"-local", ""}, "", false},
        {{"-v", "-local", ""}, "", true},
        {{"--v"}, "", true},
        {{}, "1", true},
        {{}, "0", false},
        {{"-V"}, "", false},  // case-sensitive like every switch
    };
    for (const Case &c : cases)
        EXPECT_EQ(WantsDebugOutput(Scan(c.argv), c.variable), c.wanted)
            << c.argv.join(' ').toStdString() << " QVTUNARO_DEBUG=" << c.variable.constData();
}
