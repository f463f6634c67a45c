// The play-list window on the offscreen platform with the real skin, a real
// album store in a temporary folder and a real player core (no engine):
// add jobs and the row limit, clipboard and drop insertion places, the album
// list's rules, keys and the context menu's enabling.
#include "ui/playlistdlg.h"

#include "app/playercore.h"
#include "library/albumstore.h"
#include "platform/messagebox.h"
#include "skin/layout.h"
#include "skin/skincatalog.h"
#include "skin/stylepopupmenu.h"
#include "tests/common/testutil.h"
#include "ui/entryclipboard.h"
#include "ui/playalbumcomponent.h"
#include "ui/playlistcomponent.h"
#include "ui/playlistmenus.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>

namespace {

class PlayListTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString skins = QString(QV_SOURCE_DIR) + "/skins/";
        SetSkinsRoot(skins);
        ASSERT_EQ(StartSkin(LoadSkinCatalog(skins), "dark", 0), "dark");
        AlbumStorage storage;
        storage.configDir = m_dir.filePath("config") + "/";
        storage.userDataDir = m_dir.filePath("data") + "/";
        m_store = std::make_unique<AlbumStore>(storage);
        m_album = m_store->InsertAlbum(m_store->NewAlbum(), -1);
        m_store->SetCurrentAlbumId(m_album->Id());
        PathEnvironment env;
        env.home = m_dir.filePath("home");
        auto config = std::make_unique<AppConfig>(
            ComputeAppPaths(m_dir.filePath("install/QvTunaro"), env, true));
        m_core = std::make_unique<PlayerCore>(std::move(config), nullptr, nullptr, m_store.get());
        m_window = std::make_unique<CPlayListDlg>(m_core.get(), m_store.get());
        ASSERT_TRUE(m_window->Init());
        m_window->show();
        m_previous = SetMessagePresenter([this](const MessageRequest &request) {
            m_messages << request.text;
            return m_answer;
        });
    }

    void TearDown() override {
        SetMessagePresenter(m_previous);
        m_window.reset();
        m_core.reset();
        m_store.reset();
    }

    CPlayListComponent *Tracks() { return m_window->TrackList(); }
    CPlayAlbumComponent *Albums() { return m_window->AlbumList(); }

    // Entries named prefix0, prefix1, ... appended to the album shown.
    void Fill(int count, const QString &prefix = "t") {
        std::vector<std::unique_ptr<MusicEntry>> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back(EntryFromText("/music/" + prefix + QString::number(i) + ".mp3"));
        Tracks()->InsertEntries(std::move(entries), -1, false);
    }

    // The names of the album shown, in album order; the rows must agree.
    QStringList Names() {
        QStringList names;
        Album *album = Tracks()->CurrentAlbum();
        for (int i = 0; album && i < album->Count(); ++i) {
            names << album->EntryAt(i)->name;
            EXPECT_EQ(Tracks()->EntryAt(i), album->EntryAt(i)) << "row " << i;
        }
        EXPECT_EQ(Tracks()->RowCount(), album ? album->Count() : 0);
        return names;
    }

    void Select(CStyleListCtrl *list, const std::vector<int> &rows) {
        list->clearSelection();
        for (size_t i = 0; i < rows.size(); ++i)
            list->SelectRow(rows[i], i > 0);
    }

    void Key(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &press);
    }

    // Empty files (the drop target only takes files that exist).
    QStringList MakeFiles(const QString &folder, const QStringList &names) {
        QDir().mkpath(m_dir.filePath(folder));
        QStringList paths;
        for (const QString &name : names) {
            paths << m_dir.filePath(folder + "/" + name);
            WriteFileBytes(paths.back(), QByteArray());
        }
        return paths;
    }

    void DropOn(CStyleListCtrl *list, const QStringList &paths, int y) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
        // The drag enters first: it makes the list the drop's target.
        QDragEnterEvent enter(QPoint(20, y), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(20, y), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &drop);
    }

    bool WaitForAdd() {
        return WaitFor([this] { return !m_window->IsLoading(); }, 10000);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AlbumStore> m_store;
    std::unique_ptr<PlayerCore> m_core;
    std::unique_ptr<CPlayListDlg> m_window;
    Album *m_album = nullptr;
    QStringList m_messages;
    MessageAnswer m_answer = MessageAnswer::Ok;  // what the user answers
    MessagePresenter m_previous;
};

const QString kLimit = QStringLiteral("每个列表不能超过1000首歌曲！");

}  // namespace

