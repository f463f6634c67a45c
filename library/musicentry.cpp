/*
 * Builds and names music entries: identifiers that differ within one process, copies cut loose
 * from any album, and entries made from typed paths, URLs or cue-sheet tracks, all of which share
 * one path-to-title rule.
 */
#include "library/musicentry.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>

QString MusicEntry::DisplayName() const {
    return author.isEmpty() ? name : author + QStringLiteral(" - ") + name;
}

std::unique_ptr<MusicEntry> CloneEntry(const MusicEntry &entry) {
    auto copy = std::make_unique<MusicEntry>(entry);
    // The copy keeps the other fields and shares the tags record, but its album pointer is cleared
    // so that the album that takes it sets its own.
    copy->album = nullptr;
    return copy;
}

QString GenerateId() {
    // The number after the '-' starts at a random value once per process and
    // then counts up, so identifiers made within the same millisecond (a
    // folder of files added at once) still differ: albums merge entries by
    // identifier, and two entries sharing one would lose one of them.
    static std::atomic<quint32> counter{QRandomGenerator::global()->bounded(0x40000000u)};
    // The mask keeps the number below 2^31, and a start below 2^30 leaves at least 2^30 calls
    // before it wraps to 0.
    const quint32 number = counter.fetch_add(1) & 0x7FFFFFFFu;

    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    // Fields have no zero padding, so month 1 day 11 and month 11 day 1 both give "111"; the
    // number after '-' keeps such identifiers apart.
    return QStringLiteral("%1%2%3%4%5%6%7-%8")
        .arg(date.year())
        .arg(date.month())
        .arg(date.day())
        .arg(time.hour())
        .arg(time.minute())
        .arg(time.second())
        .arg(time.msec())
        .arg(number);
}

QString FileTitle(const QString &path) {
    // The later of both separators is used, so mixed paths work: "C:\music/a.b.mp3" gives "a.b".
    // With no separator, slash is -1 and the whole text is kept.
    const int slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    QString title = path.mid(slash + 1);
    const int dot = title.lastIndexOf('.');
    if (dot >= 0)
        title.truncate(dot);
    return title;
}

namespace {

bool IsUrlText(const QString &text) {
    for (const char *scheme : {"http://", "https://", "ftp://"}) {
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<MusicEntry> EntryFromText(const QString &text, const QString &name) {
    auto entry = std::make_unique<MusicEntry>();
    const QString trimmed = text.trimmed();
    entry->id = GenerateId();
    if (IsUrlText(trimmed)) {
        entry->type = kEntryUrl;
        entry->onlinePath = trimmed;
        entry->name = name.isEmpty() ? trimmed : name;
    } else {
        entry->type = kEntryLocalFile;
        entry->localPath = trimmed;
        entry->name = name.isEmpty() ? FileTitle(trimmed) : name;
    }
    return entry;
}

std::unique_ptr<MusicEntry> EntryFromCueTrack(const QString &sheetPath, int subtk,
                                              const QString &title, const QString &artist,
                                              int durationSec) {
    std::unique_ptr<MusicEntry> entry = EntryFromText(sheetPath, title);
    entry->subtk = subtk;
    entry->author = artist;
    entry->durationSec = durationSec;
    return entry;
}
