#pragma once
// CPlayListDlg: the play-list window (layout 107): the album list
// (CPlayAlbumComponent) beside the track list (CPlayListComponent), the
// add / remove / list / mode buttons, and a loading indicator shown while
// an add job runs (the window is disabled meanwhile). It builds the menus
// of menu resource 32773 and runs their commands.
//
// Commands that belong to the main window (play modes 32880, 32881, 32882
// and repeat 1015) are handed to it through the command handler.
// User-interface thread only.

#include "skin/abstractmusiceventdialog.h"
#include "ui/entryclipboard.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class PlayerCore;
class AlbumStore;
class CLoadingIndicator;
class CPlayAlbumComponent;
class CPlayListComponent;
class CSearchLocalMusicDlg;
class CStyleButton;
class CStylePopupMenu;
struct MusicEntry;

class CPlayListDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    CPlayListDlg(PlayerCore *core, AlbumStore *store, QWidget *parentWindow = nullptr);
    ~CPlayListDlg() override;

    // Builds the window from the skin (hidden) and shows the current album.
    // False when the layout is missing (the message was shown).
    bool Init(const QRect &restoreRect = QRect());

    // Starts an add job for the track list: the paths (files, folders,
    // play lists) become entries of the album shown, inserted before index
    // (appended when index < 0); play starts the first added entry. False
    // when there is nothing to add.
    bool AddPaths(const QStringList &paths, bool play, int index = -1);
    // Shows the album with this id in both lists (no-op when unknown).
    void ShowAlbum(const QString &albumId);
    // Inserts ready-made entries (a web command's) at the end of the album
    // shown; with play set the first of them plays. Returns how many were
    // inserted (the 999-row limit applies).
    int InsertReadyEntries(std::vector<std::unique_ptr<MusicEntry>> entries, bool play);
    // The same for the preview album "-500", which is shown first; with play
    // set the player stops before the first new entry starts.
    int AddEntriesToPreview(std::vector<std::unique_ptr<MusicEntry>> entries, bool play);
    // Runs one command of the window's buttons and menus.
    void OnCommand(int id);
    // Whether an account is signed in (album upload and download need one).
    void SetSignedIn(bool signedIn) { m_signedIn = signedIn; }
    // Loading indicator on/off; the window is disabled while it is on.
    void SetLoading(bool loading);
    bool IsLoading() const { return m_loading; }

    // Commands of the main window (ids of its menu) chosen here.
    void SetCommandHandler(std::function<void(int id)> handler) {
        m_onCommand = std::move(handler);
    }
    // Called after an add job's entries were inserted (the mini player
    // refreshes).
    void SetAddedHandler(std::function<void()> handler) { m_onAdded = std::move(handler); }
    // The close button (the main window turns showPl off).
    void SetCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }

    void ArrangeComponents(bool first, bool restyle) override;
    void OnPlayState(int state) override;
    void OnListsReloaded() override;
    void OnEntryUpdated(const MusicEntry *entry) override;

    // The parts, for the window's tests and renders.
    CPlayListComponent *TrackList() const { return m_tracks; }
    CPlayAlbumComponent *AlbumList() const { return m_albums; }
    CStyleButton *Button(const QString &styleName) const;
    // The menus with their enabling computed as when they open.
    CStylePopupMenu *PreparedTrackMenu();
    CStylePopupMenu *PreparedAlbumMenu();
    CStylePopupMenu *PreparedModeMenu();

private:
    class Target;
    std::intptr_t OnWindowMessage(int message, std::intptr_t wParam, std::intptr_t lParam);
    void OnButton(const QString &styleName);
    void ShowMenuAt(CStylePopupMenu *menu, const QPoint &globalPos);
    void ShowMenuUnder(CStylePopupMenu *menu, CStyleButton *button);
    void AddFiles();
    void AddFolder();
    // Opens the local music search (made on first use).
    void SearchLocalMusic();
    void AddSelectedToAlbum(int albumIndex);
    void ClearListAfterAsking();
    void RenameCurrentAlbum();
    void FindInList();
    void CopyLink();
    void ShowProperties();

    PlayerCore *m_core;
    AlbumStore *m_store;
    Target *m_target;
    // Cut, copy and paste of the track list.
    CEntryClipboard m_clipboard;
    CPlayListComponent *m_tracks;
    CPlayAlbumComponent *m_albums;
    CLoadingIndicator *m_loadingIndicator;
    std::vector<std::pair<QString, CStyleButton *>> m_buttons;
    CStylePopupMenu *m_trackMenu;
    CStylePopupMenu *m_serviceMenu;
    CStylePopupMenu *m_albumMenu;
    CStylePopupMenu *m_addMenu;
    CStylePopupMenu *m_removeMenu;
    CStylePopupMenu *m_modeMenu;
    MusicEntry *m_serviceEntry = nullptr;  // target of the service menu
    bool m_signedIn = false;
    bool m_loading = false;
    std::function<void(int)> m_onCommand;
    std::function<void()> m_onAdded;
    std::function<void()> m_onClose;
    std::unique_ptr<CSearchLocalMusicDlg> m_search;
};
