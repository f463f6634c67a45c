#pragma once
// Parsing of the commands the player's bridge sends to the downloader:
// lines ended by "\r\n" (a lone "\n" is accepted too) in the system ANSI
// code page.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct KettrelDownload {
    QString onlinePath;
    QStringList addresses;
    QList<qint64> lengths;
    QList<bool> wmaFlags;
    QString targetPath;
    bool group = false;
    QByteArray cacheKey;  // as sent (ANSI bytes)
};

enum class KettrelCommandKind {
    Incomplete,  // more bytes are needed; nothing was taken
    Download,
    FileSize,
    IsFinished,
    Unknown,    // a line that starts no known command (taken and ignored)
    Malformed,  // a download command with impossible counts (first line taken)
};

struct KettrelCommand {
    KettrelCommandKind kind = KettrelCommandKind::Incomplete;
    KettrelDownload download;  // for Download
};

// Takes the first complete command from the front of buffer.
KettrelCommand TakeCommand(QByteArray *buffer);
