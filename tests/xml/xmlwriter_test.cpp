/*
 * Checks that CXmlWriter, which writes a document as its calls arrive, gives the same bytes as
 * building a CXmlParser tree and saving it with the same style sheet. A Builder holds four
 * callbacks, and BuildSample drives one fixed document through them, so SaveThroughTree and
 * SaveThroughWriter each map the same call sequence onto their own interface. The main test pairs
 * many hand-made sheets with the expected verdict of IsPlainIndentingStyleSheet and compares both
 * outputs, with and without content. A second test checks that a failed writer save leaves the
 * earlier file in place.
 */
#include "xml/xmlwriter.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <functional>

namespace {

QString ShippedStyleSheet() {
    return QString(QV_SOURCE_DIR) + "/dist/config/style.xsl";
}

// Wraps top-level XSLT elements in a sheet whose root tag and attributes are given in root. The
// closing tag uses the text before the first space, so xsl:transform version="1.0" closes as
// </xsl:transform>.
QByteArray Sheet(const QByteArray &topLevel,
                 const QByteArray &root = "xsl:stylesheet version=\"1.0\"") {
    const QByteArray rootName = root.left(root.indexOf(' '));
    return "<?xml version=\"1.0\"?>\n<" + root +
           " xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n" + topLevel + "\n</" + rootName +
           ">\n";
}

const QByteArray kOutput = "<xsl:output method=\"xml\" indent=\"yes\"/>";
const QByteArray kStrip = "<xsl:strip-space elements=\"*\"/>";
// Copies the whole input document unchanged, which leaves the layout to the output settings.
const QByteArray kCopy = "<xsl:template match=\"/\"><xsl:copy-of select=\".\"/></xsl:template>";

// Values a user's tracks and paths may hold, the awkward ones included.
QStringList AwkwardValues() {
    // Covers a null string, whitespace-only strings, markup characters, CDATA terminators
    // including overlapping ones, a character outside the basic plane, unpaired surrogates,
    // control characters and a few more escaped UTF-8 sequences. Both save paths must escape or
    // drop each of them in the same way.
    return {QString(),
            " ",
            "\n",
            "\t",
            "\r\n",
            "  a  b  ",
            "<tag> & \"q\" 'a'",
            "]]>",
            "a]]>b]]]]>>c",
            QString::fromUtf8("歌曲 晴天 — é"),
            QString::fromUtf8("emoji \xF0\x9F\x8E\xB5 end"),
            QString("lone ") + QChar(0xD800) + "x" + QChar(0xDC00),
            QString("ctl\x01\x02\x1F") + QChar(0xFFFE) + QChar(0xFFFF) + "end",
            QString::fromUtf8("\xC2\x85 \xE2\x80\xA8 ") + QChar(0xFFFD)};
}

// One document, given as calls that both a CXmlParser tree and a CXmlWriter
// can follow.
struct Builder {
    // Opens an element that holds only child elements; end must close it.
    std::function<void(const char *)> group;
    // Opens an element with text that end must close, so it can also take child elements before
    // that.
    std::function<void(const char *, const QString &)> element;  // opens it
    // Writes a complete element, so no end call follows it.
    std::function<void(const char *, qint64)> integer;
    // Closes the most recently opened group or element.
    std::function<void()> end;
};

// The document covers an empty group, every awkward value, integers beyond 32 bits, elements that
// hold text and then child elements, and nesting past the indentation limit. Each group and
// element call is matched by one end, as both builders require.
void BuildSample(const Builder &b) {
    b.group("emptyGroup");
    b.end();
    b.group("values");
    for (const QString &value : AwkwardValues()) {
        b.element("v", value);
        b.end();
    }
    b.integer("n", -42);
    // 5000000000 does not fit in 32 bits, so both paths must carry the full 64-bit value.
    b.integer("big", 5000000000LL);
    b.end();
    // Elements holding text, then elements (as albums are written).
    b.element("album", QString());
    b.element("id", "a1");
    b.end();
    b.group("inner");
    b.element("x", "1");
    b.end();
    b.end();
    b.end();
    b.element("textThenElements", "t<");
    b.group("g");
    b.end();
    b.end();
    // Deeper than the serialiser's 30 levels of indentation.
    for (int i = 0; i < 34; ++i)
        b.group("deep");
    b.element("leaf", "x");
    b.end();
    for (int i = 0; i < 34; ++i)
        b.end();
    b.element("last", "z");
    b.end();
}

// open is a stack of the elements still open, starting with the root. push appends a node under
// the top of the stack and makes it the new top, and end pops it. Integers are written as decimal
// text and never pushed. EXPECT is used instead of ASSERT because gtest's ASSERT macros cannot be
// used in a function that returns a value.
QByteArray SaveThroughTree(const QString &path, const QString &sheet, bool withContent) {
    CXmlParser xml;
    EXPECT_TRUE(xml.CreateDocument("root", "version='1.0'"));
    std::vector<XmlNode> open{xml.Root()};
    auto push = [&](XmlNode node) {
        EXPECT_TRUE(xml.AppendChild(open.back(), node));
        open.push_back(node);
    };
    if (withContent) {
        BuildSample({[&](const char *n) { push(xml.CreateGroupElement(n)); },
                     [&](const char *n, const QString &t) { push(xml.CreateElement(n, t)); },
                     [&](const char *n, qint64 v) {
                         EXPECT_TRUE(xml.AppendChild(open.back(),
                                                     xml.CreateElement(n, QString::number(v))));
                     },
                     [&] { open.pop_back(); }});
    }
    EXPECT_TRUE(xml.Save(path, sheet));
    return ReadFileBytes(path);
}

// Makes the same calls on a CXmlWriter. Without content only the root element is written, which
// checks the output for an otherwise empty document.
QByteArray SaveThroughWriter(const QString &path, const QString &sheet, bool withContent) {
    CXmlWriter writer(sheet);
    writer.StartDocument("root");
    if (withContent) {
        BuildSample({[&](const char *n) { writer.StartGroup(n); },
                     [&](const char *n, const QString &t) { writer.StartElement(n, t); },
                     [&](const char *n, qint64 v) { writer.IntElement(n, v); },
                     [&] { writer.EndElement(); }});
    }
    EXPECT_TRUE(writer.Save(path));
    return ReadFileBytes(path);
}

}  // namespace

