/*
 * Builds the shared audio fixtures. A sox-made WAVE tone is the source for every other format, and
 * all output goes under one temporary folder that lives as long as the program. GeneratedMedia
 * remembers each format's path, so an encoder runs at most once per format per program. A failed
 * attempt is remembered as an empty path and not retried. TempCopy and NewTempFolder give each
 * caller its own numbered subfolder, so a test can change its files without touching the shared
 * fixtures.
 */
#include "tests/library/mediafixtures.h"

#include "tests/common/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A function-local static, so the folder is created on first use and removed only when the program
// exits; every path below depends on it staying alive.
QTemporaryDir &Root() {
    static QTemporaryDir dir;
    return dir;
}

QString Wave() {
    // The lambda runs on the first call only, so a missing sox yields an empty path for the whole
    // run, and Generate then returns empty for every format.
    static const QString path = [] {
        const QString out = Root().filePath("tone.wav");
        return RunTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", out, "synth", "3",
                               "sine", "440"})
                   ? out
                   : QString();
    }();
    return path;
}

// Shared ffmpeg command line for the formats that have no tagging tool of their own: -y overwrites
// a leftover output, -v error keeps the log quiet, and the tags match those given to lame, flac
// and wavpack.
QStringList FfmpegArgs(const QString &in, const QString &out, const QString &codec,
                       const QString &title) {
    return {"-v",
            "error",
            "-y",
            "-i",
            in,
            "-c:a",
            codec,
            "-metadata",
            "title=" + title,
            "-metadata",
            "artist=Fixture Artist",
            "-metadata",
            "album=Fixture Album",
            "-metadata",
            "genre=Pop",
            "-metadata",
            "date=2003",
            "-metadata",
            "track=4",
            out};
}

QString Generate(const QString &format) {
    const QString wave = Wave();
    if (wave.isEmpty())
        return {};
    if (format == "wav")
        return wave;
    // Output sits next to tone.wav and is named by the format string, e.g. "mp3" gives tone.mp3.
    const QString out = Root().filePath("tone." + format);
    const QString title = "Fixture " + format;
    // Stays false for any format not listed below, so an unknown format name yields an empty path.
    bool ok = false;
    if (format == "mp3") {
        ok = RunTool("lame",
                     {"--quiet", "--tt", title, "--ta", "Fixture Artist", "--tl", "Fixture Album",
                      "--ty", "2003", "--tn", "4", "--tg", "Pop", wave, out});
    } else if (format == "flac") {
        ok = RunTool("flac",
                     {"--silent", "-f", "-T", "TITLE=" + title, "-T", "ARTIST=Fixture Artist", "-T",
                      "ALBUM=Fixture Album", "-T", "DATE=2003", "-T", "TRACKNUMBER=4", "-T",
                      "GENRE=Pop", "-o", out, wave});
    } else if (format == "wv") {
        ok = RunTool("wavpack", {"-q", "-y", "-w", "Title=" + title, "-w", "Artist=Fixture Artist",
                                 "-w", "Album=Fixture Album", "-w", "Year=2003", "-w", "Track=4",
                                 "-w", "Genre=Pop", wave, "-o", out});
    } else if (format == "tta") {
        ok = RunTool("ffmpeg", FfmpegArgs(wave, out, "tta", title));
    } else if (format == "wma") {
        ok = RunTool("ffmpeg", FfmpegArgs(wave, out, "wmav2", title));
    } else if (format == "ogg") {
        ok = RunTool("ffmpeg", FfmpegArgs(wave, out, "libvorbis", title));
    }
    // A tool can report success yet leave no output; requiring a non-empty file turns that case
    // into an empty result too.
    return ok && QFileInfo(out).size() > 0 ? out : QString();
}

}  // namespace

QString GeneratedMedia(const QString &format) {
    // Failures are cached as well: an empty path is stored, so contains() is true on the next call
    // and the encoder is not run again.
    static QHash<QString, QString> made;
    if (!made.contains(format))
        made.insert(format, Generate(format));
    return made.value(format);
}

QString SampleMedia(const QString &name) {
    return FixturePath("media/" + name);
}

QString NewTempFolder() {
    static int counter = 0;
    // Named t1, t2 and so on by one counter shared by every caller, so each call gets a distinct
    // folder under the root.
    const QString path = Root().filePath(QString("t%1").arg(++counter));
    QDir().mkpath(path);
    return path;
}

QString TempCopy(const QString &source, const QString &name) {
    if (source.isEmpty())
        return {};
    const QString target =
        NewTempFolder() + "/" + (name.isEmpty() ? QFileInfo(source).fileName() : name);
    return QFile::copy(source, target) ? target : QString();
}
