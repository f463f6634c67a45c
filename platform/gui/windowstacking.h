#pragma once
// Dialogs and pop-ups open above the window they belong to and take the
// focus: a dialog is made transient for its owner (the window manager keeps
// it above that window), is kept on top when its owner is, and is activated
// once it shows. Without this a dialog of an always-on-top player opens
// behind it, and the player looks frozen under the modal dialog.
//
// User-interface thread only.

class QWidget;

// The window a dialog belongs to: its parent's window, else the active
// window, else the first visible always-on-top window of the program; null
// when there is none (or it is the dialog itself).
QWidget *DialogOwner(const QWidget *dialog);
// Prepares a window that is about to show so that it opens over owner
// (nothing happens for a null owner): transient for it, on top when the
// owner is, and centred over it when centre is set.
void PlaceOverOwner(QWidget *window, const QWidget *owner, bool centre);
// Raises and activates a window that was just shown, once the event loop
// runs (a modal dialog's loop included).
void BringForward(QWidget *window);
// Installs, once, an application-wide filter that places every QDialog
// (message boxes, file and folder choosers, input dialogs) over its owner
// when it shows and brings it forward.
void InstallDialogStacking();
