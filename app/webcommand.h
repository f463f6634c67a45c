#pragma once
// Commands that web pages (and a second start, and the local-mode start
// argument) send to the player: "addMusic", "playMusic", "addAlbum" and
// "playAlbum" with their values, joined by "&". The entries they name are
// looked up with the service on a worker thread, one command at a time in
// the process; the caller gets the entries back on its own thread.

#include "library/musicentry.h"
#include "platform/workerthreads.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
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
// sequence. Destruction cancels the commands not yet looked up and waits a
// bounded time for the running ones (CWorkerThreads).
class CWebCommandWorker {
public:
    using DoneFn = std::function<void(const WebCommand &, WebEntries)>;

    // Looks the command's entries up with services (none: no entries) on a
    // worker thread, then calls done with them on this object's thread. When
    // this object is destroyed first, done is not called and the entries are
    // freed.
    void Run(WebCommand command, std::shared_ptr<CPlayerServices> services, DoneFn done);

private:
    CWorkerThreads m_threads;
};
