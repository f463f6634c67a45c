/*
 * Runs the play-list window, which puts an album list beside a track list under a row of skinned
 * buttons and a loading indicator. Button clicks come back through a small message target as the
 * button's index, and OnButton opens the matching popup menu. Each menu's chosen command goes to
 * OnCommand, which acts on the track or album component. Work that belongs to the main window goes
 * out through the command, added and close handlers. The window listens to the player core from
 * Init until it is destroyed, and refreshes its rows on play-state, reload and entry-update
 * events.
 */
#include "ui/playlistdlg.h"

#include "app/playercore.h"
#include "app/playstate.h"
#include "library/album.h"
#include "library/albumstore.h"
#include "library/entryfactory.h"
#include "library/filekind.h"
#include "platform/messagebox.h"
#include "platform/reveal.h"
#include "skin/layout.h"
#include "skin/skinimage.h"
#include "skin/style.h"
#include "skin/stylebutton.h"
#include "skin/stylepopupmenu.h"
#include "ui/filepropertiesdlg.h"
#include "ui/maincommands.h"
#include "ui/playalbumcomponent.h"
#include "ui/playlistcomponent.h"
#include "ui/playlistmenus.h"
#include "ui/searchlocalmusicdlg.h"

#include <QApplication>
#include <QBasicTimer>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QPainter>
#include <QTimerEvent>

namespace {

// Twelve steps of 100 ms make one full turn of the arc every 1.2 seconds.
constexpr int kSpinnerMs = 100;

}  // namespace

