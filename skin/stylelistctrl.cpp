/*
 * Implements a skinned row list on QTableView. Rows of cells live in a private table model, one
 * StyleListRow per row with one cell per column. A delegate passes every cell to PaintCell, so all
 * drawing uses the list's own colours. Every change to rows or columns goes through the model's
 * begin and end calls, which keeps the view, the selection and the header in step. paintEvent adds
 * column split lines, a frame around the current selected row and the drop marker. Row dragging is
 * done by hand: a press on a selected row can start it, moves and a timer update the target list's
 * marker, and the release hands the rows to the target's OnDropRows.
 */
#include "skin/stylelistctrl.h"

#include "skin/style.h"
#include "skin/styleheaderctrl.h"
#include "skin/stylescrollbar.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimerEvent>
#include <QToolTip>

#include <algorithm>

// Maps a viewport y to the gap before which a dropped row would go. With rowHeight 20, offset 30
// and y 15, contentY is 45, giving row 2 with a remainder of 5, which is under half a row, so the
// result is 2. At y 27 the remainder is 17, so the result is 3. A point above the content gives 0
// and a point past the last row gives rowCount. A non-positive height or an empty list gives 0.
int ListInsertionIndex(int y, int rowHeight, int scrollOffset, int rowCount) {
    if (rowHeight <= 0 || rowCount <= 0)
        return 0;
    const int contentY = y + scrollOffset;
    if (contentY < 0)
        return 0;
    const int row = contentY / rowHeight;
    if (row >= rowCount)
        return rowCount;
    return contentY % rowHeight >= rowHeight / 2 ? row + 1 : row;
}

// The rows and columns behind the view. Painting reads the cells through
// the list, so the model only answers what the view asks for layout.
class CStyleListModel : public QAbstractTableModel {
public:
    // Holds a column's title for the header and the alignment code that PaintCell reads.
    struct Column {
        QString title;
        int align = kTextLeft;
    };
    std::vector<Column> columns;
    std::vector<StyleListRow> rows;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(columns.size());
    }
    // Only the display role returns text; every other role gets an empty QVariant.
    QVariant data(const QModelIndex &index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return rows[size_t(index.row())][size_t(index.column())].text;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= int(columns.size()))
            return QVariant();
        return columns[size_t(section)].title;
    }
    // Every cell is enabled and selectable, and none is editable.
    Qt::ItemFlags flags(const QModelIndex &) const override {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    // Pads a row with empty cells, or cuts it, to the column count. This keeps the rule that each
    // row has exactly one cell per column, which data and Cell depend on when they index.
    void Fit(StyleListRow &row) const { row.resize(columns.size()); }

    // These wrappers let the list reach the model's protected notifications. Each begin must come
    // before the matching change to rows or columns, and each end after it.
    void BeginInsertRows(int first, int last) { beginInsertRows(QModelIndex(), first, last); }
    void EndInsertRows() { endInsertRows(); }
    void BeginRemoveRows(int first, int last) { beginRemoveRows(QModelIndex(), first, last); }
    void EndRemoveRows() { endRemoveRows(); }
    void BeginInsertColumns(int first, int last) { beginInsertColumns(QModelIndex(), first, last); }
    void EndInsertColumns() { endInsertColumns(); }
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    // Signals one changed cell, so that the view repaints only that cell.
    void CellChanged(int row, int column) {
        const QModelIndex i = index(row, column);
        emit dataChanged(i, i);
    }
};