TEST_F(PlayListTest, AddJobsInsertOffTheWindowThreadUpToTheRowLimit) {
    struct Case {
        int rowsBefore;
        int paths;
        int index;
        int rowsAfter;
        int firstAddedRow;
        bool limitMessage;
    };
    const Case cases[] = {
        {3, 2, -1, 5, 3, false},        // appended
        {3, 2, 1, 5, 1, false},         // inserted before row 1
        {995, 10, -1, 999, 995, true},  // passes 999: fills up, one message
        {999, 1, 0, 999, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rowsBefore * 100 + c.paths);
        Tracks()->ClearList();
        m_messages.clear();
        Fill(c.rowsBefore);
        QStringList paths;
        for (int i = 0; i < c.paths; ++i)
            paths << "/music/new" + QString::number(i) + ".mp3";
        bool done = false;
        ASSERT_TRUE(m_window->AddPaths(paths, false, c.index));
        EXPECT_TRUE(m_window->IsLoading());
        EXPECT_FALSE(m_window->isEnabled());
        // A job without paths is not started: its call-back never runs.
        Tracks()->StartAddJob({}, -1, false, [&] { done = true; });
        ASSERT_TRUE(WaitForAdd());
        EXPECT_TRUE(m_window->isEnabled());
        const QStringList names = Names();
        EXPECT_EQ(names.size(), c.rowsAfter);
        if (c.firstAddedRow >= 0) {
            EXPECT_EQ(names[c.firstAddedRow], "new0");
            EXPECT_EQ(Tracks()->SelectedRows().front(), c.firstAddedRow);
        }
        EXPECT_EQ(m_messages, c.limitMessage ? QStringList{kLimit} : QStringList{});
        EXPECT_FALSE(done);  // a job without paths is not started
    }
    EXPECT_FALSE(m_window->AddPaths({}, false));
}

