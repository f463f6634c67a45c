#pragma once
// CStyleHeaderCtrl: the skinned header of a CStyleListCtrl. It fills itself
// with its background colour ("headerBackgroundColor", default #4C5576) and
// its background image ("headerBackground"), draws a divider image
// ("headerDivider") at the left edge of each column and an end image
// ("headerEnd") at each column's right end, and each column title centred
// on one line with an end ellipsis in its font ("headerFont" keys, else the
// list's "font") and colour ("headerTextColor", else "textColor", else
// white), moved down by "headerTopOffset". Its height is "headerHeight",
// else the background image's, else the font's height plus 8. The column
// the list is sorted by carries a small triangle at its right end, pointing
// up for an ascending sort and down for a descending one.
//
// User-interface thread only.

#include "skin/layoutvalues.h"

#include <QHeaderView>

class QPainter;

struct CComponentInfo;
struct CSkinImage;

class CStyleHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    static constexpr ColorRef kDefaultBackground = MakeColorRef(0x4C, 0x55, 0x76);

    explicit CStyleHeaderCtrl(QWidget *parent = nullptr);

    void ApplyStyle(const CComponentInfo &component);
    int HeaderHeight() const { return m_height; }

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;

private:
    static constexpr int kSortMarkWidth = 8;
    void DrawSortMark(QPainter &p, const QRect &box) const;

    ColorRef m_background = kDefaultBackground;
    ColorRef m_textColor = kNoColor;
    CSkinImage *m_backgroundImage = nullptr;
    CSkinImage *m_divider = nullptr;
    CSkinImage *m_end = nullptr;
    const QFont *m_font = nullptr;
    int m_topOffset = 0;
    int m_height = 24;
};
