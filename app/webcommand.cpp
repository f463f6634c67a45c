/*
 * Turns "&"-joined web command text into a kind and its paired values, and runs the service
 * look-ups for those commands on worker threads. ParseWebCommand maps the first token to a kind
 * through KindOf, then collects value pairs from the tokens after it. LookupMethod picks the
 * service method from the kind. CWebCommandWorker::Run queues a job that takes the process-wide
 * lock, drops out if cancelled, asks the services for the entries, and posts them back to done.
 */
#include "app/webcommand.h"

#include "app/playercore.h"

#include <mutex>

namespace {

// Keeps web-command look-ups of the whole process in sequence: one service
// call at a time. Never destroyed, so a job left running at exit cannot meet
// a destroyed lock.
std::mutex &WebCommandLock() {
    static auto *lock = new std::mutex;
    return *lock;
}

// Exact, case-sensitive match; any other word, an empty one included, gives nullopt and so rejects
// the whole text.
std::optional<WebCommand::Kind> KindOf(const QString &word) {
    if (word == QLatin1String("addMusic"))
        return WebCommand::AddMusic;
    if (word == QLatin1String("playMusic"))
        return WebCommand::PlayMusic;
    if (word == QLatin1String("addAlbum"))
        return WebCommand::AddAlbum;
    if (word == QLatin1String("playAlbum"))
        return WebCommand::PlayAlbum;
    return std::nullopt;
}

}  // namespace

QString WebCommand::LookupMethod() const {
    return kind == AddAlbum || kind == PlayAlbum ? QStringLiteral("tunaro.getMusicListByAlbumId")
                                                 : QStringLiteral("tunaro.getMusicListById");
}

std::optional<WebCommand> ParseWebCommand(const QString &text) {
    const QStringList tokens = text.trimmed().split(QLatin1Char('&'));
    // Example: "addMusic&1&a&2&b" has 5 tokens, odd, so it yields 2 pairs; "addMusic&1" has 2
    // tokens and is rejected.
    if (tokens.size() < 3 || tokens.size() % 2 == 0)
        return std::nullopt;
    const std::optional<WebCommand::Kind> kind = KindOf(tokens.front());
    if (!kind)
        return std::nullopt;
    WebCommand command;
    command.kind = *kind;
    const bool album =
        command.kind == WebCommand::AddAlbum || command.kind == WebCommand::PlayAlbum;
    // An album command names one album: its id and one further value.
    const int pairs = album ? 1 : (tokens.size() - 1) / 2;
    for (int i = 0; i < pairs; ++i) {
        const QString a = tokens[1 + 2 * i].trimmed();
        const QString b = tokens[2 + 2 * i].trimmed();
        // Only the first value of a pair must be non-empty; an empty second value is kept.
        if (a.isEmpty())
            return std::nullopt;
        command.first.append(a);
        command.second.append(b);
    }
    return command;
}

void CWebCommandWorker::Run(WebCommand command, std::shared_ptr<CPlayerServices> services,
                            DoneFn done) {
    m_threads.Start([command = std::move(command), services = std::move(services),
                     done = std::move(done)](CWorkerJob &job) {
        std::lock_guard<std::mutex> guard(WebCommandLock());
        // Checked after the lock is taken, so a job that waited behind another is dropped if it
        // was cancelled meanwhile.
        if (job.Cancelled())
            return;
        WebEntries entries;
        if (services)
            entries =
                services->LookUpEntries(command.LookupMethod(), command.first, command.second);
        // The entries move into the posted closure, so done runs on the worker owner's thread.
        job.Post([done, command, entries = std::move(entries)]() mutable {
            if (done)
                done(command, std::move(entries));
        });
    });
}