TEST_F(PlayListTest, PasteGoesBeforeTheFirstSelectedRowOrAtTheEnd) {
    struct Case {
        std::vector<int> selection;
        QStringList expected;
    };
    const Case cases[] = {
        {{}, {"t0", "t1", "t2", "t3", "t1", "t3"}},
        {{2, 3}, {"t0", "t1", "t1", "t3", "t2", "t3"}},
        {{0}, {"t1", "t3", "t0", "t1", "t2", "t3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.join(",").toStdString());
        Tracks()->ClearList();
        Fill(4);
        Select(Tracks(), {1, 3});
        Key(Tracks(), Qt::Key_C, Qt::ControlModifier);
        Select(Tracks(), c.selection);
        Key(Tracks(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Names(), c.expected);
    }
    // Pasted copies are new entries with ids of their own.
    Album *album = Tracks()->CurrentAlbum();
    EXPECT_NE(album->EntryAt(1)->id, album->EntryAt(3)->id);

    // Cut takes the rows away; they can be pasted elsewhere, more than once.
    Tracks()->ClearList();
    Fill(3);
    Select(Tracks(), {0});
    Key(Tracks(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Names(), (QStringList{"t1", "t2"}));
    Select(Tracks(), {});
    Key(Tracks(), Qt::Key_V, Qt::ControlModifier);
    Key(Tracks(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Names(), (QStringList{"t1", "t2", "t0", "t0"}));
}

TEST_F(PlayListTest, DroppedFilesGoWhereThePointerIs) {
    Fill(5);
    const QStringList files = MakeFiles("drop", {"d0.mp3", "notes.txt"});
    const int h = Tracks()->RowHeight();
    struct Case {
        int y;
        int expectedRow;
    };
    const Case cases[] = {
        {2 * h + h / 4, 2},      // upper half of the third row: before it
        {2 * h + 3 * h / 4, 3},  // lower half: after it
        {7 * h, 5},              // below the last row: appended
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.y);
        DropOn(Tracks(), files, c.y);
        EXPECT_TRUE(m_window->IsLoading());
        ASSERT_TRUE(WaitForAdd());
        QStringList names = Names();
        ASSERT_EQ(names.size(), 6);  // the text file is not taken
        EXPECT_EQ(names[c.expectedRow], "d0");
        Select(Tracks(), {c.expectedRow});
        Tracks()->RemoveSelected();
    }
    // A folder dropped on the album list becomes an album named after it,
    // which is shown and receives the files.
    MakeFiles("Road Songs", {"r0.mp3", "r1.flac"});
    DropOn(Albums(), {m_dir.filePath("Road Songs")}, 1);
    ASSERT_TRUE(WaitForAdd());
    const Album *shown = Tracks()->CurrentAlbum();
    EXPECT_EQ(shown->Name(), "Road Songs");
    EXPECT_EQ(Names(), (QStringList{"r0", "r1"}));
    EXPECT_EQ(Albums()->CurrentRow(), m_store->IndexOfAlbum(shown));
}

TEST_F(PlayListTest, AlbumListKeepsThePreviewAlbumAndAtMostAHundredAlbums) {
    // Store: preview, m_album. Deleting with the preview album first does
    // nothing; another album goes and the next one is shown.
    Album *second = Albums()->CreateAlbum(QString(), -1);
    Albums()->ShowAlbum(second->Id());
    struct Case {
        std::vector<int> selection;
        int albumsAfter;
    };
    const Case cases[] = {{{0}, 3}, {{0, 2}, 3}, {{2}, 2}};
    for (const Case &c : cases) {
        Select(Albums(), c.selection);
        Key(Albums(), Qt::Key_Delete);
        EXPECT_EQ(m_store->AlbumCount(), c.albumsAfter);
        EXPECT_EQ(Albums()->RowCount(), c.albumsAfter);
    }
    EXPECT_EQ(m_store->AlbumAt(0)->Id(), PREVIEW_ALBUM_ID);
    EXPECT_EQ(m_store->CurrentAlbumId(), m_album->Id());  // the shown album was deleted
    EXPECT_EQ(m_messages.size(), 1);  // asked once: the preview album is never asked about
    m_messages.clear();

    // The delete command is greyed for the preview album.
    Select(Albums(), {0});
    EXPECT_FALSE(m_window->PreparedAlbumMenu()->FindItem(kCmdAlbumDelete)->isEnabled());
    Select(Albums(), {1});
    EXPECT_TRUE(m_window->PreparedAlbumMenu()->FindItem(kCmdAlbumDelete)->isEnabled());

    while (m_store->AlbumCount() < CPlayAlbumComponent::kMaxAlbums)
        ASSERT_NE(Albums()->CreateAlbum(), nullptr);
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(Albums()->CreateAlbum(), nullptr);
    EXPECT_EQ(m_store->AlbumCount(), 100);
    EXPECT_EQ(m_messages, QStringList{"最多只能创建100个列表！"});
}

TEST_F(PlayListTest, DeleteKeySelectsTheRowNowAtThatPlace) {
    struct Case {
        int row;
        int selectedAfter;
    };
    const Case cases[] = {{4, 3}, {1, 1}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        Tracks()->ClearList();
        Fill(5);
        Select(Tracks(), {c.row});
        Key(Tracks(), Qt::Key_Delete);
        EXPECT_EQ(Names().size(), 4);
        EXPECT_EQ(Tracks()->SelectedRows(), std::vector<int>{c.selectedAfter});
        EXPECT_EQ(Tracks()->ItemText(3, CPlayListComponent::kColNumber), "4");
    }
}

TEST_F(PlayListTest, DraggedRowsReorderTheAlbumOrMoveToAnotherAlbum) {
    Fill(5);
    Tracks()->OnDropRows(Tracks(), {0, 1}, 4);
    EXPECT_EQ(Names(), (QStringList{"t2", "t3", "t0", "t1", "t4"}));
    EXPECT_EQ(Tracks()->SelectedRows(), (std::vector<int>{2, 3}));
    EXPECT_EQ(Tracks()->ItemText(4, CPlayListComponent::kColNumber), "5");

    // Rows dropped on the preview album's row move there and are shown.
    const int preview = m_store->IndexOfAlbum(m_store->PreviewAlbum());
    EXPECT_TRUE(Albums()->DropsOntoRow(Tracks()));
    Albums()->OnDropRows(Tracks(), {2, 3}, preview);
    EXPECT_EQ(m_store->CurrentAlbumId(), PREVIEW_ALBUM_ID);
    EXPECT_EQ(Names(), (QStringList{"t0", "t1"}));
    EXPECT_EQ(m_album->Count(), 3);
    // Dropping on the album they are in changes nothing.
    Albums()->OnDropRows(Tracks(), {0}, preview);
    EXPECT_EQ(Names(), (QStringList{"t0", "t1"}));

    // Album rows reorder the store.
    Albums()->OnDropRows(Albums(), {1}, 0);
    EXPECT_EQ(m_store->AlbumAt(0), m_album);
    EXPECT_EQ(Albums()->ItemText(0, 0), m_album->Name());
}

// Rows dropped on an album near its limit: what does not fit stays where it
// was, and the user is told how many stayed.
TEST_F(PlayListTest, RowsDroppedOnAFullAlbumMoveOnlyWhatFits) {
    struct Case {
        int targetHolds;
        QStringList moved, stayed;
        int notMoved;
    };
    const Case cases[] = {
        {997, {"t0", "t1"}, {"t2"}, 1},
        {999, {}, {"t0", "t1", "t2"}, 3},
        {10, {"t0", "t1", "t2"}, {}, 0},
    };
    Album *target = m_store->PreviewAlbum();
    const int targetRow = m_store->IndexOfAlbum(target);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.targetHolds);
        Albums()->ShowAlbum(m_album->Id());
        Tracks()->ClearList();
        Fill(3);
        target->Clear();
        std::vector<std::unique_ptr<MusicEntry>> held;
        for (int i = 0; i < c.targetHolds; ++i)
            held.push_back(EntryFromText("/music/held" + QString::number(i) + ".mp3"));
        target->Insert(-1, std::move(held));
        m_messages.clear();

        Select(Tracks(), {0, 1, 2});
        Albums()->OnDropRows(Tracks(), {0, 1, 2}, targetRow);
        QStringList left;
        for (int i = 0; i < m_album->Count(); ++i)
            left << m_album->EntryAt(i)->name;
        EXPECT_EQ(left, c.stayed);
        EXPECT_EQ(target->Count(), c.targetHolds + int(c.moved.size()));
        QStringList arrived;
        for (int i = c.targetHolds; i < target->Count(); ++i)
            arrived << target->EntryAt(i)->name;
        EXPECT_EQ(arrived, c.moved);
        EXPECT_EQ(m_messages,
                  c.notMoved ? QStringList{NotMovedMessage(c.notMoved)} : QStringList{});
    }
}

TEST_F(PlayListTest, ContextMenuFollowsSelectionAndClipboard) {
    Album *third = Albums()->CreateAlbum(QStringLiteral("第三"), -1);
    Fill(3);
    Select(Tracks(), {});
    CStylePopupMenu *menu = m_window->PreparedTrackMenu();
    EXPECT_FALSE(menu->FindItem(kCmdPlay)->isEnabled());
    EXPECT_FALSE(menu->FindItem(kCmdPaste)->isEnabled());
    EXPECT_TRUE(menu->FindItem(kCmdSortByTitle)->isEnabled());

    Select(Tracks(), {1});
    Key(Tracks(), Qt::Key_C, Qt::ControlModifier);
    menu = m_window->PreparedTrackMenu();
    for (int id : {kCmdPlay, kCmdPaste, kCmdProperties, kCmdOpenFolder, kCmdCopyLink})
        EXPECT_TRUE(menu->FindItem(id)->isEnabled()) << id;
    // "添加到" lists every album; the entry's own album is greyed.
    for (int i = 0; i < m_store->AlbumCount(); ++i) {
        QAction *item = menu->FindItem(kCmdAddToFirst + i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), m_store->AlbumAt(i)->Name());
        EXPECT_EQ(item->isEnabled(), m_store->AlbumAt(i) != m_album) << i;
    }
    m_window->OnCommand(kCmdAddToFirst + m_store->IndexOfAlbum(third));
    ASSERT_EQ(third->Count(), 1);
    EXPECT_EQ(third->EntryAt(0)->name, "t1");

    Select(Tracks(), {0, 2});
    menu = m_window->PreparedTrackMenu();
    EXPECT_TRUE(menu->FindItem(kCmdDelete)->isEnabled());
    EXPECT_FALSE(menu->FindItem(kCmdProperties)->isEnabled());
}

// A FIFO, an empty file or a file that is gone is added as a row that says
// it cannot be played, never silently left out.
TEST_F(PlayListTest, FilesThatCannotBePlayedGetMarkedRows) {
    QStringList paths = {m_dir.filePath("marked/fine.wav")};
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("marked")));
    ASSERT_TRUE(MakeTone(paths.front(), 0.2));
    paths += MakeFiles("marked", {"empty.mp3"});
    const QString fifo = m_dir.filePath("marked/stream.mp3");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    paths << fifo << m_dir.filePath("marked/gone.mp3");
    ASSERT_TRUE(m_window->AddPaths(paths, false));
    ASSERT_TRUE(WaitForAdd());
    ASSERT_EQ(Tracks()->RowCount(), 4);
    const auto marked = [this](int row) {
        return Tracks()->Cell(row, CPlayListComponent::kColName)->text.contains("无法播放");
    };
    int fineRow = -1;
    for (int row = 0; row < 4; ++row) {
        const QString path = Tracks()->EntryAt(row)->localPath;
        EXPECT_EQ(marked(row), path != paths.front()) << path.toStdString();
        if (path == paths.front())
            fineRow = row;
    }
    ASSERT_GE(fineRow, 0);
    // A track that fails while the list is shown is marked at once, as
    // failed after one try and as unplayable once it is passed over.
    MusicEntry *fine = m_album->EntryAt(fineRow);
    const auto text = [this, fineRow] {
        return Tracks()->Cell(fineRow, CPlayListComponent::kColName)->text;
    };
    struct Step {
        int failures;
        const char *mark;
    };
    const Step steps[] = {{1, "（播放失败）"}, {MusicEntry::kMaxFailures, "（无法播放）"}, {0, ""}};
    for (const Step &step : steps) {
        fine->failures = step.failures;
        m_window->OnEntryUpdated(fine);
        EXPECT_EQ(text(), fine->DisplayName() + QString::fromUtf8(step.mark));
    }
}

