#pragma once
// Qt's own texts (the buttons and labels of file and folder choosers,
// message boxes and input dialogs) in Chinese, like the rest of the
// player: the distribution's translations of Qt, from Qt's translations
// folder.
//
// User-interface thread only; call after the application object exists.

class QString;

// Loads and installs Qt's Chinese translations from folder (Qt's
// translations folder when empty). False when they are not installed; Qt's
// texts then stay English.
bool LoadQtChineseTranslations(const QString &folder);
