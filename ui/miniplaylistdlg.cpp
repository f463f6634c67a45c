/*
 * Shows the player core's play queue as a three-column list in its own skin window, and plays a
 * row on double-click. Rows are rebuilt from the queue on every show and every play-state change,
 * but only while the window is visible. After a rebuild the current entry's row is selected and
 * scrolled into view. The name column takes whatever width the fixed number and duration columns
 * leave.
 */
#include "ui/miniplaylistdlg.h"

#include "app/playercore.h"
#include "library/musicentry.h"
#include "skin/skinimage.h"
#include "skin/stylelistctrl.h"
#include "ui/playlistcomponent.h"

#include <QHeaderView>

namespace {
constexpr int kNumberWidth = 36;
constexpr int kDurationWidth = 52;
constexpr int kScrollRoom = 10;  // the vertical scroll bar and a margin
}  // namespace

CMiniPlayListDlg::CMiniPlayListDlg(PlayerCore *core, QWidget *parentWindow)
    : CAbstractMusicEventDialog(163, parentWindow), m_core(core), m_list(new CStyleListCtrl(this)) {
    m_list->InsertColumn(kColNumber, QStringLiteral("#"), kTextCenter, kNumberWidth);
    m_list->InsertColumn(kColName, QStringLiteral("歌曲"), kTextLeft, 200);
    m_list->InsertColumn(kColDuration, QStringLiteral("时长"), kTextCenter, kDurationWidth);
    m_list->horizontalHeader()->hide();
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is checked against the queue size, because the rows are rebuilt only while visible
    // and may lag the queue.
    connect(m_list, &CStyleListCtrl::rowDoubleClicked, this, [this](int row, int) {
        if (m_core && row >= 0 && row < m_core->Queue().Size())
            m_core->PlayIndex(row);
    });
}

CMiniPlayListDlg::~CMiniPlayListDlg() {
    if (m_core)
        m_core->RemoveListener(this);
}

bool CMiniPlayListDlg::Init(const QRect &restoreRect) {
    if (!Create(restoreRect))
        return false;
    if (m_core)
        m_core->AddListener(this);
    return true;
}

void CMiniPlayListDlg::ArrangeComponents(bool first, bool restyle) {
    if (!m_list->Bind(*this, QStringLiteral("miniListComp"), first || restyle))
        m_list->setGeometry(rect().adjusted(6, 6, -6, -6));
    FitNameColumn();
}

// For example, a 300-pixel list gives 300 - 36 - 52 - 10 = 202; the name column never drops below
// 40.
void CMiniPlayListDlg::FitNameColumn() {
    m_list->setColumnWidth(
        kColName, std::max(40, m_list->width() - kNumberWidth - kDurationWidth - kScrollRoom));
}

void CMiniPlayListDlg::showEvent(QShowEvent *event) {
    CAbstractMusicEventDialog::showEvent(event);
    Refresh();
}

void CMiniPlayListDlg::Refresh() {
    // A hidden window skips the rebuild; showEvent catches it up.
    if (!m_core || !isVisible())
        return;
    const PlayQueue &queue = m_core->Queue();
    std::vector<StyleListRow> rows;
    rows.reserve(size_t(queue.Size()));
    for (int i = 0; i < queue.Size(); ++i) {
        const MusicEntry *entry = queue.Entries()[size_t(i)];
        StyleListRow row(kColumnCount);
        row[kColNumber].text = QString::number(i + 1);
        // A null entry still gets a numbered row with empty text, which keeps row numbers equal to
        // queue indices.
        row[kColName].text = entry ? entry->DisplayName() : QString();
        row[kColDuration].text = entry ? DurationText(entry->durationSec) : QString();
        rows.push_back(std::move(row));
    }
    m_list->SetRows(std::move(rows));
    const int current = queue.CurrentIndex();
    // There is no selection when the current index is negative or beyond the rows.
    if (current >= 0 && current < m_list->RowCount()) {
        m_list->SelectRow(current);
        m_list->scrollTo(m_list->model()->index(current, kColName));
    }
}
