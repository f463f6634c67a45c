/*
 * Tests how AlbumStore writes and reads the per-account playlist.xml and the shared
 * globallist.xml, which holds the preview album and one position line per account. Each test gets
 * a fresh temporary folder, and its AlbumStorage points the config and data folders into it. Album
 * files are built by hand as XML text, then loaded, or saved and read back through CXmlParser. The
 * tests cover damaged, cut-off and non-regular files, which are set aside as a copy with one
 * message. They also cover preview placement per account, failed saves under a file-size limit,
 * and mapping account names to folders.
 */
#include "library/albumstore.h"
#include "platform/messagebox.h"
#include "tests/common/testutil.h"
#include "xml/xmlparser.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Every store in these tests uses the stylesheet kept in the source tree under dist/config.
QString StyleSheet() {
    return QString(QV_SOURCE_DIR) + "/dist/config/style.xsl";
}

// The QTemporaryDir is removed along with the fixture, so no test sees another test's playlist or
// global files.
class AlbumFiles : public ::testing::Test {
protected:
    // Stops the test before any store reads or writes under a temporary folder that could not be
    // made.
    void SetUp() override { ASSERT_TRUE(m_tmp.isValid()); }

    // Builds a new AlbumStorage on each call with the same folders. An empty account stands for
    // nobody signed in. The account chooses the folder holding playlist.xml, while globallist.xml
    // is shared.
    AlbumStorage Storage(const QString &account = QString()) const {
        AlbumStorage s;
        s.configDir = m_tmp.path() + "/config/";
        s.userDataDir = m_tmp.path() + "/data/";
        s.styleSheetPath = StyleSheet();
        s.accountName = account;
        return s;
    }
    QString PlaylistPath(const QString &account = QString()) const {
        return Storage(account).PlaylistPath();
    }
    QString GlobalPath() const { return Storage().GlobalListPath(); }

    QTemporaryDir m_tmp;
};

// Sets only id, name, type and localPath, so the other fields take the defaults the loader gives
// to missing elements.
QByteArray MusicXml(int i) {
    return "<music><id>m" + QByteArray::number(i) + "</id><name>song " + QByteArray::number(i) +
           "</name><type>0</type><localPath>/m/" + QByteArray::number(i) +
           ".mp3</localPath></music>";
}

// The fixed modifiedTime 1700000000 is what GlobalPositionRules expects back on the preview album
// it loads from this text.
QByteArray AlbumXml(const QByteArray &id, int entries) {
    QByteArray xml = "<album><id>" + id + "</id><name>album " + id +
                     "</name><modifiedTime>1700000000</modifiedTime><musics>";
    for (int i = 0; i < entries; ++i)
        xml += MusicXml(i);
    return xml + "</musics></album>";
}

QByteArray PlaylistXml(const QByteArray &albums) {
    return "<?xml version='1.0'?><albums>" + albums + "</albums>";
}

// Makes an in-memory album with modified time 1234 and entries whose ids are "<album id>-<index>",
// e.g. "a-0", "a-1".
std::unique_ptr<Album> AlbumWith(const QString &id, int entries) {
    auto album = std::make_unique<Album>(id, "name " + id, 1234);
    for (int i = 0; i < entries; ++i) {
        auto e = std::make_unique<MusicEntry>();
        e->id = id + "-" + QString::number(i);
        e->name = "n" + QString::number(i);
        album->Append(std::move(e));
    }
    return album;
}

// Lists album ids in store order, including the preview album "-500" at whatever index it
// currently has.
std::vector<QString> AlbumIds(const AlbumStore &store) {
    std::vector<QString> ids;
    for (int i = 0; i < store.AlbumCount(); ++i)
        ids.push_back(store.AlbumAt(i)->Id());
    return ids;
}

// Lists element children in document order through the "*" selection; a null node list gives an
// empty list.
QStringList ChildNames(const CXmlParser &xml, XmlNode node) {
    QStringList names;
    const XmlNodeListPtr children = xml.SelectNodes(node, "*");
    for (int i = 0; children && i < children->length(); ++i)
        names << CXmlParser::GetNodeName(children->item(i));
    return names;
}

}  // namespace