namespace {

class CStyleListDelegate : public QStyledItemDelegate {
public:
    explicit CStyleListDelegate(CStyleListCtrl *list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // The selected flag comes from the view's option state; PaintCell does the rest.
        m_list->PaintCell(*painter, option.rect, index.row(), index.column(),
                          option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        // The width of 80 is only nominal, because columns have their own widths; the height
        // follows the list's row height.
        return QSize(80, m_list->RowHeight());
    }

private:
    CStyleListCtrl *m_list;
};

// The image that follows the pointer during a row drag: bitmap resource 133
// for one row, 134 for several; a drawn stand-in when the program has none.
class CDragImageWindow : public QWidget {
public:
    // The frameless tool-tip window ignores input and is shown without activation, so the drag
    // keeps the pointer and the focus where they were.
    explicit CDragImageWindow(int rowCount)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        if (CSkinImage *bitmap = GetBitmapResource(rowCount > 1 ? 134 : 133)) {
            m_image = bitmap->image;
        } else {
            m_image = QImage(rowCount > 1 ? 26 : 20, 18, QImage::Format_ARGB32);
            m_image.fill(Qt::transparent);
            QPainter p(&m_image);
            // With several rows, the back page at (6, 3) is drawn first and the front page at (0,
            // 0) over it; the two fit in the 26 by 18 image.
            for (int i = rowCount > 1 ? 1 : 0; i >= 0; --i) {
                const QRect page(i * 6, i * 3, 18, 14);
                p.fillRect(page, QColor(255, 255, 255, 220));
                p.setPen(QColor(80, 80, 80));
                p.drawRect(page.adjusted(0, 0, -1, -1));
            }
        }
        // The window takes exactly the image's size.
        setFixedSize(m_image.size());
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, m_image); }

private:
    QImage m_image;
};

}  // namespace