TEST_F(PlayListTest, PlayingARowMakesItsAlbumPlayAndMarksTheRow) {
    ASSERT_TRUE(m_window->AddPaths(MakeFiles("play", {"p0.mp3", "p1.mp3", "p2.mp3"}), false));
    ASSERT_TRUE(WaitForAdd());
    m_store->SetPlayingAlbumId(PREVIEW_ALBUM_ID);
    Select(Tracks(), {1, 2});
    Tracks()->OnRowDoubleClick(0, CPlayListComponent::kColName);  // the first selected plays
    EXPECT_EQ(m_store->PlayingAlbumId(), m_album->Id());
    ASSERT_EQ(m_core->Queue().Current(), m_album->EntryAt(1));
    EXPECT_EQ(m_core->Queue().Size(), 3);
    const auto bold = [this](int row) {
        const QFont *font = Tracks()->Cell(row, CPlayListComponent::kColName)->font;
        return font && font->bold();
    };
    EXPECT_TRUE(bold(1));
    EXPECT_FALSE(bold(0));
    // Entries added to the playing album join the play order.
    Fill(2);
    EXPECT_EQ(m_core->Queue().Size(), 5);
    // Without an engine the player is stopped again: the play order follows
    // the album shown.
    ASSERT_TRUE(m_core->Idle());
    m_window->ShowAlbum(PREVIEW_ALBUM_ID);
    EXPECT_EQ(m_store->PlayingAlbumId(), PREVIEW_ALBUM_ID);
    EXPECT_EQ(m_core->Queue().Size(), 0);
    EXPECT_EQ(Tracks()->RowCount(), 0);
}

