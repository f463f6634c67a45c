/*
 * Loads qtbase_zh_CN from the given folder, or from Qt's translations path when it is empty, and
 * installs it on the application, which owns the translator.
 */
#include "platform/gui/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

bool LoadQtChineseTranslations(const QString &folder) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    const QString from =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // "qtbase" holds the dialogs' and the platform theme's texts.
    auto *translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), from)) {
        // On failure nothing is installed, so Qt's texts stay English.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
