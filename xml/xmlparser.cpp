/*
 * Wraps libxml2 for the player's XML files. A load resets the parser, reads the bytes with network
 * access and messages off, and adopts the document only when it has a root element and no entity
 * declarations. XPath queries then run against m_root or a given node, and the getters turn text
 * and attributes into values with defaults. Building starts with CreateDocument; created elements
 * stay in m_detached until appended, so Reset can free those never attached. Save optionally runs
 * an XSLT sheet before writing. Each load or Reset frees the document, so every XmlNode taken from
 * it becomes invalid.
 */
#include "xml/xmlparser.h"

#include "platform/atomicfile.h"
#include "platform/regularfile.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

// No network, no DTD loading, no entity substitution, no noise on stderr.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Matches the library's variadic error callback and discards every message.
void SilentError(void *, const char *, ...) {}

void InitLibxml() {
    // call_once runs the parser setup once, however many parsers are made and from whichever
    // thread.
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, SilentError);
        xsltSetGenericErrorFunc(nullptr, SilentError);
    });
}

QString FromXmlChar(const xmlChar *text) {
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

QByteArray ToUtf8(const QString &text) {
    return text.toUtf8();
}

// The pointer lives only as long as the QByteArray, which callers keep in a named local.
const xmlChar *X(const QByteArray &utf8) {
    return reinterpret_cast<const xmlChar *>(utf8.constData());
}

// Characters XML 1.0 cannot hold are dropped, so that a track name with a
// stray control character can never make a saved file unreadable.
QString XmlSafeText(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        // Keeps tab, line feed, carriage return and every UTF-16 unit from 0x20 up except 0xFFFE
        // and 0xFFFF.
        if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u != 0xFFFE && u != 0xFFFF))
            out.append(c);
    }
    return out;
}

// A document that declares entities is refused: the player's files never
// need them, and expanding them is how small files become huge.
bool DeclaresEntities(xmlDocPtr doc) {
    // Entities in either the internal or the external subset count.
    return (doc->intSubset && doc->intSubset->entities) ||
           (doc->extSubset && doc->extSubset->entities);
}

std::vector<XmlNode> Evaluate(xmlDocPtr doc, XmlNode context, const QString &xpath) {
    std::vector<XmlNode> result;
    // A missing document, a null context or an empty expression gives an empty result.
    if (!doc || !context || xpath.isEmpty())
        return result;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    if (!ctx)
        return result;
    const QByteArray expr = ToUtf8(xpath);
    xmlXPathObjectPtr obj = xmlXPathNodeEval(context, X(expr), ctx);
    // Results that are not node sets, such as numbers or strings, also give an empty vector.
    if (obj && obj->type == XPATH_NODESET && obj->nodesetval) {
        const int count = obj->nodesetval->nodeNr;
        result.reserve(count);
        for (int i = 0; i < count; ++i)
            result.push_back(obj->nodesetval->nodeTab[i]);
    }
    // The vector keeps pointers into the document; freeing the result object leaves the nodes in
    // place.
    xmlXPathFreeObject(obj);
    xmlXPathFreeContext(ctx);
    return result;
}

}  // namespace

// An index outside 0 .. length() - 1 gives nullptr.
XmlNode XmlNodeList::item(int index) const {
    if (index < 0 || index >= length())
        return nullptr;
    return m_nodes[static_cast<size_t>(index)];
}

CXmlParser::CXmlParser() {
    InitLibxml();
}

CXmlParser::~CXmlParser() {
    Reset();
}

void CXmlParser::Reset() {
    // Only nodes never linked into a tree are freed here; linked ones are freed with the document
    // below.
    for (XmlNode node : m_detached) {
        if (node && !node->parent)
            xmlFreeNode(node);
    }
    m_detached.clear();
    m_root = nullptr;
    if (m_document) {
        xmlFreeDoc(m_document);
        m_document = nullptr;
    }
}

