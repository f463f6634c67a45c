#pragma once
// File kinds and the player's tables of file extensions.
//
// Extensions are written with their leading dot and compared without regard
// to letter case. The tables are built once and never change; every function
// here may be called from any thread.

#include <QString>
#include <QStringList>
#include <QVector>

// One file-type description for file dialogs and file associations.
struct FileTypeDescription {
    QStringList extensions;  // without the dot, e.g. "wma", "asf"
    QString text;
};

// Extensions the player can play (a ".cue" sheet included), in table order.
const QStringList &PlayableExtensions();
// Descriptions of the file types, in table order.
const QVector<FileTypeDescription> &FileTypeDescriptions();
// The open-file dialog's filters: music files, play lists, all files.
QStringList OpenFileDialogFilters();
// Extensions whose tags the user may edit.
const QStringList &TagWritableExtensions();
// Extensions of play-list files the player imports.
const QStringList &PlaylistExtensions();
// The extension of lyric files.
extern const char kLyricExtension[];

// The lower-case extension of a path's file name with its dot (".mp3"), or
// empty. A backslash counts as a folder separator.
QString FileExtension(const QString &path);
bool HasExtension(const QString &path, const QStringList &extensions);

bool IsPlayableFile(const QString &path);
bool IsTagWritableFile(const QString &path);
bool IsPlaylistFile(const QString &path);
// Extension ".cue".
bool IsCueSheet(const QString &path);
// Extension ".idx" or ".seg": a track cached from the online service.
bool IsCachedTrack(const QString &path);

// The kind code (FileKind in taginfo.h) of a file: by its first 16 bytes
// (unscrambled first for ".idx" cache files), then by its extension when no
// magic matched or the file cannot be read.
int DetectFileKind(const QString &path);

// "desc (*.a;*.b)|*.a;*.b|所有文件 (*.*)|*.*||" for extensions ".a", ".b".
QString MakeFileDialogFilter(const QString &description, const QStringList &extensions);
