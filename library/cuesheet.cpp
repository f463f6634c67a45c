/*
 * Parses a cue sheet into a CueSheet of TagInfo tracks, then fills in what the sheet leaves out.
 * ReadCueSheet reads the size-bounded file. SheetLines decodes it and trims it into lines.
 * ParseLines walks the lines once, keeping the current FILE and the current track. CompleteTracks
 * then numbers the tracks, sets each end time and length, and copies audio properties from each
 * audio file's tags. Relative FILE names are resolved against the sheet's own folder through
 * JoinListPath.
 */
#include "library/cuesheet.h"
#include "platform/regularfile.h"

#include "library/tagreader.h"
#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cmath>

namespace {

// Cue sheets are a few kilobytes; anything beyond this is not one.
constexpr qint64 kMaxSheetBytes = 4LL * 1024 * 1024;
// The longest time a sheet may give: a thousand hours.
constexpr double kMaxCueTimeSec = 1000.0 * 3600;

// Takes the text between the first quote and the next one and drops what follows, so "\"Intro\"
// extra" gives Intro. An unclosed quote keeps everything after it, and unquoted text is returned
// whole.
QString Unquote(const QString &text) {
    if (text.startsWith('"')) {
        const int close = text.indexOf('"', 1);
        return close < 0 ? text.mid(1) : text.mid(1, close - 1);
    }
    return text;
}

// The file name of a FILE line: the quoted name, or the text before a
// trailing file-type word.
QString FileArgument(const QString &argument) {
    if (argument.startsWith('"'))
        return Unquote(argument);
    // Without quotes, the last blank separates the file-type word from the name: "song.wav WAVE"
    // gives song.wav. With no blank, the whole argument is the name.
    const int blank = argument.lastIndexOf(' ');
    return blank > 0 ? argument.left(blank).trimmed() : argument;
}

// Splits a line into its upper-case keyword and the rest.
void SplitKeyword(const QString &line, QString &keyword, QString &argument) {
    // The keyword ends at the first whitespace, so "REM GENRE Rock" gives REM and "GENRE Rock". A
    // line without whitespace is all keyword with an empty argument. An empty line gives two empty
    // strings, which match no keyword.
    int blank = 0;
    while (blank < line.size() && !line[blank].isSpace())
        ++blank;
    if (blank == line.size())
        blank = -1;
    keyword = (blank < 0 ? line : line.left(blank)).toUpper();
    argument = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
}

QStringList SheetLines(const QByteArray &bytes) {
    QStringList lines;
    // Trimming each piece also drops the carriage return of CR LF line ends and the indentation
    // under TRACK lines.
    for (const QString &raw : DecodeLegacyText(bytes).split(QLatin1Char('\n')))
        lines << raw.trimmed();
    return lines;
}

void ParseLines(const QStringList &lines, const QString &folder, CueSheet &sheet) {
    QString currentFile;
    // Stays null until the first TRACK. PERFORMER and TITLE before it describe the whole sheet and
    // after it the current track. REM and INDEX lines are ignored while it is null.
    TagInfo *track = nullptr;
    for (const QString &line : lines) {
        QString keyword, argument;
        SplitKeyword(line, keyword, argument);
        if (keyword == QLatin1String("PERFORMER")) {
            (track ? track->artist : sheet.performer) = Unquote(argument);
        } else if (keyword == QLatin1String("TITLE")) {
            (track ? track->title : sheet.title) = Unquote(argument);
        } else if (keyword == QLatin1String("FILE")) {
            currentFile = JoinListPath(folder, FileArgument(argument));
            // A FILE line between TRACK and that track's INDEX 01 (startSec still negative) moves
            // the track onto the new file. After INDEX 01, the new file only applies to following
            // tracks.
            if (track && track->startSec < 0)
                track->filePath = currentFile;
        } else if (keyword == QLatin1String("REM") && track) {
            QString field, value;
            SplitKeyword(argument, field, value);
            if (field == QLatin1String("COMMENT"))
                track->comment = Unquote(value);
            else if (field == QLatin1String("GENRE"))
                track->genre = Unquote(value);
            else if (field == QLatin1String("DATE"))
                track->year = LeadingUnsigned(Unquote(value));
        } else if (keyword == QLatin1String("TRACK")) {
            // A new track starts with the sheet's performer as artist, its title as album and the
            // latest FILE. The number after TRACK is not read, because CompleteTracks numbers
            // tracks by position.
            TagInfo next;
            next.artist = sheet.performer;
            next.album = sheet.title;
            next.filePath = currentFile;
            sheet.tracks.append(next);
            // Re-pointed after every append, because appending may move the vector's elements.
            track = &sheet.tracks.last();
        } else if (keyword == QLatin1String("INDEX") && track) {
            const QStringList parts = argument.split(' ', Qt::SkipEmptyParts);
            // INDEX 00 gives the pregap and INDEX 01 the start, e.g. "01 03:25:40" gives 205.53
            // seconds. Other index numbers are ignored.
            if (parts.size() >= 2 && parts[0] == QLatin1String("00"))
                track->pregapStartSec = ParseCueTime(parts[1]);
            else if (parts.size() >= 2 && parts[0] == QLatin1String("01"))
                track->startSec = ParseCueTime(parts[1]);
        }
    }
}

void CompleteTracks(CueSheet &sheet) {
    // Each audio file's tags are read once and cached, with a failed read stored as an empty
    // optional, so a file shared by many tracks is opened only once.
    QHash<QString, std::optional<TagInfo>> files;  // audio file -> its properties
    const auto fileInfo = [&files](const QString &path) -> const std::optional<TagInfo> & {
        auto it = files.find(path);
        if (it == files.end()) {
            TagInfo info;
            std::optional<TagInfo> value;
            if (QFileInfo(path).isFile() && ReadTagInfo(path, info))
                value = info;
            it = files.insert(path, value);
        }
        return *it;
    };
    const auto endAtFileLength = [&](TagInfo &track) {
        if (const auto &info = fileInfo(track.filePath))
            track.endSec = info->durationSec;
    };

    for (int i = 0; i < sheet.tracks.size(); ++i) {
        TagInfo &track = sheet.tracks[i];
        track.track = static_cast<unsigned>(i + 1);
        if (i > 0) {
            TagInfo &previous = sheet.tracks[i - 1];
            // Track i sets the end of track i-1. On the same file, the previous track ends at this
            // track's pregap, or at its start when pregapStartSec is negative: pregap 180.0 and
            // start 182.0 end it at 180.0. A change of file ends it at its own file's length.
            if (previous.filePath == track.filePath)
                previous.endSec = track.pregapStartSec >= 0 ? track.pregapStartSec : track.startSec;
            else
                endAtFileLength(previous);
        }
        if (const auto &info = fileInfo(track.filePath)) {
            track.bitrate = info->bitrate;
            track.sampleRate = info->sampleRate;
            track.channels = info->channels;
        }
    }
    // The last track has no successor, so it ends at its file's length.
    if (!sheet.tracks.isEmpty())
        endAtFileLength(sheet.tracks.last());
    for (TagInfo &track : sheet.tracks) {
        // Lengths are whole seconds, truncated. An end not after the start, as when the file's
        // length could not be read, gives 0.
        const double seconds = track.endSec - track.startSec;
        track.durationSec = seconds > 0 ? static_cast<int>(seconds) : 0;
    }
}

}  // namespace

