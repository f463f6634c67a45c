#pragma once
// CXmlParser: the one class through which the program reads and writes XML
// (configuration, albums, skin layouts, play lists, XML-RPC bodies).
//
// One parser owns one document. Node handles point into that document and
// stay valid until the parser loads or creates another document or is
// destroyed; callers never free them. Node lists are owned by the caller
// (shared pointers). No operation throws: failures give false, an empty
// string, the given default or a null handle.
//
// Parsing never touches the network, never loads external DTDs or entities,
// and refuses documents that declare entities, so a hostile file can neither
// make the parser fetch anything nor expand into gigabytes.

#include <QString>

#include <memory>
#include <vector>

// libxml2's own struct names, declared here so callers need not include it.
struct _xmlDoc;   // NOLINT(bugprone-reserved-identifier)
struct _xmlNode;  // NOLINT(bugprone-reserved-identifier)

using XmlNode = _xmlNode *;

class XmlNodeList {
public:
    explicit XmlNodeList(std::vector<XmlNode> nodes) : m_nodes(std::move(nodes)) {}
    int length() const { return static_cast<int>(m_nodes.size()); }
    XmlNode item(int index) const;

private:
    std::vector<XmlNode> m_nodes;
};
using XmlNodeListPtr = std::shared_ptr<XmlNodeList>;

class CXmlParser {
public:
    CXmlParser();
    virtual ~CXmlParser();
    CXmlParser(const CXmlParser &) = delete;
    CXmlParser &operator=(const CXmlParser &) = delete;

    // Documents loaded from files are at most this large.
    static constexpr qint64 kMaxDocumentBytes = 64LL * 1024 * 1024;

    // Loading. On failure the parser has no root and every root-relative
    // selection yields null. LoadFile reads regular files only (a FIFO or
    // device is refused) and fails on files over kMaxDocumentBytes.
    bool LoadFile(const QString &path);
    bool LoadXml(const QString &text);
    // Loads bytes as they came (a declared encoding is honoured).
    bool LoadBytes(const QByteArray &bytes);
    // Loads bytes as UTF-8 whatever the document declares.
    bool LoadUtf8(const QByteArray &bytes);

    XmlNode Root() const { return m_root; }

    // XPath selection, on the root or relative to a node.
    XmlNode SelectNode(const QString &xpath) const;
    XmlNodeListPtr SelectNodes(const QString &xpath) const;
    XmlNode SelectNode(XmlNode node, const QString &xpath) const;
    XmlNodeListPtr SelectNodes(XmlNode node, const QString &xpath) const;
    static XmlNode GetItem(const XmlNodeListPtr &list, int index);
    static XmlNode GetFirstChild(XmlNode node);
    // The node after node under the same parent (null at the end), for
    // walking children without an XPath query per step.
    static XmlNode GetNextSibling(XmlNode node);
    // True for an element node (not text, CDATA or a comment).
    static bool IsElement(XmlNode node);
    // True for an element called name (UTF-8), without building strings:
    // for walks over large documents.
    static bool IsElementNamed(XmlNode node, const char *name);

    // Reading.
    static QString GetNodeName(XmlNode node);
    static QString GetText(XmlNode node, const QString &defaultValue = QString());
    static int GetTextInt(XmlNode node, int defaultValue);
    static bool GetTextBool(XmlNode node, bool defaultValue);
    QString GetChildText(XmlNode node, const QString &name,
                         const QString &defaultValue = QString()) const;
    int GetChildInt(XmlNode node, const QString &name, int defaultValue) const;
    bool GetChildBool(XmlNode node, const QString &name, bool defaultValue) const;
    static QString GetAttribute(XmlNode node, const QString &name);
    QString GetXml() const;

    // Building. Elements are created detached; the caller appends them.
    bool CreateDocument(const QString &rootName, const QString &declaration);
    XmlNode CreateElement(const QString &name, const QString &text);
    // An element meant to hold other elements (no text of its own), so the
    // style sheet can indent its children.
    XmlNode CreateGroupElement(const QString &name);
    XmlNode CreateIntElement(const QString &name, int value);
    XmlNode CreateBoolElement(const QString &name, bool value);
    bool AppendChild(XmlNode parent, XmlNode child);
    bool AppendToRoot(XmlNode child);

    // Writes the document to path, through the XSL style sheet when it loads
    // (otherwise unchanged). The file is replaced atomically: a failed save
    // leaves the previous file as it was.
    bool Save(const QString &path, const QString &styleSheetPath) const;

    // wcstol-like conversion: leading blanks and sign, leading digits give
    // the value (clamped to int), no digits give 0.
    static int ParseLeadingInt(const QString &text);

private:
    void Reset();
    bool Adopt(_xmlDoc *doc);

    _xmlDoc *m_document = nullptr;
    XmlNode m_root = nullptr;
    std::vector<XmlNode> m_detached;  // created elements not yet appended
};
