/*
 * Shows the current album of the store as a list of rows and edits it, mirroring every change into
 * the album and, while that album plays, into the player core's queue through SyncQueue. Each
 * row's hidden first column holds a pointer to its MusicEntry, so EntryAt and RowOfEntry map
 * between rows and album entries. Rows are built by MakeRow, which reads m_playingRowEntry, so
 * Rebuild and RefreshPlayingRow set that field before building any row. Add jobs queue in
 * m_pending, run one at a time on CAddWorker, and come back as WM_ADD_DONE through Target to
 * OnAddDone, which inserts the entries and starts the next job.
 */
#include "ui/playlistcomponent.h"

#include "app/playercore.h"
#include "library/addworker.h"
#include "library/albumstore.h"
#include "library/filekind.h"
#include "library/taginfo.h"
#include "platform/messagebox.h"
#include "platform/reveal.h"
#include "skin/layout.h"
#include "skin/skinimage.h"
#include "skin/style.h"
#include "skin/styleheaderctrl.h"
#include "skin/stylepopupmenu.h"
#include "ui/entryclipboard.h"
#include "ui/playlistmenus.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <atomic>
#include <map>

namespace {

// Fixed widths of the number, duration and source columns; the name column takes what is left of
// the viewport (see FitNameColumn).
constexpr int kNumberWidth = 40;
constexpr int kDurationWidth = 52;
constexpr int kSourceWidth = 26;
constexpr int kRightPadding = 2;

// Shared by every list; the pre-increment in StartAddJob makes the first job 1, and OnAddDone
// drops results whose number is not the running job's.
std::atomic<int> g_jobSequence{0};

QString LimitMessage() {
    return QStringLiteral("每个列表不能超过1000首歌曲！");
}

// Row index into m_icons: 0 for local files and any other type, 1 for online tracks, 2 for URLs,
// matching the kinds order in ApplyStyle.
int IconType(const MusicEntry &entry) {
    return entry.type == kEntryOnlineTrack ? 1 : entry.type == kEntryUrl ? 2 : 0;
}

// The album title an entry's tags give (empty when its tags were not read).
QString AlbumTitle(const MusicEntry &entry) {
    return entry.tags ? entry.tags->album : QString();
}

// Negative, zero or positive like QString::compare, ignoring case; SortBy uses only its sign.
int CompareText(const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseInsensitive);
}

// Commands of the header's context menu: one per sort key.
constexpr int kHeaderMenuBase = 1;

}  // namespace

// Negative input shows as zero and minutes are not capped: 185 gives "03:05", 3600 gives "60:00".
QString DurationText(int durationSec) {
    const int seconds = std::max(0, durationSec);
    return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
}

PlayListFont ReadPlayListFont(const CComponentInfo &setup, const QString &prefix) {
    PlayListFont font;
    const QString face = StyleText(setup, prefix);
    const int size = StyleInt(setup, prefix + QStringLiteral("Size"));
    const bool bold = StyleText(setup, prefix + QStringLiteral("Weight")) == QLatin1String("bold");
    // An empty face leaves the font null, so MakeRow keeps the cell's own font; a missing size
    // falls back to 12.
    font.font =
        face.isEmpty() ? nullptr : GetFont(face, size == kUnset ? 12 : size, bold, false, false);
    font.color = StyleColor(setup, prefix + QStringLiteral("Color"));
    return font;
}

using AddedEntries = std::vector<std::unique_ptr<MusicEntry>>;

// Receives WM_ADD_DONE for the list.
class CPlayListComponent::Target : public CMessageTarget {
public:
    explicit Target(CPlayListComponent *list) : CMessageTarget(list), m_list(list) {}
    std::intptr_t OnWindowMessage(int, std::intptr_t, std::intptr_t) override { return 0; }
    // Only WM_ADD_DONE with an AddedEntries payload reaches the list; the entries are moved out of
    // the payload, so the list owns them from here on.
    void OnPayloadMessage(int message, std::intptr_t wParam, CMessagePayload &payload) override {
        AddedEntries *entries = PayloadValue<AddedEntries>(payload);
        if (message == WM_ADD_DONE && entries)
            m_list->OnAddDone(static_cast<int>(wParam), std::move(*entries));
    }

private:
    CPlayListComponent *m_list;
};

