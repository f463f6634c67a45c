/*
 * Reveals a file through an asynchronous ShowItems call on the session bus. A watcher parented to
 * the application waits for the reply, opens the folder with xdg-open when the call fails, and
 * then deletes itself.
 */
#include "platform/reveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

const int kFileManagerTimeoutMs = 5000;

void OpenFolder(const QString &path) {
    QProcess::startDetached("xdg-open", {QFileInfo(path).absolutePath()});
}

}  // namespace

QString RevealUri(const QString &path) {
    return QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
}

void RevealFile(const QString &path) {
    if (path.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus or an application object no reply could be handled, so the folder is opened
    // right away.
    if (!bus.isConnected() || !QCoreApplication::instance()) {
        OpenFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                       "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{RevealUri(path)} << QString();  // no start-up notification id
    // The call waits at most five seconds; a timeout arrives as an error and so also opens the
    // folder.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [path](QDBusPendingCallWatcher *finished) {
                         if (finished->isError())
                             OpenFolder(path);  // no file manager on the bus, or it refused
                         // deleteLater, not delete, because the watcher is still emitting this
                         // signal.
                         finished->deleteLater();
                     });
}