double ParseCueTime(const QString &text) {
    const QStringList parts = text.trimmed().split(':');
    bool okMinutes = false, okSeconds = false, okFrames = true;
    // Only two or three colon-separated fields form a time: "03:25" gives 205, "03:25:" also 205,
    // "03:25:40" 205.53. toUInt rejects negative and non-numeric fields.
    if (parts.size() < 2 || parts.size() > 3)
        return 0;
    const double minutes = parts[0].toUInt(&okMinutes);
    const double seconds = parts[1].toUInt(&okSeconds);
    double frames = 0;
    if (parts.size() == 3 && !parts[2].isEmpty())
        frames = parts[2].toUInt(&okFrames);
    if (!okMinutes || !okSeconds || !okFrames)
        return 0;
    const double total = minutes * 60 + seconds + frames / 75.0;
    // A time past any real recording (the numbers are up to 2^32 - 1) is
    // not a time: it would overflow every conversion further on.
    return total <= kMaxCueTimeSec ? total : 0;
}

QString JoinListPath(const QString &folder, const QString &name) {
    QString relative = name;
    // Backslashes become slashes first, so "CD1\01.flac" joins as folder/CD1/01.flac. cleanPath
    // then folds "." and ".." parts.
    relative.replace('\\', '/');
    if (QDir::isAbsolutePath(relative))
        return QDir::cleanPath(relative);
    return QDir::cleanPath(QDir(folder).filePath(relative));
}

bool ReadCueSheet(const QString &sheetPath, CueSheet &sheet) {
    const std::optional<QByteArray> read = ReadRegularFile(sheetPath, kMaxSheetBytes);
    if (!read)
        return false;
    const QByteArray &bytes = *read;
    // The sheet is reset only after the file has been read, so a failed read leaves the caller's
    // sheet untouched.
    sheet = CueSheet();
    ParseLines(SheetLines(bytes), QFileInfo(sheetPath).absolutePath(), sheet);
    CompleteTracks(sheet);
    return true;
}

std::optional<TagInfo> CueTrack(const CueSheet &sheet, int n) {
    // Track n is at index n-1. Zero, negative and past-the-end numbers give none.
    if (n < 1 || n > sheet.tracks.size())
        return std::nullopt;
    return sheet.tracks[n - 1];
}
