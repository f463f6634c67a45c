// Reading the tags of 2000 files of mixed formats (MP3, FLAC, WavPack, TTA,
// WMA, Ogg Vorbis, WAVE, MIDI and, when the shared samples are present,
// Monkey's Audio and Musepack), warm: the files are generated once with the
// command-line encoders and copied; every iteration reads all of them.

#include "library/tagreader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// The exact number of copies. The benchmark skips unless every one of them was made.
constexpr int kFileCount = 2000;

// Runs the command through the shell with all of its output discarded. It is true only when the
// command exits with status 0, so a missing encoder just counts as a failure.
bool Run(const QString &command) {
    return std::system((command + " >/dev/null 2>&1").toLocal8Bit().constData()) == 0;
}

// Returns an empty list when sox cannot make the WAVE file. Otherwise it returns that file plus
// one source per encoder that succeeded.
QStringList MakeSources(const QString &dir) {
    const QString wav = dir + "/src.wav";
    QStringList sources;
    if (!Run("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 4 sine 440"))
        return sources;
    sources << wav;
    const QString meta = " -metadata title=Title -metadata artist=Artist -metadata album=Album ";
    const struct {
        const char *ext;
        QString command;
    } encoders[] = {
        {"mp3", "lame --quiet --tt Title --ta Artist --tl Album " + wav + " " + dir + "/src.mp3"},
        {"flac", "flac --silent -f -T TITLE=Title -o " + dir + "/src.flac " + wav},
        {"wv", "wavpack -q -y -w Title=Title " + wav + " -o " + dir + "/src.wv"},
        {"tta", "ffmpeg -v error -y -i " + wav + " -c:a tta" + meta + dir + "/src.tta"},
        {"wma", "ffmpeg -v error -y -i " + wav + " -c:a wmav2" + meta + dir + "/src.wma"},
        {"ogg", "ffmpeg -v error -y -i " + wav + " -c:a libvorbis" + meta + dir + "/src.ogg"},
    };
    // An encoder that fails or is not installed only leaves its format out of the mix.
    for (const auto &e : encoders)
        if (Run(e.command))
            sources << dir + "/src." + e.ext;

    // A small MIDI file with a tempo change.
    const QByteArray midi = QByteArray::fromHex(
        "4d546864000000060000000101e04d54726b00000015"
        "00ff510307a1208740903c648740803c0000ff2f00");
    // The MIDI source is listed only if the whole byte string was written.
    QFile mid(dir + "/src.mid");
    if (mid.open(QIODevice::WriteOnly) && mid.write(midi) == midi.size())
        sources << mid.fileName();

    // The sample files of the tests (this file's folder is <source>/bench).
    const QString shared =
        QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../tests/data/media/";
    // The optional samples are found relative to this source file's path at build time. They are
    // used only if they exist there.
    for (const char *name : {"mac-399-tagged.ape", "click.mpc"})
        if (QFileInfo::exists(shared + name))
            sources << shared + name;
    return sources;
}

class CMixedFolder {
public:
    CMixedFolder() {
        const QStringList sources = MakeSources(m_dir.path());
        // The sources are copied round-robin, e.g. with 9 sources, f10 copies sources[1]. An empty
        // source list makes no copies.
        for (int i = 0; !sources.isEmpty() && i < kFileCount; ++i) {
            const QString source = sources[i % sources.size()];
            const QString copy =
                QString("%1/f%2.%3").arg(m_dir.path()).arg(i).arg(QFileInfo(source).suffix());
            // A failed copy is simply missing from m_files, so the count falls short of
            // kFileCount.
            if (QFile::copy(source, copy))
                m_files << copy;
        }
    }
    const QStringList &Files() const { return m_files; }

private:
    QTemporaryDir m_dir;
    QStringList m_files;
};

void BM_ReadTags2000Mixed(benchmark::State &state) {
    // The folder is built on the first call only, and the same files are reused by every run. The
    // temporary folder is removed when the process ends.
    static const CMixedFolder folder;
    if (folder.Files().size() != kFileCount) {
        state.SkipWithError("could not generate the sample files");
        return;
    }
    for (auto _ : state) {
        int read = 0;
        for (const QString &path : folder.Files()) {
            TagInfo info;
            read += ReadTagInfo(path, info) ? 1 : 0;
        }
        // Any file whose tags could not be read marks the whole run as skipped.
        if (read != kFileCount)
            state.SkipWithError("a file could not be read");
        benchmark::DoNotOptimize(read);
    }
    state.counters["files"] = kFileCount;
}
// The benchmark runs for at least 3 seconds.
BENCHMARK(BM_ReadTags2000Mixed)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
