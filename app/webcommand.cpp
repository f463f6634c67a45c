#include "app/webcommand.h"

#include "app/playercore.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex &WebCommandLock() {
    static std::mutex lock;
    return lock;
}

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
    if (tokens.size() < 3 || tokens.size() % 2 == 0)
        return std::nullopt;
    const std::optional<WebCommand::Kind> kind = KindOf(tokens.front());
    if (!kind)
        return std::nullopt;
    WebCommand command;
    command.kind = *kind;
    const bool album = command.kind == WebCommand::AddAlbum || command.kind == WebCommand::PlayAlbum;
    // An album command names one album: its id and one further value.
    const int pairs = album ? 1 : (tokens.size() - 1) / 2;
    for (int i = 0; i < pairs; ++i) {
        const QString a = tokens[1 + 2 * i].trimmed();
        const QString b = tokens[2 + 2 * i].trimmed();
        if (a.isEmpty())
            return std::nullopt;
        command.first.append(a);
        command.second.append(b);
    }
    return command;
}

CWebCommandWorker::~CWebCommandWorker() {
    for (Job &job : m_jobs)
        if (job.thread.joinable())
            job.thread.join();
}

void CWebCommandWorker::ReapFinished() {
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        if (it->finished->load()) {
            it->thread.join();
            it = m_jobs.erase(it);
        } else {
            ++it;
        }
    }
}

void CWebCommandWorker::Run(WebCommand command, CPlayerServices *services, DoneFn done) {
    ReapFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([command = std::move(command), services, done = std::move(done), finished] {
        {
            std::lock_guard<std::mutex> guard(WebCommandLock());
            WebEntries entries;
            if (services)
                entries = services->LookUpEntries(command.LookupMethod(), command.first,
                                                  command.second);
            done(command, std::move(entries));
        }
        finished->store(true);
    });
    m_jobs.push_back(Job{std::move(thread), std::move(finished)});
}