CPlayListComponent::CPlayListComponent(PlayerCore *core, AlbumStore *store,
                                       CEntryClipboard *clipboard, QWidget *parent)
    : CStyleListCtrl(parent),
      m_core(core),
      m_store(store),
      m_clipboard(clipboard),
      m_target(new Target(this)),
      m_worker(std::make_unique<CAddWorker>()) {
    // Column 0 is never shown; its cells only carry the entry pointer read by EntryAt.
    InsertColumn(kColEntry, QString(), kTextLeft, 0);
    InsertColumn(kColNumber, QStringLiteral("#"), kTextCenter, kNumberWidth);
    InsertColumn(kColName, QStringLiteral("歌曲"), kTextLeft, 200);
    InsertColumn(kColDuration, QStringLiteral("时长"), kTextCenter, kDurationWidth);
    InsertColumn(kColSource, QString(), kTextCenter, kSourceWidth);
    setColumnHidden(kColEntry, true);
    // Fixed sections: widths only change through FitNameColumn, and the header stays clickable for
    // sorting.
    Header()->setSectionResizeMode(QHeaderView::Fixed);
    Header()->setSectionsMovable(false);
    Header()->setSectionsClickable(true);
    connect(Header(), &QHeaderView::sectionClicked, this, &CPlayListComponent::OnHeaderClicked);
    Header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Header(), &QWidget::customContextMenuRequested, this,
            &CPlayListComponent::ShowHeaderMenu);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

CPlayListComponent::~CPlayListComponent() {
    // Ends the add job before the rows it would fill go away.
    m_worker.reset();
}

void CPlayListComponent::ApplyStyle(const CComponentInfo &component) {
    CStyleListCtrl::ApplyStyle(component);
    m_indexColor = StyleColor(component, QStringLiteral("indexColor"));
    m_timeColor = StyleColor(component, QStringLiteral("timeColor"));
    // Nine images, one per type and state, with keys such as "iconOnlineHover".
    const char *kinds[] = {"Local", "Online", "Url"};
    const char *states[] = {"Normal", "Hover", "Down"};
    for (int k = 0; k < 3; ++k)
        for (int s = 0; s < 3; ++s)
            m_icons[k][s] = StyleImage(
                component,
                QStringLiteral("icon%1%2").arg(QLatin1String(kinds[k]), QLatin1String(states[s])));
    // Rows are rebuilt so the new colours and icons reach existing cells, then the name column is
    // fitted again.
    RebuildKeepingView();
    FitNameColumn();
}

void CPlayListComponent::SetFonts(const PlayListFont &musicName, const PlayListFont &playingMusic) {
    m_nameFont = musicName;
    m_playingFont = playingMusic;
    RebuildKeepingView();
}

