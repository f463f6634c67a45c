/*
 * Builds new entries from user-given paths and folders, and refreshes existing entries from their
 * files, leaving all file reading to entryexpansion.h. EntriesFromPaths makes one entry per plain
 * path and lets ExpandPath append the entries of play lists and cue sheets. FilesInFolder walks
 * folders with a set of visited canonical paths. RefreshEntry reads a cue track or a local file's
 * tags and merges them into the entry through ApplyDetails.
 */
#include "library/entryfactory.h"

#include "library/entryexpansion.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

std::vector<std::unique_ptr<MusicEntry>> EntriesFromPaths(const QStringList &paths) {
    std::vector<std::unique_ptr<MusicEntry>> entries;
    for (const QString &text : paths) {
        const QString path = text.trimmed();
        // Blank-only paths are dropped after trimming.
        if (path.isEmpty())
            continue;
        if (ExpansionOf(path) == PathExpansion::kNone) {
            entries.push_back(EntryFromText(path));
            continue;
        }
        ExpandPath(path, entries);  // a file that cannot be read adds nothing
    }
    return entries;
}

namespace {

bool EndsWithAny(const QString &name, const QStringList &extensions) {
    for (const QString &ext : extensions) {
        // An empty extension is skipped, because every name ends with the empty string and would
        // match.
        if (!ext.isEmpty() && name.endsWith(ext, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void CollectFiles(const QString &folder, const QStringList &extensions, bool recursive,
                  QSet<QString> &visited, QStringList &out) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // An empty canonical path means the folder does not exist. The visited set, keyed by canonical
    // path, ends symbolic-link loops and skips a folder reached a second time.
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    // Hidden and system entries are listed too. "." and ".." are left out so the walk neither
    // climbs up nor repeats a folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir()) {
            if (recursive)
                CollectFiles(info.filePath(), extensions, recursive, visited, out);
        } else if (EndsWithAny(info.fileName(), extensions)) {
            out.append(info.filePath());
        }
    }
}

void ApplyDetails(MusicEntry &entry, const TrackDetails &details) {
    // Only a non-empty title or artist and a positive length overwrite the entry, so a file
    // without tags keeps the names the entry already has.
    if (!details.title.isEmpty())
        entry.name = details.title;
    if (!details.artist.isEmpty())
        entry.author = details.artist;
    if (details.durationSec > 0)
        entry.durationSec = details.durationSec;
    if (details.tags)
        entry.tags = details.tags;
}

}  // namespace

QStringList FilesInFolder(const QString &folder, const QStringList &extensions, bool recursive) {
    QStringList files;
    if (folder.isEmpty())
        return files;
    QSet<QString> visited;
    CollectFiles(folder, extensions, recursive, visited, files);
    return files;
}

bool RefreshEntry(MusicEntry &entry, bool fromCue) {
    TrackDetails details;
    if (entry.subtk != 0) {
        // A cue track is refreshed only when fromCue is set; otherwise it is left unchanged and
        // false is returned.
        if (!fromCue || !ReadCueTrackDetails(entry.localPath, entry.subtk, details))
            return false;
        ApplyDetails(entry, details);
        return true;
    }
    // Only a plain local file: for a download the size is the expected size
    // and must not become the size of a partly written copy.
    if (entry.type != kEntryLocalFile || entry.localPath.isEmpty())
        return false;
    const QFileInfo info(entry.localPath);
    // The size is taken before the tags are read, so it is updated even when the tag read then
    // fails.
    if (info.isFile())
        entry.fileSize = info.size();
    if (!ReadFileTrackDetails(entry.localPath, details))
        return false;
    ApplyDetails(entry, details);
    return true;
}
