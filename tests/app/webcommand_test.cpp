// Web command texts: which are taken and what they carry.
#include "app/webcommand.h"

#include <gtest/gtest.h>

TEST(WebCommand, ParsesTheFourCommandsAndIgnoresMalformedTexts) {
    struct Case {
        const char *text;
        bool taken;
        WebCommand::Kind kind;
        QStringList first, second;
    };
    const Case cases[] = {
        {"playMusic&17&0", true, WebCommand::PlayMusic, {"17"}, {"0"}},
        {"addMusic&1&a&2&b", true, WebCommand::AddMusic, {"1", "2"}, {"a", "b"}},
        {"addAlbum&900&x", true, WebCommand::AddAlbum, {"900"}, {"x"}},
        {"playAlbum&900&x&7&y", true, WebCommand::PlayAlbum, {"900"}, {"x"}},
        {"playMusic&17", false, {}, {}, {}},        // fewer than 3 tokens
        {"addMusic&1&a&2", false, {}, {}, {}},      // an even number of tokens
        {"openUrl&x&y", false, {}, {}, {}},         // not a command
        {"playMusic&&0", false, {}, {}, {}},        // no id
        {"", false, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<WebCommand> command = ParseWebCommand(QString::fromUtf8(c.text));
        ASSERT_EQ(command.has_value(), c.taken);
        if (!command)
            continue;
        EXPECT_EQ(command->kind, c.kind);
        EXPECT_EQ(command->first, c.first);
        EXPECT_EQ(command->second, c.second);
    }
}