// A new look changes how rows are drawn, not which rows the user was at.
void CPlayListComponent::RebuildKeepingView() {
    // Entry pointers rather than row numbers, because Rebuild replaces every row; RowOfEntry finds
    // each entry's new row afterwards.
    std::vector<const MusicEntry *> selected;
    for (int row : SelectedRows())
        selected.push_back(EntryAt(row));
    // The current row is restored by number, not by entry.
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int scroll = verticalScrollBar()->value();
    Rebuild();
    for (const MusicEntry *entry : selected) {
        const int row = RowOfEntry(entry);
        if (row >= 0)
            selectionModel()->select(model()->index(row, kColName),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (current >= 0 && current < RowCount())
        selectionModel()->setCurrentIndex(model()->index(current, kColName),
                                          QItemSelectionModel::NoUpdate);
    // The scroll range follows the new row height only once the layout ran.
    updateGeometries();
    verticalScrollBar()->setValue(scroll);
}

// Null without a store or when the current album id names no album; most editing methods then do
// nothing.
Album *CPlayListComponent::CurrentAlbum() const {
    return m_store ? m_store->FindAlbum(m_store->CurrentAlbumId()) : nullptr;
}

// Null when Cell gives no cell for the row.
MusicEntry *CPlayListComponent::EntryAt(int row) const {
    const StyleListCell *cell = Cell(row, kColEntry);
    return cell ? static_cast<MusicEntry *>(cell->data) : nullptr;
}

// Linear scan returning the first matching row, or -1 when no row holds the entry.
int CPlayListComponent::RowOfEntry(const MusicEntry *entry) const {
    for (int row = 0; row < RowCount(); ++row)
        if (EntryAt(row) == entry)
            return row;
    return -1;
}

bool CPlayListComponent::IsPlayingAlbum() const {
    return m_store && m_store->PlayingAlbumId() == m_store->CurrentAlbumId();
}

// The playing colour marks the entry that plays (or is paused); a stopped
// player marks no row.
MusicEntry *CPlayListComponent::PlayingEntry() const {
    // The core's current queue entry counts only while the core is not idle and the shown album is
    // the playing one.
    return m_core && !m_core->Idle() && IsPlayingAlbum() ? m_core->Queue().Current() : nullptr;
}

StyleListRow CPlayListComponent::MakeRow(int row, MusicEntry *entry) const {
    // Compares with the field that Rebuild and RefreshPlayingRow set, not with the core, so the
    // caller must update m_playingRowEntry first.
    const bool playing = entry == m_playingRowEntry && entry;
    StyleListRow cells(kColumnCount);
    cells[kColEntry].kind = ListCellKind::Data;
    cells[kColEntry].data = entry;
    // Numbers are one-based: row 0 shows "1".
    cells[kColNumber].text = QString::asprintf("%d", row + 1);
    cells[kColNumber].textColor = m_indexColor;
    cells[kColName].text = entry->DisplayName();
    cells[kColName].font = m_nameFont.font;
    cells[kColName].textColor = m_nameFont.color;
    cells[kColDuration].text = DurationText(entry->durationSec);
    cells[kColDuration].textColor = m_timeColor;
    if (entry->failures > 0) {
        // Shown, dimmed and marked, never silently dropped: a track that
        // failed may still play on a later try, one that failed too often
        // is passed over.
        cells[kColName].text +=
            entry->Unplayable() ? QStringLiteral("（无法播放）") : QStringLiteral("（播放失败）");
        cells[kColName].textColor = m_indexColor;
        cells[kColDuration].textColor = m_indexColor;
    }
    // The playing font replaces the cell's font only when one is set, while its colour always
    // replaces the colour, including on a failed entry.
    if (playing)
        for (int c : {kColNumber, kColName, kColDuration}) {
            cells[size_t(c)].font = m_playingFont.font ? m_playingFont.font : cells[size_t(c)].font;
            cells[size_t(c)].textColor = m_playingFont.color;
        }
    StyleListCell &icon = cells[kColSource];
    icon.kind = ListCellKind::Image;
    for (int s = 0; s < 3; ++s)
        icon.images[s] = m_icons[IconType(*entry)][s];
    return cells;
}

void CPlayListComponent::Rebuild() {
    // Set before any row is made so MakeRow marks the playing entry.
    m_playingRowEntry = PlayingEntry();
    std::vector<StyleListRow> rows;
    if (Album *album = CurrentAlbum()) {
        rows.reserve(size_t(album->Count()));
        for (int i = 0; i < album->Count(); ++i)
            rows.push_back(MakeRow(i, album->EntryAt(i)));
    }
    SetRows(std::move(rows));
    // New rows start shown, so the current filter must be applied again.
    ApplyFilter();
    // The direction mark tells how this album was sorted, not another one.
    const Album *album = CurrentAlbum();
    if (m_sortKey >= 0 && (!album || album->Id() != m_sortAlbumId))
        ClearSortMark();
}

// Surrounding spaces are ignored, and an unchanged filter neither re-filters nor scrolls.
void CPlayListComponent::SetFilter(const QString &text) {
    const QString filter = text.trimmed();
    if (filter == m_filter)
        return;
    m_filter = filter;
    ApplyFilter();
    const int first = FirstShownRow();
    if (first >= 0)
        scrollTo(model()->index(first, kColName));
}

// Hides rows that fail the filter; a row without an entry is hidden under any non-empty filter.
void CPlayListComponent::ApplyFilter() {
    for (int row = 0; row < RowCount(); ++row) {
        const MusicEntry *entry = EntryAt(row);
        const bool shown = m_filter.isEmpty() ||
                           (entry && (entry->name.contains(m_filter, Qt::CaseInsensitive) ||
                                      entry->author.contains(m_filter, Qt::CaseInsensitive) ||
                                      AlbumTitle(*entry).contains(m_filter, Qt::CaseInsensitive)));
        // setRowHidden is called only when a row's state changes.
        if (isRowHidden(row) == shown)
            setRowHidden(row, !shown);
    }
}

int CPlayListComponent::FirstShownRow() const {
    for (int row = 0; row < RowCount(); ++row)
        if (!isRowHidden(row))
            return row;
    return -1;
}

// Rewrites the number column from row from (clamped to 0) to the end, after rows were inserted or
// removed above them.
void CPlayListComponent::RenumberRows(int from) {
    for (int row = std::max(0, from); row < RowCount(); ++row)
        SetItemText(row, kColNumber, QString::asprintf("%d", row + 1));
}

void CPlayListComponent::FitNameColumn() {
    // For example, a 300-pixel viewport leaves 300 - 120 = 180 for the name column; it never gets
    // less than 40.
    const int others = kNumberWidth + kDurationWidth + kSourceWidth + kRightPadding;
    setColumnWidth(kColName, std::max(40, viewport()->width() - others));
}

void CPlayListComponent::resizeEvent(QResizeEvent *event) {
    CStyleListCtrl::resizeEvent(event);
    FitNameColumn();
}

void CPlayListComponent::SyncQueue() {
    Album *album = CurrentAlbum();
    if (!m_core || !album || !IsPlayingAlbum())
        return;
    // When the current entry is not in the album, IndexOf gives -1 and the queue starts at 0.
    const int current = album->IndexOf(m_core->Queue().Current());
    m_core->Queue().SetEntries(album->Entries(), std::max(0, current));
}

int CPlayListComponent::InsertEntries(std::vector<std::unique_ptr<MusicEntry>> entries, int index,
                                      bool select) {
    Album *album = CurrentAlbum();
    if (!album || entries.empty())
        return 0;
    // Any index below zero or past the last row appends; at equals RowCount in both cases.
    const int at = index < 0 || index >= RowCount() ? RowCount() : index;
    const bool appended = at == RowCount();
    // Room is bounded by both the row limit and the album's limit; with 995 rows and 10 entries
    // offered (album limit not lower), room is 4, six entries are dropped and the limit message
    // shows.
    const int room =
        std::max(0, std::min(kMaxRows - RowCount(), Album::kMaxEntries - album->Count()));
    const bool overflow = int(entries.size()) > room;
    if (overflow)
        entries.resize(size_t(room));
    // Raw pointers are taken before the entries move into the album, so the new rows can still
    // point at them.
    std::vector<MusicEntry *> added;
    added.reserve(entries.size());
    for (const std::unique_ptr<MusicEntry> &entry : entries)
        added.push_back(entry.get());
    // The album reports how many it took; only that many rows are made.
    const int inserted = album->Insert(at, std::move(entries));
    // Painting is off while many rows go in one by one.
    setUpdatesEnabled(false);
    for (int i = 0; i < inserted; ++i)
        InsertRow(at + i, MakeRow(at + i, added[size_t(i)]));
    // Rows after the inserted block moved down and need new numbers.
    RenumberRows(at + inserted);
    if (inserted > 0) {
        ApplyFilter();
        ClearSortMark();
        clearSelection();
        // Selects the new block from its last row back to its first.
        for (int i = inserted - 1; i >= 0; --i)
            SelectRow(at + i, true);
        if (appended && select)
            scrollToBottom();
    }
    setUpdatesEnabled(true);
    // Runs even when nothing was inserted; it only changes the queue while this album plays.
    SyncQueue();
    if (overflow)
        ShowMessage(LimitMessage(), ProductName(), MessageIcon::Information);
    return inserted;
}

// Out-of-range rows are ignored; otherwise the row becomes the only selection and goes through
// RemoveSelected, with its handling of the playing entry.
void CPlayListComponent::RemoveRow(int row) {
    if (row < 0 || row >= RowCount())
        return;
    clearSelection();
    SelectRow(row);
    RemoveSelected();
}

void CPlayListComponent::RemoveSelected() {
    Album *album = CurrentAlbum();
    const std::vector<int> rows = SelectedRows();
    if (!album || rows.empty())
        return;
    MusicEntry *playing = PlayingEntry();
    const int playingRow = RowOfEntry(playing);
    // binary_search, lower_bound and the back-to-front deletion below all need SelectedRows in
    // ascending order.
    const bool playingRemoved = playing && std::binary_search(rows.begin(), rows.end(), playingRow);
    const bool wasActive = m_core && !m_core->Idle();
    setUpdatesEnabled(false);
    // Deleting from the highest row down keeps the lower row numbers still to be deleted valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        DeleteRow(*it);
        album->RemoveEntryAt(*it);
    }
    RenumberRows(rows.front());
    setUpdatesEnabled(true);
    SyncQueue();
    // Nothing more when the playing entry stayed, the player was idle, or this album is not the
    // playing one.
    if (!playingRemoved || !wasActive || !IsPlayingAlbum())
        return;
    if (album->Count() == 0) {
        m_core->Stop();
        return;
    }
    // The entry that moved up into the removed entry's place plays next.
    const int before = int(std::lower_bound(rows.begin(), rows.end(), playingRow) - rows.begin());
    // Rows {1, 3, 5} of six with row 3 playing: one removed row lies before it, so index 2 plays,
    // the former row 4; had row 5 played, 5 - 2 = 3 is clamped to the last index, 2.
    m_core->PlayIndex(std::min(playingRow - before, album->Count() - 1));
}

// Removes the selection, then moves the selection to the row now at the first removed index.
void CPlayListComponent::DeleteSelectedAndSelectNext() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    RemoveSelected();
    if (RowCount() == 0)
        return;
    // Rows {2, 3} removed from five leave three rows, and row min(2, 2) = 2 is selected.
    const int next = std::min(rows.front(), RowCount() - 1);
    SelectRow(next);
    scrollTo(model()->index(next, kColName));
}