CStyleListCtrl::CStyleListCtrl(QWidget *parent)
    : QTableView(parent), m_model(new CStyleListModel), m_header(new CStyleHeaderCtrl(this)) {
    // Giving the model the list as parent ties its lifetime to the list.
    m_model->setParent(this);
    setModel(m_model);
    setHorizontalHeader(m_header);
    setItemDelegate(new CStyleListDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The hosted bars are the ones that VerticalBar and HorizontalBar later cast back to
    // CStyleScrollBarHost.
    setVerticalScrollBar(new CStyleScrollBarHost(Qt::Vertical, this));
    setHorizontalScrollBar(new CStyleScrollBarHost(Qt::Horizontal, this));
    verticalHeader()->hide();
    // A hidden vertical header with fixed sections and a minimum of 1 lets SetRowHeight alone
    // decide the row height, down to 1 pixel.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_header->setStretchLastSection(false);
    // Mouse tracking makes mouseMoveEvent run with no button down, which the hover image needs.
    setMouseTracking(true);
    // Passes the initial height to the vertical header and the scroll steps.
    SetRowHeight(m_rowHeight);
}

CStyleListCtrl::~CStyleListCtrl() {
    // Removes the image left by an unfinished drag and pops the cursor that BeginRowDrag pushed,
    // so the application's cursor stack stays balanced.
    delete m_dragImage;
    if (m_cursorOverridden)
        QApplication::restoreOverrideCursor();
}

CStyleScrollBar *CStyleListCtrl::VerticalBar() const {
    // The cast holds only as long as the bar installed in the constructor stays in place.
    return static_cast<CStyleScrollBarHost *>(verticalScrollBar())->Bar();
}

CStyleScrollBar *CStyleListCtrl::HorizontalBar() const {
    return static_cast<CStyleScrollBarHost *>(horizontalScrollBar())->Bar();
}

void CStyleListCtrl::ApplyStyle(const CComponentInfo &c) {
    // The font is kept when the component has none. The colours below, by contrast, are reset on
    // every call.
    if (const QFont *font = StyleFont(c, QStringLiteral("font")))
        m_font = font;
    m_background = StyleColor(c, QStringLiteral("backgroundColor"));
    m_evenBackground = StyleColor(c, QStringLiteral("backgroundColorEven"));
    m_oddBackground = StyleColor(c, QStringLiteral("backgroundColorOdd"));
    m_evenText = StyleColor(c, QStringLiteral("textColorEven"));
    m_oddText = StyleColor(c, QStringLiteral("textColorOdd"));
    m_highlightBackground = StyleColor(c, QStringLiteral("highlightBackgroundColor"));
    m_highlightText = StyleColor(c, QStringLiteral("highlightTextColor"));
    m_highlightBorder = StyleColor(c, QStringLiteral("highlightBorderColor"));
    m_split = StyleColor(c, QStringLiteral("splitColor"));
    const ColorRef text = StyleColor(c, QStringLiteral("textColor"));
    // Each row's text colour falls back to the common "textColor" when the component has no
    // per-parity colour.
    if (m_evenText == kNoColor)
        m_evenText = text;
    if (m_oddText == kNoColor)
        m_oddText = text;
    const StyleBox padding = StyleBoxValue(c, QStringLiteral("padding"));
    m_paddingLeft = padding.left;
    m_paddingRight = padding.right;
    const int lineHeight = StyleUInt(c, QStringLiteral("lineHeight"));
    // Without a positive "lineHeight", a font 15 pixels high gives rows 21 pixels high.
    SetRowHeight(lineHeight > 0 ? lineHeight
                                : QFontMetrics(m_font ? *m_font : font()).height() + 6);
    m_header->ApplyStyle(c);
    VerticalBar()->ApplyStyle(c);
    HorizontalBar()->ApplyStyle(c);
    QPalette pal = viewport()->palette();
    // Setting the palette's Base to the list colour, or else to the even-row colour, makes the
    // space below the last row match the rows.
    const ColorRef fill = m_background != kNoColor ? m_background : m_evenBackground;
    if (fill != kNoColor)
        pal.setColor(QPalette::Base, ColorRefToQColor(fill));
    viewport()->setPalette(pal);
    setPalette(pal);
    MarkStyled();
    // The bars may have a new breadth: lay the scroll area out again.
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::sendEvent(this, &relayout);
    updateGeometries();
    viewport()->update();
}

void CStyleListCtrl::SetRowHeight(int height) {
    // The height is kept at 1 or more, which also keeps the division in updateGeometries valid.
    m_rowHeight = std::max(1, height);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    updateGeometries();
}

void CStyleListCtrl::updateGeometries() {
    QTableView::updateGeometries();
    // A line is a row, a page the rows that fit.
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep(m_rowHeight);
    // One arrow step scrolls one row. A page is the whole rows that fit: a 105-pixel viewport with
    // 20-pixel rows gives 100. A viewport shorter than one row still pages by one row.
    bar->setPageStep(std::max(m_rowHeight, viewport()->height() / m_rowHeight * m_rowHeight));
}

int CStyleListCtrl::InsertColumn(int index, const QString &title, int align, int width) {
    // Out-of-range indexes are clamped to 0..ColumnCount. Each existing row gets an empty cell at
    // the same position, so every row keeps one cell per column.
    index = std::clamp(index, 0, ColumnCount());
    m_model->BeginInsertColumns(index, index);
    m_model->columns.insert(m_model->columns.begin() + index, {title, align});
    for (StyleListRow &row : m_model->rows)
        row.insert(row.begin() + index, StyleListCell());
    m_model->EndInsertColumns();
    setColumnWidth(index, width);
    return index;
}

int CStyleListCtrl::ColumnCount() const {
    return int(m_model->columns.size());
}

int CStyleListCtrl::InsertRow(int index, const StyleListRow &row) {
    index = std::clamp(index, 0, RowCount());
    // The caller's row is copied and fitted, so extra cells are dropped and missing ones are added
    // as empty.
    StyleListRow fitted = row;
    m_model->Fit(fitted);
    m_model->BeginInsertRows(index, index);
    m_model->rows.insert(m_model->rows.begin() + index, std::move(fitted));
    m_model->EndInsertRows();
    return index;
}

bool CStyleListCtrl::DeleteRow(int row) {
    // Out-of-range rows are ignored and return false.
    if (row < 0 || row >= RowCount())
        return false;
    m_model->BeginRemoveRows(row, row);
    m_model->rows.erase(m_model->rows.begin() + row);
    m_model->EndRemoveRows();
    return true;
}

void CStyleListCtrl::DeleteAllRows() {
    SetRows({});
}

void CStyleListCtrl::SetRows(std::vector<StyleListRow> rows) {
    // Rows are fitted before the reset so the model never exposes a row of the wrong length.
    for (StyleListRow &row : rows)
        m_model->Fit(row);
    m_model->BeginReset();
    m_model->rows = std::move(rows);
    m_model->EndReset();
}

const std::vector<StyleListRow> &CStyleListCtrl::Rows() const {
    return m_model->rows;
}

int CStyleListCtrl::RowCount() const {
    return int(m_model->rows.size());
}

// Any out-of-range row or column gives null, which the setters and ItemText treat as "nothing to
// do".
StyleListCell *CStyleListCtrl::Cell(int row, int column) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return nullptr;
    return &m_model->rows[size_t(row)][size_t(column)];
}

