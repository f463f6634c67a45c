#pragma once
// A private copy of the built player for tests that run it as a process:
// under root, "install/" holds the program (so its install folder, config
// and caches are the test's own) and "run/" is a private runtime folder.
// The real build output is never touched.

#include <QString>

// Copies every file below `from` into `toDir` (made as needed); false when
// a file cannot be copied.
bool CopyTree(const QString &from, const QString &toDir);

// Lays out root/install/ with the program and its style sheet, marked
// portable (so config/, cache/... are written there), and a private
// root/run/. False when a file cannot be copied.
bool InstallPlayerCopy(const QString &root);

// Adds the dark skin with "common", and the engine's libraries (Windows
// Media demultiplexer, codecs), which the main window needs to start.
bool InstallSkinAndEngine(const QString &installDir);

// Puts the built downloader into installDir where the download bridge starts
// it: "Kettrel" is a script that runs a copy named "KettrelUnderTest". Every
// player start on the machine ends the user's processes named "Kettrel"
// (stale downloaders), including the downloader of a test running beside it
// in another test run; under its other name the test's downloader is not
// among them. False when a file cannot be written.
bool InstallDownloaderUnderTestName(const QString &installDir);