// The album name and entry name hold XML specials and "]]>", which checks that the saved text is
// escaped. The fileSize of 5000000000 does not fit in 32 bits, which checks that the size is kept
// as 64-bit.
TEST_F(AlbumFiles, SaveAndLoadRoundTripEveryFieldInTheFileLayout) {
    AlbumStore store(Storage("alice@example.com"));
    Album *album = store.InsertAlbum(
        std::make_unique<Album>("a1", QString::fromUtf8("我的 <列表> & co"), 1700000001), -1);
    auto e = std::make_unique<MusicEntry>();
    e->id = "e1";
    e->name = QString::fromUtf8("歌 ]]> \"x\"");
    e->author = "Someone";
    e->type = kEntryOnlineTrack;
    e->subtk = 3;
    e->localPath = "/cache/x.idx";
    e->onlinePath = "http://h/x?a=1&b=2";
    e->fileSize = 5000000000LL;
    e->onlineLrc = "lrc-7";
    e->durationSec = 245;
    album->Append(std::move(e));
    store.PreviewAlbum()->Append(std::make_unique<MusicEntry>());
    ASSERT_TRUE(store.SaveAlbums());

    // The layout: root "albums", no preview album, children in fixed order.
    CXmlParser xml;
    ASSERT_TRUE(xml.LoadFile(PlaylistPath("alice@example.com")));
    EXPECT_EQ(CXmlParser::GetNodeName(xml.Root()), "albums");
    EXPECT_EQ(ChildNames(xml, xml.Root()), QStringList({"album"}));
    XmlNode albumNode = xml.SelectNode("//albums/album");
    EXPECT_EQ(ChildNames(xml, albumNode), QStringList({"id", "name", "modifiedTime", "musics"}));
    EXPECT_EQ(ChildNames(xml, xml.SelectNode(albumNode, "musics/music")),
              QStringList({"id", "name", "author", "type", "subtk", "localPath", "onlinePath",
                           "fileSize", "onlineLrc", "duration"}));
    EXPECT_TRUE(ReadFileBytes(PlaylistPath("alice@example.com")).startsWith("<?xml version"));

    AlbumStore loaded(Storage("alice@example.com"));
    loaded.LoadAlbums();
    // Without LoadGlobal the preview album sits first, ahead of the albums read from the file.
    ASSERT_EQ(AlbumIds(loaded), std::vector<QString>({"-500", "a1"}));
    const Album *back = loaded.AlbumAt(1);
    EXPECT_EQ(back->Name(), album->Name());
    EXPECT_EQ(back->ModifiedTime(), 1700000001);
    ASSERT_EQ(back->Count(), 1);
    const MusicEntry &b = *back->EntryAt(0);
    EXPECT_EQ(b.id, "e1");
    EXPECT_EQ(b.name, album->EntryAt(0)->name);
    EXPECT_EQ(b.author, "Someone");
    EXPECT_EQ(b.type, kEntryOnlineTrack);
    EXPECT_EQ(b.subtk, 3);
    EXPECT_EQ(b.localPath, "/cache/x.idx");
    EXPECT_EQ(b.onlinePath, "http://h/x?a=1&b=2");
    EXPECT_EQ(b.fileSize, 5000000000LL);
    EXPECT_EQ(b.onlineLrc, "lrc-7");
    EXPECT_EQ(b.durationSec, 245);
    // A loaded entry points back to the album that now owns it.
    EXPECT_EQ(b.album, back);
    EXPECT_EQ(loaded.PreviewAlbum()->Count(), 0);  // the preview album is not in playlist.xml
}