TEST_F(PlayListTest, SortsAreStableAndRewriteTheAlbum) {
    const std::pair<const char *, const char *> tracks[] = {
        {"b", "Zed"}, {"a", "Bob"}, {"c", "Zed"}, {"a", "amy"}};
    std::vector<std::unique_ptr<MusicEntry>> entries;
    for (const auto &[name, author] : tracks) {
        entries.push_back(EntryFromText("/music/x.mp3", name));
        entries.back()->author = author;
    }
    Tracks()->InsertEntries(std::move(entries), -1, false);
    // Applied one after the other; equal keys keep the order they had.
    const std::pair<int, QStringList> steps[] = {
        {kCmdSortByTitle, {"Bob - a", "amy - a", "Zed - b", "Zed - c"}},
        {kCmdSortBySinger, {"amy - a", "Bob - a", "Zed - b", "Zed - c"}},
        {kCmdSortByTitle, {"amy - a", "Bob - a", "Zed - b", "Zed - c"}},
    };
    for (const auto &[command, expected] : steps) {
        m_window->OnCommand(command);
        QStringList shown, held;
        for (int row = 0; row < Tracks()->RowCount(); ++row) {
            shown << Tracks()->ItemText(row, CPlayListComponent::kColName);
            held << m_album->EntryAt(row)->DisplayName();
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(held, expected);
    }
}

TEST_F(PlayListTest, RemovingThePlayingEntryPlaysTheOneInItsPlaceOrStops) {
    // URL entries start "playing" (fetching) without an engine.
    std::vector<std::unique_ptr<MusicEntry>> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back(EntryFromText("http://example.invalid/u" + QString::number(i)));
    Tracks()->InsertEntries(std::move(entries), -1, false);
    Tracks()->PlayRow(1);
    ASSERT_FALSE(m_core->Idle());
    struct Step {
        std::vector<int> removed;
        QString playingAfter;  // empty: stopped
    };
    const Step steps[] = {
        {{0, 1}, "http://example.invalid/u2"},  // the entry that moved into its place
        {{1}, "http://example.invalid/u2"},     // another row: playing goes on
        {{0}, ""},                              // the album is empty: stop
    };
    for (const Step &s : steps) {
        Select(Tracks(), s.removed);
        Tracks()->RemoveSelected();
        const MusicEntry *current = m_core->Queue().Current();
        if (s.playingAfter.isEmpty()) {
            EXPECT_TRUE(m_core->Idle());
            EXPECT_EQ(current, nullptr);
        } else {
            ASSERT_NE(current, nullptr);
            EXPECT_EQ(current->onlinePath, s.playingAfter);
            EXPECT_EQ(m_album->IndexOf(current), Tracks()->RowOfEntry(current));
            EXPECT_FALSE(m_core->Idle());
        }
    }
}

namespace {

// Counts the play-state reports the windows get, and checks at each one
// that the track list shows only entries the store still holds (a report
// repaints the rows).
class PlayStateCounter : public CMusicEventListener {
public:
    PlayStateCounter(const CPlayListComponent *tracks, const AlbumStore *store)
        : m_tracks(tracks), m_store(store) {}
    void OnPlayState(int) override {
        ++reports;
        for (int row = 0; row < m_tracks->RowCount(); ++row) {
            bool held = false;
            for (int a = 0; a < m_store->AlbumCount() && !held; ++a)
                held = m_store->AlbumAt(a)->IndexOf(m_tracks->EntryAt(row)) >= 0;
            staleRows += held ? 0 : 1;
        }
    }
    int reports = 0;
    int staleRows = 0;

private:
    const CPlayListComponent *m_tracks;
    const AlbumStore *m_store;
};

}  // namespace

// Deleting an album and emptying a list cannot be undone: both ask first.
// A deleted playing album hands playing over to the album now in its place;
// a stopped player then marks no row and the windows are told.
TEST_F(PlayListTest, DeletingAnAlbumOrClearingAListAsksFirst) {
    const auto urls = [](const QString &prefix) {
        std::vector<std::unique_ptr<MusicEntry>> entries;
        for (int i = 0; i < 3; ++i)
            entries.push_back(
                EntryFromText("http://example.invalid/" + prefix + QString::number(i)));
        return entries;
    };
    Tracks()->InsertEntries(urls("a"), -1, false);
    Album *second = Albums()->CreateAlbum("第二", -1);
    Album *third = Albums()->CreateAlbum("第三", -1);
    for (Album *album : {second, third}) {
        Albums()->ShowAlbum(album->Id());
        Tracks()->InsertEntries(urls(album == second ? "b" : "c"), -1, false);
    }
    Albums()->ShowAlbum(m_album->Id());
    Tracks()->PlayRow(1);  // URL entries "play" (fetch) without an engine
    ASSERT_FALSE(m_core->Idle());
    // Rows in the playing look (the skin's playing font is bold).
    const auto markedRows = [this] {
        std::vector<int> rows;
        for (int row = 0; row < Tracks()->RowCount(); ++row) {
            const QFont *font = Tracks()->Cell(row, CPlayListComponent::kColName)->font;
            if (font && font->bold())
                rows.push_back(row);
        }
        return rows;
    };
    EXPECT_EQ(markedRows(), std::vector<int>{1});

    // Cancelled: nothing goes. The question says that the playing list goes too.
    m_answer = MessageAnswer::Cancel;
    Select(Albums(), {1});
    Key(Albums(), Qt::Key_Delete);
    EXPECT_EQ(m_store->AlbumCount(), 4);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains("正在播放")) << m_messages[0].toStdString();

    // Confirmed: the album in its place plays on at the same position.
    PlayStateCounter counter(Tracks(), m_store.get());
    m_core->AddListener(&counter);
    m_answer = MessageAnswer::Ok;
    m_window->OnCommand(kCmdAlbumDelete);
    EXPECT_GE(counter.reports, 1);
    EXPECT_EQ(counter.staleRows, 0);
    EXPECT_EQ(m_store->AlbumCount(), 3);
    EXPECT_EQ(m_store->PlayingAlbumId(), second->Id());
    EXPECT_EQ(m_core->Queue().Current(), second->EntryAt(1));
    EXPECT_EQ(Tracks()->CurrentAlbum(), second);
    EXPECT_EQ(markedRows(), std::vector<int>{1});

    // Stopped, the playing album deleted: the next one takes over without
    // playing, no row is marked, and the windows hear of the change.
    m_core->Stop();
    ASSERT_TRUE(m_core->Idle());
    counter.reports = 0;
    Select(Albums(), {1});
    m_window->OnCommand(kCmdAlbumDelete);
    m_core->RemoveListener(&counter);
    EXPECT_EQ(counter.staleRows, 0);
    EXPECT_EQ(m_store->PlayingAlbumId(), third->Id());
    ASSERT_NE(m_core->Queue().Current(), nullptr);
    EXPECT_GE(third->IndexOf(m_core->Queue().Current()), 0);
    EXPECT_TRUE(m_core->Idle());
    EXPECT_TRUE(markedRows().empty());
    EXPECT_GE(counter.reports, 1);

    // "清空列表" asks too.
    m_messages.clear();
    m_answer = MessageAnswer::Cancel;
    m_window->OnCommand(kCmdClearList);
    EXPECT_EQ(Tracks()->RowCount(), 3);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains("第三")) << m_messages[0].toStdString();
    m_answer = MessageAnswer::Ok;
    m_window->OnCommand(kCmdClearList);
    EXPECT_EQ(Tracks()->RowCount(), 0);
    EXPECT_EQ(third->Count(), 0);
}

