// The local music search dialog over a real folder tree and album store:
// what it lists, the stop button, and adding the checked results.
#include "ui/searchlocalmusicdlg.h"

#include "library/album.h"
#include "library/albumstore.h"
#include "tests/common/testutil.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class SearchLocalMusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        AlbumStorage storage;
        storage.configDir = m_dir.filePath("config") + "/";
        storage.userDataDir = m_dir.filePath("data") + "/";
        m_store = std::make_unique<AlbumStore>(storage);
        m_album = m_store->InsertAlbum(m_store->NewAlbum(), -1);
        m_root = m_dir.filePath("music");
    }

    // A file the tag reader cannot read: listed with no duration.
    QString MakeFile(const QString &relative) {
        const QString path = m_root + "/" + relative;
        EXPECT_TRUE(WriteFileBytes(path, "not really audio"));
        return path;
    }

    bool RunToEnd(CSearchLocalMusicDlg &dialog) {
        dialog.ToggleSearch();
        return WaitFor([&] { return !dialog.Searching(); }, 30000);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AlbumStore> m_store;
    Album *m_album = nullptr;
    QString m_root;
};

}  // namespace

TEST_F(SearchLocalMusicTest, ListsNewFilesAndAddsTheCheckedOnesToAnAlbum) {
    const QString held = MakeFile("held.mp3");
    const QString first = MakeFile("first.part.mp3");
    const QString second = MakeFile("sub/second.wav");
    MakeFile("notes.txt");
    m_album->Append(EntryFromText(held));

    CSearchLocalMusicDlg dialog(m_store.get());
    dialog.show();
    dialog.ChooseFolder(m_root);
    dialog.MinDurationOption()->setChecked(false);
    dialog.SkipOption()->setChecked(true);
    dialog.ToggleSearch();
    EXPECT_EQ(dialog.StartButton()->text(), QStringLiteral("停止搜索"));
    ASSERT_TRUE(WaitFor([&] { return !dialog.Searching(); }, 30000));
    EXPECT_EQ(dialog.StartButton()->text(), QStringLiteral("开始搜索"));

    // The file the album holds is left out; untagged files take their name
    // up to the first dot.
    QTreeWidget *results = dialog.Results();
    ASSERT_EQ(results->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.FoundText()->text(), QStringLiteral("已搜索到2个"));
    results->sortItems(CSearchLocalMusicDlg::kFileName, Qt::AscendingOrder);
    const QTreeWidgetItem *row = results->topLevelItem(0);
    EXPECT_EQ(row->text(CSearchLocalMusicDlg::kTitle), QStringLiteral("first"));
    EXPECT_EQ(row->text(CSearchLocalMusicDlg::kFormat), QStringLiteral("MP3"));
    EXPECT_EQ(row->text(CSearchLocalMusicDlg::kFileName), first);
    EXPECT_EQ(results->topLevelItem(1)->text(CSearchLocalMusicDlg::kFormat), QStringLiteral("WAV"));

    // Only the checked rows go into the album.
    results->topLevelItem(0)->setCheckState(CSearchLocalMusicDlg::kTitle, Qt::Unchecked);
    EXPECT_EQ(dialog.AddCheckedToAlbum(m_store->IndexOfAlbum(m_album)), 1);
    ASSERT_EQ(m_album->Count(), 2);
    EXPECT_EQ(m_album->EntryAt(1)->localPath, second);

    // Without the skip option the held file is listed too.
    dialog.SkipOption()->setChecked(false);
    ASSERT_TRUE(RunToEnd(dialog));
    EXPECT_EQ(dialog.Results()->topLevelItemCount(), 3);
}

TEST_F(SearchLocalMusicTest, StopEndsTheScanAndListsNothingMore) {
    for (int i = 0; i < 300; ++i)
        MakeFile(QString("d%1/track%2.mp3").arg(i % 10).arg(i));
    CSearchLocalMusicDlg dialog(m_store.get());
    dialog.show();
    dialog.ChooseFolder(m_root);
    dialog.ToggleSearch();
    ASSERT_TRUE(WaitFor([&] { return dialog.Results()->topLevelItemCount() > 0; }, 30000));

    dialog.ToggleSearch();
    EXPECT_FALSE(dialog.Searching());
    EXPECT_EQ(dialog.StartButton()->text(), QStringLiteral("开始搜索"));
    const int listed = dialog.Results()->topLevelItemCount();
    ASSERT_TRUE(WaitFor([&] { return !dialog.Search().IsRunning(); }, 30000));
    // Whatever the worker posted before it ended is delivered now.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.Results()->topLevelItemCount(), listed);
    EXPECT_LT(listed, 300);
}
