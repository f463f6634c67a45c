#pragma once
// CFilePropertiesDlg: the properties of one play-list entry (name, singer,
// album, year, track number, genre, comment, duration, size, type,
// location). The tags are editable for the
// file types whose tags can be written; saving writes them to the file and
// refreshes the entry.
//
// User-interface thread only.

#include "library/taginfo.h"

#include <QDialog>

struct MusicEntry;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Shows the window for entry modally. Returns true when the tags were
// written (the caller redraws the rows holding the entry).
bool ShowFilePropertiesDialog(MusicEntry *entry, QWidget *parent);

// How writing the tags of a file ended.
enum class TagSaveResult { Saved, Missing, ReadOnly, Failed };

// Writes info into the file at path without ever leaving it half written:
// the tags go into a copy beside the file, which is read back and then
// renamed over the original. Missing: the file is gone; ReadOnly: the user
// may not write it; Failed: anything else (full disk, unparsable file). The
// file is unchanged unless the result is Saved.
TagSaveResult SaveTagsSafely(const QString &path, const TagInfo &info);

// Whether the user may edit the tags of entry: an existing local file (not a cue
// track, not a cached track) with a tag-writable extension whose content is
// of a kind the tag writer handles.
bool CanEditTags(const MusicEntry &entry);

class CFilePropertiesDlg : public QDialog {
    Q_OBJECT

public:
    // Rows of read-only facts.
    enum Info { kDuration, kBitrate, kSampleRate, kChannels, kSize, kType, kLocation, kInfoCount };

    // entry outlives the dialog.
    CFilePropertiesDlg(MusicEntry *entry, QWidget *parent = nullptr);

    bool Editable() const { return m_editable; }
    QLineEdit *TitleEdit() const { return m_title; }
    QLineEdit *ArtistEdit() const { return m_artist; }
    QLineEdit *AlbumEdit() const { return m_album; }
    QLineEdit *YearEdit() const { return m_year; }
    QLineEdit *TrackEdit() const { return m_track; }
    QLineEdit *GenreEdit() const { return m_genre; }
    QLineEdit *CommentEdit() const { return m_comment; }
    QString InfoText(Info row) const;
    QPushButton *RevealButton() const { return m_reveal; }

    // Writes changed tags to the file and refreshes the entry. True when
    // the tags were written; false when nothing changed, the entry is
    // read-only, or writing failed (the message was shown).
    bool Apply();
    // Whether Apply wrote the tags during this dialog's life.
    bool Written() const { return m_written; }

    // OK: Apply, then close unless writing failed.
    void accept() override;

private:
    void Build();
    void Fill();
    // The tags as the fields show them now (the rest as read).
    TagInfo EditedTags() const;
    bool Changed(const TagInfo &edited) const;

    MusicEntry *m_entry;
    TagInfo m_tags;  // as read from the file when the dialog opened
    bool m_editable = false;
    bool m_written = false;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_artist = nullptr;
    QLineEdit *m_album = nullptr;
    QLineEdit *m_year = nullptr;
    QLineEdit *m_track = nullptr;
    QLineEdit *m_genre = nullptr;
    QLineEdit *m_comment = nullptr;
    QLabel *m_info[kInfoCount] = {};
    QPushButton *m_reveal = nullptr;
};