// "正在加载..." beside a turning arc, in the component's "textColor" and
// "font"; it keeps its colours while the window is disabled.
class CLoadingIndicator : public QWidget {
public:
    // Starts hidden until SetRunning(true), and lets mouse events pass through to whatever lies
    // beneath it.
    explicit CLoadingIndicator(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    // A style without "textColor" (kNoColor) falls back to the same colour the member starts with;
    // without a font, paintEvent keeps the painter's default.
    void ApplyStyle(const CComponentInfo &c) {
        const ColorRef color = StyleColor(c, QStringLiteral("textColor"));
        m_color = color == kNoColor ? QColor(0x7F, 0xE0, 0xD6) : ColorRefToQColor(color);
        m_font = StyleFont(c, QStringLiteral("font"));
        update();
    }
    // Visibility and the timer always change together, so a hidden indicator never keeps receiving
    // ticks.
    void SetRunning(bool running) {
        setVisible(running);
        if (running)
            m_timer.start(kSpinnerMs, this);
        else
            m_timer.stop();
    }

protected:
    // Timer events that are not from the spinner's own timer go to the base class; each tick
    // advances the arc one step out of 12, wrapping back to 0.
    void timerEvent(QTimerEvent *event) override {
        if (event->timerId() != m_timer.timerId())
            return QWidget::timerEvent(event);
        m_step = (m_step + 1) % 12;
        update();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The arc is at most 14 pixels square and leaves 3 pixels above and below: a height of 22
        // gives 14, a height of 16 gives 10.
        const int side = std::min(height() - 6, 14);
        const QRectF arc(3, (height() - side) / 2.0, side, side);
        p.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt angles are in sixteenths of a degree, so each step turns the 270-degree arc a further
        // 30 degrees clockwise; step 3, for example, starts it at -90 degrees.
        p.drawArc(arc, -m_step * 30 * 16, 270 * 16);
        if (m_font)
            p.setFont(*m_font);
        // The text starts at side + 9, which is 6 pixels to the right of the arc (the arc spans x
        // = 3 to 3 + side).
        p.drawText(rect().adjusted(side + 9, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("正在加载..."));
    }

private:
    QBasicTimer m_timer;
    QColor m_color = QColor(0x7F, 0xE0, 0xD6);
    // Points into the style's font and is not owned; null means the default font.
    const QFont *m_font = nullptr;
    int m_step = 0;
};

// Forwards the buttons' clicks to the window.
class CPlayListDlg::Target : public CMessageTarget {
public:
    // Hands each button's window message on to the dialog's private OnWindowMessage.
    explicit Target(CPlayListDlg *dialog) : CMessageTarget(dialog), m_dialog(dialog) {}
    std::intptr_t OnWindowMessage(int message, std::intptr_t wParam,
                                  std::intptr_t lParam) override {
        return m_dialog->OnWindowMessage(message, wParam, lParam);
    }

private:
    CPlayListDlg *m_dialog;
};

// Child components and menus are created here, but placing and styling them waits for
// ArrangeComponents, and listening to the core waits for Init.
CPlayListDlg::CPlayListDlg(PlayerCore *core, AlbumStore *store, QWidget *parentWindow)
    : CAbstractMusicEventDialog(107, parentWindow),
      m_core(core),
      m_store(store),
      m_target(new Target(this)) {
    setWindowTitle(QStringLiteral("播放列表"));
    m_tracks = new CPlayListComponent(core, store, &m_clipboard, this);
    m_albums = new CPlayAlbumComponent(core, store, m_tracks, this);
    new CPlayListDropHandler(m_tracks);
    new CPlayAlbumDropHandler(m_albums, m_tracks);
    m_loadingIndicator = new CLoadingIndicator(this);
    // A button's position in this array is the index it reports in wParam, and OnWindowMessage
    // maps that index back to its style name through m_buttons.
    const char *buttons[] = {"title",  "min",     "close",   "pl_add",
                             "pl_del", "pl_list", "pl_mode", "pl_sync"};
    for (int i = 0; i < int(std::size(buttons)); ++i) {
        auto *button = new CStyleButton(this);
        button->SetMessageTarget(m_target, i);
        m_buttons.emplace_back(QString::fromLatin1(buttons[i]), button);
    }

    // Every menu shares the same builder and sends its chosen command to OnCommand, so one switch
    // handles all of them.
    const auto makeMenu = [this](const std::vector<MenuItemInfo> &items) {
        auto *menu = new CStylePopupMenu(this);
        BuildPlayListMenu(*menu, items);
        connect(menu, &CStylePopupMenu::commandChosen, this, &CPlayListDlg::OnCommand);
        return menu;
    };
    m_trackMenu = makeMenu(PlayListMenuItems());
    m_serviceMenu = makeMenu(ServiceMenuItems());
    m_albumMenu = makeMenu(AlbumMenuItems());
    m_addMenu = makeMenu(AddMenuItems());
    m_removeMenu = makeMenu(RemoveMenuItems());
    m_modeMenu = makeMenu({});
    // The three play modes come first, then a separator, then repeat; all ids are forwarded
    // through m_onCommand.
    for (auto [text, id] : {std::pair<const char *, int>{"单曲播放", kMenuModeSingle},
                            {"顺序播放", kMenuModeInOrder},
                            {"随机播放", kMenuModeShuffle}})
        m_modeMenu->AppendItem(QString::fromUtf8(text), id);
    m_modeMenu->AppendSeparator();
    m_modeMenu->AppendItem(QStringLiteral("循环播放"), kMenuRepeat);
    // Every item except the separator gets a check mark that PreparedModeMenu sets each time the
    // menu opens.
    for (QAction *action : m_modeMenu->actions())
        action->setCheckable(!action->isSeparator());

    m_tracks->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tracks, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        ShowMenuAt(PreparedTrackMenu(), m_tracks->viewport()->mapToGlobal(pos));
    });
    m_albums->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-clicking an unselected album row selects only that row, so the menu acts on it;
    // right-clicking inside the current selection keeps a multi-row selection.
    connect(m_albums, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const int row = m_albums->rowAt(pos.y());
        if (row >= 0 && !m_albums->selectionModel()->isRowSelected(row, QModelIndex()))
            m_albums->SelectRow(row);
        ShowMenuAt(PreparedAlbumMenu(), m_albums->viewport()->mapToGlobal(pos));
    });
    // The entry is stored before the menu opens so the service commands know which track they
    // target.
    connect(m_tracks, &CPlayListComponent::serviceMenuRequested, this,
            [this](MusicEntry *entry, const QPoint &globalPos) {
                m_serviceEntry = entry;
                ShowMenuAt(m_serviceMenu, globalPos);
            });
    // An add job disables the whole window and shows the spinner until it ends.
    connect(m_tracks, &CPlayListComponent::addingChanged, this, &CPlayListDlg::SetLoading);
    connect(m_tracks, &CPlayListComponent::entriesAdded, this, [this] {
        if (m_onAdded)
            m_onAdded();
    });
}

