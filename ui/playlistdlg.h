#pragma once
// CPlayListDlg: the play-list window (layout 107): the album list
// (CPlayAlbumComponent) beside the track list (CPlayListComponent), the
// add / remove / list / mode buttons, and a loading indicator shown while
// an add job runs (the window is disabled meanwhile).
//
// Commands that belong to the main window (play modes, ...) are handed to
// it through the command handler. User-interface thread only.

#include "skin/abstractmusiceventdialog.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class PlayerCore;
class AlbumStore;
class MusicEntry;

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
    // Loading indicator on/off; the window is disabled while it is on.
    void SetLoading(bool loading);
    bool IsLoading() const { return m_loading; }

    // Commands of the main window (ids of its menu) chosen here.
    void SetCommandHandler(std::function<void(int id)> handler) { m_onCommand = std::move(handler); }
    // Called after an add job's entries were inserted (the mini player
    // refreshes).
    void SetAddedHandler(std::function<void()> handler) { m_onAdded = std::move(handler); }
    // The close button (the main window turns showPl off).
    void SetCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }

    void ArrangeComponents(bool first, bool restyle) override;

private:
    PlayerCore *m_core;
    AlbumStore *m_store;
    bool m_loading = false;
    std::function<void(int)> m_onCommand;
    std::function<void()> m_onAdded;
    std::function<void()> m_onClose;
};