// The writer must give byte for byte the file CXmlParser gives for the same
// elements: directly for the plain indenting sheet and without a sheet, and
// through the XSLT processor for any other sheet.
TEST(XmlWriter, WritesWhatTheTreeAndStyleSheetWrite) {
    QTemporaryDir dir;
    struct Case {
        const char *what;
        // An empty sheet means the file is never written, so both saves meet a missing sheet.
        QByteArray sheet;  // empty: no sheet file at all
        // The verdict IsPlainIndentingStyleSheet must give for this sheet.
        bool plainIndenting;
    };
    // Only the shipped sheet and the variant rooted at xsl:transform count as plain indenting.
    // Comments, that root, a missing method and a missing strip-space are tolerated, while any
    // change of indentation, encoding, CDATA output, templates, stripped elements or XSLT version
    // is not.
    const Case cases[] = {
        {"no style sheet", QByteArray(), false},
        {"not XML", "<xsl:stylesheet", false},
        {"XML but no style sheet", "<?xml version=\"1.0\"?><notxsl/>", false},
        {"the shipped sheet", ReadFileBytes(ShippedStyleSheet()), true},
        {"transform root, comments, no strip-space, no method",
         Sheet("<!-- c -->\n<xsl:output indent=\"yes\"/>\n" + kCopy,
               "xsl:transform version=\"1.0\""),
         true},
        {"no indentation", Sheet("<xsl:output method=\"xml\" indent=\"no\"/>" + kStrip + kCopy),
         false},
        {"an output encoding",
         Sheet("<xsl:output method=\"xml\" indent=\"yes\" encoding=\"ISO-8859-1\"/>" + kCopy),
         false},
        {"CDATA output for some elements",
         Sheet("<xsl:output method=\"xml\" indent=\"yes\" cdata-section-elements=\"v id\"/>" +
               kCopy),
         false},
        {"a second template",
         Sheet(kOutput + kCopy + "<xsl:template match=\"v\"><w/></xsl:template>"), false},
        {"copying the root element only",
         Sheet(kOutput + "<xsl:template match=\"/\"><xsl:copy-of select=\"*\"/></xsl:template>"),
         false},
        {"strip-space of some elements",
         Sheet(kOutput + "<xsl:strip-space elements=\"v\"/>" + kCopy), false},
        {"template by template identity",
         Sheet(kOutput + kStrip +
               "<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates "
               "select=\"@*|node()\"/></xsl:copy></xsl:template>"),
         false},
        {"a literal result element",
         Sheet(kOutput + "<xsl:template match=\"/\"><wrap><xsl:copy-of "
                         "select=\".\"/></wrap></xsl:template>"),
         false},
        {"XSLT 2.0", Sheet(kOutput + kCopy, "xsl:stylesheet version=\"2.0\""), false},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses its own numbered file, so a case without a sheet finds none even after
        // earlier cases wrote theirs.
        const QString sheet = dir.filePath(QString("sheet%1.xsl").arg(index++));
        if (!c.sheet.isEmpty()) {
            ASSERT_TRUE(WriteFileBytes(sheet, c.sheet));
        }
        EXPECT_EQ(IsPlainIndentingStyleSheet(sheet), c.plainIndenting);
        // Running without content as well covers a document that holds only its root.
        for (bool withContent : {true, false}) {
            const QByteArray expected =
                SaveThroughTree(dir.filePath("tree.xml"), sheet, withContent);
            const QByteArray written =
                SaveThroughWriter(dir.filePath("writer.xml"), sheet, withContent);
            // Guards against both paths failing in the same way, where two empty results would
            // compare equal.
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(written, expected) << "expected:\n"
                                         << expected.left(3000).constData() << "\nwritten:\n"
                                         << written.left(3000).constData();
        }
    }
}

TEST(XmlWriter, FailedSaveKeepsThePreviousFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.xml");
    ASSERT_TRUE(WriteFileBytes(path, "<old/>"));
    // Runs once with the shipped sheet and once with a sheet file that does not exist.
    for (const QString &sheet : {ShippedStyleSheet(), dir.filePath("missing.xsl")}) {
        CXmlWriter writer(sheet);
        EXPECT_FALSE(writer.Save(path));  // nothing started
        writer.StartDocument("config");
        // 4096 characters of text make the output larger than the 100-byte limit below.
        writer.TextElement("text", QString(4096, 'x'));
        {
            ScopedFileSizeLimit limit(100);
            EXPECT_FALSE(writer.Save(path));
        }
        // The earlier file must survive both the save with nothing started and the save cut off by
        // the limit.
        EXPECT_EQ(ReadFileBytes(path), "<old/>");
    }
}
