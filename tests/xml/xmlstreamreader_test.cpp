/*
 * Tests CXmlStreamReader against fixed inputs, large files and special files; the reader walks XML
 * and reports each element to a CXmlStreamHandler as a name id plus its character data. Recorder
 * turns the callbacks into one byte string, so a whole run is checked with a single comparison.
 * Every test shares one reader built from the names a, b and c, whose ids follow that order (a is
 * 0, b 1, c 2), and any other element reports -1. The acceptance cases also run CXmlParser on the
 * same bytes, so the two must agree.
 */
#include "xml/xmlstreamreader.h"
#include "tests/common/testutil.h"
#include "xml/xmlparser.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Records what the reader reports as "<id>text</>" runs.
class Recorder : public CXmlStreamHandler {
public:
    // Records each start as <id> and each end as </>, so "<1>t</>" means element b holding t.
    void StartElement(int nameId) override { m_events += "<" + QByteArray::number(nameId) + ">"; }
    void EndElement() override { m_events += "</>"; }
    // Appends exactly length bytes without relying on a terminating NUL. Adjacent text runs
    // therefore merge in the recording, so chunking inside the reader cannot change the result.
    void Characters(const char *utf8, int length) override { m_events.append(utf8, length); }
    QByteArray m_events;
};

// A function-local static, built on first call and kept for the whole run.
const CXmlStreamReader &Reader() {
    static const CXmlStreamReader reader({"a", "b", "c"});
    return reader;
}

}  // namespace

TEST(XmlStreamReader, ReportsElementsByNameAndAllCharacterData) {
    Recorder r;
    ASSERT_TRUE(Reader().ReadBytes(
        "<?xml version='1.0'?><a>x <b><![CDATA[<c>]]>]]&gt;</b>&amp;&#x6B4C;<!-- no --><?pi no?>"
        "<other/><c xmlns='urn:n'/><p:c xmlns:p='urn:p'/><c/>\r\n</a>",
        r));
    // Reading the expectation: CDATA gives its raw text and the escaped ]]&gt; after it becomes
    // ]]>. Comments and processing instructions give nothing, and other reports -1, as does a c in
    // any namespace. Only the plain c reports 2, and the trailing CR LF arrives as a single LF.
    EXPECT_EQ(r.m_events, QByteArray("<0>x <1><c>]]></>&"
                                     "\xE6\xAD\x8C"
                                     "<-1></><-1></><-1></><2></>\n</>"));

    // Declared encodings are honoured; the handler sees UTF-8.
    Recorder gb;
    // The body bytes are in the declared GB18030 encoding, and the handler must receive them
    // already converted, matching the UTF-8 bytes expected above.
    ASSERT_TRUE(Reader().ReadBytes("<?xml version='1.0' encoding='GB18030'?><a>\xB8\xE8</a>", gb));
    EXPECT_EQ(gb.m_events, QByteArray("<0>"
                                      "\xE6\xAD\x8C"
                                      "</>"));
}

// What the reader accepts is what CXmlParser accepts, minus entity
// declarations of any kind.
TEST(XmlStreamReader, AcceptsAndRefusesAsTheParserDoes) {
    struct Case {
        const char *what;
        QByteArray bytes;
        bool accepted;
    };
    // Each case goes to both the reader and CXmlParser::LoadBytes, which must give the same
    // verdict. The explicit lengths keep the embedded zero bytes that a plain C string would cut
    // off. In the GBK case a valid element comes before the bad bytes, so a failure found part-way
    // must still fail the whole read.
    const Case cases[] = {
        {"plain", "<a><b>1</b></a>", true},
        {"unbound prefix (a namespace error only)", "<a><x:b>1</x:b></a>", true},
        {"cut off", "<a><b>1</b>", false},
        {"empty", "", false},
        {"tiny", "<", false},
        {"garbage", QByteArray("\x00\xff\xfe garbage", 12), false},
        {"two roots", "<a/><a/>", false},
        {"undeclared entity", "<a>&x;</a>", false},
        {"entity expansion",
         "<?xml version='1.0'?><!DOCTYPE l [<!ENTITY a 'aaaaaaaaaa'>"
         "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]><l>&b;&b;</l>",
         false},
        {"external entity",
         "<?xml version='1.0'?><!DOCTYPE l [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><l>&x;</l>",
         false},
        {"bad bytes in a GBK document",
         "<?xml version='1.0' encoding='GBK'?><a><b>\xB8\xE8</b><b>\x81\x20</b><b>x</b></a>",
         false},
        {"bad UTF-8", "<a><b>\xC3\x28</b></a>", false},
        {"NUL byte", QByteArray("<a><b>x\0y</b></a>", 17), false},
        {"external DTD is not fetched",
         "<?xml version='1.0'?><!DOCTYPE l SYSTEM 'http://127.0.0.1:1/x.dtd'><l>t</l>", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        EXPECT_EQ(Reader().ReadBytes(c.bytes, r), c.accepted);
        CXmlParser parser;
        EXPECT_EQ(parser.LoadBytes(c.bytes), c.accepted);
    }
    Recorder r;
    // Only the reader is checked here: a parameter entity declaration is refused even though the
    // body never uses it.
    EXPECT_FALSE(Reader().ReadBytes("<!DOCTYPE l [<!ENTITY % p '<!ELEMENT l ANY>'>]><l>t</l>",
                                    r));  // parameter entity
}

TEST(XmlStreamReader, ReadsLargeFilesAcrossChunks) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.xml");
    // Over 3 MB, so that elements and texts straddle the reader's chunks.
    QByteArray bytes = "<a>";
    QByteArray expected = "<0>";
    // Each entry mixes a multi-byte character, an escaped ampersand and a CDATA section, so chunk
    // boundaries fall inside each kind of data. The expected recording has the entity already
    // decoded and the CDATA merged into the surrounding text.
    for (int i = 0; i < 60000; ++i) {
        const QByteArray text = "entry " + QByteArray::number(i) + " \xE6\xAD\x8C &amp; ";
        bytes += "<b>" + text + "<![CDATA[" + QByteArray(20, 'c') + "]]></b>";
        expected +=
            "<1>entry " + QByteArray::number(i) + " \xE6\xAD\x8C & " + QByteArray(20, 'c') + "</>";
    }
    bytes += "</a>";
    expected += "</>";
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    Recorder r;
    ASSERT_TRUE(Reader().ReadFile(path, r));
    // Comparing with == keeps a failure from printing both multi-megabyte strings.
    EXPECT_TRUE(r.m_events == expected);

    // Cut off near the end: the handler saw most of it, the read fails.
    ASSERT_TRUE(WriteFileBytes(path, bytes.left(bytes.size() - 2)));
    Recorder cut;
    EXPECT_FALSE(Reader().ReadFile(path, cut));
    // A missing path and a directory both fail rather than reading as an empty document.
    EXPECT_FALSE(Reader().ReadFile(dir.filePath("missing.xml"), cut));
    EXPECT_FALSE(Reader().ReadFile(dir.path(), cut));  // a folder
}

TEST(XmlStreamReader, DevicesAndFifosAreRefusedWithoutBlocking) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("playlist.xml");
    // A FIFO with no writer blocks a plain open or read, and a link to /dev/zero never reaches its
    // end, so the test hangs unless both are refused before any data is read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.xml");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    for (const QString &path : {fifo, zero}) {
        Recorder r;
        EXPECT_FALSE(Reader().ReadFile(path, r));
        CXmlParser parser;
        EXPECT_FALSE(parser.LoadFile(path));
    }
}