const StyleListCell *CStyleListCtrl::Cell(int row, int column) const {
    return const_cast<CStyleListCtrl *>(this)->Cell(row, column);
}

void CStyleListCtrl::SetCell(int row, int column, const StyleListCell &cell) {
    if (StyleListCell *target = Cell(row, column)) {
        *target = cell;
        m_model->CellChanged(row, column);
    }
}

void CStyleListCtrl::SetItemText(int row, int column, const QString &text) {
    if (StyleListCell *target = Cell(row, column)) {
        target->text = text;
        m_model->CellChanged(row, column);
    }
}

QString CStyleListCtrl::ItemText(int row, int column) const {
    const StyleListCell *cell = Cell(row, column);
    return cell ? cell->text : QString();
}

// With whole-row selection, selectedRows gives one index per selected row. These come in no fixed
// order, so they are sorted ascending.
std::vector<int> CStyleListCtrl::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CStyleListCtrl::SelectRow(int row, bool addToSelection) {
    if (row < 0 || row >= RowCount())
        return;
    const QModelIndex index = m_model->index(row, 0);
    // Making column 0 current with the Rows flag selects the whole row. ClearAndSelect replaces
    // the selection, while Select adds to it.
    auto flags = QItemSelectionModel::Rows | (addToSelection ? QItemSelectionModel::Select
                                                             : QItemSelectionModel::ClearAndSelect);
    selectionModel()->setCurrentIndex(index, flags);
}

// The fallback order is the highlight colour for a selected row, then the even or odd colour, then
// the list colour. PaintCell fills only when the result is a valid colour.
QColor CStyleListCtrl::RowBackground(int row, bool selected) const {
    ColorRef color = kNoColor;
    if (selected)
        color = m_highlightBackground;
    if (color == kNoColor)
        color = row % 2 == 0 ? m_evenBackground : m_oddBackground;
    if (color == kNoColor)
        color = m_background;
    return ColorRefToQColor(color);
}

QColor CStyleListCtrl::RowTextColor(int row, bool selected) const {
    ColorRef color = kNoColor;
    if (selected)
        color = m_highlightText;
    if (color == kNoColor)
        color = row % 2 == 0 ? m_evenText : m_oddText;
    return color == kNoColor ? QColor(Qt::black) : ColorRefToQColor(color);
}