bool CXmlParser::Adopt(xmlDocPtr doc) {
    if (!doc)
        return false;
    // A rejected document is freed here, so after a false return the parser holds nothing.
    if (DeclaresEntities(doc) || !xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        return false;
    }
    m_document = doc;
    m_root = xmlDocGetRootElement(doc);
    return true;
}

bool CXmlParser::LoadFile(const QString &path) {
    // An empty path returns before Reset and leaves any loaded document in place; the other
    // loaders reset first.
    if (path.isEmpty())
        return false;
    Reset();
    // A file that is unreadable or larger than kMaxDocumentBytes gives false and leaves the parser
    // empty.
    const std::optional<QByteArray> read = ReadRegularFile(path, kMaxDocumentBytes);
    if (!read)
        return false;
    const QByteArray &bytes = *read;
    // The path serves as the document's base URL; the encoding comes from the bytes.
    const QByteArray url = QFile::encodeName(path);
    return Adopt(
        xmlReadMemory(bytes.constData(), bytes.size(), url.constData(), nullptr, kParseOptions));
}

bool CXmlParser::LoadXml(const QString &text) {
    Reset();
    if (text.isEmpty())
        return false;
    const QByteArray utf8 = text.toUtf8();
    // toUtf8 makes the bytes UTF-8, so the encoding is forced rather than read from a declaration.
    return Adopt(xmlReadMemory(utf8.constData(), utf8.size(), nullptr, "UTF-8", kParseOptions));
}

bool CXmlParser::LoadBytes(const QByteArray &bytes) {
    Reset();
    if (bytes.isEmpty())
        return false;
    // With no encoding given, libxml2 takes it from the declaration or byte order mark, whereas
    // LoadUtf8 forces UTF-8.
    return Adopt(xmlReadMemory(bytes.constData(), bytes.size(), nullptr, nullptr, kParseOptions));
}

bool CXmlParser::LoadUtf8(const QByteArray &bytes) {
    Reset();
    if (bytes.isEmpty())
        return false;
    return Adopt(xmlReadMemory(bytes.constData(), bytes.size(), nullptr, "UTF-8", kParseOptions));
}

XmlNode CXmlParser::SelectNode(const QString &xpath) const {
    return SelectNode(m_root, xpath);
}

XmlNodeListPtr CXmlParser::SelectNodes(const QString &xpath) const {
    return SelectNodes(m_root, xpath);
}

XmlNode CXmlParser::SelectNode(XmlNode node, const QString &xpath) const {
    const std::vector<XmlNode> nodes = Evaluate(m_document, node, xpath);
    // The first node of the set, or nullptr when nothing matches.
    return nodes.empty() ? nullptr : nodes.front();
}

XmlNodeListPtr CXmlParser::SelectNodes(XmlNode node, const QString &xpath) const {
    // A null node gives a null list rather than an empty one; GetItem handles both.
    if (!node)
        return nullptr;
    return std::make_shared<XmlNodeList>(Evaluate(m_document, node, xpath));
}

XmlNode CXmlParser::GetItem(const XmlNodeListPtr &list, int index) {
    return list ? list->item(index) : nullptr;
}

XmlNode CXmlParser::GetFirstChild(XmlNode node) {
    return node ? node->children : nullptr;
}

XmlNode CXmlParser::GetNextSibling(XmlNode node) {
    return node ? node->next : nullptr;
}

bool CXmlParser::IsElement(XmlNode node) {
    return node && node->type == XML_ELEMENT_NODE;
}

bool CXmlParser::IsElementNamed(XmlNode node, const char *name) {
    return IsElement(node) && xmlStrEqual(node->name, reinterpret_cast<const xmlChar *>(name));
}

