/*
 * Filters drag and drop events for one window. DraggedPaths extracts cleaned local paths. While
 * dragging, CountAccepted decides whether to accept; on the drop, CollectAccepted expands folders
 * one level, filters the files and hands them to OnDropFiles. CStyleListDropTarget reuses this
 * filter on a list viewport, adds an insertion marker, and records the drop index around the base
 * drop handling.
 */
#include "skin/styledroptarget.h"

#include "skin/stylelistctrl.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

// The window is the QObject parent, so the target lives as long as the window.
CStyleDropTarget::CStyleDropTarget(QWidget *window) : QObject(window), m_window(window) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

QStringList CStyleDropTarget::DraggedPaths(const QMimeData *mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << QDir::cleanPath(url.toLocalFile());
    return paths;
}

bool CStyleDropTarget::AcceptPath(const QString &path) const {
    // With no test set, every path is accepted.
    return !m_accept || m_accept(path);
}

void CStyleDropTarget::OnDropFiles(const QStringList &paths) {
    if (m_drop)
        m_drop(paths);
}

QStringList CStyleDropTarget::Expand(const QString &path) const {
    const QFileInfo info(path);
    // A path that does not exist yields nothing.
    if (!info.isDir())
        return info.exists() ? QStringList{path} : QStringList();
    // The files directly in the folder; subfolders are not entered.
    QStringList files;
    const QDir dir(path);
    // Hidden files are included and subfolders are excluded, sorted by name.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        files << dir.filePath(name);
    return files;
}

int CStyleDropTarget::CountAccepted(const QMimeData *mime) const {
    int count = 0;
    for (const QString &path : DraggedPaths(mime)) {
        // A folder counts once if any file in it is accepted; break stops the scan. Example: a
        // folder holding three accepted files plus one accepted file gives 2.
        if (QFileInfo(path).isDir()) {
            for (const QString &file : Expand(path))
                if (AcceptPath(file)) {
                    ++count;
                    break;
                }
        } else if (AcceptPath(path)) {
            ++count;
        }
    }
    return count;
}

QStringList CStyleDropTarget::CollectAccepted(const QMimeData *mime) const {
    QStringList collected;
    for (const QString &path : DraggedPaths(mime))
        for (const QString &file : Expand(path))
            if (AcceptPath(file))
                collected << file;
    return collected;
}

bool CStyleDropTarget::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (CountAccepted(drag->mimeData()) > 0)
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList files = CollectAccepted(drop->mimeData());
            // Nothing accepted: the drop is ignored and the handler is not called.
            if (files.isEmpty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            OnDropFiles(files);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

CStyleListDropTarget::CStyleListDropTarget(CStyleListCtrl *list)
    : CStyleDropTarget(list->viewport()), m_list(list) {}

int CStyleListDropTarget::DropIndexAt(const QPoint &viewportPos) const {
    return m_list->InsertionIndexAt(viewportPos);
}

bool CStyleListDropTarget::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_list->viewport())
        return CStyleDropTarget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The base decides acceptance first, and the marker follows that result.
            const bool handled = CStyleDropTarget::eventFilter(watched, event);
            auto *drag = static_cast<QDragMoveEvent *>(event);
            m_list->SetInsertionMarker(drag->isAccepted() ? DropIndexAt(drag->position().toPoint())
                                                          : -1);
            return handled;
        }
        case QEvent::DragLeave:
            m_list->SetInsertionMarker(-1);
            return CStyleDropTarget::eventFilter(watched, event);
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            // Called before collecting, so an override can prepare state that AcceptPath uses.
            OnDropStarting(drop->mimeData());
            // Set before the base drop handling calls OnDropFiles and reset after it, so DropIndex
            // is valid only during that call.
            m_dropIndex = DropIndexAt(drop->position().toPoint());
            m_list->SetInsertionMarker(-1);
            const bool handled = CStyleDropTarget::eventFilter(watched, event);
            m_dropIndex = -1;
            return handled;
        }
        default:
            return CStyleDropTarget::eventFilter(watched, event);
    }
}
