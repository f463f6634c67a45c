#pragma once
// CPlayListComponent: the track list of the play-list window (component
// "playListComp"): one row per entry of the store's current album, in album
// order. Columns: 0 the entry (data), 1 the row number, 2 the display name
// (in the "musicNameFont" of "playListMiscUISetup"; the playing entry's row
// in "currentPlayingMusicFont"), 3 the duration, 4 the source icon (local,
// online or URL; a click reveals a local file or opens the service menu of
// an online entry).
//
// It adds entries through add jobs (CPlayListAddJob: entries are made off
// the user-interface thread and posted back as WM_ADD_DONE), removes, cuts,
// copies and pastes (CEntryClipboard), reorders by dragging, sorts, plays
// and takes files dropped from the desktop (CPlayListDropHandler). A click
// on a column header sorts by that column (again: the other way round), the
// header's context menu sorts by title, artist or album as well; a filter
// hides the rows that do not match a text. Every
// change of the rows is made to the album too, and, while the album is the
// one being played, to the player core's play order.
//
// User-interface thread only, except the entry making of add jobs.

#include "skin/styledroptarget.h"
#include "skin/stylelistctrl.h"

#include <QPointer>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class Album;
class AlbumStore;
class CAddWorker;
class CEntryClipboard;
class CStylePopupMenu;
class PlayerCore;
struct MusicEntry;

// Message to the track list when a job's entries are made (wParam: the
// job's sequence number; payload: the entries, AddedEntries).
constexpr int WM_ADD_DONE = 10454;
// Message to the main window: refresh the mini player.
constexpr int WM_REFRESH_MINI = 10472;

// A font of "playListMiscUISetup": face, size, weight and colour keys.
struct PlayListFont {
    const QFont *font = nullptr;  // from the skin's font cache
    ColorRef color = kNoColor;
};

// Reads prefix, prefix + "Size", prefix + "Weight" ("bold" exactly means
// bold) and prefix + "Color" from the component.
PlayListFont ReadPlayListFont(const CComponentInfo &setup, const QString &prefix);

// One request to add paths to the track list.
struct CPlayListAddJob {
    int sequence = 0;  // process-wide, in start order
    QStringList paths;
    int index = -1;              // insertion index; < 0 appends
    bool play = false;           // play the first added entry
    std::function<void()> done;  // called after the insertion (optional)
};

class CPlayListComponent : public CStyleListCtrl {
    Q_OBJECT
public:
    enum Column { kColEntry, kColNumber, kColName, kColDuration, kColSource, kColumnCount };
    // What a sort orders the entries by. Number is the album order itself.
    enum SortKey { kSortNumber, kSortTitle, kSortArtist, kSortAlbum, kSortDuration };
    static constexpr int kMaxRows = 999;

    // core, store and clipboard outlive the component.
    CPlayListComponent(PlayerCore *core, AlbumStore *store, CEntryClipboard *clipboard,
                       QWidget *parent = nullptr);
    ~CPlayListComponent() override;

    void ApplyStyle(const CComponentInfo &component) override;
    // The fonts of "playListMiscUISetup" (name column and playing row).
    void SetFonts(const PlayListFont &musicName, const PlayListFont &playingMusic);

    Album *CurrentAlbum() const;
    MusicEntry *EntryAt(int row) const;
    int RowOfEntry(const MusicEntry *entry) const;
    // Rebuilds every row from the current album (one reset, no flicker).
    void Rebuild();

    // Inserts the entries before index (appends when index < 0 or beyond the
    // rows) into the rows and the album; the new rows are selected, and
    // appended rows scroll into view when select is set. A list never holds
    // more than 999 rows: the first entry that does not fit shows
    // "每个列表不能超过1000首歌曲！" and the rest are dropped. Returns how
    // many were inserted.
    int InsertEntries(std::vector<std::unique_ptr<MusicEntry>> entries, int index, bool select);
    // Removes the selected rows (or one row) and their entries. When the
    // playing entry goes, the player stops (empty album) or plays the entry
    // now at its place.
    void RemoveSelected();
    void RemoveRow(int row);
    // Removes the selected rows, then selects the row now at the first
    // removed index (or the last row) and scrolls it into view.
    void DeleteSelectedAndSelectNext();
    void ClearList();
    // Makes the current album the playing album and plays the entry.
    void PlayRow(int row);
    // Updates the name and duration of every row holding the entry.
    void RefreshEntry(const MusicEntry *entry);
    // The playing entry's row gets the playing font; the others the list's.
    void RefreshPlayingRow();
    // Stable sort of the album's entries, rows rebuilt; the playing row
    // stays in view.
    void Sort(const std::function<bool(const MusicEntry &, const MusicEntry &)> &less);
    void SortBySinger();
    void SortByTitle();
    // Stable sort by one key, shown by the header's direction mark on the
    // key's column (title, artist and album all mark the name column).
    void SortBy(SortKey key, Qt::SortOrder order);
    // A click on a column header: sorts by that column, ascending first,
    // then the other way round on each further click.
    void OnHeaderClicked(int column);
    // The sort last made, or -1 (the order was changed by hand since).
    int SortedKey() const { return m_sortKey; }
    Qt::SortOrder SortedOrder() const { return m_sortOrder; }

