#include "library/addworker.h"

#include "platform/regularfile.h"

#include "library/entryfactory.h"
#include "library/filekind.h"
#include "library/taginfo.h"

#include <QFileInfo>
#include <QHash>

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

// The paths of a job with every folder replaced by the playable files below
// it; the order does not matter yet (SortForAdding decides it).
QStringList OpenFolders(const QStringList &paths) {
    QStringList files;
    for (const QString &path : paths) {
        if (QFileInfo(path).isDir())
            files += FilesInFolder(path, PlayableExtensions(), true);
        else
            files << path;
    }
    return files;
}

// Formats a file of which TagLib or the own parsers read nothing is broken
// in (cut short, a wrong header). TagLib has no reader for the ones listed,
// so for them only an empty or unreadable file is known to be broken; the
// engine decides the rest when it plays them.
bool TagReaderKnowsFormat(const QString &path) {
    static const QStringList unknownToTagReader = {".aac", ".ac3", ".mka", ".caf", ".au", ".dsf"};
    return !HasExtension(path, unknownToTagReader);
}

// Marks a local file that cannot be played as such, so that its row says so
// from the start instead of after a failed play. A marked entry is still
// added: nothing the user asked for is silently left out.
void MarkIfUnplayable(MusicEntry &entry, bool tagsRead) {
    if (entry.type != kEntryLocalFile || entry.subtk != 0)
        return;
    // A FIFO, a device, a vanished or unreadable file, an empty file.
    const bool broken = !IsReadableRegularFile(entry.localPath) || entry.fileSize == 0 ||
                        (!tagsRead && TagReaderKnowsFormat(entry.localPath));
    if (broken)
        entry.failures = MusicEntry::kMaxFailures;
}

// One file (or URL, play list, cue sheet) of a job with the entries it
// made, in their own order.
struct AddedFile {
    QString folder;
    QStringList folderParts;  // folder split at '/'
    QString name;
    bool url = false;    // not a path: after the files, in the given order
    unsigned disc = 0;   // from the file's tags
    unsigned track = 0;  // 0: not tagged (or a file of several entries)
    std::vector<std::unique_ptr<MusicEntry>> entries;
};

// cancelled() stops the reading between entries; the entries not read yet
// are then dropped.
template <class CancelledFn>
AddedFile MakeAddedFile(const QString &path, const CancelledFn &cancelled) {
    AddedFile file;
    const QFileInfo info(path);
    file.folder = info.path();
    file.folderParts = file.folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    file.name = info.fileName();
    file.entries = EntriesFromPaths({path});
    file.url = file.entries.size() == 1 && file.entries.front()->type == kEntryUrl;
    for (size_t i = 0; i < file.entries.size(); ++i) {
        if (cancelled()) {
            file.entries.resize(i);
            break;
        }
        MarkIfUnplayable(*file.entries[i], RefreshEntry(*file.entries[i], false));
    }
    if (file.entries.size() == 1 && file.entries.front()->tags) {
        file.disc = file.entries.front()->tags->disc;
        file.track = file.entries.front()->tags->track;
    }
    return file;
}

// Folder by folder, name by name in natural order, so that a folder comes
// right before its sub-folders. Folders whose names differ only in what the
// natural order ignores (letter case, leading zeros) keep a fixed order.
bool FolderLess(const AddedFile &a, const AddedFile &b) {
    const auto natural = [](const QStringList &x, const QStringList &y) {
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), NaturalLess);
    };
    if (natural(a.folderParts, b.folderParts))
        return true;
    if (natural(b.folderParts, a.folderParts))
        return false;
    return a.folder < b.folder;
}

// Folders in path order, a folder before its sub-folders; inside a folder by
// disc and track number when every file there has a track number in its
// tags, else by name. Names and folders compare in natural order. URLs
// follow the files in the order they were given.
void SortForAdding(std::vector<AddedFile> &files) {
    QHash<QString, bool> tagged;  // folder -> every file has a track number
    for (const AddedFile &file : files) {
        const auto it = tagged.constFind(file.folder);
        tagged[file.folder] = (it == tagged.constEnd() || *it) && file.track != 0;
    }
    std::stable_sort(files.begin(), files.end(), [&](const AddedFile &a, const AddedFile &b) {
        if (a.url || b.url)
            return b.url && !a.url;
        if (a.folder != b.folder)
            return FolderLess(a, b);
        if (tagged.value(a.folder) && (a.disc != b.disc || a.track != b.track))
            return std::make_pair(a.disc, a.track) < std::make_pair(b.disc, b.track);
        return NaturalLess(a.name, b.name);
    });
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
    // The tags decide the order, so every file is read before any is placed.
    std::vector<AddedFile> files;
    for (const QString &path : OpenFolders(job.paths)) {
        if (cancelled())
            break;
        files.push_back(MakeAddedFile(path, cancelled));
    }
    SortForAdding(files);
    for (AddedFile &file : files) {
        for (std::unique_ptr<MusicEntry> &entry : file.entries)
            result.entries.push_back(std::move(entry));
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
