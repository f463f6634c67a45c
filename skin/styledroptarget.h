#pragma once
// CStyleDropTarget: takes files dragged from the desktop onto a window. It
// looks only at file lists (text/uri-list with local files). While dragging
// it counts the paths its owner accepts (AcceptPath, for example by file
// type), and offers a drop only when there is one; on the drop it collects
// every accepted path, a dropped folder standing for the files directly in
// it (sorted by name), and hands the list to the owner (OnDropFiles).
//
// The target is an event filter on the window (created with it as parent,
// it accepts drops for it). User-interface thread only.

#include <QObject>
#include <QStringList>

#include <functional>

class CStyleListCtrl;
class QMimeData;
class QPoint;
class QWidget;

class CStyleDropTarget : public QObject {
    Q_OBJECT
public:
    using AcceptTest = std::function<bool(const QString &path)>;
    using DropHandler = std::function<void(const QStringList &paths)>;

    // Accepts every path and hands nothing on until handlers are set.
    explicit CStyleDropTarget(QWidget *window);

    void SetAcceptTest(AcceptTest test) { m_accept = std::move(test); }
    void SetDropHandler(DropHandler handler) { m_drop = std::move(handler); }

    // The local paths of a drag (files and folders as dropped).
    static QStringList DraggedPaths(const QMimeData *mime);
    // How many dragged paths the owner accepts (folders count when they
    // hold an accepted file).
    int CountAccepted(const QMimeData *mime) const;
    // Every accepted file, folders expanded.
    QStringList CollectAccepted(const QMimeData *mime) const;

protected:
    virtual bool AcceptPath(const QString &path) const;
    virtual void OnDropFiles(const QStringList &paths);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList Expand(const QString &path) const;

    QWidget *m_window;
    AcceptTest m_accept;
    DropHandler m_drop;
};

// A drop target on a list control's viewport: while an accepted drag moves
// over the list an insertion marker follows the pointer, and OnDropFiles
// learns the index the files were dropped at (DropIndex).
class CStyleListDropTarget : public CStyleDropTarget {
    Q_OBJECT
public:
    explicit CStyleListDropTarget(CStyleListCtrl *list);

protected:
    // Where files dropped at a viewport point go (-1: at the end). By
    // default the list's insertion index there.
    virtual int DropIndexAt(const QPoint &viewportPos) const;
    // Called at a drop before the files are collected.
    virtual void OnDropStarting(const QMimeData *mime) {}
    // The index of the drop being handled; -1 outside OnDropFiles.
    int DropIndex() const { return m_dropIndex; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CStyleListCtrl *m_list;
    int m_dropIndex = -1;
};