TEST_F(AlbumFiles, DamagedPlaylistsLoadWhatCanBeLoaded) {
    struct Case {
        const char *what;
        QByteArray bytes;
        std::vector<QString> albumIds;
        std::vector<int> counts;
    };
    const QByteArray garbageFields =
        "<album><id>g</id><modifiedTime>soon</modifiedTime><musics>"
        "<music><type>abc</type><duration>-</duration><fileSize>12kb</fileSize><subtk/></music>"
        "<music><name>only name</name><name>second name</name><bogus>1</bogus></music>"
        "<music/></musics></album>";
    // Each case gives the expected ids and entry counts in order. 1200 entries are capped at 999.
    // Preview ("-500") and radio ("-2000") albums in playlist.xml are dropped. An empty <album/>
    // still loads, with id "". A file cut at 300 bytes ends inside album "a", so only the preview
    // is left.
    const Case cases[] = {
        {"1200 entries", PlaylistXml(AlbumXml("big", 1200)), {"-500", "big"}, {0, 999}},
        {"preview and radio albums in playlist.xml",
         PlaylistXml(AlbumXml("-500", 3) + AlbumXml("x", 1) + AlbumXml("-2000", 2)),
         {"-500", "x"},
         {0, 1}},
        {"missing and garbage fields",
         PlaylistXml(garbageFields + "<album/>"),
         {"-500", "g", ""},
         {0, 3, 0}},
        {"cut off half-way", PlaylistXml(AlbumXml("a", 5)).left(300), {"-500"}, {0}},
        {"not XML at all", QByteArray("\x00\xff\xfe garbage", 12), {"-500"}, {0}},
        {"empty file", QByteArray(), {"-500"}, {0}},
        {"other root", "<?xml version='1.0'?><x><y/></x>", {"-500"}, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(PlaylistPath(), c.bytes));
        AlbumStore store(Storage());
        store.LoadAlbums();
        ASSERT_EQ(AlbumIds(store), c.albumIds);
        for (size_t i = 0; i < c.counts.size(); ++i)
            EXPECT_EQ(store.AlbumAt(static_cast<int>(i))->Count(), c.counts[i]);
    }

    // Shows how garbage fields are read. "soon", "abc" and "-" give 0. "12kb" keeps its leading
    // digits, giving 12. For a repeated field the first element counts. An empty <music/> is still
    // an entry.
    ASSERT_TRUE(WriteFileBytes(PlaylistPath(), PlaylistXml(garbageFields)));
    AlbumStore store(Storage());
    store.LoadAlbums();
    const Album *g = store.FindAlbum("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Name(), "");
    EXPECT_EQ(g->ModifiedTime(), 0);
    EXPECT_EQ(g->EntryAt(0)->type, 0);
    EXPECT_EQ(g->EntryAt(0)->durationSec, 0);
    EXPECT_EQ(g->EntryAt(0)->fileSize, 12);
    EXPECT_EQ(g->EntryAt(1)->name, "only name");
    EXPECT_EQ(g->EntryAt(2)->id, "");

    // Cut off or scrambled anywhere: whatever loads keeps the limits.
    const QByteArray good = PlaylistXml(AlbumXml("a", 20) + AlbumXml("b", 3));
    // Steps through the file every 97 bytes. An odd offset flips one byte with 0x5A; an even one
    // truncates there. Whatever loads must keep the preview at index 0 and no album above the 20
    // entries of the largest one written.
    for (int cut = 0; cut < good.size(); cut += 97) {
        QByteArray bytes = good;
        if (cut % 2)
            bytes[cut] = static_cast<char>(bytes[cut] ^ 0x5A);  // one damaged byte
        else
            bytes.truncate(cut);
        ASSERT_TRUE(WriteFileBytes(PlaylistPath(), bytes));
        AlbumStore store(Storage());
        store.LoadAlbums();
        EXPECT_EQ(store.AlbumAt(0)->Id(), "-500");
        for (int i = 0; i < store.AlbumCount(); ++i)
            EXPECT_LE(store.AlbumAt(i)->Count(), 20);
    }

    // An account with no playlist.xml leaves the store with the preview album alone.
    AlbumStore none(Storage("nobody-here"));
    none.LoadAlbums();  // a missing file
    EXPECT_TRUE(none.OnlyPreview());
}

// Captures the messages shown while it lives.
class MessageCapture {
public:
    MessageCapture() {
        // Each message is answered Ok so loading goes on. The previous presenter is restored in
        // the destructor, so captures nest in creation order.
        m_previous = SetMessagePresenter([this](const MessageRequest &request) {
            texts << request.text;
            return MessageAnswer::Ok;
        });
    }
    ~MessageCapture() { SetMessagePresenter(m_previous); }
    QStringList texts;

private:
    MessagePresenter m_previous;
};

// The files set aside beside path ("<name>.damaged-...").
QStringList KeptCopies(const QString &path) {
    const QFileInfo info(path);
    QStringList kept;
    for (const QFileInfo &f :
         QDir(info.absolutePath())
             .entryInfoList({info.fileName() + ".damaged-*"}, QDir::System | QDir::Files))
        kept << f.absoluteFilePath();
    return kept;
}

TEST_F(AlbumFiles, DamagedPlaylistIsKeptAsideAndItsCompleteAlbumsSurvive) {
    // Albums "a" and "b" are complete before every kind of damage, and the damage falls inside
    // album "c", so "c" is lost and "a" and "b" survive.
    const QByteArray head = "<?xml version='1.0'?><albums>" + AlbumXml("a", 2) + AlbumXml("b", 3);
    const QByteArray gbkHead =
        "<?xml version='1.0' encoding='GBK'?><albums>" + AlbumXml("a", 2) + AlbumXml("b", 3);
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"cut short by a full disk", head + AlbumXml("c", 4).left(40)},
        {"a NUL byte",
         head + AlbumXml("c", 4).replace("album c", QByteArray("alb\0um", 6)) + "</albums>"},
        {"bad UTF-8", head + AlbumXml("c", 4).replace("album c", "alb\xC3\x28um") + "</albums>"},
        {"a stray entity", head + AlbumXml("c", 4).replace("album c", "a&nbsp;b") + "</albums>"},
        {"bad bytes in a GBK file",
         gbkHead + AlbumXml("c", 4).replace("album c", "\xB8\xE8\x81\x20") + "</albums>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the copies set aside by the previous case so that exactly one copy is expected
        // per case.
        QDir(m_tmp.path()).removeRecursively();
        ASSERT_TRUE(WriteFileBytes(PlaylistPath(), c.bytes));
        {
            MessageCapture messages;
            AlbumStore store(Storage());
            store.LoadAlbums();
            EXPECT_EQ(AlbumIds(store), std::vector<QString>({"-500", "a", "b"}));
            EXPECT_EQ(store.FindAlbum("b")->Count(), 3);
            EXPECT_EQ(messages.texts.size(), 1);
            const QStringList kept = KeptCopies(PlaylistPath());
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(ReadFileBytes(kept[0]), c.bytes);  // the damaged file, byte for byte
            EXPECT_TRUE(messages.texts.value(0).contains(kept[0]));
            // Saving over the damaged file leaves a sound playlist.xml, so the second load below
            // finds nothing to set aside.
            EXPECT_TRUE(store.SaveAlbums());
        }
        // The recovered albums are what the file holds now; nothing more to say.
        MessageCapture messages;
        AlbumStore again(Storage());
        again.LoadAlbums();
        EXPECT_EQ(AlbumIds(again), std::vector<QString>({"-500", "a", "b"}));
        EXPECT_TRUE(messages.texts.isEmpty());
        EXPECT_EQ(KeptCopies(PlaylistPath()).size(), 1);
    }
}

