#pragma once
// CXmlWriter: writes a document element by element, for large documents
// that CXmlParser would first build as a tree (the album files: 100 000
// entries of ten fields each).
//
// The saved file is exactly what CXmlParser gives for the same elements
// (CreateDocument, CreateGroupElement, CreateElement, AppendChild) saved with
// Save(path, styleSheetPath):
// - the style sheet is the plain indenting one (IsPlainIndentingStyleSheet):
//   the indented text is written directly, with the serialiser's rules for
//   that output (below), and no tree and no XSL transformation is made;
// - there is no usable style sheet (missing, or not XML): the unindented
//   document with CDATA values is written directly;
// - any other style sheet: the elements are built in a CXmlParser document
//   and saved through it, so the sheet is really applied.
//
// Output rules of the indenting sheet, as the XSLT serialiser applies them:
// values become escaped text ("<", ">", "&" and carriage return); an element
// holding elements only lays them out one per line, indented by two spaces
// per level (at most 30 levels); an element holding text (every element made
// by StartElement, even with an empty text) keeps its whole content on one
// line; an empty group is written as "<name/>".
//
// One writer writes one document; it is used by one thread. Element names
// are plain XML names in UTF-8 (string literals in practice). Values lose
// the characters XML 1.0 cannot hold, as in CXmlParser::CreateElement.

#include "xml/xmlparser.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

// True when the file at styleSheetPath is an XSLT 1.0 style sheet that only
// copies the document and indents it: its only top-level elements are one
// xsl:output with indent="yes" (and at most method="xml"), at most one
// xsl:strip-space elements="*" (the written documents hold no whitespace
// the rule could strip: values are CDATA sections), and one template matching
// "/" whose only instruction is xsl:copy-of select=".". Comments and
// whitespace between them are allowed; anything else (other instructions,
// attributes, output settings, imports) makes it false, and such a sheet is
// applied by the XSLT processor.
bool IsPlainIndentingStyleSheet(const QString &styleSheetPath);

class CXmlWriter {
public:
    // styleSheetPath: the style sheet the file is saved through, as for
    // CXmlParser::Save; it is looked at here, once.
    explicit CXmlWriter(const QString &styleSheetPath);
    ~CXmlWriter();
    CXmlWriter(const CXmlWriter &) = delete;
    CXmlWriter &operator=(const CXmlWriter &) = delete;

    // Opens the root element (an element holding elements). Call once, first.
    void StartDocument(const char *rootName);
    // Opens an element meant to hold elements only (CreateGroupElement).
    void StartGroup(const char *name);
    // Opens an element whose first content is the text (CreateElement);
    // elements may follow inside it.
    void StartElement(const char *name, const QString &text);
    // Closes the innermost open element.
    void EndElement();
    // A complete element holding text.
    void TextElement(const char *name, const QString &text);
    void IntElement(const char *name, qint64 value);

    // Closes what is still open and replaces the file at path atomically:
    // false (the old file untouched) when nothing was started or the file
    // cannot be written.
    bool Save(const QString &path);

private:
    enum class Mode { kIndented, kPlain, kTree };
    struct OpenElement {
        std::string name;
        bool lines = false;     // children one per line (indented output)
        bool startOpen = true;  // "<name" written, ">" not yet (no content so far)
    };

    void BeginChild();
    void OpenTag(const char *name, bool holdsText);
    void AppendValue(const QString &text);
    void AppendIndent(size_t level);

    Mode m_mode;
    QString m_styleSheetPath;
    bool m_started = false;
    // Direct output (kIndented, kPlain).
    std::string m_out;
    std::vector<OpenElement> m_open;
    // Tree output (kTree).
    std::unique_ptr<CXmlParser> m_tree;
    std::vector<XmlNode> m_nodes;
};
