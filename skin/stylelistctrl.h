#pragma once
// CStyleListCtrl: a report list (a QTableView over its own rows) painted
// from its style: rows of "lineHeight", even rows in "backgroundColorEven" /
// "textColorEven", odd rows in "backgroundColorOdd" / "textColorOdd", the
// selected rows in "highlightBackgroundColor" / "highlightTextColor", the
// current row framed in "highlightBorderColor", vertical grid lines in
// "splitColor" down to the bottom of the list, cells inset by the left and
// right "padding", the skinned header (CStyleHeaderCtrl) and skinned scroll
// bars of "vScrollBarWidth" and "hScrollBarHeight".
//
// Rows hold one cell per column: data only, text (with an optional font and
// colour of its own) or image (normal, hover, pressed). Clicks, double
// clicks and tips go to overridable hooks. Selected rows can be dragged
// within the list and onto any other CStyleListCtrl: a line in the target's
// odd-row text colour marks the insertion point, the target scrolls when the
// pointer is near its top or bottom edge, and the drop calls the target's
// OnDropRows.
//
// User-interface thread only. Images and fonts of cells belong to the skin
// caches.

#include "skin/layoutvalues.h"
#include "skin/stylecontrol.h"

#include <QBasicTimer>
#include <QPointer>
#include <QTableView>

#include <vector>

class CStyleHeaderCtrl;
class CStyleScrollBar;
class CStyleListModel;
struct CSkinImage;

enum class ListCellKind { Data, Text, Image };
enum ListImageState { kImageNormal = 0, kImageHover = 1, kImagePressed = 2 };

struct StyleListCell {
    ListCellKind kind = ListCellKind::Text;
    QString text;
    CSkinImage *images[3] = {};  // normal, hover, pressed
    int imageState = kImageNormal;
    void *data = nullptr;           // the owner's object for the row (not owned)
    const QFont *font = nullptr;    // nullptr: the list's font
    ColorRef textColor = kNoColor;  // kNoColor: the row's colour
};
using StyleListRow = std::vector<StyleListCell>;

// The insertion index for a point y (viewport pixels): the row under it,
// plus one in the lower half of that row; the row count below the last row;
// 0 above the first.
int ListInsertionIndex(int y, int rowHeight, int scrollOffset, int rowCount);

// Moves the given rows (any order; duplicates and out-of-range indices
// ignored) so that they stand, in their old order, before the element that
// was at insertIndex. Returns the new index of the first moved row (-1 when
// nothing moved).
template <class T>
int MoveListRows(std::vector<T> &items, const std::vector<int> &rows, int insertIndex);

class CStyleListCtrl : public QTableView, public CStyleControl {
    Q_OBJECT
public:
    static constexpr int kDragTimerMs = 250;
    static constexpr int kEdgeMargin = 8;  // auto-scroll zone while dragging

    explicit CStyleListCtrl(QWidget *parent = nullptr);
    ~CStyleListCtrl() override;

    void ApplyStyle(const CComponentInfo &component) override;
    QSize NaturalSize() const override { return QSize(); }
    QWidget *Widget() override { return this; }

    // Columns. align is kTextLeft, kTextCenter or kTextRight.
    int InsertColumn(int index, const QString &title, int align, int width);
    int ColumnCount() const;
    // Rows. A row is padded or cut to the column count.
    int InsertRow(int index, const StyleListRow &row = StyleListRow());
    int AddRow(const StyleListRow &row) { return InsertRow(RowCount(), row); }
    bool DeleteRow(int row);
    void DeleteAllRows();
    int RowCount() const;
    StyleListCell *Cell(int row, int column);
    const StyleListCell *Cell(int row, int column) const;
    void SetCell(int row, int column, const StyleListCell &cell);
    void SetItemText(int row, int column, const QString &text);
    QString ItemText(int row, int column) const;
    // Replaces all rows at once (one model reset).
    void SetRows(std::vector<StyleListRow> rows);
    const std::vector<StyleListRow> &Rows() const;

    std::vector<int> SelectedRows() const;
    void SelectRow(int row, bool addToSelection = false);
    int RowHeight() const { return m_rowHeight; }
    void SetRowHeight(int height);

    // Colours a row is painted with (after the hue).
    QColor RowBackground(int row, bool selected) const;
    QColor RowTextColor(int row, bool selected) const;

