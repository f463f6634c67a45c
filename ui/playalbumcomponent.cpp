/*
 * Shows one row per album of the store, in store order, and keeps those rows in step with the
 * store by rebuilding them or refreshing their fonts after each change. Clicking a row makes its
 * album current and rebuilds the track list (m_tracks). When the player core is idle, that album
 * also becomes the playing album and the core's queue takes its entries. Creating, deleting,
 * renaming and reordering change the store first and then redraw the rows. Track rows dropped on
 * an album row are cloned into it through the track list, and the drop handler turns desktop drops
 * into an optional new album plus an add job on the track list.
 */
#include "ui/playalbumcomponent.h"

#include "app/playercore.h"
#include "library/album.h"
#include "library/albumstore.h"
#include "library/filekind.h"
#include "platform/messagebox.h"
#include "skin/skinimage.h"
#include "skin/styleheaderctrl.h"
#include "skin/stylepopupmenu.h"
#include "ui/playlistmenus.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <functional>
#include <utility>

// Puts count in place of %1; MoveTracksToAlbum passes the number of selected tracks the target
// album had no room for.
QString NotMovedMessage(int count) {
    return QStringLiteral("每个列表不能超过1000首歌曲！有 %1 首歌曲没有移动。").arg(count);
}

// A single column that the user can neither resize nor move, with no horizontal scroll bar;
// resizeEvent keeps it as wide as the viewport.
CPlayAlbumComponent::CPlayAlbumComponent(PlayerCore *core, AlbumStore *store,
                                         CPlayListComponent *tracks, QWidget *parent)
    : CStyleListCtrl(parent), m_core(core), m_store(store), m_tracks(tracks) {
    InsertColumn(0, QStringLiteral("列表"), kTextLeft, 100);
    Header()->setSectionResizeMode(QHeaderView::Fixed);
    Header()->setSectionsMovable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Rebuilding after the base style regenerates every row from the store, with the current and
// playing album fonts.
void CPlayAlbumComponent::ApplyStyle(const CComponentInfo &component) {
    CStyleListCtrl::ApplyStyle(component);
    Rebuild();
}

// Only the cells are restyled through RefreshFonts; the row count and order stay as they are.
void CPlayAlbumComponent::SetFonts(const PlayListFont &currentAlbum,
                                   const PlayListFont &playingAlbum) {
    m_currentFont = currentAlbum;
    m_playingFont = playingAlbum;
    RefreshFonts();
}

void CPlayAlbumComponent::resizeEvent(QResizeEvent *event) {
    CStyleListCtrl::resizeEvent(event);
    // At least 20 pixels, so a viewport narrower than that still leaves a usable column.
    setColumnWidth(0, std::max(20, viewport()->width()));
}

// Row numbers equal store indices because Rebuild lists the albums in store order; null when there
// is no store.
Album *CPlayAlbumComponent::AlbumAtRow(int row) const {
    return m_store ? m_store->AlbumAt(row) : nullptr;
}

// Looks the current album up by id, then by index; -1 without a store, and callers treat any
// negative row as no current row.
int CPlayAlbumComponent::CurrentRow() const {
    return m_store ? m_store->IndexOfAlbum(m_store->FindAlbum(m_store->CurrentAlbumId())) : -1;
}

// MakeRow is only called with albums taken from the store, so m_store is set here. The playing
// font wins when one album is both playing and current; other albums keep the list's default font
// and colour.
StyleListRow CPlayAlbumComponent::MakeRow(const Album *album) const {
    StyleListRow cells(1);
    cells[0].text = album->Name();
    const PlayListFont *font = album->Id() == m_store->PlayingAlbumId()   ? &m_playingFont
                               : album->Id() == m_store->CurrentAlbumId() ? &m_currentFont
                                                                          : nullptr;
    if (font) {
        cells[0].font = font->font;
        cells[0].textColor = font->color;
    }
    return cells;
}

// Replaces every row at once, then reselects the current album's row; with no store the list
// becomes empty.
void CPlayAlbumComponent::Rebuild() {
    std::vector<StyleListRow> rows;
    for (int i = 0; m_store && i < m_store->AlbumCount(); ++i)
        rows.push_back(MakeRow(m_store->AlbumAt(i)));
    SetRows(std::move(rows));
    const int current = CurrentRow();
    if (current >= 0)
        SelectRow(current);
}

// Rewrites just the one cell of each existing row instead of replacing the rows as Rebuild does;
// it is needed whenever the current or playing album id changes.
void CPlayAlbumComponent::RefreshFonts() {
    for (int row = 0; row < RowCount(); ++row)
        if (const Album *album = AlbumAtRow(row))
            SetCell(row, 0, MakeRow(album)[0]);
    viewport()->update();
}

// Returns null without a store, or once kMaxAlbums (100) albums exist; in that case the user is
// told and nothing changes. An empty name keeps the name NewAlbum gave. The row is looked up again
// after the rebuild because InsertAlbum decides the final position.
Album *CPlayAlbumComponent::CreateAlbum(const QString &name, int index) {
    if (!m_store)
        return nullptr;
    if (m_store->AlbumCount() >= kMaxAlbums) {
        ShowMessage(QStringLiteral("最多只能创建100个列表！"), ProductName(),
                    MessageIcon::Information);
        return nullptr;
    }
    std::unique_ptr<Album> made = m_store->NewAlbum();
    if (!name.isEmpty())
        made->SetName(name);
    Album *album = m_store->InsertAlbum(std::move(made), index);
    Rebuild();
    scrollTo(model()->index(m_store->IndexOfAlbum(album), 0));
    return album;
}

// Loads the album's entries into the core's queue with current as the queue position; this alone
// does not start playback.
void CPlayAlbumComponent::SetPlayOrder(Album *album, int current) {
    if (!m_core || !album)
        return;
    m_core->Queue().SetEntries(album->Entries(), current);
}

// Makes the album current, rebuilds the track list, selects the row and scrolls to it. If the
// album is the playing one, the track list is also scrolled to the queue's current entry.
// RefreshFonts runs last so the new current and playing ids are drawn before albumShown is
// emitted.
void CPlayAlbumComponent::ShowAlbumAt(int row) {
    Album *album = AlbumAtRow(row);
    if (!album)
        return;
    m_store->SetCurrentAlbumId(album->Id());
    // A stopped player follows the album shown.
    if (m_core && m_core->Idle() && m_store->PlayingAlbumId() != album->Id()) {
        m_store->SetPlayingAlbumId(album->Id());
        SetPlayOrder(album, 0);
    }
    // Repainting is held off so that the track list is drawn once, after the whole rebuild.
    m_tracks->setUpdatesEnabled(false);
    m_tracks->Rebuild();
    m_tracks->setUpdatesEnabled(true);
    SelectRow(row);
    scrollTo(model()->index(row, 0));
    if (m_store->PlayingAlbumId() == album->Id()) {
        const int playing = m_tracks->RowOfEntry(m_core ? m_core->Queue().Current() : nullptr);
        if (playing >= 0)
            m_tracks->scrollTo(m_tracks->model()->index(playing, CPlayListComponent::kColName));
    }
    RefreshFonts();
    emit albumShown(album);
}

void CPlayAlbumComponent::ShowAlbum(const QString &albumId) {
    if (m_store)
        ShowAlbumAt(m_store->IndexOfAlbum(m_store->FindAlbum(albumId)));
}

// The album becomes the playing one, loads its entries from position 0, starts the first entry and
// is then shown, which also scrolls the track list to that entry.
void CPlayAlbumComponent::PlayAlbumAt(int row) {
    Album *album = AlbumAtRow(row);
    if (!album || album->Count() == 0 || !m_core)
        return;
    // An album that is playing already goes on; a stopped one starts.
    if (m_store->PlayingAlbumId() == album->Id() && !m_core->Idle())
        return;
    m_store->SetPlayingAlbumId(album->Id());
    SetPlayOrder(album, 0);
    m_core->PlayIndex(0);
    ShowAlbumAt(row);
}

// Returns an empty string when the selection holds no album other than the preview album. The
// question names the album for one and gives the count for several. It adds a line when the
// playing album is among them, and always ends by saying that the entries are lost.
QString CPlayAlbumComponent::DeleteQuestion() const {
    // The albums that would go: the preview album always stays.
    std::vector<const Album *> albums;
    for (int row : SelectedRows())
        if (const Album *album = AlbumAtRow(row);
            album && album->Id() != QLatin1String(PREVIEW_ALBUM_ID))
            albums.push_back(album);
    if (albums.empty())
        return QString();
    // The warning about playing appears only while the core is not idle; a stopped playing album
    // does not trigger it.
    const bool playing = m_store && m_core && !m_core->Idle() &&
                         std::any_of(albums.begin(), albums.end(), [&](const Album *album) {
                             return album->Id() == m_store->PlayingAlbumId();
                         });
    QString question = albums.size() == 1
                           ? QStringLiteral("确定要删除列表“%1”吗？").arg(albums.front()->Name())
                           : QStringLiteral("确定要删除选中的 %1 个列表吗？").arg(albums.size());
    if (playing)
        question += QStringLiteral("\n正在播放的列表也会被删除，播放将转到下一个列表。");
    return question + QStringLiteral("\n列表中的歌曲记录将一并删除，且无法恢复。");
}

// Whether the selection can be deleted: it must not start with the preview
// album (which always stays).
bool CPlayAlbumComponent::SelectionDeletable() const {
    const std::vector<int> rows = SelectedRows();
    const Album *first = rows.empty() ? nullptr : AlbumAtRow(rows.front());
    return m_store && first && first->Id() != QLatin1String(PREVIEW_ALBUM_ID);
}

bool CPlayAlbumComponent::DeleteSelected() {
    if (!SelectionDeletable())
        return false;
    if (ShowMessage(DeleteQuestion(), QStringLiteral("删除列表"), MessageIcon::Question,
                    MessageButtons::OkCancel) != MessageAnswer::Ok)
        return false;
    // The question ran an event loop: take the selection as it is now.
    if (!SelectionDeletable())
        return false;
    // The selection is read again after the dialog. The ids and the queue position are saved
    // before the loop because removal frees the albums.
    const std::vector<int> rows = SelectedRows();
    const QString currentId = m_store->CurrentAlbumId();
    const QString playingId = m_store->PlayingAlbumId();
    const int playIndex = m_core ? m_core->Queue().CurrentIndex() : -1;
    bool currentRemoved = false;
    bool playingRemoved = false;
    // Going from the back keeps earlier indexes valid for ascending rows: with rows 2 and 5, row 5
    // goes first and row 2 still names the same album.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const Album *album = AlbumAtRow(*it);
        if (!album || album->Id() == QLatin1String(PREVIEW_ALBUM_ID))
            continue;  // the preview album always stays
        currentRemoved |= album->Id() == currentId;
        playingRemoved |= album->Id() == playingId;
        m_store->RemoveAlbumAt(*it);
    }
    // The removed entries are freed: the lists stop showing them before
    // the player core is told anything (its reports repaint the rows).
    Rebuild();
    // The successor is whatever now sits at the first removed row, clamped into the list. For
    // example, deleting rows 3 and 4 of six albums leaves four, and next is 3, the album that used
    // to be at row 5.
    const int next = std::clamp(rows.front(), 0, m_store->AlbumCount() - 1);
    // The shown album changes only when the current album was deleted.
    if (currentRemoved)
        ShowAlbumAt(next);
    Album *successor = m_store->AlbumAt(next);
    // The successor also becomes the playing album when the current album survived. With queue
    // index 7 and a successor holding 3 entries, the index is clamped to 2.
    if (playingRemoved && successor && m_core) {
        // Whether the core was playing is read before the queue is replaced.
        const bool active = !m_core->Idle();
        m_store->SetPlayingAlbumId(successor->Id());
        const int index = std::clamp(playIndex, 0, std::max(0, successor->Count() - 1));
        SetPlayOrder(successor, index);
        if (active && successor->Count() == 0)
            m_core->Stop();
        else if (active)
            m_core->PlayIndex(index);
        else  // nothing starts: the windows still show the removed track
            m_core->Broadcast({PlayerEventPlayState, m_core->PlayState()});
    }
    RefreshFonts();
    return true;
}