TEST_F(AlbumFiles, DamagedGlobalListKeepsACompletePreviewAndIsKeptAside) {
    // The damage is an unfinished second position, after a complete preview album and a complete
    // "local:1" position.
    const QByteArray bytes = "<?xml version='1.0'?><globalPlayList><albums>" + AlbumXml("-500", 2) +
                             "</albums><position>local:1</position><position>x";
    ASSERT_TRUE(WriteFileBytes(GlobalPath(), bytes));
    MessageCapture messages;
    AlbumStore store(Storage());
    store.InsertAlbum(AlbumWith("a", 0), -1);
    store.LoadGlobal();
    EXPECT_EQ(store.PreviewAlbum()->Count(), 2);
    // The complete "local:1" still places the preview after "a", even though the file is damaged.
    EXPECT_EQ(AlbumIds(store), std::vector<QString>({"a", "-500"}));
    EXPECT_EQ(messages.texts.size(), 1);
    const QStringList kept = KeptCopies(GlobalPath());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(ReadFileBytes(kept[0]), bytes);
}

TEST_F(AlbumFiles, StartUpFilesThatAreNotRegularFilesNeitherBlockNorStay) {
    // A FIFO in place of playlist.xml would block a plain open for ever.
    ASSERT_TRUE(QDir().mkpath(Storage().AccountDir()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(PlaylistPath()).constData(), 0600), 0);
    MessageCapture messages;
    AlbumStore store(Storage());
    store.LoadAlbums();
    EXPECT_TRUE(store.OnlyPreview());
    EXPECT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(KeptCopies(PlaylistPath()).size(), 1);  // moved aside, never read
    store.InsertAlbum(AlbumWith("a", 1), -1);
    // After the FIFO has been moved aside, saving puts a regular playlist.xml in its place.
    ASSERT_TRUE(store.SaveAlbums());
    EXPECT_TRUE(QFileInfo(PlaylistPath()).isFile());
}

