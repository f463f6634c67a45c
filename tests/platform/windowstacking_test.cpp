// Standard dialogs on the offscreen platform: each opens over the window it
// belongs to (transient for it, on top when it is) and takes the focus; Qt's
// own texts are Chinese once the distribution's translations are loaded.
#include "platform/gui/windowstacking.h"
#include "platform/gui/qttranslations.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include <memory>

namespace {

bool OnTop(const QWidget &window) {
    return window.windowHandle() && (window.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
}

}  // namespace

TEST(DialogStacking, DialogsOpenOverTheirOwnerAndTakeTheFocus) {
    InstallDialogStacking();
    struct Case {
        const char *name;
        bool ownerOnTop;
        bool parented;  // the dialog names its owner; otherwise the active window is
    };
    const Case cases[] = {
        {"message box of an on-top player", true, false},
        {"input dialog of an on-top window", true, true},
        {"message box of a normal window", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner(nullptr, Qt::Window | Qt::FramelessWindowHint);
        owner.setWindowFlag(Qt::WindowStaysOnTopHint, c.ownerOnTop);
        owner.setGeometry(200, 150, 400, 200);
        owner.show();
        owner.activateWindow();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &owner; }, 10000));

        std::unique_ptr<QDialog> dialog;
        if (c.parented)
            dialog = std::make_unique<QInputDialog>(&owner);
        else
            dialog = std::make_unique<QMessageBox>(QMessageBox::Question, "QvTunaro", "删除？",
                                                   QMessageBox::Ok | QMessageBox::Cancel);
        dialog->open();
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == dialog.get(); }, 10000));
        ASSERT_TRUE(dialog->windowHandle());
        EXPECT_EQ(dialog->windowHandle()->transientParent(), owner.windowHandle());
        EXPECT_EQ(OnTop(*dialog), c.ownerOnTop);
        // Centred over the owner, not somewhere on the screen.
        EXPECT_TRUE(owner.frameGeometry().contains(dialog->frameGeometry().center()));
        dialog->reject();
    }
}

TEST(QtTranslations, DialogTextsAreChinese) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(folder + "/qtbase_zh_CN.qm"))
        QV_SKIP_MISSING("Qt's Chinese translations (qt6-translations-l10n)");
    EXPECT_FALSE(LoadQtChineseTranslations(QDir::tempPath() + "/no-such-folder"));
    ASSERT_TRUE(LoadQtChineseTranslations(QString()));
    QMessageBox box(QMessageBox::Question, "QvTunaro", "?", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    QFileDialog files(nullptr, "添加文件夹");
    files.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(files.labelText(QFileDialog::LookIn), QStringLiteral("查找范围："));
}