// Names are stored trimmed; a name that is blank after trimming leaves the old one. Only this one
// cell's text changes, with no rebuild.
void CPlayAlbumComponent::RenameAlbumAt(int row, const QString &name) {
    Album *album = AlbumAtRow(row);
    if (!album || name.trimmed().isEmpty())
        return;
    album->SetName(name.trimmed());
    SetItemText(row, 0, album->Name());
}

namespace {

// The in-place name field: Enter and leaving the field finish the edit,
// Esc abandons it.
class CNameEditor : public QLineEdit {
public:
    // editingFinished, from Enter or from losing focus, ends the edit with keep false, which
    // applies the typed name.
    CNameEditor(QWidget *parent, std::function<void(bool keep)> finish)
        : QLineEdit(parent), m_finish(std::move(finish)) {
        connect(this, &QLineEdit::editingFinished, this, [this] { Finish(false); });
    }

protected:
    // Esc ends the edit with keep true, keeping the old name, before QLineEdit sees the key.
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape) {
            Finish(true);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    // The callback is taken out before it runs, so only the first of Esc, Enter and focus loss
    // acts. Moving the focus back to the list later emits editingFinished again, and that call
    // finds nothing.
    void Finish(bool keep) {
        if (auto finish = std::exchange(m_finish, nullptr))
            finish(keep);
    }
    std::function<void(bool)> m_finish;
};

// Given to setMaxLength, so the field accepts at most 50 characters.
constexpr int kMaxAlbumNameLength = 50;

}  // namespace