// Goes through RemoveSelected, so a playing entry of this album stops the player once the album is
// empty.
void CPlayListComponent::ClearList() {
    if (RowCount() == 0)
        return;
    selectAll();
    RemoveSelected();
}

// Does nothing without a core, store or entry at the row.
void CPlayListComponent::PlayRow(int row) {
    if (!m_core || !m_store || !EntryAt(row))
        return;
    if (!IsPlayingAlbum())
        m_store->SetPlayingAlbumId(m_store->CurrentAlbumId());
    SyncQueue();
    // The row number serves as the queue index because SyncQueue just made the queue hold the
    // album's entries in row order; hidden rows still count.
    m_core->PlayIndex(row);
}

// Every row holding the entry is rebuilt with MakeRow, so the number, failure marks and playing
// font are made again too.
void CPlayListComponent::RefreshEntry(const MusicEntry *entry) {
    for (int row = 0; row < RowCount(); ++row) {
        MusicEntry *held = EntryAt(row);
        if (held != entry)
            continue;
        // The whole row: a failure marks it as well as new tags rename it.
        const StyleListRow cells = MakeRow(row, held);
        for (int c = 0; c < kColumnCount; ++c)
            SetCell(row, c, cells[size_t(c)]);
    }
    // New tags may change whether the row matches the filter.
    ApplyFilter();
    viewport()->update();
}

