#pragma once
// CStyleBox: a scrolling container. Child windows go into Content(); the
// content area is inset by "padding"; skinned vertical and horizontal scroll
// bars ("vScrollBarWidth", "hScrollBarHeight" and the scroll bar images)
// show only while the children reach beyond the visible area. The
// background is "backgroundColor" (default #CCCCCC). A line is 20 pixels, a
// page the visible size.
//
// User-interface thread only.

#include "skin/layoutvalues.h"
#include "skin/stylecontrol.h"

#include <QScrollArea>

class CStyleScrollBar;

class CStyleBox : public QScrollArea, public CStyleControl {
    Q_OBJECT
public:
    static constexpr ColorRef kDefaultBackground = MakeColorRef(0xCC, 0xCC, 0xCC);
    static constexpr int kLineStep = 20;

    explicit CStyleBox(QWidget *parent = nullptr);

    void ApplyStyle(const CComponentInfo &component) override;
    QSize NaturalSize() const override { return QSize(); }
    QWidget *Widget() override { return this; }

    // The window that holds the children.
    QWidget *Content() const { return m_content; }
    // Sizes the content to its children (call after adding or moving them).
    void UpdateContentSize();
    CStyleScrollBar *VerticalBar() const;
    CStyleScrollBar *HorizontalBar() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_content;
};
