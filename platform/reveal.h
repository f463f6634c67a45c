#pragma once
// Shows a file in the desktop's file manager with the file selected
// (org.freedesktop.FileManager1.ShowItems on the session bus), falling back
// to opening its folder with xdg-open. Returns at once; failures are quiet.
// User-interface thread (the bus reply is handled by its event loop).

#include <QString>

void RevealFile(const QString &path);

// The file:// URI handed to the file manager for a path: absolute, every
// byte outside the unreserved set percent-encoded as UTF-8 (spaces, '#',
// '?', '%' and non-ASCII names included), so that no name is cut or misread.
QString RevealUri(const QString &path);