void CPlayListComponent::RefreshPlayingRow() {
    MusicEntry *playing = PlayingEntry();
    if (playing == m_playingRowEntry)
        return;
    // Only the rows of the old and new playing entries are rebuilt; the field changes first so
    // MakeRow gives the old row the normal font.
    const int oldRow = RowOfEntry(m_playingRowEntry);
    m_playingRowEntry = playing;
    const int newRow = RowOfEntry(playing);
    for (int row : {oldRow, newRow}) {
        if (MusicEntry *entry = EntryAt(row)) {
            const StyleListRow cells = MakeRow(row, entry);
            for (int c = 0; c < kColumnCount; ++c)
                SetCell(row, c, cells[size_t(c)]);
        }
    }
    // The list follows the track that plays now.
    if (newRow >= 0 && !isRowHidden(newRow))
        scrollTo(model()->index(newRow, kColName));
    viewport()->update();
}

// Brings the album's entries into the order given, one target position after another; entries the
// album does not hold are skipped.
void CPlayListComponent::RewriteAlbumOrder(const std::vector<MusicEntry *> &order) {
    Album *album = CurrentAlbum();
    if (!album)
        return;
    for (int i = 0; i < int(order.size()); ++i) {
        const int from = album->IndexOf(order[size_t(i)]);
        if (from >= 0 && from != i)
            album->MoveEntry(from, i);
    }
}

void CPlayListComponent::Sort(
    const std::function<bool(const MusicEntry &, const MusicEntry &)> &less) {
    Album *album = CurrentAlbum();
    if (!album || album->Count() < 2)
        return;
    // The sort works on a copy of the entry pointers; the album changes only through
    // RewriteAlbumOrder.
    std::vector<MusicEntry *> order = album->Entries();
    std::stable_sort(order.begin(), order.end(),
                     [&](const MusicEntry *a, const MusicEntry *b) { return less(*a, *b); });
    RewriteAlbumOrder(order);
    Rebuild();
    SyncQueue();
    const int playingRow = RowOfEntry(m_playingRowEntry);
    if (playingRow >= 0)
        scrollTo(model()->index(playingRow, kColName));
}

void CPlayListComponent::SortBySinger() {
    SortBy(kSortArtist, Qt::AscendingOrder);
}

void CPlayListComponent::SortByTitle() {
    SortBy(kSortTitle, Qt::AscendingOrder);
}

