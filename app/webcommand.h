#pragma once
// Commands that web pages (and a second start, and the local-mode start
// argument) send to the player: "addMusic", "playMusic", "addAlbum" and
// "playAlbum" with their values, joined by "&". The entries they name are
// looked up with the service on a worker thread, one command at a time in
// the process; the caller gets the entries back on the worker thread and
// posts them on.

#include "library/musicentry.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class CPlayerServices;

struct WebCommand {
    enum Kind { AddMusic, PlayMusic, AddAlbum, PlayAlbum };
    Kind kind = AddMusic;
    // Music commands: the first and second values of each pair. Album
    // commands: the album id and the second value.
    QStringList first;
    QStringList second;

    bool Plays() const { return kind == PlayMusic || kind == PlayAlbum; }
    // The service method that returns the entries.
    QString LookupMethod() const;
};

// Splits text at "&". Fewer than 3 tokens, an even number of tokens, an
// unknown command word or an empty value give nothing.
std::optional<WebCommand> ParseWebCommand(const QString &text);

using WebEntries = std::vector<std::unique_ptr<MusicEntry>>;

// Runs commands on worker threads; a process-wide lock keeps them in
// sequence. The destructor waits for the running ones.
class CWebCommandWorker {
public:
    using DoneFn = std::function<void(const WebCommand &, WebEntries)>;

    CWebCommandWorker() = default;
    ~CWebCommandWorker();
    CWebCommandWorker(const CWebCommandWorker &) = delete;
    CWebCommandWorker &operator=(const CWebCommandWorker &) = delete;

    // Looks the command's entries up with services (none: no entries) and
    // calls done on the worker thread.
    void Run(WebCommand command, CPlayerServices *services, DoneFn done);

private:
    void ReapFinished();

    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::vector<Job> m_jobs;
};
