#pragma once
// CFilePropertiesDlg: the properties of one play-list entry (name, singer,
// album, duration, size, type, location). The tags are editable for the
// file types whose tags can be written; saving writes them to the file and
// refreshes the entry.
//
// User-interface thread only.

class MusicEntry;
class QWidget;

// Shows the window for entry modally. Returns true when the tags were
// written (the caller redraws the rows holding the entry).
bool ShowFilePropertiesDialog(MusicEntry *entry, QWidget *parent);
