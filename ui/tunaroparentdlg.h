#pragma once
// CTunaroParentDlg: the invisible parent of the player's windows (layout
// 178). Its initialisation starts the player core and builds the main
// window from the skin; its loop (Exec) is the process's event loop and
// ends when the player quits.
//
// The sign-in dialog (template 162) is a seam: the main stage starts at
// once, as with "-local".
//
// User-interface thread only.

#include "skin/abstractlayoutdialog.h"

#include <memory>

class PlayerCore;
class AlbumStore;
class CQvTunaroDlg;

class CTunaroParentDlg : public CAbstractLayoutDialog {
    Q_OBJECT

public:
    CTunaroParentDlg(PlayerCore *core, AlbumStore *store);
    ~CTunaroParentDlg() override;

    // Initialises the core (a failed engine only means no playback) and
    // builds the main window (hidden), restoring mainDlgRect. False when a
    // window cannot be built from the current skin.
    bool Init();
    // Enters the main stage: builds the web window, restores the last
    // position and shows the main window (or the mini player). False when a
    // window cannot be built (emergency save and exit, as for Init).
    bool EnterMainStage(const QString &localCommand = QString());
    // Runs until Quit.
    void Exec();
    // Ends Exec (the close button, quit command, termination).
    void Quit();

    CQvTunaroDlg *MainDlg() const { return m_main.get(); }
    void ArrangeComponents(bool, bool) override {}

private:
    void StoreMainRect();

    PlayerCore *m_core;
    AlbumStore *m_store;
    std::unique_ptr<CQvTunaroDlg> m_main;
};
