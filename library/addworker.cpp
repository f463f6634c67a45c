#include "library/addworker.h"

#include "platform/regularfile.h"

#include "library/entryfactory.h"
#include "library/filekind.h"

#include <QFileInfo>

#include <algorithm>

#include <mutex>

namespace {

// Name order as people read it: runs of digits compare by their value, so
// "2 two" comes before "10 ten"; the rest compares without letter case.
bool NaturalLess(const QString &a, const QString &b) {
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            // Compare the two numbers without their leading zeros: the
            // longer one is larger, equal lengths compare digit by digit.
            while (i < a.size() && a[i] == QLatin1Char('0'))
                ++i;
            while (j < b.size() && b[j] == QLatin1Char('0'))
                ++j;
            int ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            if (ei - i != ej - j)
                return ei - i < ej - j;
            if (const int c = QStringView(a).mid(i, ei - i).compare(QStringView(b).mid(j, ej - j));
                c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

}  // namespace

AddEntriesResult MakeEntriesForAdd(const AddEntriesJob &job, const std::atomic<bool> *cancel) {
    // Guards nothing but the order: one add job of the process reads files
    // at a time, so two adds do not compete for the disk. Never destroyed,
    // so a job left running at exit cannot meet a destroyed lock.
    static auto *oneJobAtATime = new std::mutex;
    std::lock_guard<std::mutex> lock(*oneJobAtATime);

    AddEntriesResult result;
    result.play = job.play;
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    for (const QString &path : job.paths) {
        if (cancelled())
            break;
        // A folder stands for the playable files below it, in name order.
        QStringList paths{path};
        if (QFileInfo(path).isDir()) {
            paths = FilesInFolder(path, PlayableExtensions(), true);
            std::stable_sort(paths.begin(), paths.end(), NaturalLess);
        }
        std::vector<std::unique_ptr<MusicEntry>> made = EntriesFromPaths(paths);
        for (std::unique_ptr<MusicEntry> &entry : made) {
            if (cancelled())
                break;
            RefreshEntry(*entry, false);
            // A FIFO, a device or a vanished file is added, marked as one
            // that cannot be played, rather than silently left out.
            if (entry->type == kEntryLocalFile && !IsReadableRegularFile(entry->localPath))
                entry->failures = MusicEntry::kMaxFailures;
            result.entries.push_back(std::move(entry));
        }
    }
    result.cancelled = cancelled();
    return result;
}

bool CAddWorker::Start(AddEntriesJob job, DoneFn done) {
    if (m_running)
        return false;
    m_running = true;
    // The result function runs on this thread while the worker exists, so
    // it may use `this`; the job itself works only on its copies.
    m_threads.Start([this, job = std::move(job), done = std::move(done)](CWorkerJob &work) {
        AddEntriesResult result = MakeEntriesForAdd(job, &work.CancelFlag());
        work.Post([this, done, result = std::move(result)]() mutable {
            m_running = false;
            if (done)
                done(std::move(result));
        });
    });
    return true;
}