    // Shows only the rows whose title, artist or album contains text
    // (ignoring case); an empty text shows every row. The album is not
    // changed.
    void SetFilter(const QString &text);
    QString Filter() const { return m_filter; }
    // The first row the filter shows, or -1.
    int FirstShownRow() const;
    // Rebuilds the rows for a new look, keeping the selection and the
    // scroll position.
    void RebuildKeepingView();

    // Clipboard and selection commands.
    void Cut();
    void Copy();
    void Paste();
    void SelectAll();
    void InvertSelection();

    // Add jobs: the paths become entries off the user-interface thread and
    // are inserted at index. Jobs run one after the other. False when there
    // is no path.
    bool StartAddJob(const QStringList &paths, int index, bool play,
                     std::function<void()> done = {});
    bool IsAdding() const { return m_running != nullptr || !m_pending.empty(); }

    // Sets the enabling of the "播放列表" menu and refills "添加到".
    void UpdateMenuState(CStylePopupMenu &menu) const;

    // Hooks of the list.
    void OnCellClick(int row, int column) override;
    void OnRowDoubleClick(int row, int column) override;
    QString RowTip(int row) const override;
    void OnDropRows(CStyleListCtrl *source, const std::vector<int> &rows, int insertIndex) override;

signals:
    // An add job started (true) or the last one ended (false).
    void addingChanged(bool adding);
    // An add job's entries were inserted.
    void entriesAdded();
    // The source icon of an online entry was clicked (global position).
    void serviceMenuRequested(MusicEntry *entry, const QPoint &globalPos);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Target;
    void ApplyFilter();
    void ClearSortMark();
    void ShowHeaderMenu(const QPoint &pos);
    StyleListRow MakeRow(int row, MusicEntry *entry) const;
    void RenumberRows(int from);
    void FitNameColumn();
    bool IsPlayingAlbum() const;
    // Brings the core's play order up to date with the album.
    void SyncQueue();
    void RewriteAlbumOrder(const std::vector<MusicEntry *> &order);
    void StartNextJob();
    void OnAddDone(int sequence, std::vector<std::unique_ptr<MusicEntry>> entries);
    MusicEntry *PlayingEntry() const;

    PlayerCore *m_core;
    AlbumStore *m_store;
    CEntryClipboard *m_clipboard;
    Target *m_target;
    PlayListFont m_nameFont;
    PlayListFont m_playingFont;
    ColorRef m_indexColor = kNoColor;
    ColorRef m_timeColor = kNoColor;
    CSkinImage *m_icons[3][3] = {};  // [entry type][normal, hover, down]
    const MusicEntry *m_playingRowEntry = nullptr;
    QString m_filter;
    int m_sortKey = -1;
    QString m_sortAlbumId;  // the album the direction mark belongs to
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    CStylePopupMenu *m_headerMenu = nullptr;

    // Add jobs (user-interface thread).
    std::deque<std::unique_ptr<CPlayListAddJob>> m_pending;
    std::unique_ptr<CPlayListAddJob> m_running;
    std::unique_ptr<CAddWorker> m_worker;
};

// Files dragged from the desktop onto the track list: playable and
// play-list files (folders stand for the files in them). The insertion
// index follows the pointer; the drop starts an add job at that index and
// gives the list the focus.
class CPlayListDropHandler : public CStyleListDropTarget {
    Q_OBJECT
public:
    explicit CPlayListDropHandler(CPlayListComponent *list);

protected:
    bool AcceptPath(const QString &path) const override;
    // An empty list takes the files at its end.
    int DropIndexAt(const QPoint &viewportPos) const override;
    void OnDropFiles(const QStringList &paths) override;

private:
    CPlayListComponent *m_list;
};

// Texts of a duration in seconds: "m:ss" (empty for 0).
QString DurationText(int durationSec);