// Any edit still open is closed first, keeping its old name. The editor is a child of the viewport
// placed over the row's rectangle after the row is scrolled into view; the album is remembered by
// id for FinishNameEdit.
void CPlayAlbumComponent::EditNameAt(int row) {
    Album *album = AlbumAtRow(row);
    if (!album)
        return;
    FinishNameEdit(true);
    scrollTo(model()->index(row, 0));
    auto *editor = new CNameEditor(viewport(), [this](bool keep) { FinishNameEdit(keep); });
    editor->setMaxLength(kMaxAlbumNameLength);
    editor->setText(album->Name());
    editor->selectAll();
    editor->setGeometry(visualRect(model()->index(row, 0)));
    m_nameEditor = editor;
    m_editedAlbumId = album->Id();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

// Taking m_nameEditor out first makes any second call return at once. With keep false the text
// goes through RenameAlbumAt; an album deleted meanwhile (row -1) is not renamed. The editor is
// deleted later because this may run inside its own signal or key handler.
void CPlayAlbumComponent::FinishNameEdit(bool keep) {
    QLineEdit *editor = std::exchange(m_nameEditor, nullptr);
    if (!editor)
        return;
    // The rows may have moved meanwhile: the album is found again by id.
    const int row = m_store ? m_store->IndexOfAlbum(m_store->FindAlbum(m_editedAlbumId)) : -1;
    if (!keep && row >= 0)
        RenameAlbumAt(row, editor->text());
    m_editedAlbumId.clear();
    editor->hide();
    editor->deleteLater();
    // The focus comes back to the album's row (a list without a current
    // row would make its first row current and selected).
    if (row >= 0)
        selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
    setFocus(Qt::OtherFocusReason);
}

// Play needs one selected, non-empty album that is not the playing one, or an idle (or absent)
// core. Rename needs one album that is not the preview album. Delete needs a non-preview album and
// a first row that is not the preview album, as in SelectionDeletable. Sync, upload and download
// follow signedIn only.
void CPlayAlbumComponent::UpdateMenuState(CStylePopupMenu &menu, bool signedIn) const {
    const std::vector<int> rows = SelectedRows();
    const Album *single = rows.size() == 1 ? AlbumAtRow(rows.front()) : nullptr;
    const bool idle = !m_core || m_core->Idle();
    const auto isPreview = [](const Album *a) {
        return a && a->Id() == QLatin1String(PREVIEW_ALBUM_ID);
    };
    menu.SetItemEnabled(kCmdAlbumPlay, single && single->Count() > 0 &&
                                           (single->Id() != m_store->PlayingAlbumId() || idle));
    menu.SetItemEnabled(kCmdAlbumRename, single && !isPreview(single));
    const bool deletable = std::any_of(rows.begin(), rows.end(), [&](int r) {
        return AlbumAtRow(r) && !isPreview(AlbumAtRow(r));
    });
    // rows.front() is reached only when deletable holds, so rows is not empty here.
    menu.SetItemEnabled(kCmdAlbumDelete, deletable && !isPreview(AlbumAtRow(rows.front())));
    for (int id : {kCmdAlbumSync, kCmdAlbumUpload, kCmdAlbumDownload})
        menu.SetItemEnabled(id, signedIn);
}

// Only rows dragged from the track list are treated as dropped onto a row.
bool CPlayAlbumComponent::DropsOntoRow(const CStyleListCtrl *source) const {
    return source && source == m_tracks;
}

// A click switches albums only when it leaves a single row selected and that row is not the
// current one.
void CPlayAlbumComponent::OnCellClick(int row, int column) {
    if (row != CurrentRow() && SelectedRows().size() == 1)
        ShowAlbumAt(row);
    CStyleListCtrl::OnCellClick(row, column);
}

void CPlayAlbumComponent::OnRowDoubleClick(int row, int column) {
    PlayAlbumAt(row);
    CStyleListCtrl::OnRowDoubleClick(row, column);
}

// Delete is consumed even when nothing gets removed, so the base list never handles it.
void CPlayAlbumComponent::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Delete) {
        DeleteSelected();
        event->accept();
        return;
    }
    CStyleListCtrl::keyPressEvent(event);
}