TEST_F(AlbumFiles, TwoAccountsEachSeeThePreviewAtTheirOwnPosition) {
    // Alice keeps the preview album third, Bob second; both share its content.
    {
        AlbumStore alice(Storage("alice@a.com"));
        alice.InsertAlbum(AlbumWith("a1", 1), 0);
        alice.InsertAlbum(AlbumWith("a2", 1), 1);
        alice.PreviewAlbum()->Append(std::make_unique<MusicEntry>());
        alice.PreviewAlbum()->EntryAt(0)->id = "p1";
        // Two albums inserted at 0 and 1 push the preview, which starts first, to index 2.
        ASSERT_EQ(alice.IndexOfAlbum(alice.PreviewAlbum()), 2);
        ASSERT_TRUE(alice.SaveAlbums());
        ASSERT_TRUE(alice.SaveGlobal());
    }
    const QByteArray aliceOnly = ReadFileBytes(GlobalPath());
    {
        AlbumStore bob(Storage("bob@b.com"));
        // Bob has no position line yet, so the preview goes first. Its entries come from the
        // shared file Alice saved.
        bob.LoadGlobal();  // Bob has no position yet: the preview comes first
        EXPECT_EQ(bob.IndexOfAlbum(bob.PreviewAlbum()), 0);
        EXPECT_EQ(bob.PreviewAlbum()->EntryAt(0)->id, "p1");
        bob.InsertAlbum(AlbumWith("b1", 1), 0);
        ASSERT_TRUE(bob.SaveAlbums());
        ASSERT_TRUE(bob.SaveGlobal());
    }
    CXmlParser xml;
    ASSERT_TRUE(xml.LoadFile(GlobalPath()));
    XmlNodeListPtr positions = xml.SelectNodes("//globalPlayList/position");
    ASSERT_EQ(positions->length(), 2);
    // Bob's save adds his own position line after Alice's and leaves hers as it was.
    EXPECT_EQ(CXmlParser::GetText(positions->item(0)), "alice@a.com:2");  // kept unchanged
    EXPECT_EQ(CXmlParser::GetText(positions->item(1)), "bob@b.com:1");
    EXPECT_EQ(ChildNames(xml, xml.Root()), QStringList({"albums", "position", "position"}));
    EXPECT_TRUE(aliceOnly.contains("alice@a.com:2"));

    // Loading albums and then the global list restores each account's order. The preview shows the
    // same single entry under its fixed name for both accounts.
    for (const auto &[account, ids] :
         {std::pair<QString, std::vector<QString>>{"alice@a.com", {"a1", "a2", "-500"}},
          {"bob@b.com", {"b1", "-500"}}}) {
        AlbumStore store(Storage(account));
        store.LoadAlbums();
        store.LoadGlobal();
        EXPECT_EQ(AlbumIds(store), ids) << account.toStdString();
        ASSERT_EQ(store.PreviewAlbum()->Count(), 1);
        EXPECT_EQ(store.PreviewAlbum()->Name(), QString::fromUtf8("音乐试听"));
    }
}

