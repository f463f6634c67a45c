/*
 * Adds a popup list of choices to a skinned input field and keeps the field text, the list
 * selection and the current index in step. The popup is a Qt::Popup child holding one
 * single-column CStyleListCtrl. The input's button toggles it, and a clicked cell or the edit keys
 * lead to Choose, which writes the text into the field, closes the popup and emits choiceMade.
 */
#include "skin/styletextselect.h"

#include "skin/stylebutton.h"
#include "skin/styleedit.h"
#include "skin/stylelistctrl.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

CStyleTextSelect::CStyleTextSelect(QWidget *parent)
    : CStyleInput(parent),
      m_popup(new QWidget(this, Qt::Popup)),
      m_list(new CStyleListCtrl(m_popup)) {
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);  // a frame in the input's border colour
    // Auto-fill paints the popup's Window colour, set from borderColor in ApplyStyle, into the
    // 1-pixel margin around the list; that margin is the frame.
    m_popup->setAutoFillBackground(true);
    layout->addWidget(m_list);
    m_list->horizontalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->InsertColumn(0, QString(), kTextLeft, 100);
    connect(m_list, &CStyleListCtrl::cellClicked, this, [this](int row, int) { Choose(row); });
    connect(EnableButton(false), &CStyleButton::clicked, this, [this] {
        if (IsListOpen())
            CloseList();
        else
            OpenList();
    });
}

CStyleTextSelect::~CStyleTextSelect() = default;

void CStyleTextSelect::ApplyStyle(const CComponentInfo &c) {
    CStyleInput::ApplyStyle(c);
    m_list->ApplyStyle(c);
    // The header is hidden again after the list takes the component's style.
    m_list->horizontalHeader()->hide();
    m_dropdownWidth = StyleInt(c, QStringLiteral("dropdownWidth"));
    m_dropdownHeight = StyleInt(c, QStringLiteral("dropdownHeight"));
    ColorRef frame = StyleColor(c, QStringLiteral("borderColor"));
    QPalette pal = m_popup->palette();
    pal.setColor(QPalette::Window,
                 frame == kNoColor ? QColor(0x33, 0x33, 0x33) : ColorRefToQColor(frame));
    m_popup->setPalette(pal);
}

void CStyleTextSelect::SetChoices(const QStringList &choices) {
    m_choices = choices;
    std::vector<StyleListRow> rows;
    for (const QString &choice : choices) {
        StyleListRow row(1);
        row[0].text = choice;
        rows.push_back(std::move(row));
    }
    m_list->SetRows(std::move(rows));
    // The current index is dropped only when it falls outside the new choices; the field's text is
    // left as it was.
    if (m_current >= choices.size())
        m_current = -1;
}

void CStyleTextSelect::SetCurrentIndex(int index) {
    if (index < 0 || index >= m_choices.size())
        return;
    m_current = index;
    Edit()->setText(m_choices[index]);
}

void CStyleTextSelect::OpenList() {
    if (m_choices.isEmpty())
        return;
    const int rows = std::min<int>(int(m_choices.size()), kDefaultVisibleRows);
    const int width = m_dropdownWidth > 0 ? m_dropdownWidth : this->width();
    // The default height is one row per choice, up to 8 rows, plus 2 for the frame's top and
    // bottom pixels. Example: 3 choices with 20-pixel rows give 62.
    const int height = m_dropdownHeight > 0 ? m_dropdownHeight : rows * m_list->RowHeight() + 2;
    m_list->setColumnWidth(0, width);
    // The popup opens in global coordinates just under the input's bottom-left corner.
    m_popup->setGeometry(QRect(mapToGlobal(QPoint(0, this->height())), QSize(width, height)));
    if (m_current >= 0)
        m_list->SelectRow(m_current);
    m_popup->show();
}

void CStyleTextSelect::CloseList() {
    m_popup->hide();
}

bool CStyleTextSelect::IsListOpen() const {
    return m_popup->isVisible();
}

void CStyleTextSelect::Choose(int index) {
    if (index < 0 || index >= m_choices.size())
        return;
    SetCurrentIndex(index);
    CloseList();
    emit choiceMade(index, m_choices[index]);
}

void CStyleTextSelect::OnEditKey(int key, bool pressed) {
    CStyleInput::OnEditKey(key, pressed);
    if (!pressed)
        return;
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        if (!IsListOpen()) {
            // The first Up or Down only opens the list; the selection starts moving with the next
            // key.
            OpenList();
            return;
        }
        const std::vector<int> selected = m_list->SelectedRows();
        int row = selected.empty() ? -1 : selected.front();
        // With nothing selected, Down selects row 0 and Up also clamps to 0. Both keys stop at the
        // list's ends.
        row = key == Qt::Key_Down ? std::min(row + 1, int(m_choices.size()) - 1)
                                  : std::max(row - 1, 0);
        m_list->SelectRow(row);
        m_list->scrollTo(m_list->model()->index(row, 0));
    } else if (IsListOpen()) {  // Enter
        const std::vector<int> selected = m_list->SelectedRows();
        // The selected row, if any, is taken.
        if (!selected.empty())
            Choose(selected.front());
    }
}
