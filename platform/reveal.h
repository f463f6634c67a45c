#pragma once
// Shows a file in the desktop's file manager with the file selected
// (org.freedesktop.FileManager1.ShowItems on the session bus), falling back
// to opening its folder with xdg-open. Returns at once; failures are quiet.

#include <QString>

void RevealFile(const QString &path);