QString CXmlParser::GetNodeName(XmlNode node) {
    if (!node)
        return {};
    // Text, CDATA and comment nodes get DOM-style names.
    switch (node->type) {
        case XML_TEXT_NODE:
            return QStringLiteral("#text");
        case XML_CDATA_SECTION_NODE:
            return QStringLiteral("#cdata-section");
        case XML_COMMENT_NODE:
            return QStringLiteral("#comment");
        default:
            return FromXmlChar(node->name);
    }
}

QString CXmlParser::GetText(XmlNode node, const QString &defaultValue) {
    if (!node)
        return defaultValue;
    // An element holding one text node (the usual leaf) is read in place,
    // without copying the text first.
    XmlNode only = node->type == XML_ELEMENT_NODE ? node->children : nullptr;
    if (only && !only->next &&
        (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE) && only->content)
        return FromXmlChar(only->content);
    // Otherwise xmlNodeGetContent joins the text of all descendants into a new buffer, which is
    // freed after copying.
    xmlChar *content = xmlNodeGetContent(node);
    QString text = FromXmlChar(content);
    xmlFree(content);
    return text;
}

// Reads like atoi: leading spaces, an optional sign, then digits up to the first non-digit. "
// -12abc" gives -12, and text without digits gives 0.
int CXmlParser::ParseLeadingInt(const QString &text) {
    int i = 0;
    const int n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // Capping at INT_MAX + 1 keeps the long long from overflowing at any digit count, and it
        // lets "-2147483648" reach INT_MIN while larger values clamp to INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int CXmlParser::GetTextInt(XmlNode node, int defaultValue) {
    const QString text = GetText(node);
    // A missing node or empty text gives the default; text that is not a number gives 0.
    return text.isEmpty() ? defaultValue : ParseLeadingInt(text);
}

bool CXmlParser::GetTextBool(XmlNode node, bool defaultValue) {
    const QString text = GetText(node);
    if (text.isEmpty())
        return defaultValue;
    // Only "true", in any case, is true; "1" or "yes" is false.
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString CXmlParser::GetChildText(XmlNode node, const QString &name,
                                 const QString &defaultValue) const {
    // name is an XPath relative to node, so it may be a path, not just a child name.
    XmlNode child = SelectNode(node, name);
    return child ? GetText(child, defaultValue) : defaultValue;
}

int CXmlParser::GetChildInt(XmlNode node, const QString &name, int defaultValue) const {
    return GetTextInt(SelectNode(node, name), defaultValue);
}

bool CXmlParser::GetChildBool(XmlNode node, const QString &name, bool defaultValue) const {
    return GetTextBool(SelectNode(node, name), defaultValue);
}

QString CXmlParser::GetAttribute(XmlNode node, const QString &name) {
    if (!node || node->type != XML_ELEMENT_NODE)
        return {};
    const QByteArray key = ToUtf8(name);
    // xmlGetProp returns null for a missing attribute, which becomes an empty string.
    xmlChar *value = xmlGetProp(node, X(key));
    QString text = FromXmlChar(value);
    xmlFree(value);
    return text;
}

QString CXmlParser::GetXml() const {
    if (!m_document)
        return {};
    xmlChar *buffer = nullptr;
    int size = 0;
    // The dump includes the XML declaration and is encoded as UTF-8.
    xmlDocDumpMemoryEnc(m_document, &buffer, &size, "UTF-8");
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(buffer), size);
    xmlFree(buffer);
    return text;
}

bool CXmlParser::CreateDocument(const QString &rootName, const QString &declaration) {
    // Drops any loaded document and its detached nodes before a new one is built.
    Reset();
    // The declaration ("version='1.0'") is written by the serialiser itself;
    // libxml2 keeps it outside the tree.
    Q_UNUSED(declaration);
    m_document = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
    if (!m_document)
        return false;
    const QByteArray name = ToUtf8(rootName);
    XmlNode root = xmlNewDocNode(m_document, nullptr, X(name), nullptr);
    if (!root)
        return false;
    xmlDocSetRootElement(m_document, root);
    m_root = root;
    return true;
}