    CStyleHeaderCtrl *Header() const { return m_header; }
    CStyleScrollBar *VerticalBar() const;
    CStyleScrollBar *HorizontalBar() const;

    // Row dragging (also driven by tests and renders).
    bool IsDragging() const { return m_dragging; }
    void BeginRowDrag();
    void DragMoveTo(const QPoint &globalPos);
    void DragTimerTick();
    void EndRowDrag(const QPoint &globalPos, bool drop);
    // The insertion index shown in this list, or -1 (set during drags).
    int InsertionMarker() const { return m_insertMarker; }
    void SetInsertionMarker(int index);
    int InsertionIndexAt(const QPoint &viewportPos) const;
    // Whether rows dragged from source are dropped onto one row of this
    // list rather than between rows. Then the marker is the row under the
    // pointer (-1 off the rows), painted in the selected-row colours, and
    // OnDropRows receives that row.
    virtual bool DropsOntoRow(const CStyleListCtrl *source) const;
    bool MarkerOnRow() const { return m_markerOnRow; }
    // The marker a drag from source shows at viewportPos.
    int DropMarkerAt(const QPoint &viewportPos, const CStyleListCtrl *source) const;

    // Hooks. The defaults emit the signals below; OnDropRows moves the rows
    // within this list, or from another list into this one.
    virtual void OnCellClick(int row, int column);
    virtual void OnRowDoubleClick(int row, int column);
    virtual QString RowTip(int row) const;
    virtual void OnDropRows(CStyleListCtrl *source, const std::vector<int> &rows, int insertIndex);

    // Paints one cell (the delegate's work).
    void PaintCell(QPainter &painter, const QRect &rect, int row, int column, bool selected) const;

signals:
    void cellClicked(int row, int column);
    void rowDoubleClicked(int row, int column);
    void rowsDropped(CStyleListCtrl *source, int insertIndex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void updateGeometries() override;

private:
    CStyleListCtrl *ListAt(const QPoint &globalPos) const;
    void ShowDragImage(const QPoint &globalPos);

    CStyleListModel *m_model;
    CStyleHeaderCtrl *m_header;
    int m_rowHeight = 20;
    const QFont *m_font = nullptr;
    ColorRef m_background = kNoColor;
    ColorRef m_evenBackground = kNoColor;
    ColorRef m_oddBackground = kNoColor;
    ColorRef m_evenText = kNoColor;
    ColorRef m_oddText = kNoColor;
    ColorRef m_highlightBackground = kNoColor;
    ColorRef m_highlightText = kNoColor;
    ColorRef m_highlightBorder = kNoColor;
    ColorRef m_split = kNoColor;
    int m_paddingLeft = 0;
    int m_paddingRight = 0;

    QModelIndex m_hoverIndex;
    QPoint m_pressPos;
    bool m_pressOnSelected = false;
    bool m_dragging = false;
    int m_insertMarker = -1;
    bool m_markerOnRow = false;  // the marker names a row, not a gap
    QPointer<CStyleListCtrl> m_dropTarget;
    QBasicTimer m_dragTimer;
    QWidget *m_dragImage = nullptr;
    QPoint m_lastDragPos;
    bool m_cursorOverridden = false;
};

template <class T>
int MoveListRows(std::vector<T> &items, const std::vector<int> &rows, int insertIndex) {
    const int count = int(items.size());
    std::vector<bool> moving(size_t(count), false);
    int moved = 0;
    for (int r : rows)
        if (r >= 0 && r < count && !moving[size_t(r)]) {
            moving[size_t(r)] = true;
            ++moved;
        }
    if (moved == 0)
        return -1;
    insertIndex = insertIndex < 0 ? 0 : (insertIndex > count ? count : insertIndex);
    std::vector<T> kept, taken;
    int target = 0;  // insertion index among the rows that stay
    for (int i = 0; i < count; ++i) {
        if (i == insertIndex)
            target = int(kept.size());
        (moving[size_t(i)] ? taken : kept).push_back(std::move(items[size_t(i)]));
    }
    if (insertIndex == count)
        target = int(kept.size());
    items.clear();
    items.reserve(size_t(count));
    for (int i = 0; i < target; ++i)
        items.push_back(std::move(kept[size_t(i)]));
    for (T &t : taken)
        items.push_back(std::move(t));
    for (size_t i = size_t(target); i < kept.size(); ++i)
        items.push_back(std::move(kept[i]));
    return target;
}
