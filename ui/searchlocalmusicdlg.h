#pragma once
// CSearchLocalMusicDlg: finds music files on this computer and adds the ones
// the user checks to an album. The user picks a folder (or every fixed
// drive), the file types, a minimum duration and whether files an album
// already holds are left out; the scan runs on a worker (CMusicSearch) and
// reports each path it looks at (10471), each file it accepts (10470) and
// its end (10469).
//
// A plain dialog (not skinned). User-interface thread only.

#include "library/musicsearch.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class Album;
class AlbumStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CSearchLocalMusicDlg : public QDialog {
    Q_OBJECT

public:
    // Result list columns.
    enum Column { kTitle, kArtist, kAlbum, kFormat, kFileName, kColumnCount };

    // store (may be null) gives the albums to add to and the skip set.
    explicit CSearchLocalMusicDlg(AlbumStore *store, QWidget *parent = nullptr);
    ~CSearchLocalMusicDlg() override;

    // Inserts entries into an album and returns how many it took; the
    // play-list window passes one that also updates its lists. Without one
    // the entries go straight into the album.
    using InsertFn = std::function<int(Album *album, std::vector<std::unique_ptr<MusicEntry>>)>;
    void SetInserter(InsertFn insert) { m_insert = std::move(insert); }

    // Adds a row for folder to the folder chooser (before the browse row)
    // and selects it.
    void ChooseFolder(const QString &folder);
    // The start button: starts a scan when idle, stops the running one.
    void ToggleSearch();
    bool Searching() const { return m_searching; }
    // The scan behind the dialog (its worker may still be ending after a stop).
    CMusicSearch &Search() { return m_search; }
    // Copies of the checked results (a cue sheet gives its tracks) go to the
    // album at albumIndex of the store; returns how many were added.
    int AddCheckedToAlbum(int albumIndex);

    QTreeWidget *Results() const { return m_results; }
    QTreeWidget *FileTypes() const { return m_types; }
    QComboBox *Folders() const { return m_folders; }
    QCheckBox *MinDurationOption() const { return m_minOption; }
    QLineEdit *MinDurationField() const { return m_minSeconds; }
    QCheckBox *SkipOption() const { return m_skipOption; }
    QPushButton *StartButton() const { return m_start; }
    QLabel *FoundText() const { return m_foundText; }
    QLabel *PathText() const { return m_pathText; }
    QComboBox *AlbumChooser() const { return m_albums; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Target;
    friend class Target;

    void BuildFolderChooser();
    void OnFolderChosen(int row);
    void SetAllTypesChecked(bool checked);
    MusicSearchJob MakeJob() const;
    void StartSearch();
    void StopSearch();
    void ClearResults();
    void FillAlbumChooser();
    // Messages of the running scan.
    void OnSearchDone(int sequence);
    void OnFound(int sequence, std::unique_ptr<MusicEntry> entry);
    void OnLooking(int sequence, const QString &path);

    AlbumStore *m_store;
    InsertFn m_insert;
    CMusicSearch m_search;
    Target *m_target;
    bool m_searching = false;
    int m_found = 0;
    QString m_lastPath;    // the scan's latest path, shown by the timer
    QString m_lastFolder;  // where the folder browser starts
    int m_lastFolderRow = 0;
    std::vector<std::unique_ptr<MusicEntry>> m_entries;  // one per result row
    QTimer m_pathTimer;

    QComboBox *m_folders;
    QTreeWidget *m_types;
    QCheckBox *m_minOption;
    QLineEdit *m_minSeconds;
    QCheckBox *m_skipOption;
    QPushButton *m_start;
    QLabel *m_foundText;
    QLabel *m_pathText;
    QTreeWidget *m_results;
    QComboBox *m_albums;
    QPushButton *m_add;
};