XmlNode CXmlParser::CreateElement(const QString &name, const QString &text) {
    if (!m_document || name.isEmpty())
        return nullptr;
    const QByteArray tag = ToUtf8(name);
    // Created in the document but not linked; m_detached tracks it so that Reset frees it if it is
    // never appended.
    XmlNode element = xmlNewDocNode(m_document, nullptr, X(tag), nullptr);
    if (!element)
        return nullptr;
    // Text is filtered and always stored as one CDATA block; on failure both nodes are freed and
    // nullptr is returned.
    const QByteArray value = ToUtf8(XmlSafeText(text));
    XmlNode cdata = xmlNewCDataBlock(m_document, X(value), value.size());
    if (!cdata || !xmlAddChild(element, cdata)) {
        xmlFreeNode(cdata);
        xmlFreeNode(element);
        return nullptr;
    }
    m_detached.push_back(element);
    return element;
}

XmlNode CXmlParser::CreateGroupElement(const QString &name) {
    if (!m_document || name.isEmpty())
        return nullptr;
    const QByteArray tag = ToUtf8(name);
    XmlNode element = xmlNewDocNode(m_document, nullptr, X(tag), nullptr);
    if (element)
        m_detached.push_back(element);
    return element;
}

XmlNode CXmlParser::CreateIntElement(const QString &name, int value) {
    return CreateElement(name, QString::number(value));
}

XmlNode CXmlParser::CreateBoolElement(const QString &name, bool value) {
    return CreateElement(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool CXmlParser::AppendChild(XmlNode parent, XmlNode child) {
    // Nodes of another document are refused.
    if (!parent || !child || child->doc != parent->doc)
        return false;
    // A linked child is unlinked first, so appending moves it.
    if (child->parent)
        xmlUnlinkNode(child);
    return xmlAddChild(parent, child) != nullptr;
}

bool CXmlParser::AppendToRoot(XmlNode child) {
    return AppendChild(m_root, child);
}

bool CXmlParser::Save(const QString &path, const QString &styleSheetPath) const {
    if (!m_document || path.isEmpty())
        return false;
    QByteArray bytes;
    xmlDocPtr styleDoc = nullptr;
    // The sheet is used only when the path is set and the file exists.
    if (!styleSheetPath.isEmpty() && QFile::exists(styleSheetPath)) {
        const QByteArray sheetPath = QFile::encodeName(styleSheetPath);
        styleDoc = xmlReadFile(sheetPath.constData(), nullptr, kParseOptions);
    }
    if (styleDoc) {
        // xsltParseStylesheetDoc takes the document over when it succeeds;
        // after a failure the document is still ours to free.
        xsltStylesheetPtr sheet = xsltParseStylesheetDoc(styleDoc);
        // A sheet that fails to parse, or a failed transform, leaves bytes empty.
        xmlDocPtr output = sheet ? xsltApplyStylesheet(sheet, m_document, nullptr) : nullptr;
        if (output) {
            xmlChar *buffer = nullptr;
            int size = 0;
            if (xsltSaveResultToString(&buffer, &size, output, sheet) == 0 && buffer)
                bytes = QByteArray(reinterpret_cast<const char *>(buffer), size);
            xmlFree(buffer);
            xmlFreeDoc(output);
        }
        if (sheet)
            xsltFreeStylesheet(sheet);
        else
            xmlFreeDoc(styleDoc);
    }
    // An empty or failed transform falls back to the document's own UTF-8 dump.
    if (bytes.isEmpty()) {
        xmlChar *buffer = nullptr;
        int size = 0;
        xmlDocDumpMemoryEnc(m_document, &buffer, &size, "UTF-8");
        bytes = QByteArray(reinterpret_cast<const char *>(buffer), size);
        xmlFree(buffer);
    }
    // Nothing is written when both routes produced no bytes.
    if (bytes.isEmpty())
        return false;
    return WriteFileAtomically(path, bytes);
}