TEST_F(PlayListTest, HeaderClicksSortStablyBothWaysAndShowTheDirection) {
    struct Track {
        const char *name;
        const char *author;
        int seconds;
    };
    const Track tracks[] = {
        {"b", "Zed", 200}, {"a", "Bob", 100}, {"c", "Zed", 200}, {"a", "amy", 300}};
    std::vector<std::unique_ptr<MusicEntry>> entries;
    for (const Track &t : tracks) {
        entries.push_back(EntryFromText("/music/x.mp3", t.name));
        entries.back()->author = t.author;
        entries.back()->durationSec = t.seconds;
    }
    Tracks()->InsertEntries(std::move(entries), -1, false);
    QHeaderView *header = Tracks()->horizontalHeader();
    // Each click follows on from the order the one before left.
    struct Step {
        int column;
        Qt::SortOrder order;
        QStringList names;
    };
    using L = CPlayListComponent;
    const auto up = Qt::AscendingOrder, down = Qt::DescendingOrder;
    const Step steps[] = {
        {L::kColDuration, up, {"Bob - a", "Zed - b", "Zed - c", "amy - a"}},
        {L::kColDuration, down, {"amy - a", "Zed - b", "Zed - c", "Bob - a"}},
        {L::kColName, up, {"amy - a", "Bob - a", "Zed - b", "Zed - c"}},
        {L::kColName, down, {"Zed - c", "Zed - b", "amy - a", "Bob - a"}},
        {L::kColNumber, up, {"Zed - c", "Zed - b", "amy - a", "Bob - a"}},
        {L::kColNumber, down, {"Bob - a", "amy - a", "Zed - b", "Zed - c"}},
    };
    for (const Step &step : steps) {
        emit header->sectionClicked(step.column);
        QStringList shown;
        for (int row = 0; row < Tracks()->RowCount(); ++row)
            shown << Tracks()->ItemText(row, CPlayListComponent::kColName);
        EXPECT_EQ(shown, step.names) << step.column;
        EXPECT_EQ(Names().size(), 4);  // the album follows the rows
        EXPECT_EQ(m_album->EntryAt(0)->DisplayName(), step.names.front());
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), step.column);
        EXPECT_EQ(header->sortIndicatorOrder(), step.order);
    }
    // Artist and album are sorted from the header's menu; an edit by hand
    // drops the direction mark.
    Tracks()->SortBy(CPlayListComponent::kSortArtist, Qt::AscendingOrder);
    EXPECT_EQ(Tracks()->ItemText(0, CPlayListComponent::kColName), "amy - a");
    EXPECT_TRUE(header->isSortIndicatorShown());
    // Another album's rows carry no mark of this sort.
    m_window->ShowAlbum(PREVIEW_ALBUM_ID);
    EXPECT_FALSE(header->isSortIndicatorShown());
    m_window->ShowAlbum(m_album->Id());
    Tracks()->SortBy(CPlayListComponent::kSortAlbum, Qt::AscendingOrder);
    EXPECT_TRUE(header->isSortIndicatorShown());
    Fill(1);
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(Tracks()->SortedKey(), -1);
}

