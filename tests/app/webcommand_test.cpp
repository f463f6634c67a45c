// Web command texts: which are taken and what they carry.
#include "app/webcommand.h"

#include "app/playercore.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QThread>

#include <algorithm>

// Each text goes through ParseWebCommand. A rejected text must give no value, and a taken one is
// checked for its kind and both lists. By the table, the tokens after the command name come in
// pairs: "addMusic&1&a&2&b" gives first {"1", "2"} and second {"a", "b"}, while
// "playAlbum&900&x&7&y" keeps only its first pair. ASSERT_EQ returns from the whole test, so the
// cases after a mismatch go unchecked.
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
        {"playMusic&17", false, {}, {}, {}},    // fewer than 3 tokens
        {"addMusic&1&a&2", false, {}, {}, {}},  // an even number of tokens
        {"openUrl&x&y", false, {}, {}, {}},     // not a command
        {"playMusic&&0", false, {}, {}, {}},    // no id
        {"", false, {}, {}, {}},
    };
    for (const Case &c : cases) {
        // Adds the case's text to any failure message, so the failing row is named.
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

namespace {

// The service is outside the system: this one names one entry per id.
class EntryService : public CPlayerServices {
public:
    // Names each entry "method:id", so the test sees which method the worker called and with which
    // ids; the second list is ignored.
    WebEntries LookUpEntries(const QString &method, const QStringList &first,
                             const QStringList &) override {
        WebEntries entries;
        for (const QString &id : first) {
            entries.push_back(std::make_unique<MusicEntry>());
            entries.back()->name = method + ":" + id;
        }
        return entries;
    }
};

}  // namespace

TEST(WebCommand, EntriesComeBackOnTheCallersThread) {
    auto services = std::make_shared<EntryService>();
    CWebCommandWorker worker;
    QStringList names;
    std::vector<bool> plays;
    QThread *handledOn = nullptr;
    // Records every entry name, whether the command plays, and the thread the callback ran on.
    const auto done = [&](const WebCommand &command, WebEntries entries) {
        for (const auto &entry : entries)
            names << entry->name;
        plays.push_back(command.Plays());
        handledOn = QThread::currentThread();
    };
    // Both commands run on the worker at once and may finish in either order.
    worker.Run(*ParseWebCommand("addMusic&1&a&2&b"), services, done);
    worker.Run(*ParseWebCommand("playAlbum&900&x"), services, done);
    // WaitFor pumps this thread's events, which is how the worker's results reach done here; two
    // recorded flags mean both commands have finished.
    ASSERT_TRUE(WaitFor([&] { return plays.size() == 2; }, 10000));
    names.sort();  // the two commands may finish in either order
    EXPECT_EQ(names, QStringList({"tunaro.getMusicListByAlbumId:900", "tunaro.getMusicListById:1",
                                  "tunaro.getMusicListById:2"}));
    // Of the two commands, only the album one plays.
    EXPECT_EQ(std::count(plays.begin(), plays.end(), true), 1);
    // The callback must run on the test's own thread, not on the worker.
    EXPECT_EQ(handledOn, QThread::currentThread());
}