CPlayListDlg::~CPlayListDlg() {
    if (m_core)
        m_core->RemoveListener(this);
}

// A current album id that the store no longer lists falls back to showing the first album;
// otherwise the stored id is shown again.
bool CPlayListDlg::Init(const QRect &restoreRect) {
    if (!Create(restoreRect))
        return false;
    m_albums->Rebuild();
    // An album id that is no longer in the list falls back to the first.
    if (m_store && m_store->IndexOfAlbum(m_store->FindAlbum(m_store->CurrentAlbumId())) < 0)
        m_albums->ShowAlbumAt(0);
    else
        ShowAlbum(m_store ? m_store->CurrentAlbumId() : QString());
    if (m_core)
        m_core->AddListener(this);
    return true;
}

CStyleButton *CPlayListDlg::Button(const QString &styleName) const {
    for (const auto &[name, button] : m_buttons)
        if (name == styleName)
            return button;
    return nullptr;
}

// first or restyle re-reads colours, fonts and tips from the skin; a plain re-arrange only moves
// components into place.
void CPlayListDlg::ArrangeComponents(bool first, bool restyle) {
    const bool style = first || restyle;
    for (const auto &[name, button] : m_buttons)
        button->Bind(*this, name, style);
    // This runs after the buttons are bound, because binding with style would enable the sync
    // button again.
    if (CStyleButton *sync = Button(QStringLiteral("pl_sync")); sync && style) {
        // Album synchronisation needs the online service (a restyle would
        // enable the button again).
        sync->setEnabled(false);
        sync->SetTips(QStringLiteral("同步需要网络服务，暂不可用"), QString());
    }
    m_albums->Bind(*this, QStringLiteral("playAlbumComp"), style);
    m_tracks->Bind(*this, QStringLiteral("playListComp"), style);
    // Positioning happens on every call; 100 x 22 is the size used when the layout gives none.
    if (CComponentInfo *loading =
            BindComponent(m_loadingIndicator, QStringLiteral("pl_loading"), QSize(100, 22))) {
        if (style)
            m_loadingIndicator->ApplyStyle(*loading);
    }
    // Re-applied on every arrangement so the indicator matches m_loading even if it was restyled
    // or moved mid-job.
    m_loadingIndicator->SetRunning(m_loading);
    if (!style)
        return;
    // Fonts change only when styling; without a "playListMiscUISetup" component both lists keep
    // their current fonts.
    if (CComponentInfo *setup = FindComponent(Layout(), QStringLiteral("playListMiscUISetup"))) {
        m_tracks->SetFonts(ReadPlayListFont(*setup, QStringLiteral("musicNameFont")),
                           ReadPlayListFont(*setup, QStringLiteral("currentPlayingMusicFont")));
        m_albums->SetFonts(ReadPlayListFont(*setup, QStringLiteral("currentAlbumFont")),
                           ReadPlayListFont(*setup, QStringLiteral("currentPlayingAlbumFont")));
    }
}

std::intptr_t CPlayListDlg::OnWindowMessage(int message, std::intptr_t wParam, std::intptr_t) {
    // Only skin clicks with an index inside m_buttons are handled; any other message is ignored
    // and returns 0.
    if (message == WM_SKIN_CLICK && wParam >= 0 && wParam < std::intptr_t(m_buttons.size()))
        OnButton(m_buttons[size_t(wParam)].first);
    return 0;
}

void CPlayListDlg::OnButton(const QString &name) {
    // Closing only hides the window, and the handler is told afterwards.
    if (name == QLatin1String("close")) {
        hide();
        if (m_onClose)
            m_onClose();
    } else if (name == QLatin1String("min")) {
        showMinimized();
    } else if (name == QLatin1String("pl_add")) {
        ShowMenuUnder(m_addMenu, Button(name));
    } else if (name == QLatin1String("pl_del")) {
        // Enabling is computed just before opening: removing the selection needs at least one
        // selected row, and clearing needs a non-empty list.
        m_removeMenu->SetItemEnabled(kCmdRemoveSelected, !m_tracks->SelectedRows().empty());
        m_removeMenu->SetItemEnabled(kCmdClearList, m_tracks->RowCount() > 0);
        ShowMenuUnder(m_removeMenu, Button(name));
    } else if (name == QLatin1String("pl_list")) {
        ShowMenuUnder(PreparedAlbumMenu(), Button(name));
    } else if (name == QLatin1String("pl_mode")) {
        ShowMenuUnder(PreparedModeMenu(), Button(name));
    }
}