TEST_F(PlayListTest, FilterShowsOnlyMatchingRowsAndKeepsTheAlbum) {
    const std::pair<const char *, const char *> tracks[] = {
        {"Moon River", "Andy"}, {"Sun", "Moonlight Band"}, {"Rain", "Zed"}};
    std::vector<std::unique_ptr<MusicEntry>> entries;
    for (const auto &[name, author] : tracks) {
        entries.push_back(EntryFromText("/music/x.mp3", name));
        entries.back()->author = author;
    }
    Tracks()->InsertEntries(std::move(entries), -1, false);
    struct Case {
        const char *filter;
        std::vector<bool> shown;
        int first;
    };
    const Case cases[] = {
        {"moon", {true, true, false}, 0},
        {"  RAIN ", {false, false, true}, 2},
        {"nothing", {false, false, false}, -1},
        {"", {true, true, true}, 0},
    };
    for (const Case &c : cases) {
        Tracks()->SetFilter(c.filter);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(!Tracks()->isRowHidden(row), c.shown[size_t(row)]) << c.filter << row;
        EXPECT_EQ(Tracks()->FirstShownRow(), c.first) << c.filter;
        EXPECT_EQ(m_album->Count(), 3);
    }
    // The filter holds for rows rebuilt or added while it is set.
    Tracks()->SetFilter("moon");
    Tracks()->Rebuild();
    EXPECT_TRUE(Tracks()->isRowHidden(2));
    Fill(1, "moonwalk");
    EXPECT_FALSE(Tracks()->isRowHidden(3));
}