TEST_F(AlbumFiles, GlobalPositionRules) {
    const QByteArray preview = AlbumXml("-500", 2);
    struct Case {
        const char *what;
        QByteArray positions;
        int expectedIndex;  // with three albums besides the preview
    };
    // With albums a, b, c and the preview there are four places. An index past the end, or below
    // zero, puts the preview last (3). Of the position lines that match, the last one wins. Lines
    // with another key, empty text or no colon are skipped, and "local:" with no number reads as
    // 0.
    const Case cases[] = {
        {"beyond the list: last", "<position>local:17</position>", 3},
        {"last matching element wins", "<position>local:1</position><position>local:2</position>",
         2},
        {"other keys and empty texts skipped",
         "<position>x:1</position><position></position><position>local:2</position>"
         "<position>nocolon</position>",
         2},
        {"empty index reads 0", "<position>local:</position>", 0},
        {"negative index: last", "<position>local:-3</position>", 3},
        {"no position: first", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(GlobalPath(), "<?xml version='1.0'?><globalPlayList><albums>" +
                                                     preview + "</albums>" + c.positions +
                                                     "</globalPlayList>"));
        AlbumStore store(Storage());
        for (const char *id : {"a", "b", "c"})
            store.InsertAlbum(AlbumWith(id, 0), -1);
        store.LoadGlobal();
        EXPECT_EQ(store.IndexOfAlbum(store.PreviewAlbum()), c.expectedIndex);
        EXPECT_EQ(store.PreviewAlbum()->Count(), 2);
        EXPECT_EQ(store.PreviewAlbum()->ModifiedTime(), 1700000000);
        // A count of 4 shows LoadGlobal fills the existing preview album instead of adding a
        // second one.
        EXPECT_EQ(store.AlbumCount(), 4);
    }

    // A broken globallist.xml leaves the preview album as it is.
    ASSERT_TRUE(WriteFileBytes(GlobalPath(), "<globalPlayList><albums><album><id>-500"));
    AlbumStore store(Storage());
    // "a" inserted at 0 moves the preview to index 1. The broken file must change neither that
    // place nor its one entry.
    store.InsertAlbum(AlbumWith("a", 0), 0);
    store.PreviewAlbum()->Append(std::make_unique<MusicEntry>());
    store.LoadGlobal();
    EXPECT_EQ(AlbumIds(store), std::vector<QString>({"a", "-500"}));
    EXPECT_EQ(store.PreviewAlbum()->Count(), 1);
}

