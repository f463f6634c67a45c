#pragma once
// CXmlStreamReader: reads a document from its start to its end without
// building a tree, handing elements and character data to a handler as they
// come. For large files that are read once from start to end (the album
// files); everything else uses CXmlParser.
//
// It parses exactly as CXmlParser does (same parser, same input handling)
// and keeps its protections: it never touches the network, never loads an
// external DTD or entity, never substitutes entities, and refuses a document
// that declares any entity. A document that turns out broken or refused part
// of the way through makes ReadFile/ReadBytes return false after the handler
// has already seen its beginning: handlers keep what they collect aside and
// use it only after a true result.
//
// A reader holds no state between reads: several threads may read through
// one reader at once. The handler is called on the calling thread, during
// ReadFile/ReadBytes only.

#include <QByteArray>
#include <QString>

#include <vector>

class CXmlStreamHandler {
public:
    virtual ~CXmlStreamHandler() = default;
    // An element starts. nameId is the index of its name among the reader's
    // names, or -1 for any other name and for an element with a namespace or
    // a prefix (an XPath name step without prefix selects neither).
    virtual void StartElement(int nameId) = 0;
    // The innermost open element ends.
    virtual void EndElement() = 0;
    // Character data of the document: text, CDATA sections, character and
    // predefined entity references, in UTF-8. One run of text may come in
    // several pieces. Not NUL-terminated.
    virtual void Characters(const char *utf8, int length) = 0;
};

class CXmlStreamReader {
public:
    // names: the element names (UTF-8) the handler tells apart by index.
    explicit CXmlStreamReader(std::vector<QByteArray> names);

    // Documents larger than this are refused (about 200 000 album entries).
    static constexpr qint64 kMaxDocumentBytes = 256LL * 1024 * 1024;

    // True only when the whole document was read, is well-formed up to the
    // end of its root element, and declares no entity. A missing or
    // unreadable file, one that is not a regular file, one larger than
    // kMaxDocumentBytes, and one the parser stopped in (an encoding error
    // among others) give false.
    bool ReadFile(const QString &path, CXmlStreamHandler &handler) const;
    bool ReadBytes(const QByteArray &bytes, CXmlStreamHandler &handler) const;

private:
    std::vector<QByteArray> m_names;
};
