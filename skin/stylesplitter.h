#pragma once
// CStyleSplitter: a bar between two panes drawn as a start cap
// ("splitterStart"), a stretched middle ("splitterMiddle") and an end cap
// ("splitterEnd"). A vertical bar ("vertical" true) stands between a left
// and a right pane, a horizontal one between a top and a bottom pane.
// Dragging it moves the split: the bar moves, the first pane ends at the
// bar and the second begins after it; each pane keeps at least "minPane"
// pixels (default 20). The owner hears of it through splitMoved.
//
// User-interface thread only.

#include "skin/stylecontrol.h"

#include <QPointer>
#include <QWidget>

struct CSkinImage;

class CStyleSplitter : public QWidget, public CStyleControl {
    Q_OBJECT
public:
    static constexpr int kDefaultMinPane = 20;

    explicit CStyleSplitter(QWidget *parent = nullptr);

    void ApplyStyle(const CComponentInfo &component) override;
    QSize NaturalSize() const override;
    QWidget *Widget() override { return this; }

    void SetPanes(QWidget *first, QWidget *second);
    bool IsVertical() const { return m_vertical; }
    void SetVertical(bool vertical);
    // Moves the bar's start to pos (parent coordinates, along the axis),
    // held so that both panes keep their minimum; resizes the panes.
    void MoveSplit(int pos);
    int SplitPosition() const;

signals:
    void splitMoved(int pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_second;
    CSkinImage *m_start = nullptr;
    CSkinImage *m_middle = nullptr;
    CSkinImage *m_end = nullptr;
    bool m_vertical = true;
    int m_minPane = kDefaultMinPane;
    bool m_dragging = false;
    int m_grab = 0;
};