TEST_F(AlbumFiles, AccountChangeReloadsAlbumsAndPlacesThePreview) {
    {
        AlbumStore bob(Storage("bob@b.com"));
        // Each album is inserted at 0, giving b3, b2, b1, -500. Moving the preview to index 1
        // gives b3, -500, b2, b1.
        for (const char *id : {"b1", "b2", "b3"})
            bob.InsertAlbum(AlbumWith(id, 1), 0);
        ASSERT_TRUE(bob.MoveAlbum(bob.IndexOfAlbum(bob.PreviewAlbum()), 1));
        ASSERT_TRUE(bob.SaveAlbums());
        ASSERT_TRUE(bob.SaveGlobal());
    }
    AlbumStore store(Storage());  // nobody signed in
    store.InsertAlbum(AlbumWith("local1", 2), -1);
    store.PreviewAlbum()->Append(std::make_unique<MusicEntry>());
    ASSERT_TRUE(store.SaveAlbums());
    ASSERT_TRUE(store.SaveGlobal());

    // The signed-out store saved the preview at "local:0". The account change reloads Bob's albums
    // and places the preview at his index 1, but keeps the preview's entries in memory.
    store.ChangeAccount("bob@b.com");
    EXPECT_EQ(AlbumIds(store), std::vector<QString>({"b3", "-500", "b2", "b1"}));
    EXPECT_EQ(store.Storage().accountName, "bob@b.com");
    EXPECT_EQ(store.PreviewAlbum()->Count(), 1);  // content stays shared, not reloaded

    // Both files were saved for the new account; the local position is kept.
    CXmlParser xml;
    ASSERT_TRUE(xml.LoadFile(GlobalPath()));
    const XmlNodeListPtr positions = xml.SelectNodes("//globalPlayList/position");
    ASSERT_EQ(positions->length(), 2);
    EXPECT_EQ(CXmlParser::GetText(positions->item(0)), "local:0");
    EXPECT_EQ(CXmlParser::GetText(positions->item(1)), "bob@b.com:1");

    // Signing out reloads local1 from the local playlist and puts the preview back at "local:0".
    store.ChangeAccount(QString());  // signing out brings the local albums back
    EXPECT_EQ(AlbumIds(store), std::vector<QString>({"-500", "local1"}));
}

TEST_F(AlbumFiles, FailedSavesLeaveThePreviousFiles) {
    AlbumStore store(Storage());
    store.InsertAlbum(AlbumWith("a", 3), -1);
    ASSERT_TRUE(store.SaveAlbums());
    ASSERT_TRUE(store.SaveGlobal());
    const QByteArray oldPlaylist = ReadFileBytes(PlaylistPath());
    const QByteArray oldGlobal = ReadFileBytes(GlobalPath());

    // A 999-entry album, plus 999 copied preview entries, makes both files far larger than the old
    // playlist plus 100 bytes, so both writes hit the limit.
    store.InsertAlbum(AlbumWith("big", 999), -1);
    for (int i = 0; i < 999; ++i)
        store.PreviewAlbum()->Append(
            std::make_unique<MusicEntry>(*store.FindAlbum("big")->EntryAt(i)));
    {
        ScopedFileSizeLimit diskFull(oldPlaylist.size() + 100);
        EXPECT_FALSE(store.SaveAlbums());
        EXPECT_FALSE(store.SaveGlobal());
    }
    // Byte-for-byte equality shows that a failed save leaves the earlier file whole.
    EXPECT_EQ(ReadFileBytes(PlaylistPath()), oldPlaylist);
    EXPECT_EQ(ReadFileBytes(GlobalPath()), oldGlobal);

    // A config folder that cannot be made: false, nothing written.
    AlbumStorage blocked = Storage();
    // The folder path names an existing file, so the config folder cannot be made.
    blocked.configDir = PlaylistPath() + "/";  // a file stands where the folder would be
    AlbumStore other(blocked);
    EXPECT_FALSE(other.SaveAlbums());
    EXPECT_EQ(ReadFileBytes(PlaylistPath()), oldPlaylist);
}

TEST_F(AlbumFiles, AccountFoldersStayInsideTheConfigFolder) {
    struct Case {
        const char *account;
        const char *folder;
    };
    // Slashes and backslashes become "_", so "../../x" turns into ".._.._x" and ".." alone into
    // "__", keeping every account inside configDir. An empty account uses configDir itself.
    for (const Case &c : {Case{"", ""}, Case{"bob@b.com", "bob@b.com/"},
                          Case{"../../x", ".._.._x/"}, Case{"..", "__/"}, Case{"a\\b", "a_b/"}}) {
        AlbumStorage s = Storage(c.account);
        EXPECT_EQ(s.AccountDir(), s.configDir + c.folder) << c.account;
    }
    // Nobody signed in keys the preview position as "local"; an account keys it by its own name.
    EXPECT_EQ(Storage().PositionKey(), "local");
    EXPECT_EQ(Storage("bob@b.com").PositionKey(), "bob@b.com");
}
