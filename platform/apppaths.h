#pragma once
// The player's data paths. Computed once per process from the location of
// the running program and the environment; directories end with '/'.

#include <QString>

struct AppPaths {
    QString modulePath;   // full path of the running program
    QString installDir;   // folder of the program (read-only files live here)
    QString userDataDir;  // $XDG_CONFIG_HOME/QvTunaro/
    QString tempDir;      // $TMPDIR or /tmp/
    QString webUiDir;     // installDir + "data/webui/"
    QString codecsDir;    // installDir + "codecs/"
    QString skinsDir;     // installDir + "skins/"
    // The user's writable folders: beside the program when it is portable,
    // else the XDG base folders of the user.
    QString lyricsDir;    // default folder for lyric files
    QString downloadDir;  // default download folder
    QString configDir;    // config.xml, perUserConfig.xml, playlist.xml
    QString cacheDir;     // cache files and crash dumps

    // The indenting style sheet ships with the program, so it is read from
    // the install folder even when the writable folders live elsewhere.
    QString styleSheetPath() const { return installDir + "config/style.xsl"; }
    QString globalIniPath() const { return installDir + "global.ini"; }
};

// Environment the paths are computed from; tests pass their own.
struct PathEnvironment {
    QString home;           // $HOME
    QString xdgConfigHome;  // $XDG_CONFIG_HOME (may be empty)
    QString xdgDataHome;    // $XDG_DATA_HOME (may be empty)
    QString xdgCacheHome;   // $XDG_CACHE_HOME (may be empty)
    QString tmpDir;         // $TMPDIR (may be empty)
    static PathEnvironment FromProcess();
};

// Computes the paths for a program at modulePath. A portable program keeps
// its writable folders (config, lyrics, download, cache) in its own folder.
// Otherwise they follow the XDG base folders, per user: config beside the
// account files in $XDG_CONFIG_HOME/QvTunaro/, lyrics and download in
// $XDG_DATA_HOME/QvTunaro/, the cache in $XDG_CACHE_HOME/QvTunaro/. The
// read-only files (skins, codecs, web pages, the style sheet, global.ini)
// stay in the program's folder either way.
AppPaths ComputeAppPaths(const QString &modulePath, const PathEnvironment &env, bool portable);

// A file of this name in the program's folder makes the program portable.
extern const char kPortableMarkerName[];

// Moves what an older install wrote into the program's folder ("config/"
// except the style sheet, "lyrics/", "download/", "cache/") to the user's
// folders of paths, once: a moved file is gone from the program's folder
// (one the user may not change keeps a copy). A file already present at its
// new place is kept there and the old one left where it was, so nothing is
// lost. In the moved XML files, texts that
// named the old folders name the new ones. Nothing to do when portable.
// Call it only while no other player of the user runs.
void MoveFilesLeftInInstallDir(const AppPaths &paths);

// The process-wide paths of the running program (computed on first use).
const AppPaths &Paths();

// Makes dir (and its parents) exist. Returns false when it cannot be created.
bool EnsureDir(const QString &dir);

// The folder name of an account inside the config folder: path separators
// and NUL become "_", and "." or ".." become underscores, so every file of
// the account lies directly inside the config folder.
QString AccountFolderName(const QString &accountName);

// Appends '/' to a folder path when it has none.
QString WithTrailingSlash(const QString &dir);