void CPlayListDlg::ShowMenuAt(CStylePopupMenu *menu, const QPoint &globalPos) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;  // no one could close it
    menu->popup(globalPos);
}

void CPlayListDlg::ShowMenuUnder(CStylePopupMenu *menu, CStyleButton *button) {
    // The menu opens at the button's bottom-left corner; a button missing from the skin opens
    // nothing.
    if (button)
        ShowMenuAt(menu, button->mapToGlobal(QPoint(0, button->height())));
}

CStylePopupMenu *CPlayListDlg::PreparedTrackMenu() {
    m_tracks->UpdateMenuState(*m_trackMenu);
    return m_trackMenu;
}

CStylePopupMenu *CPlayListDlg::PreparedAlbumMenu() {
    m_albums->UpdateMenuState(*m_albumMenu, m_signedIn);
    return m_albumMenu;
}

CStylePopupMenu *CPlayListDlg::PreparedModeMenu() {
    // Without a core the menu shows in-order play checked and repeat unchecked.
    const int mode = m_core ? m_core->Config().playMode : kPlayModeInOrder;
    m_modeMenu->SetItemChecked(kMenuModeSingle, mode == kPlayModeSingle);
    m_modeMenu->SetItemChecked(kMenuModeInOrder, mode == kPlayModeInOrder);
    m_modeMenu->SetItemChecked(kMenuModeShuffle, mode == kPlayModeShuffle);
    m_modeMenu->SetItemChecked(kMenuRepeat, m_core && m_core->Config().repeat != 0);
    return m_modeMenu;
}

bool CPlayListDlg::AddPaths(const QStringList &paths, bool play, int index) {
    return m_tracks->StartAddJob(paths, index, play);
}

void CPlayListDlg::ShowAlbum(const QString &albumId) {
    if (m_store && m_store->FindAlbum(albumId) &&
        m_store->IndexOfAlbum(m_store->FindAlbum(albumId)) >= 0)
        m_albums->ShowAlbum(albumId);
}

int CPlayListDlg::InsertReadyEntries(std::vector<std::unique_ptr<MusicEntry>> entries, bool play) {
    // The row count before inserting is where the first appended entry lands: with 5 rows and 3
    // inserted, the new rows are 5 to 7 and row 5 plays.
    const int at = m_tracks->RowCount();
    const int inserted = m_tracks->InsertEntries(std::move(entries), -1, true);
    if (play && inserted > 0)
        m_tracks->PlayRow(at);
    return inserted;
}

int CPlayListDlg::AddEntriesToPreview(std::vector<std::unique_ptr<MusicEntry>> entries, bool play) {
    // The player stops before the preview album is shown and its new rows are appended.
    if (play && m_core)
        m_core->Stop();
    ShowAlbum(QString::fromLatin1(PREVIEW_ALBUM_ID));
    return InsertReadyEntries(std::move(entries), play);
}

void CPlayListDlg::SetLoading(bool loading) {
    m_loading = loading;
    // Disabling the window blocks input while an add job runs; the indicator still paints in its
    // own colour.
    setEnabled(!loading);
    m_loadingIndicator->SetRunning(loading);
}

// Both lists re-render, the track list for the playing-row mark and the album list for its
// playing-album font.
void CPlayListDlg::OnPlayState(int) {
    m_tracks->RefreshPlayingRow();
    m_albums->RefreshFonts();
}

// After a reload the album rows are rebuilt before the current album is looked up again; an id
// that is no longer listed leaves the display as it is.
void CPlayListDlg::OnListsReloaded() {
    m_albums->Rebuild();
    ShowAlbum(m_store ? m_store->CurrentAlbumId() : QString());
}

void CPlayListDlg::OnEntryUpdated(const MusicEntry *entry) {
    m_tracks->RefreshEntry(entry);
}