void CPlayListComponent::SortBy(SortKey key, Qt::SortOrder order) {
    // Number: the position in the album, so the descending sort reverses it.
    std::map<const MusicEntry *, int> position;
    for (int row = 0; row < RowCount(); ++row)
        position[EntryAt(row)] = row;
    const auto compare = [&](const MusicEntry &a, const MusicEntry &b) {
        switch (key) {
            case kSortTitle:
                return CompareText(a.name, b.name);
            case kSortArtist:
                return CompareText(a.author, b.author);
            case kSortAlbum:
                return CompareText(AlbumTitle(a), AlbumTitle(b));
            case kSortDuration:
                // Duration compares by difference: 200 against 185 gives 15, so the shorter one
                // goes first when ascending.
                return a.durationSec - b.durationSec;
            case kSortNumber:
                break;
        }
        // Reached for the number key only; ascending keeps the current order and descending
        // reverses it.
        return position[&a] - position[&b];
    };
    // Both directions are stable: equal entries keep their order.
    Sort([&](const MusicEntry &a, const MusicEntry &b) {
        // Descending swaps the arguments instead of negating the result, so equal entries give
        // false both ways and stay in order.
        return order == Qt::AscendingOrder ? compare(a, b) < 0 : compare(b, a) < 0;
    });
    m_sortKey = key;
    m_sortOrder = order;
    // Remembers the sorted album so Rebuild can drop the mark when another album is shown.
    m_sortAlbumId = CurrentAlbum() ? CurrentAlbum()->Id() : QString();
    const int column = key == kSortNumber     ? kColNumber
                       : key == kSortDuration ? kColDuration
                                              : kColName;
    Header()->setSortIndicator(column, order);
    Header()->setSortIndicatorShown(true);
}

