/*
 * Checks CXmlParser end to end: loading XML from strings and files, reading child texts, integers
 * and booleans with fallbacks, selecting nodes by path, and building a document and saving it
 * through a style sheet. Each test loads the shared kDoc into a fresh parser, so no test depends
 * on another's state. Round trips save a built tree, load it into a second parser and read the
 * same values back. The save tests also check that a failed write leaves the earlier file's bytes
 * untouched.
 */
#include "xml/xmlparser.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Holds one child of main for each read case: padded and suffixed digits, a number past the int
// range, three spellings of a true value, and CDATA that contains markup characters. The two item
// elements differ only in their id attribute.
const char *kDoc =
    "<?xml version='1.0'?><config><main><skin>Dark</skin><neg>-5</neg><empty></empty>"
    "<num>  42abc</num><word>abc</word><big>99999999999</big>"
    "<t1>TRUE</t1><t2>1</t2><t3>yes</t3><cd><![CDATA[a<b>&c]]></cd></main>"
    "<item id='7'/><item id='8'/></config>";

// Points at the style sheet in the source tree through the QV_SOURCE_DIR macro, so the tests read
// the real file rather than a copy.
QString StyleSheet() {
    return QString(QV_SOURCE_DIR) + "/dist/config/style.xsl";
}

}  // namespace