void CPlayListDlg::OnCommand(int id) {
    // A range of ids stands for the "add to" albums: kCmdAddToFirst + 2, for example, adds the
    // selection to the album at index 2.
    if (id >= kCmdAddToFirst && id < kCmdAddToFirst + CPlayAlbumComponent::kMaxAlbums) {
        AddSelectedToAlbum(id - kCmdAddToFirst);
        return;
    }
    // The selection is read once before the command runs, since commands such as cut or delete
    // change it.
    const std::vector<int> rows = m_tracks->SelectedRows();
    switch (id) {
        case kMenuModeSingle:
        case kMenuModeInOrder:
        case kMenuModeShuffle:
        case kMenuRepeat:
            if (m_onCommand)
                m_onCommand(id);
            break;
        case kCmdAddFiles:
            AddFiles();
            break;
        case kCmdAddFolder:
            AddFolder();
            break;
        case kCmdSearchLocal:
            SearchLocalMusic();
            break;
        case kCmdRemoveSelected:
        case kCmdDelete:
            m_tracks->DeleteSelectedAndSelectNext();
            break;
        case kCmdPlay:
            if (!rows.empty())
                m_tracks->PlayRow(rows.front());
            break;
        case kCmdCut:
            m_tracks->Cut();
            break;
        case kCmdCopy:
            m_tracks->Copy();
            break;
        case kCmdPaste:
            m_tracks->Paste();
            break;
        case kCmdSelectAll:
            m_tracks->SelectAll();
            break;
        case kCmdInvertSelection:
            m_tracks->InvertSelection();
            break;
        case kCmdClearList:
            ClearListAfterAsking();
            break;
        case kCmdSortBySinger:
            m_tracks->SortBySinger();
            break;
        case kCmdSortByTitle:
            m_tracks->SortByTitle();
            break;
        case kCmdFindInList:
            FindInList();
            break;
        case kCmdCopyLink:
            CopyLink();
            break;
        case kCmdOpenFolder:
            // Only a single selected row opens its folder; with several rows, or none, nothing
            // happens.
            if (rows.size() == 1)
                RevealFile(m_tracks->EntryAt(rows.front())->localPath);
            break;
        case kCmdProperties:
            ShowProperties();
            break;
        case kCmdAlbumPlay: {
            const std::vector<int> albums = m_albums->SelectedRows();
            if (albums.size() == 1)
                m_albums->PlayAlbumAt(albums.front());
            break;
        }
        case kCmdAlbumNew:
            // The new album is shown and its name asked for on its row.
            if (Album *album = m_albums->CreateAlbum()) {
                m_albums->ShowAlbum(album->Id());
                // The rename editor opens on the new album's row, found by its index in the store.
                m_albums->EditNameAt(m_store->IndexOfAlbum(album));
            }
            break;
        case kCmdAlbumRename:
            RenameCurrentAlbum();
            break;
        case kCmdAlbumDelete:
            m_albums->DeleteSelected();
            break;
        default:
            // Service commands and album exchange need the online service.
            break;
    }
}

void CPlayListDlg::AddFiles() {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QStringLiteral("添加歌曲文件"), QString(),
                                      OpenFileDialogFilters().join(QStringLiteral(";;")));
    // Cancelling the dialog gives an empty list, which is passed on as is.
    AddPaths(files, false);
}

void CPlayListDlg::AddFolder() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("添加文件夹"));
    if (folder.isEmpty())
        return;
    // Folders are searched with the third argument set to true, keeping only playable extensions.
    AddPaths(FilesInFolder(folder, PlayableExtensions(), true), false);
}

// The found files go into the chosen album through the track list, which
// shows that album and keeps the play queue in step.
void CPlayListDlg::SearchLocalMusic() {
    if (!m_search) {
        m_search = std::make_unique<CSearchLocalMusicDlg>(m_store, this);
        // Inserting always targets the album shown, so the search first switches the display to
        // its chosen album.
        m_search->SetInserter([this](Album *album, std::vector<std::unique_ptr<MusicEntry>> found) {
            ShowAlbum(album->Id());
            return InsertReadyEntries(std::move(found), false);
        });
    }
    m_search->show();
    m_search->raise();
    m_search->activateWindow();
}

