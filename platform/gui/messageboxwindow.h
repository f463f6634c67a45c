#pragma once
// Message boxes as windows: makes ShowMessage open a modal QMessageBox when
// the program has a display. Without this (or without a display) messages
// go to standard error with the default answer, which is what the lower
// layers and the tests get.

void UseMessageBoxWindows();