void CStyleListCtrl::PaintCell(QPainter &painter, const QRect &rect, int row, int column,
                               bool selected) const {
    // When a drop marks a row rather than a gap, that row is drawn as if selected.
    if (m_markerOnRow && row == m_insertMarker)
        selected = true;
    const QColor background = RowBackground(row, selected);
    if (background.isValid())
        painter.fillRect(rect, background);
    const StyleListCell *cell = Cell(row, column);
    if (!cell)
        return;
    if (cell->kind == ListCellKind::Image) {
        int state = cell->imageState;
        // The hover image replaces only the normal state; a pressed image stays as it is.
        if (state == kImageNormal && m_hoverIndex.row() == row && m_hoverIndex.column() == column)
            state = kImageHover;
        // When the image for a state is missing, the normal image is used instead.
        CSkinImage *image = cell->images[state] ? cell->images[state] : cell->images[kImageNormal];
        if (image) {
            const QRect r(QPoint(0, 0), image->Size());
            // Moving the image's rectangle by the difference between the two centres centres it in
            // the cell.
            painter.drawImage(r.translated(rect.center() - r.center()).topLeft(), image->image);
        }
        // A pressed image shows once, then the cell is normal again.
        if (cell->imageState == kImagePressed)
            const_cast<StyleListCell *>(cell)->imageState = kImageNormal;
        return;
    }
    // Only text cells with text draw anything further.
    if (cell->kind != ListCellKind::Text || cell->text.isEmpty())
        return;
    const QFont *font = cell->font ? cell->font : m_font;
    if (font)
        painter.setFont(*font);
    painter.setPen(cell->textColor != kNoColor ? ColorRefToQColor(cell->textColor)
                                               : RowTextColor(row, selected));
    // Padding applies only on the left and right; the text is centred vertically.
    const QRect textRect = rect.adjusted(m_paddingLeft, 0, -m_paddingRight, 0);
    const int align = m_model->columns[size_t(column)].align;
    // Any alignment code other than centre or right means left.
    const Qt::Alignment h = align == kTextCenter  ? Qt::AlignHCenter
                            : align == kTextRight ? Qt::AlignRight
                                                  : Qt::AlignLeft;
    painter.drawText(
        textRect, int(h | Qt::AlignVCenter | Qt::TextSingleLine),
        painter.fontMetrics().elidedText(cell->text, Qt::ElideRight, textRect.width()));
}

void CStyleListCtrl::paintEvent(QPaintEvent *event) {
    // The base class paints the cells through the delegate first; everything after is drawn over
    // them.
    QTableView::paintEvent(event);
    QPainter p(viewport());
    const int viewHeight = viewport()->height();
    int right = 0;
    if (m_split != kNoColor) {
        p.setPen(ColorRefToQColor(m_split));
        // Each split line sits on the last pixel of its column, walked in visual order. For a
        // column at 0 with width 100, the line is at x 99 and right becomes 100.
        for (int visual = 0; visual < ColumnCount(); ++visual) {
            const int logical = m_header->logicalIndex(visual);
            const int x = columnViewportPosition(logical) + columnWidth(logical) - 1;
            right = std::max(right, x + 1);
            if (x >= 0 && x < viewport()->width())
                p.drawLine(x, 0, x, viewHeight);
        }
    } else {
        // Without split lines, right is still needed as the edge of the last column for the
        // selection frame.
        for (int c = 0; c < ColumnCount(); ++c)
            right = std::max(right, columnViewportPosition(c) + columnWidth(c));
    }
    const QModelIndex current = currentIndex();
    // The frame is drawn only when the current row is selected and the skin gave a border colour.
    if (current.isValid() && m_highlightBorder != kNoColor &&
        selectionModel()->isRowSelected(current.row(), QModelIndex())) {
        p.setPen(ColorRefToQColor(m_highlightBorder));
        p.setBrush(Qt::NoBrush);
        // The frame covers the columns, capped at the viewport width. With no columns, right stays
        // 0 and the frame spans the viewport.
        const int frameWidth =
            right > 0 ? std::min(right, viewport()->width()) : viewport()->width();
        p.drawRect(QRect(0, rowViewportPosition(current.row()), frameWidth, m_rowHeight)
                       .adjusted(0, 0, -1, -1));
    }
    if (m_insertMarker >= 0 && !m_markerOnRow) {
        // The line sits at the top of row m_insertMarker in viewport pixels. Index 3 with 20-pixel
        // rows and offset 30 gives y 30. Clamping keeps a marker past the last visible row on
        // screen.
        const int y = std::clamp(m_insertMarker * m_rowHeight - verticalOffset(), 0,
                                 std::max(0, viewHeight - 1));
        // The marker takes the odd-row text colour, or black.
        p.setPen(ColorRefToQColor(m_oddText != kNoColor ? m_oddText : MakeColorRef(0, 0, 0)));
        p.drawLine(0, y, viewport()->width(), y);
    }
}

