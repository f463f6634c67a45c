#pragma once
// CPlayAlbumComponent: the album list of the play-list window (component
// "playAlbumComp"): one row per album of the store, in store order, with
// the album's name (the current album in "currentAlbumFont", the playing
// album in "currentPlayingAlbumFont"). Selecting a row shows the album in
// the track list; a double click plays it. Albums are created (at most
// 100), renamed, deleted (never the preview album) and reordered by
// dragging; track rows dropped on an album row move there; folders and
// files dropped from the desktop become an album named after the folder
// (CPlayAlbumDropHandler).
//
// User-interface thread only.

#include "skin/styledroptarget.h"
#include "skin/stylelistctrl.h"
#include "ui/playlistcomponent.h"

class Album;
class AlbumStore;
class CStylePopupMenu;
class PlayerCore;
class QLineEdit;

// The message when track rows dropped on an album do not all fit in it;
// count is how many stayed in their album.
QString NotMovedMessage(int count);

class CPlayAlbumComponent : public CStyleListCtrl {
    Q_OBJECT
public:
    static constexpr int kMaxAlbums = 100;

    CPlayAlbumComponent(PlayerCore *core, AlbumStore *store, CPlayListComponent *tracks,
                        QWidget *parent = nullptr);

    void ApplyStyle(const CComponentInfo &component) override;
    void SetFonts(const PlayListFont &currentAlbum, const PlayListFont &playingAlbum);

    Album *AlbumAtRow(int row) const;
    // Rebuilds the rows from the store.
    void Rebuild();
    // Refreshes the fonts of the current and playing album rows.
    void RefreshFonts();

    // A new album (named name, or the next "新的列表" name) inserted at
    // index (appended when outside) and scrolled to; with 100 albums
    // already "最多只能创建100个列表！" is shown and nothing is created.
    Album *CreateAlbum(const QString &name = QString(), int index = -1);
    // Makes the album at row current: the track list shows it, the row is
    // selected; while the player is stopped it also becomes the playing
    // album and the play order follows it.
    void ShowAlbumAt(int row);
    void ShowAlbum(const QString &albumId);
    // Plays the album at row from its first entry (not when it is empty or
    // already playing).
    void PlayAlbumAt(int row);
    // Removes the selected albums after the user confirmed it (the entries
    // go with them and cannot be brought back), unless the first selected
    // is the preview album. False when nothing was removed.
    bool DeleteSelected();
    void RenameAlbumAt(int row, const QString &name);
    // Opens a name field over the row, its text selected: Enter or leaving
    // the field renames the album (an empty name keeps the old one), Esc
    // keeps the old name.
    void EditNameAt(int row);
    QLineEdit *NameEditor() const { return m_nameEditor; }
    int CurrentRow() const;

    // Sets the enabling of the "播放专辑" menu.
    void UpdateMenuState(CStylePopupMenu &menu, bool signedIn) const;

    bool DropsOntoRow(const CStyleListCtrl *source) const override;
    void OnCellClick(int row, int column) override;
    void OnRowDoubleClick(int row, int column) override;
    void OnDropRows(CStyleListCtrl *source, const std::vector<int> &rows, int insertIndex) override;

signals:
    // The current album changed (the window refreshes its title, etc.).
    void albumShown(Album *album);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The question DeleteSelected asks for the selected albums.
    QString DeleteQuestion() const;
    bool SelectionDeletable() const;
    StyleListRow MakeRow(const Album *album) const;
    void MoveTracksToAlbum(int row);
    void FinishNameEdit(bool keep);
    void SetPlayOrder(Album *album, int current);

    PlayerCore *m_core;
    AlbumStore *m_store;
    CPlayListComponent *m_tracks;
    PlayListFont m_currentFont;
    PlayListFont m_playingFont;
    QLineEdit *m_nameEditor = nullptr;  // open while a name is edited in place
    QString m_editedAlbumId;            // the album whose name is edited
};

// Files and folders dragged from the desktop onto the album list. The first
// dropped folder names a new album, created at the insertion index and
// shown; then every path goes to an add job of the track list.
class CPlayAlbumDropHandler : public CStyleListDropTarget {
    Q_OBJECT
public:
    explicit CPlayAlbumDropHandler(CPlayAlbumComponent *albums, CPlayListComponent *tracks);

protected:
    bool AcceptPath(const QString &path) const override;
    // Remembers the name of the first dropped folder.
    void OnDropStarting(const QMimeData *mime) override;
    void OnDropFiles(const QStringList &paths) override;

private:
    CPlayAlbumComponent *m_albums;
    CPlayListComponent *m_tracks;
    QString m_folderName;  // the first folder of the last drop; empty: none
};