TEST_F(PlayListTest, SkinSwitchKeepsSelectionAndScrollAndThePlayingRowComesIntoView) {
    // URL entries "play" (fetch) without an engine.
    std::vector<std::unique_ptr<MusicEntry>> entries;
    for (int i = 0; i < 80; ++i)
        entries.push_back(EntryFromText("http://example.invalid/t" + QString::number(i)));
    Tracks()->InsertEntries(std::move(entries), -1, false);
    QApplication::processEvents();  // lays the rows out
    QScrollBar *bar = Tracks()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    Select(Tracks(), {40, 42});
    bar->setValue(bar->maximum() / 2);
    const int scroll = bar->value();
    const std::vector<CSkinInfo> catalog = LoadSkinCatalog(QString(QV_SOURCE_DIR) + "/skins/");
    int light = -1;
    for (size_t i = 0; i < catalog.size(); ++i)
        if (catalog[i].name == "light")
            light = int(i);
    ASSERT_GE(light, 0);
    ASSERT_TRUE(SwitchSkin(catalog, light));
    EXPECT_EQ(Tracks()->SelectedRows(), (std::vector<int>{40, 42}));
    EXPECT_EQ(bar->value(), scroll);

    // The track that starts playing is scrolled to.
    bar->setValue(0);
    Tracks()->PlayRow(75);
    ASSERT_FALSE(m_core->Idle());
    m_window->OnPlayState(1);
    const QRect row =
        Tracks()->visualRect(Tracks()->model()->index(75, CPlayListComponent::kColName));
    EXPECT_TRUE(Tracks()->viewport()->rect().contains(row)) << bar->value();
}

TEST_F(PlayListTest, NewAlbumAsksForItsNameOnItsRow) {
    struct Case {
        int key;
        const char *typed;
        bool renamed;
    };
    const Case cases[] = {{Qt::Key_Return, "夜曲", true},
                          {Qt::Key_Escape, "丢弃", false},
                          {Qt::Key_Return, "", false}};
    for (const Case &c : cases) {
        const int before = m_store->AlbumCount();
        m_window->OnCommand(kCmdAlbumNew);
        ASSERT_EQ(m_store->AlbumCount(), before + 1);
        Album *made = m_store->AlbumAt(before);
        const QString defaultName = made->Name();
        EXPECT_EQ(m_store->CurrentAlbumId(), made->Id());
        QLineEdit *editor = Albums()->NameEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->selectedText(), defaultName);
        editor->setText(QString::fromUtf8(c.typed));
        Key(editor, c.key);
        EXPECT_EQ(Albums()->NameEditor(), nullptr);
        EXPECT_EQ(made->Name(), c.renamed ? QString::fromUtf8(c.typed) : defaultName);
        EXPECT_EQ(Albums()->ItemText(before, 0), made->Name());
        EXPECT_EQ(Albums()->SelectedRows(), std::vector<int>{before});
    }
}