int CStyleListCtrl::InsertionIndexAt(const QPoint &viewportPos) const {
    return ListInsertionIndex(viewportPos.y(), m_rowHeight, verticalOffset(), RowCount());
}

void CStyleListCtrl::SetInsertionMarker(int index) {
    // An unchanged marker is not repainted.
    if (index == m_insertMarker)
        return;
    m_insertMarker = index;
    viewport()->update();
}

// This function returns false, so DropMarkerAt here always marks a gap between rows.
bool CStyleListCtrl::DropsOntoRow(const CStyleListCtrl *) const {
    return false;
}

int CStyleListCtrl::DropMarkerAt(const QPoint &viewportPos, const CStyleListCtrl *source) const {
    if (!DropsOntoRow(source))
        return InsertionIndexAt(viewportPos);
    const int row = rowAt(viewportPos.y());
    // In row mode, a point below the last row gives -1, which EndRowDrag treats as no drop.
    return row >= 0 && row < RowCount() ? row : -1;
}

void CStyleListCtrl::mousePressEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    m_pressPos = pos;
    // Only a plain left press on an already selected row can start a drag.
    m_pressOnSelected = event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
                        index.isValid() &&
                        selectionModel()->isRowSelected(index.row(), QModelIndex());
    // A left press on an image cell shows its pressed image once; PaintCell then puts the cell
    // back to normal.
    if (StyleListCell *cell = index.isValid() ? Cell(index.row(), index.column()) : nullptr)
        if (cell->kind == ListCellKind::Image && event->button() == Qt::LeftButton) {
            cell->imageState = kImagePressed;
            viewport()->update(visualRect(index));
        }
    // A press on a selected row keeps the selection so that it can be
    // dragged; the release selects the row alone.
    if (m_pressOnSelected) {
        // Skipping the base press keeps a multi-row selection intact, so the focus the base would
        // have set is set here.
        setFocus(Qt::MouseFocusReason);
        return;
    }
    QTableView::mousePressEvent(event);
}

void CStyleListCtrl::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    // While dragging, moves feed only the drag.
    if (m_dragging) {
        DragMoveTo(event->globalPosition().toPoint());
        return;
    }
    if (m_pressOnSelected && (event->buttons() & Qt::LeftButton)) {
        // A drag starts once the pointer travels the platform's drag distance. Before that, the
        // move is still taken here, so the base cannot begin a rubber-band selection.
        if ((pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            BeginRowDrag();
            DragMoveTo(event->globalPosition().toPoint());
        }
        return;
    }
    const QModelIndex hover = indexAt(pos);
    // Repainting the old and new cells switches their hover images.
    if (hover != m_hoverIndex) {
        const QModelIndex old = m_hoverIndex;
        m_hoverIndex = hover;
        if (old.isValid())
            viewport()->update(visualRect(old));
        if (hover.isValid())
            viewport()->update(visualRect(hover));
    }
    QTableView::mouseMoveEvent(event);
}