void CPlayListComponent::OnHeaderClicked(int column) {
    SortKey key;
    switch (column) {
        case kColNumber:
            key = kSortNumber;
            break;
        case kColName:
            // The name column keeps whichever of its keys was sorted last.
            key = m_sortKey == kSortArtist || m_sortKey == kSortAlbum ? SortKey(m_sortKey)
                                                                      : kSortTitle;
            break;
        case kColDuration:
            key = kSortDuration;
            break;
        default:
            return;
    }
    // Only an ascending sort on the same key turns into descending; a descending one clicked again
    // goes back to ascending.
    const bool again = m_sortKey == key && m_sortOrder == Qt::AscendingOrder;
    SortBy(key, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void CPlayListComponent::ClearSortMark() {
    // -1 matches no key, so the next click on any column sorts ascending.
    m_sortKey = -1;
    Header()->setSortIndicatorShown(false);
}

void CPlayListComponent::ShowHeaderMenu(const QPoint &pos) {
    // The menu is made once and connected once; its items are rebuilt on each opening.
    if (!m_headerMenu) {
        m_headerMenu = new CStylePopupMenu(this);
        connect(m_headerMenu, &CStylePopupMenu::commandChosen, this, [this](int id) {
            const int key = id - kHeaderMenuBase;
            const bool again = m_sortKey == key && m_sortOrder == Qt::AscendingOrder;
            SortBy(SortKey(key), again ? Qt::DescendingOrder : Qt::AscendingOrder);
        });
    }
    // Indexed by SortKey, so the order of these titles follows the enum, from number to duration.
    const char *const titles[] = {"按序号排序", "按歌曲名排序", "按歌手排序", "按专辑排序",
                                  "按时长排序"};
    std::vector<MenuItemInfo> items;
    for (int key = kSortNumber; key <= kSortDuration; ++key) {
        MenuItemInfo item;
        item.text = QString::fromUtf8(titles[key]);
        item.id = kHeaderMenuBase + key;
        // Sorting needs at least two rows; the current key is shown as checked.
        item.enabled = RowCount() >= 2;
        item.checked = m_sortKey == key;
        items.push_back(item);
    }
    m_headerMenu->Build(items);
    m_headerMenu->popup(Header()->mapToGlobal(pos));
}

// Clones the selected entries so the clipboard owns its own entries, independent of the album;
// nothing is set when no row is selected.
void CPlayListComponent::Copy() {
    std::vector<std::unique_ptr<MusicEntry>> copies;
    for (int row : SelectedRows())
        copies.push_back(CloneEntry(*EntryAt(row)));
    if (!copies.empty())
        m_clipboard->Set(std::move(copies));
}

void CPlayListComponent::Cut() {
    // Without a selection nothing happens, so the clipboard keeps what it held.
    if (SelectedRows().empty())
        return;
    Copy();
    DeleteSelectedAndSelectNext();
}

void CPlayListComponent::Paste() {
    Album *album = CurrentAlbum();
    if (!album || m_clipboard->IsEmpty())
        return;
    std::vector<std::unique_ptr<MusicEntry>> copies = m_clipboard->Copies();
    // Entries are told apart by id (album merging): a copy pasted beside
    // its original gets an id of its own.
    for (std::unique_ptr<MusicEntry> &copy : copies)
        if (album->HoldsEntryId(copy->id))
            copy->id = GenerateId();
    // Pastes before the first selected row, or appends when nothing is selected.
    const std::vector<int> rows = SelectedRows();
    InsertEntries(std::move(copies), rows.empty() ? -1 : rows.front(), true);
}

void CPlayListComponent::SelectAll() {
    selectAll();
}

void CPlayListComponent::InvertSelection() {
    if (RowCount() == 0)
        return;
    // Toggling every row over the full cell range turns selected rows off and the others on.
    const QItemSelection all(model()->index(0, 0),
                             model()->index(RowCount() - 1, kColumnCount - 1));
    selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

void CPlayListComponent::keyPressEvent(QKeyEvent *event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Delete:
            DeleteSelectedAndSelectNext();
            break;
        // Shift alone is accepted without passing it to the base list.
        case Qt::Key_Shift:
            break;
        case Qt::Key_A:
        case Qt::Key_I:
        case Qt::Key_X:
        case Qt::Key_C:
        case Qt::Key_V:
            // Without Ctrl these letters go to the base list like any other key.
            if (!ctrl) {
                CStyleListCtrl::keyPressEvent(event);
                return;
            }
            switch (event->key()) {
                case Qt::Key_A:
                    SelectAll();
                    break;
                case Qt::Key_I:
                    InvertSelection();
                    break;
                case Qt::Key_X:
                    Cut();
                    break;
                case Qt::Key_C:
                    Copy();
                    break;
                // The only letter left here is V.
                default:
                    Paste();
                    break;
            }
            break;
        default:
            CStyleListCtrl::keyPressEvent(event);
            return;
    }
    event->accept();
}

void CPlayListComponent::OnCellClick(int row, int column) {
    MusicEntry *entry = EntryAt(row);
    // Clicks on the source icon: a local file is revealed; an online entry asks for the service
    // menu at the cell's lower-left corner in screen coordinates; a URL entry does nothing. The
    // base list sees every click.
    if (entry && column == kColSource) {
        if (entry->type == kEntryLocalFile)
            RevealFile(entry->localPath);
        else if (entry->type == kEntryOnlineTrack)
            emit serviceMenuRequested(
                entry,
                viewport()->mapToGlobal(visualRect(model()->index(row, column)).bottomLeft()));
    }
    CStyleListCtrl::OnCellClick(row, column);
}

void CPlayListComponent::OnRowDoubleClick(int row, int column) {
    const std::vector<int> rows = SelectedRows();
    // With a selection, the first selected row plays rather than the clicked one.
    PlayRow(rows.empty() ? row : rows.front());
    CStyleListCtrl::OnRowDoubleClick(row, column);
}

QString CPlayListComponent::RowTip(int row) const {
    const MusicEntry *entry = EntryAt(row);
    if (!entry)
        return QString();
    // Three lines, separated by CR LF: name, singer and duration.
    return QStringLiteral("歌曲名称: %1\r\n演唱歌手: %2\r\n歌曲时长: %3")
        .arg(entry->name, entry->author, DurationText(entry->durationSec));
}

void CPlayListComponent::OnDropRows(CStyleListCtrl *source, const std::vector<int> &rows,
                                    int insertIndex) {
    if (source != this)
        return;  // rows of other lists (albums) do not become tracks
    std::vector<MusicEntry *> order;
    order.reserve(size_t(RowCount()));
    for (int row = 0; row < RowCount(); ++row)
        order.push_back(EntryAt(row));
    // Counts the valid dragged rows before the move; it sizes the selection of the moved block
    // afterwards.
    const int moved = int(
        std::count_if(rows.begin(), rows.end(), [&](int r) { return r >= 0 && r < RowCount(); }));
    // Reorders the entry pointers; a negative result means nothing moved, and the album and sort
    // mark are left untouched.
    const int first = MoveListRows(order, rows, insertIndex);
    if (first < 0)
        return;
    ClearSortMark();
    RewriteAlbumOrder(order);
    Rebuild();
    clearSelection();
    // Selects the moved block starting at its new first row; only the first call passes false.
    for (int i = 0; i < moved; ++i)
        SelectRow(first + i, i > 0);
    SyncQueue();
    emit rowsDropped(source, insertIndex);
}

bool CPlayListComponent::StartAddJob(const QStringList &paths, int index, bool play,
                                     std::function<void()> done) {
    if (paths.isEmpty())
        return false;
    // addingChanged(true) is sent only when the list goes from idle to adding.
    const bool wasAdding = IsAdding();
    auto job = std::make_unique<CPlayListAddJob>();
    job->sequence = ++g_jobSequence;
    job->paths = paths;
    job->index = index;
    job->play = play;
    job->done = std::move(done);
    m_pending.push_back(std::move(job));
    if (!wasAdding)
        emit addingChanged(true);
    // A job queued behind a running one starts from OnAddDone.
    if (!m_running)
        StartNextJob();
    return true;
}

void CPlayListComponent::StartNextJob() {
    if (m_running || m_pending.empty())
        return;
    m_running = std::move(m_pending.front());
    m_pending.pop_front();
    AddEntriesJob work;
    work.paths = m_running->paths;
    work.play = m_running->play;
    const int sequence = m_running->sequence;
    // The result arrives on this thread; it goes on as the window message.
    m_worker->Start(std::move(work), [this, sequence](AddEntriesResult result) {
        PostWindowMessage(m_target, WM_ADD_DONE, sequence, MakePayload(std::move(result.entries)));
    });
}

void CPlayListComponent::OnAddDone(int sequence, AddedEntries entries) {
    // Results for a job that is no longer running are dropped.
    if (!m_running || m_running->sequence != sequence)
        return;
    // The job leaves m_running before the insertion, so IsAdding is only true while more jobs
    // wait.
    std::unique_ptr<CPlayListAddJob> job = std::move(m_running);
    // Same position rule as InsertEntries, worked out before it adds rows, so at is the first
    // inserted row.
    const int at = job->index < 0 || job->index >= RowCount() ? RowCount() : job->index;
    const int inserted = InsertEntries(std::move(entries), job->index, true);
    // Plays the first inserted entry when asked, making this album the playing one.
    if (job->play && inserted > 0)
        PlayRow(at);
    if (inserted > 0)
        scrollTo(model()->index(at, kColName));
    emit entriesAdded();
    if (job->done)
        job->done();
    // The done callback runs before the next job starts; addingChanged(false) follows only when no
    // job remains.
    StartNextJob();
    if (!IsAdding())
        emit addingChanged(false);
}

void CPlayListComponent::UpdateMenuState(CStylePopupMenu &menu) const {
    const std::vector<int> rows = SelectedRows();
    const int selected = int(rows.size());
    const MusicEntry *first = selected > 0 ? EntryAt(rows.front()) : nullptr;
    const MusicEntry *single = selected == 1 ? first : nullptr;

    for (QAction *action : menu.actions()) {
        auto *sub = qobject_cast<CStylePopupMenu *>(action->menu());
        // The "add to" submenu is found by its title and refilled with one item per album, ids
        // counting up from kCmdAddToFirst.
        if (!sub || sub->title() != QStringLiteral("添加到"))
            continue;
        sub->clear();
        for (int i = 0; m_store && i < m_store->AlbumCount(); ++i) {
            const Album *album = m_store->AlbumAt(i);
            // The last argument is false only for the album the first selected entry belongs to.
            sub->AppendItem(album->Name(), kCmdAddToFirst + i, -1, !first || first->album != album);
        }
        action->setEnabled(selected > 0);
    }
    for (int id : {kCmdPlay, kCmdDelete, kCmdCut, kCmdCopy})
        menu.SetItemEnabled(id, selected > 0);
    menu.SetItemEnabled(kCmdProperties, single != nullptr);
    menu.SetItemEnabled(
        kCmdCopyLink, single && (single->type == kEntryLocalFile || !single->onlinePath.isEmpty()));
    menu.SetItemEnabled(kCmdOpenFolder, single && single->type == kEntryLocalFile);
    menu.SetItemEnabled(kCmdPaste, !m_clipboard->IsEmpty());
    for (int id : {kCmdSelectAll, kCmdInvertSelection, kCmdClearList, kCmdFindInList})
        menu.SetItemEnabled(id, RowCount() >= 1);
    for (int id : {kCmdSortBySinger, kCmdSortByTitle})
        menu.SetItemEnabled(id, RowCount() >= 2);
}

// ---- drops from the desktop ------------------------------------------------

CPlayListDropHandler::CPlayListDropHandler(CPlayListComponent *list)
    : CStyleListDropTarget(list), m_list(list) {}

// Paths are taken only while the list is enabled and only for playable or play-list files.
bool CPlayListDropHandler::AcceptPath(const QString &path) const {
    return m_list->isEnabled() && (IsPlayableFile(path) || IsPlaylistFile(path));
}

int CPlayListDropHandler::DropIndexAt(const QPoint &viewportPos) const {
    // An empty list gives -1, which InsertEntries treats as append.
    return m_list->RowCount() > 0 ? CStyleListDropTarget::DropIndexAt(viewportPos) : -1;
}

void CPlayListDropHandler::OnDropFiles(const QStringList &paths) {
    // Dropped files are added at the drop index without playing them.
    m_list->StartAddJob(paths, DropIndex(), false);
    m_list->setFocus(Qt::OtherFocusReason);
}
