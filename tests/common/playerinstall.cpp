/*
 * Lays out a private runnable copy of the player under a test folder by copying build output and
 * source files into it. Each function reports with a boolean whether all its copies succeeded.
 */
#include "tests/common/playerinstall.h"

#include "platform/apppaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

// The target is the file's path with the `from` prefix swapped for toDir: "/s/dark/img/a.png"
// under from "/s/dark" becomes toDir + "/img/a.png". ok accumulates, so every file is still tried
// after a failure; QFile::copy fails when the target exists.
bool CopyTree(const QString &from, const QString &toDir) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    bool ok = true;
    while (it.hasNext()) {
        const QString file = it.next();
        const QString to = toDir + file.mid(from.size());
        QDir().mkpath(QFileInfo(to).path());
        ok = QFile::copy(file, to) && ok;
    }
    return ok;
}

bool InstallPlayerCopy(const QString &root) {
    const QString install = root + "/install/";
    const QString run = root + "/run";
    QDir().mkpath(install + "config");
    QDir().mkpath(run);
    // Both the run folder and the program copy are set to owner-only read, write and execute.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(run, ownerOnly);
    if (!QFile::copy(QString(QV_DIST_DIR) + "/QvTunaro", install + "QvTunaro"))
        return false;
    QFile::setPermissions(install + "QvTunaro", ownerOnly);
    // Portable: the player's settings and caches stay in the test's folder.
    QFile marker(install + kPortableMarkerName);
    // The marker is created empty.
    return marker.open(QIODevice::WriteOnly) &&
           QFile::copy(QString(QV_SOURCE_DIR) + "/dist/config/style.xsl",
                       install + "config/style.xsl");
}

bool InstallSkinAndEngine(const QString &installDir) {
    return CopyTree(QString(QV_SOURCE_DIR) + "/skins/common", installDir + "skins/common") &&
           CopyTree(QString(QV_SOURCE_DIR) + "/skins/dark", installDir + "skins/dark") &&
           QFile::copy(QString(QV_DIST_DIR) + "/libWMFDemux.so", installDir + "libWMFDemux.so") &&
           CopyTree(QString(QV_DIST_DIR) + "/codecs", installDir + "codecs");
}

// The script execs the copy next to it through dirname "$0", whatever the current folder, and
// passes all arguments on. A short write counts as failure.
bool InstallDownloaderUnderTestName(const QString &installDir) {
    QDir().mkpath(installDir);
    const QString copy = installDir + "KettrelUnderTest";
    const QString script = installDir + "Kettrel";
    const QByteArray text = "#!/bin/sh\nexec \"$(dirname \"$0\")/KettrelUnderTest\" \"$@\"\n";
    QFile file(script);
    if (!QFile::copy(QString(QV_DIST_DIR) + "/Kettrel", copy) || !file.open(QIODevice::WriteOnly) ||
        file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