TEST(XmlParser, ReadsTextsNumbersAndBooleansWithDefaults) {
    CXmlParser p;
    ASSERT_TRUE(p.LoadXml(kDoc));
    XmlNode main = p.SelectNode("//config/main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(p.GetChildText(main, "skin"), "Dark");
    EXPECT_EQ(p.GetChildText(main, "missing", "dflt"), "dflt");
    EXPECT_EQ(p.GetChildText(main, "cd"), "a<b>&c");  // CDATA reads as text

    // Each case pins one rule of GetChildInt. A missing or empty child gives the default, and
    // leading spaces are skipped while trailing letters are ignored, so "  42abc" gives 42. Text
    // with no digits gives 0 rather than the default, and 99999999999 clamps to 2147483647.
    struct IntCase {
        const char *name;
        int dflt;
        int expected;
    };
    for (const IntCase &c :
         {IntCase{"missing", 0, 0}, IntCase{"empty", 3, 3}, IntCase{"neg", 0, -5},
          IntCase{"num", 0, 42}, IntCase{"word", 9, 0}, IntCase{"big", 0, 2147483647}})
        EXPECT_EQ(p.GetChildInt(main, c.name, c.dflt), c.expected) << c.name;

    // These cases show that only TRUE, in any letter case, reads as true: "1" and "yes" read as
    // false even with a true default, while an empty or missing child falls back to the default.
    struct BoolCase {
        const char *name;
        bool dflt;
        bool expected;
    };
    for (const BoolCase &c :
         {BoolCase{"t1", false, true}, BoolCase{"t2", true, false}, BoolCase{"t3", true, false},
          BoolCase{"empty", true, true}, BoolCase{"missing", true, true}})
        EXPECT_EQ(p.GetChildBool(main, c.name, c.dflt), c.expected) << c.name;
}

TEST(XmlParser, SelectsListsAndAttributes) {
    CXmlParser p;
    ASSERT_TRUE(p.LoadXml(kDoc));
    XmlNodeListPtr items = p.SelectNodes("//config/item");
    ASSERT_TRUE(items);
    ASSERT_EQ(items->length(), 2);
    // GetItem is zero-based and returns nullptr past the end, as index 2 of a two-item list does.
    // A missing attribute reads as an empty string, and GetText on a null node returns its
    // default.
    EXPECT_EQ(CXmlParser::GetAttribute(CXmlParser::GetItem(items, 1), "id"), "8");
    EXPECT_EQ(CXmlParser::GetAttribute(CXmlParser::GetItem(items, 0), "nope"), "");
    EXPECT_EQ(CXmlParser::GetItem(items, 2), nullptr);
    EXPECT_EQ(CXmlParser::GetNodeName(p.Root()), "config");
    EXPECT_EQ(CXmlParser::GetText(nullptr, "d"), "d");
}

TEST(XmlParser, FailedLoadsLeaveNoRoot) {
    CXmlParser p;
    EXPECT_FALSE(p.LoadFile(""));
    EXPECT_FALSE(p.LoadFile("/nonexistent/file.xml"));
    ASSERT_TRUE(p.LoadXml(kDoc));
    // A truncated document fails to load, and the checks that follow show the earlier successful
    // load does not survive it: the root and every selection come back empty.
    EXPECT_FALSE(p.LoadXml("<config><main>"));  // cut off half-way
    EXPECT_EQ(p.Root(), nullptr);
    EXPECT_EQ(p.SelectNode("//config/main"), nullptr);
    EXPECT_FALSE(p.SelectNodes("//config/item"));
    EXPECT_FALSE(p.LoadXml(""));
}

TEST(XmlParser, RefusesEntityDeclarationsAndExternalFetches) {
    // Each of the three nested entities expands the one below it tenfold, so every &c; would
    // become 1000 characters and the body 3000; the load must fail on the declarations rather than
    // expand them.
    const char *laughs =
        "<?xml version='1.0'?><!DOCTYPE l [<!ENTITY a 'aaaaaaaaaa'>"
        "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]>"
        "<l>&c;&c;&c;</l>";
    // An entity naming a local file outside the document must not be read into it.
    const char *external =
        "<?xml version='1.0'?><!DOCTYPE l [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><l>&x;</l>";
    CXmlParser p;
    EXPECT_FALSE(p.LoadXml(laughs));
    EXPECT_FALSE(p.LoadXml(external));
    // Passes either when the load fails or when it succeeds without pulling any ENTITY declaration
    // from the external DTD into the document.
    EXPECT_FALSE(
        p.LoadXml("<?xml version='1.0'?><!DOCTYPE l SYSTEM 'http://127.0.0.1:1/x.dtd'><l/>") &&
        p.GetXml().contains("ENTITY"));
}

TEST(XmlParser, BuildsCdataDocumentsAndSavesThroughStyleSheet) {
    QTemporaryDir dir;
    CXmlParser p;
    ASSERT_TRUE(p.CreateDocument("config", "version='1.0'"));
    XmlNode group = p.CreateGroupElement("main");
    ASSERT_TRUE(p.AppendToRoot(group));
    XmlNode empty = p.CreateElement("skin", "");
    ASSERT_TRUE(p.AppendChild(group, empty));
    // An element created with empty text still gets a CDATA child, and the round trip below reads
    // it back as an empty string rather than the default x.
    EXPECT_EQ(CXmlParser::GetNodeName(CXmlParser::GetFirstChild(empty)), "#cdata-section");
    // The text mixes non-ASCII characters, a CDATA terminator and a control byte; the reads below
    // show that the terminator survives while the \x01 byte is dropped.
    ASSERT_TRUE(p.AppendChild(group, p.CreateElement("name", QString::fromUtf8("晴天 ]]> a\x01"
                                                                               "b"))));
    ASSERT_TRUE(p.AppendChild(group, p.CreateIntElement("n", -3)));
    ASSERT_TRUE(p.AppendChild(group, p.CreateBoolElement("b", true)));

    const QString indented = dir.filePath("indented.xml");
    const QString plain = dir.filePath("plain.xml");
    // The same tree is saved twice: once through the shipped sheet, which indents by two spaces
    // per level, and once through a sheet file that does not exist, which writes without
    // indentation.
    ASSERT_TRUE(p.Save(indented, StyleSheet()));
    ASSERT_TRUE(p.Save(plain, dir.filePath("missing.xsl")));
    const QByteArray withSheet = ReadFileBytes(indented);
    EXPECT_TRUE(withSheet.startsWith("<?xml version=\"1.0\""));
    EXPECT_TRUE(withSheet.contains("\n  <main>\n    <skin>")) << withSheet.constData();
    EXPECT_FALSE(ReadFileBytes(plain).contains("\n  <main>"));

    // Both files must load back to the same values whatever their layout.
    for (const QString &path : {indented, plain}) {
        CXmlParser back;
        ASSERT_TRUE(back.LoadFile(path)) << path.toStdString();
        XmlNode main = back.SelectNode("//config/main");
        EXPECT_EQ(back.GetChildText(main, "name"), QString::fromUtf8("晴天 ]]> ab"));
        EXPECT_EQ(back.GetChildInt(main, "n", 0), -3);
        EXPECT_TRUE(back.GetChildBool(main, "b", false));
        EXPECT_EQ(back.GetChildText(main, "skin", "x"), "");
    }
}

TEST(XmlParser, FailedSaveKeepsThePreviousFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.xml");
    ASSERT_TRUE(WriteFileBytes(path, "<old/>"));
    CXmlParser p;
    ASSERT_TRUE(p.CreateDocument("config", "version='1.0'"));
    // 4096 characters of text make the serialised file larger than the 100-byte limit set below.
    ASSERT_TRUE(p.AppendToRoot(p.CreateElement("text", QString(4096, 'x'))));
    {
        // A file-size limit makes the write fail half-way, like a full disk.
        ScopedFileSizeLimit limit(100);
        EXPECT_FALSE(p.Save(path, StyleSheet()));
    }
    // The target still holds its earlier bytes after the failed save, and once the limit is lifted
    // the same save replaces them.
    EXPECT_EQ(ReadFileBytes(path), "<old/>");
    EXPECT_TRUE(p.Save(path, StyleSheet()));
    EXPECT_TRUE(ReadFileBytes(path).contains("xxxx"));
}