// Nothing moves onto the album already shown in the track list. The selection is cut to the first
// rows that fit: if the target has room for 2 of 5 selected rows, those 2 move and notMoved is 3.
// Copies are taken before the rows are removed; the target is then shown, and the copies go into
// it.
void CPlayAlbumComponent::MoveTracksToAlbum(int row) {
    Album *target = AlbumAtRow(row);
    if (!target || target == m_tracks->CurrentAlbum())
        return;
    // Only what the target album has room for moves: the rest stays in the
    // source album, selected, and the user is told how many stayed.
    std::vector<int> rows = m_tracks->SelectedRows();
    // Taking the max with 0 keeps room at zero for an album already at or over the limit.
    const size_t room = size_t(std::max(0, Album::kMaxEntries - target->Count()));
    const size_t notMoved = rows.size() > room ? rows.size() - room : 0;
    rows.resize(rows.size() - notMoved);
    if (!rows.empty()) {
        std::vector<std::unique_ptr<MusicEntry>> moving;
        moving.reserve(rows.size());
        for (int track : rows)
            moving.push_back(CloneEntry(*m_tracks->EntryAt(track)));
        m_tracks->clearSelection();
        for (int track : rows)
            m_tracks->SelectRow(track, true);
        m_tracks->RemoveSelected();
        // Showing the target makes it the track list's album, so the insertion that follows goes
        // into it.
        ShowAlbumAt(row);
        m_tracks->InsertEntries(std::move(moving), -1, true);
    }
    if (notMoved > 0)
        ShowMessage(NotMovedMessage(int(notMoved)), ProductName(), MessageIcon::Information);
}

