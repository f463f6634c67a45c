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
    QString lyricsDir;    // default folder for lyric files
    QString downloadDir;  // default download folder
    QString configDir;    // config.xml, playlist.xml, style.xsl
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
    QString tmpDir;         // $TMPDIR (may be empty)
    static PathEnvironment FromProcess();
};

// Computes the paths for a program at modulePath. When the program's folder
// is not writable (a system-wide install), the writable folders (config,
// lyrics, download, cache) move under $XDG_DATA_HOME/QvTunaro/, while the
// read-only ones (skins, codecs, web pages, the style sheet) stay put.
AppPaths ComputeAppPaths(const QString &modulePath, const PathEnvironment &env,
                         bool installDirWritable);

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