void CPlayListDlg::AddSelectedToAlbum(int albumIndex) {
    Album *album = m_store ? m_store->AlbumAt(albumIndex) : nullptr;
    // Adding into the album currently shown is refused, along with an unknown index.
    if (!album || album == m_tracks->CurrentAlbum())
        return;
    std::vector<std::unique_ptr<MusicEntry>> copies;
    for (int row : m_tracks->SelectedRows()) {
        std::unique_ptr<MusicEntry> copy = CloneEntry(*m_tracks->EntryAt(row));
        // A copy whose id already exists in the target album gets a fresh id, so the same track
        // can appear there twice.
        if (album->HoldsEntryId(copy->id))
            copy->id = GenerateId();
        copies.push_back(std::move(copy));
    }
    const size_t wanted = copies.size();
    if (wanted == 0)
        return;
    // Insert reports how many entries it took; fewer than were offered means the album reached its
    // size limit, and the user is told.
    if (size_t(album->Insert(-1, std::move(copies))) < wanted)
        ShowMessage(QStringLiteral("每个列表不能超过1000首歌曲！"), ProductName(),
                    MessageIcon::Information);
    // If the target album is the one playing, the play queue is reloaded with its entries, keeping
    // the current track; when that track cannot be found, IndexOf's negative result is clamped to
    // position 0.
    if (m_core && album->Id() == m_store->PlayingAlbumId()) {
        m_core->Queue().SetEntries(album->Entries(),
                                   std::max(0, album->IndexOf(m_core->Queue().Current())));
    }
}

// Emptying a list cannot be undone, so the user confirms it first.
void CPlayListDlg::ClearListAfterAsking() {
    // No album, or an empty list, asks nothing.
    const Album *album = m_tracks->CurrentAlbum();
    if (!album || m_tracks->RowCount() == 0)
        return;
    const QString question =
        QStringLiteral("确定要清空列表“%1”中的 %2 首歌曲吗？\n清空后无法恢复。")
            .arg(album->Name())
            .arg(m_tracks->RowCount());
    if (ShowMessage(question, QStringLiteral("清空列表"), MessageIcon::Question,
                    MessageButtons::OkCancel) == MessageAnswer::Ok)
        m_tracks->ClearList();
}

void CPlayListDlg::RenameCurrentAlbum() {
    const std::vector<int> rows = m_albums->SelectedRows();
    Album *album = rows.size() == 1 ? m_albums->AlbumAtRow(rows.front()) : nullptr;
    // The preview album cannot be renamed, and several selected rows rename none.
    if (!album || album->Id() == QLatin1String(PREVIEW_ALBUM_ID))
        return;
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("修改名称"), QStringLiteral("列表名称:"),
                              QLineEdit::Normal, album->Name(), &ok);
    if (ok)
        m_albums->RenameAlbumAt(rows.front(), name.left(50));
}

void CPlayListDlg::FindInList() {
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, QStringLiteral("查找列表中歌曲"),
                              QStringLiteral("歌曲名称或歌手:"), QLineEdit::Normal, QString(), &ok)
            .trimmed();
    // Input that is cancelled, or that is only whitespace after trimming, leaves the selection
    // untouched.
    if (!ok || text.isEmpty())
        return;
    m_tracks->clearSelection();
    int first = -1;
    for (int row = 0; row < m_tracks->RowCount(); ++row)
        if (m_tracks->EntryAt(row)->DisplayName().contains(text, Qt::CaseInsensitive)) {
            // The first match starts the selection and every later match is added to it; the view
            // then scrolls to the first match's name column.
            m_tracks->SelectRow(row, first >= 0);
            if (first < 0)
                first = row;
        }
    if (first >= 0)
        m_tracks->scrollTo(m_tracks->model()->index(first, CPlayListComponent::kColName));
}

void CPlayListDlg::CopyLink() {
    const std::vector<int> rows = m_tracks->SelectedRows();
    if (rows.size() != 1)
        return;
    const MusicEntry *entry = m_tracks->EntryAt(rows.front());
    // Local files copy their path and other entries their online path; an empty link leaves the
    // clipboard unchanged.
    const QString link = entry->type == kEntryLocalFile ? entry->localPath : entry->onlinePath;
    if (!link.isEmpty())
        QApplication::clipboard()->setText(link);
}

void CPlayListDlg::ShowProperties() {
    const std::vector<int> rows = m_tracks->SelectedRows();
    if (rows.size() != 1)
        return;
    MusicEntry *entry = m_tracks->EntryAt(rows.front());
    // The row is redrawn only when the properties dialog reports a change.
    if (ShowFilePropertiesDialog(entry, this))
        m_tracks->RefreshEntry(entry);
}