void CStyleListCtrl::mouseReleaseEvent(QMouseEvent *event) {
    // A release during a drag drops the rows and emits no cell click.
    if (m_dragging) {
        EndRowDrag(event->globalPosition().toPoint(), true);
        m_pressOnSelected = false;
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    // A press on a selected row that never became a drag now selects that row alone.
    if (m_pressOnSelected) {
        m_pressOnSelected = false;
        if (index.isValid())
            selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        QTableView::mouseReleaseEvent(event);
    }
    // The click goes out after the selection is updated, on either path.
    if (index.isValid() && event->button() == Qt::LeftButton)
        OnCellClick(index.row(), index.column());
}

void CStyleListCtrl::mouseDoubleClickEvent(QMouseEvent *event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // The base runs first so the selection is up to date when OnRowDoubleClick sees it.
    QTableView::mouseDoubleClickEvent(event);
    if (index.isValid() && event->button() == Qt::LeftButton)
        OnRowDoubleClick(index.row(), index.column());
}

void CStyleListCtrl::leaveEvent(QEvent *event) {
    // When the pointer leaves, the hovered cell is repainted so its hover image goes away.
    if (m_hoverIndex.isValid()) {
        viewport()->update(visualRect(m_hoverIndex));
        m_hoverIndex = QModelIndex();
    }
    QTableView::leaveEvent(event);
}

bool CStyleListCtrl::viewportEvent(QEvent *event) {
    // Tips come per row from RowTip; an empty tip hides any tip showing. Returning true keeps the
    // base class from showing a tip of its own.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos().y());
        const QString tip = row >= 0 ? RowTip(row) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QTableView::viewportEvent(event);
}

void CStyleListCtrl::timerEvent(QTimerEvent *event) {
    // Only the drag timer is handled here; other timers go to the base.
    if (event->timerId() == m_dragTimer.timerId()) {
        DragTimerTick();
        return;
    }
    QTableView::timerEvent(event);
}

CStyleListCtrl *CStyleListCtrl::ListAt(const QPoint &globalPos) const {
    // Walks up from the widget under the pointer to the nearest CStyleListCtrl. If the pointer is
    // on that list's header or bars rather than its viewport, the result is null and no list
    // further up is tried.
    for (QWidget *w = QApplication::widgetAt(globalPos); w; w = w->parentWidget())
        if (auto *list = qobject_cast<CStyleListCtrl *>(w))
            return list->viewport()->rect().contains(list->viewport()->mapFromGlobal(globalPos))
                       ? list
                       : nullptr;
    return nullptr;
}

void CStyleListCtrl::ShowDragImage(const QPoint &globalPos) {
    if (!m_dragImage)
        return;
    // The image sits below and right of the pointer.
    m_dragImage->move(globalPos + QPoint(10, 14));
    m_dragImage->show();
}

void CStyleListCtrl::BeginRowDrag() {
    const std::vector<int> rows = SelectedRows();
    // An empty selection or a drag already under way makes this a no-op.
    if (rows.empty() || m_dragging)
        return;
    m_dragging = true;
    // Grabbing the mouse sends every move and the release to this viewport, even over another list
    // or outside the window.
    viewport()->grabMouse();
    // The timer keeps auto-scrolling running while the pointer stands still.
    m_dragTimer.start(kDragTimerMs, this);
    m_dragImage = new CDragImageWindow(int(rows.size()));
    // The flag records that exactly one cursor was pushed, so that EndRowDrag or the destructor
    // pops it exactly once.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    m_cursorOverridden = true;
}

void CStyleListCtrl::DragMoveTo(const QPoint &globalPos) {
    if (!m_dragging)
        return;
    m_lastDragPos = globalPos;
    CStyleListCtrl *target = ListAt(globalPos);
    // Leaving a list clears that list's marker before the new target is set.
    if (target != m_dropTarget && m_dropTarget)
        m_dropTarget->SetInsertionMarker(-1);
    m_dropTarget = target;
    if (target) {
        // The target decides whether its marker is a row or a gap, and computes it from the
        // pointer position.
        target->m_markerOnRow = target->DropsOntoRow(this);
        target->SetInsertionMarker(
            target->DropMarkerAt(target->viewport()->mapFromGlobal(globalPos), this));
    }
    if (m_cursorOverridden)
        QApplication::changeOverrideCursor(target ? Qt::ArrowCursor : Qt::ForbiddenCursor);
    ShowDragImage(globalPos);
}

void CStyleListCtrl::DragTimerTick() {
    CStyleListCtrl *target = m_dropTarget;
    if (!m_dragging || !target)
        return;
    const QPoint pos = target->viewport()->mapFromGlobal(m_lastDragPos);
    QScrollBar *bar = target->verticalScrollBar();
    // Within kEdgeMargin of the top or bottom, each tick scrolls the target one row. The marker is
    // then recomputed, because different rows now lie under the pointer.
    if (pos.y() < kEdgeMargin)
        bar->setValue(bar->value() - target->m_rowHeight);
    else if (pos.y() >= target->viewport()->height() - kEdgeMargin)
        bar->setValue(bar->value() + target->m_rowHeight);
    target->SetInsertionMarker(target->DropMarkerAt(pos, this));
}

void CStyleListCtrl::EndRowDrag(const QPoint &globalPos, bool drop) {
    if (!m_dragging)
        return;
    // A final move makes the target and its marker match the release position.
    DragMoveTo(globalPos);
    // QPointer becomes null if the target list is destroyed before it is used below.
    QPointer<CStyleListCtrl> target = m_dropTarget;
    // The marker and the selection are read before the cleanup below clears the marker.
    const int index = target ? target->m_insertMarker : -1;
    const std::vector<int> rows = SelectedRows();
    m_dragging = false;
    m_dragTimer.stop();
    viewport()->releaseMouse();
    delete m_dragImage;
    m_dragImage = nullptr;
    if (m_cursorOverridden) {
        QApplication::restoreOverrideCursor();
        m_cursorOverridden = false;
    }
    if (target) {
        target->SetInsertionMarker(-1);
        target->m_markerOnRow = false;
    }
    m_dropTarget = nullptr;
    // Rows are dropped only when asked, onto an existing list, at a valid marker.
    if (drop && target && index >= 0)
        target->OnDropRows(this, rows, index);
}

void CStyleListCtrl::OnCellClick(int row, int column) {
    emit cellClicked(row, column);
}

void CStyleListCtrl::OnRowDoubleClick(int row, int column) {
    emit rowDoubleClicked(row, column);
}

QString CStyleListCtrl::RowTip(int) const {
    return QString();
}

void CStyleListCtrl::OnDropRows(CStyleListCtrl *source, const std::vector<int> &dragged,
                                int insertIndex) {
    // Sorting and removing duplicates gives ascending, unique source rows.
    std::vector<int> rows = dragged;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (!source || rows.empty())
        return;
    int first = -1;
    int count = 0;
    if (source == this) {
        std::vector<StyleListRow> all = m_model->rows;
        first = MoveListRows(all, rows, insertIndex);
        // Only rows in range count towards the block that gets selected afterwards, which starts
        // at the index MoveListRows returns.
        count = int(std::count_if(rows.begin(), rows.end(),
                                  [&](int r) { return r >= 0 && r < RowCount(); }));
        SetRows(std::move(all));
    } else {
        std::vector<StyleListRow> taken;
        // Rows are copied out in ascending order, then deleted from the highest index down so
        // lower indexes stay valid. For rows {2, 5}, 5 goes first, then 2.
        for (int r : rows)
            if (r >= 0 && r < source->RowCount())
                taken.push_back(source->Rows()[size_t(r)]);
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            source->DeleteRow(*it);
        // Taken rows are fitted to this list's columns, because the source may have a different
        // number of columns.
        first = std::clamp(insertIndex, 0, RowCount());
        count = int(taken.size());
        std::vector<StyleListRow> all = m_model->rows;
        for (StyleListRow &row : taken)
            m_model->Fit(row);
        all.insert(all.begin() + first, taken.begin(), taken.end());
        SetRows(std::move(all));
    }
    // The first moved row replaces the selection and the rest are added to it.
    for (int i = 0; i < count; ++i)
        SelectRow(first + i, i > 0);
    // The signal carries the insert index as requested, not the clamped one.
    emit rowsDropped(source, insertIndex);
}