// Rows from the track list move tracks into the album at insertIndex, rows from this list reorder
// albums, and any other source is ignored.
void CPlayAlbumComponent::OnDropRows(CStyleListCtrl *source, const std::vector<int> &rows,
                                     int insertIndex) {
    if (source == m_tracks) {
        MoveTracksToAlbum(insertIndex);
        return;
    }
    if (source != this || !m_store)
        return;
    std::vector<Album *> order;
    order.reserve(size_t(m_store->AlbumCount()));
    for (int i = 0; i < m_store->AlbumCount(); ++i)
        order.push_back(m_store->AlbumAt(i));
    // The count of rows that are valid indexes, which is how many rows get reselected from first
    // onward.
    const int moved = int(std::count_if(rows.begin(), rows.end(),
                                        [&](int r) { return r >= 0 && r < int(order.size()); }));
    // The new order is worked out on a copy of the album list; a negative result ends the drop
    // with the store untouched.
    const int first = MoveListRows(order, rows, insertIndex);
    if (first < 0)
        return;
    // Moving each album to position i in turn, from 0 up, leaves the store in the vector's order,
    // since the positions below i are already fixed.
    for (int i = 0; i < int(order.size()); ++i)
        m_store->MoveAlbum(m_store->IndexOfAlbum(order[size_t(i)]), i);
    Rebuild();
    clearSelection();
    for (int i = 0; i < moved; ++i)
        SelectRow(first + i, i > 0);
    emit rowsDropped(source, insertIndex);
}

// ---- drops from the desktop ------------------------------------------------

CPlayAlbumDropHandler::CPlayAlbumDropHandler(CPlayAlbumComponent *albums,
                                             CPlayListComponent *tracks)
    : CStyleListDropTarget(albums), m_albums(albums), m_tracks(tracks) {}

// Accepts playable files, playlist files and folders, and nothing while the album list is
// disabled.
bool CPlayAlbumDropHandler::AcceptPath(const QString &path) const {
    return m_albums->isEnabled() &&
           (IsPlayableFile(path) || IsPlaylistFile(path) || QFileInfo(path).isDir());
}

// Cleared on every drag, so a folder from an earlier drop never names a new album.
void CPlayAlbumDropHandler::OnDropStarting(const QMimeData *mime) {
    m_folderName.clear();
    for (const QString &path : DraggedPaths(mime))
        if (QFileInfo(path).isDir()) {
            m_folderName = QFileInfo(path).fileName();
            break;
        }
}

// A folder in the drop first creates an album named after it at the drop index and shows it, so
// the add job fills that new album. Without a folder, or when creation fails, the paths go to the
// album already shown.
void CPlayAlbumDropHandler::OnDropFiles(const QStringList &paths) {
    if (!m_folderName.isEmpty())
        if (Album *album = m_albums->CreateAlbum(m_folderName, DropIndex()))
            m_albums->ShowAlbum(album->Id());
    m_tracks->StartAddJob(paths, -1, false);
    m_albums->setFocus(Qt::OtherFocusReason);
}
