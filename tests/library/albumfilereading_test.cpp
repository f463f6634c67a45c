// The album files are read in one pass without a document tree. These tests
// hold that reading to what the selections on a CXmlParser document give
// ("//albums/album", first child of each name, "musics/music", the text of
// an element), on odd and damaged files.

#include "library/albumstore.h"
#include "tests/common/testutil.h"
#include "xml/xmlparser.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace {

const char *const kFields[] = {"id",        "name",       "author",   "type",      "subtk",
                               "localPath", "onlinePath", "fileSize", "onlineLrc", "duration"};

// An album as text, field by field, so that two readings compare as strings.
QStringList Describe(const Album &album) {
    QStringList out{album.Id(), album.Name(), QString::number(album.ModifiedTime())};
    for (int i = 0; i < album.Count(); ++i) {
        const MusicEntry &e = *album.EntryAt(i);
        out << QStringList{e.id,
                           e.name,
                           e.author,
                           QString::number(e.type),
                           QString::number(e.subtk),
                           e.localPath,
                           e.onlinePath,
                           QString::number(e.fileSize),
                           e.onlineLrc,
                           QString::number(e.durationSec)}
                   .join('|');
    }
    return out;
}

int ReferenceInt(const QString &text) {
    return text.isEmpty() ? 0 : CXmlParser::ParseLeadingInt(text);
}

// The album elements selected by xpath, read through the document tree.
std::vector<QStringList> ReferenceAlbums(const QByteArray &bytes, const QString &xpath) {
    std::vector<QStringList> albums;
    CXmlParser xml;
    if (!xml.LoadBytes(bytes))
        return albums;
    const XmlNodeListPtr nodes = xml.SelectNodes(xpath);
    for (int a = 0; nodes && a < nodes->length(); ++a) {
        XmlNode node = nodes->item(a);
        QStringList album{xml.GetChildText(node, "id"), xml.GetChildText(node, "name"),
                          QString::number(xml.GetChildInt(node, "modifiedTime", 0))};
        const XmlNodeListPtr musics = xml.SelectNodes(node, "musics/music");
        for (int m = 0; m < std::min(musics->length(), Album::kMaxEntries); ++m) {
            QStringList fields;
            for (const char *field : kFields) {
                const QString text = xml.GetChildText(musics->item(m), field);
                const bool number = QByteArray("type subtk duration").contains(field);
                bool ok = false;
                const qint64 size = text.trimmed().toLongLong(&ok);
                fields << (number ? QString::number(ReferenceInt(text))
                           : QByteArray(field) == "fileSize"
                               ? QString::number(ok ? size : ReferenceInt(text))
                               : text);
            }
            album << fields.join('|');
        }
        albums.push_back(album);
    }
    return albums;
}

class AlbumFileReading : public ::testing::Test {
protected:
    AlbumStorage Storage() const {
        AlbumStorage s;
        s.configDir = m_tmp.path() + "/config/";
        s.userDataDir = m_tmp.path() + "/data/";
        s.styleSheetPath = QString(QV_SOURCE_DIR) + "/dist/config/style.xsl";
        return s;
    }

    // Loads bytes as playlist.xml and compares with the tree's reading.
    // When the tree cannot read bytes (damaged from undamaged), the store
    // keeps the complete albums before the damage: a prefix of the
    // undamaged file's albums.
    void ExpectPlaylistReadAsTheTreeReadsIt(const QByteArray &bytes,
                                            const QByteArray &undamaged = QByteArray()) {
        ASSERT_TRUE(WriteFileBytes(Storage().PlaylistPath(), bytes));
        AlbumStore store(Storage());
        store.LoadAlbums();
        std::vector<QStringList> loaded;
        for (int i = 1; i < store.AlbumCount(); ++i)
            loaded.push_back(Describe(*store.AlbumAt(i)));
        CXmlParser tree;
        const bool damaged = !undamaged.isEmpty() && !tree.LoadBytes(bytes);
        std::vector<QStringList> expected;
        for (const QStringList &album :
             ReferenceAlbums(damaged ? undamaged : bytes, "//albums/album")) {
            if (album[0] != "-500" && album[0] != "-2000")
                expected.push_back(album);
        }
        if (damaged) {
            ASSERT_LE(loaded.size(), expected.size()) << bytes.left(400).constData();
            expected.resize(loaded.size());
        }
        EXPECT_EQ(loaded, expected) << bytes.left(400).constData();
    }

    QTemporaryDir m_tmp;
};

QByteArray Music(const QByteArray &inner) {
    return "<music>" + inner + "</music>";
}

}  // namespace

TEST_F(AlbumFileReading, OddPlaylistsReadAsTheDocumentTreeReadsThem) {
    const QByteArray fullMusic = Music(
        "<id>m1</id><name>n</name><author>a</author><type>2</type><subtk>3</subtk>"
        "<localPath>/l</localPath><onlinePath>http://o/?a&amp;b</onlinePath>"
        "<fileSize> 5000000000 </fileSize><onlineLrc>lrc</onlineLrc><duration>61</duration>");
    const QByteArray cases[] = {
        // Album elements nested in other albums' fields and entries.
        "<albums><album><id>outer</id><name>N<albums><album><id>inner</id><name>in</name>"
        "</album></albums>!</name><musics>" +
            fullMusic + "</musics></album></albums>",
        "<albums><album><id>o</id><musics><music><name>x<albums><album><id>deep</id><musics>" +
            fullMusic + "</musics></album></albums></name></music></musics></album></albums>",
        // Albums lists below other elements, albums outside a list.
        "<root><albums><album><id>a</id></album></albums><album><id>no</id></album>"
        "<x><albums><album><id>b</id></album></albums></x></root>",
        // Repeated fields (the first counts), several "musics", music
        // elements in odd places, texts made of many pieces.
        "<albums><album><id>r</id><id>second</id><modifiedTime> 17abc</modifiedTime><musics>" +
            Music("<name>a<!--c--><![CDATA[<b>]]>&amp;&#x6B4C;<i>it</i>  </name><name>2</name>") +
            "<other><music><id>not an entry</id></music></other></musics><musics>" +
            Music("<music><id>nested</id></music><id>z</id><type>-7</type>"
                  "<fileSize>12kb</fileSize><duration>99999999999</duration>") +
            "</musics><music><id>not in musics</id></music>"
            "<list><music><id>not in musics either</id></music></list></album></albums>",
        // Namespaces and prefixes: not selected by the plain names.
        "<albums xmlns:p='urn:p'><album><p:id>no</p:id><id>yes</id><musics>" +
            Music("<name xmlns='urn:d'>no</name><author>yes</author>") +
            "</musics></album><album xmlns='urn:d'><id>no</id></album>"
            "<p:album><id>no</id></p:album></albums>",
        // Empty and blank values, missing parts, the special albums.
        "<albums><album/><album><id> </id><name/><musics/></album>"
        "<album><id>-500</id></album><album><id>-2000</id></album></albums>",
    };
    for (const QByteArray &bytes : cases)
        ExpectPlaylistReadAsTheTreeReadsIt("<?xml version='1.0'?>" + bytes);

    // A saved store, damaged byte by byte at many places.
    AlbumStore source(Storage());
    for (int a = 0; a < 3; ++a) {
        Album *album =
            source.InsertAlbum(std::make_unique<Album>(QString::number(a), "al", 1700000000), -1);
        for (int i = 0; i < 4; ++i) {
            auto e = EntryFromText(QString("/m/%1 &<歌>.mp3").arg(i));
            e->fileSize = i;
            album->Append(std::move(e));
        }
    }
    ASSERT_TRUE(source.SaveAlbums());
    const QByteArray saved = ReadFileBytes(Storage().PlaylistPath());
    for (int at = 0; at < saved.size(); at += 13) {
        QByteArray bytes = saved;
        bytes[at] = static_cast<char>(bytes[at] ^ (at % 3 == 0 ? 0x20 : 0x01));
        ExpectPlaylistReadAsTheTreeReadsIt(bytes, saved);
    }
}

TEST_F(AlbumFileReading, OddGlobalListsReadAsTheDocumentTreeReadsThem) {
    struct Case {
        QByteArray body;   // inside globalPlayList
        int previewIndex;  // with albums a, b, c besides the preview
    };
    const QByteArray preview = "<album><id>-500</id><modifiedTime>5</modifiedTime><musics>" +
                               Music("<id>p</id>") + "</musics></album>";
    const Case cases[] = {
        {"<albums><album><id>x</id></album>" + preview + preview +
             "</albums>"
             "<position>local:<b>2</b></position>",
         2},
        {"<albums>" + preview +
             "</albums><position>local:1<globalPlayList><position>"
             "local:3</position></globalPlayList></position>",
         3},
        {"<x><albums>" + preview + "</albums></x><x><position>local:2</position></x>", 0},
    };
    for (const Case &c : cases) {
        const QByteArray bytes =
            "<?xml version='1.0'?><r><globalPlayList>" + c.body + "</globalPlayList></r>";
        SCOPED_TRACE(bytes.constData());
        ASSERT_TRUE(WriteFileBytes(Storage().GlobalListPath(), bytes));
        AlbumStore store(Storage());
        for (const char *id : {"a", "b", "c"})
            store.InsertAlbum(std::make_unique<Album>(id, id, 0), -1);
        store.LoadGlobal();
        EXPECT_EQ(store.IndexOfAlbum(store.PreviewAlbum()), c.previewIndex);

        bool found = false;
        for (QStringList album : ReferenceAlbums(bytes, "//globalPlayList/albums/album")) {
            if (album[0] == "-500" && !found) {
                found = true;
                album[1] = QString::fromUtf8(PREVIEW_ALBUM_NAME);  // the file's name is not used
                EXPECT_EQ(Describe(*store.PreviewAlbum()), album);
            }
        }
        if (!found) {
            EXPECT_EQ(store.PreviewAlbum()->Count(), 0);
        }
    }
}
