/*
 * Writes one XML document element by element, deciding once, from the style sheet, how it will be
 * saved. The constructor inspects the sheet with libxml2 and picks one of three modes. In the
 * indented and plain modes, each element goes straight into the m_out string, and m_open holds the
 * open elements as a stack. In the tree mode, the elements are built in a CXmlParser document, and
 * m_nodes holds the handles of the open elements. StartDocument must come first. The Start and End
 * calls must nest, and Save closes whatever is still open before it writes the file atomically or
 * hands it to CXmlParser::Save.
 */
#include "xml/xmlwriter.h"

#include "platform/atomicfile.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>

namespace {

// As CXmlParser reads style sheets: no network, no noise.
constexpr int kStyleSheetParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
// Instructions are matched by this namespace URI, not by prefix, so any prefix bound to it
// qualifies, and an element with no namespace never does.
constexpr char kXslNamespace[] = "http://www.w3.org/1999/XSL/Transform";
// The serialiser indents by two spaces per level, up to this many levels.
constexpr size_t kMaxIndentLevels = 30;

// kUnusable means the path is empty, the file does not exist or it does not parse; kOther means it
// parsed but is not the plain indenting sheet.
enum class StyleSheetKind { kUnusable, kPlainIndenting, kOther };

const xmlChar *X(const char *text) {
    return reinterpret_cast<const xmlChar *>(text);
}

bool IsXslElement(xmlNodePtr node, const char *localName) {
    return node->type == XML_ELEMENT_NODE && node->ns &&
           xmlStrEqual(node->ns->href, X(kXslNamespace)) && xmlStrEqual(node->name, X(localName));
}

struct AttributeRule {
    const char *name;
    const char *value;
    bool required;
};

// The element's attributes are exactly those the rules allow, with the
// rules' values, and every required one is there.
bool HasOnlyAttributes(xmlNodePtr node, std::initializer_list<AttributeRule> rules) {
    // Counts the required rules met. Example: with the rules indent=yes (required) and method=xml,
    // the attributes indent="yes" method="xml" give 1 == 1 and true, while method="xml" alone
    // gives 0 != 1 and false.
    size_t requiredSeen = 0;
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        const auto rule = std::find_if(rules.begin(), rules.end(), [attr](const AttributeRule &r) {
            return xmlStrEqual(attr->name, X(r.name));
        });
        // An attribute in any namespace, or one that no rule names, refuses the element.
        if (attr->ns || rule == rules.end())
            return false;
        // The attribute's value comes back as a newly allocated string, which must be freed after
        // the comparison.
        xmlChar *value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr));
        const bool equal = xmlStrEqual(value, X(rule->value));
        xmlFree(value);
        if (!equal)
            return false;
        requiredSeen += rule->required ? 1 : 0;
    }
    return requiredSeen ==
           static_cast<size_t>(std::count_if(rules.begin(), rules.end(),
                                             [](const AttributeRule &r) { return r.required; }));
}

// Comments and whitespace between instructions change nothing.
bool IsIgnorable(xmlNodePtr node) {
    return node->type == XML_COMMENT_NODE || (node->type == XML_TEXT_NODE && xmlIsBlankNode(node));
}

// The element children of node, or false when it holds anything else.
bool ElementChildren(xmlNodePtr node, std::vector<xmlNodePtr> &children) {
    // Non-blank text, CDATA and processing instructions all fail. Elements are appended to the
    // caller's vector, which is not cleared first.
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (IsIgnorable(child))
            continue;
        if (child->type != XML_ELEMENT_NODE)
            return false;
        children.push_back(child);
    }
    return true;
}

// The template may carry only match="/". Its single instruction must be copy-of select=".", and
// that instruction must have no element or text inside it.
bool IsCopyOfDocumentTemplate(xmlNodePtr node) {
    std::vector<xmlNodePtr> body;
    std::vector<xmlNodePtr> none;
    return HasOnlyAttributes(node, {{"match", "/", true}}) && ElementChildren(node, body) &&
           body.size() == 1 && IsXslElement(body[0], "copy-of") &&
           HasOnlyAttributes(body[0], {{"select", ".", true}}) && ElementChildren(body[0], none) &&
           none.empty();
}

bool IsPlainIndentingSheet(xmlDocPtr doc) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    std::vector<xmlNodePtr> top;
    // A sheet with an internal DOCTYPE subset is never treated as plain. The root must be
    // stylesheet or transform, carrying exactly version="1.0".
    if (doc->intSubset || !root ||
        !(IsXslElement(root, "stylesheet") || IsXslElement(root, "transform")) ||
        !HasOnlyAttributes(root, {{"version", "1.0", true}}) || !ElementChildren(root, top))
        return false;
    int outputs = 0;
    int stripSpaces = 0;
    int templates = 0;
    for (xmlNodePtr node : top) {
        std::vector<xmlNodePtr> none;
        // A top-level element with children can only be the copy template; a childless one must be
        // output or strip-space.
        if (!ElementChildren(node, none) || !none.empty()) {
            if (!IsXslElement(node, "template") || !IsCopyOfDocumentTemplate(node))
                return false;
            ++templates;
        } else if (IsXslElement(node, "output") &&
                   HasOnlyAttributes(node, {{"indent", "yes", true}, {"method", "xml", false}})) {
            ++outputs;
        } else if (IsXslElement(node, "strip-space") &&
                   HasOnlyAttributes(node, {{"elements", "*", true}})) {
            ++stripSpaces;
        } else {
            return false;  // an empty template copies nothing; other instructions
        }
    }
    // Example: two xsl:output elements give outputs == 2 and false; a missing strip-space is still
    // accepted.
    return outputs == 1 && stripSpaces <= 1 && templates == 1;
}

StyleSheetKind ClassifyStyleSheet(const QString &path) {
    if (path.isEmpty() || !QFile::exists(path))
        return StyleSheetKind::kUnusable;
    // libxml2 takes the path as local 8-bit file name bytes.
    const QByteArray localPath = QFile::encodeName(path);
    xmlDocPtr doc = xmlReadFile(localPath.constData(), nullptr, kStyleSheetParseOptions);
    if (!doc)
        return StyleSheetKind::kUnusable;
    const bool plain = IsPlainIndentingSheet(doc);
    xmlFreeDoc(doc);
    return plain ? StyleSheetKind::kPlainIndenting : StyleSheetKind::kOther;
}

// Applies the XML 1.0 Char rule to UTF-16 units. Surrogates pass because they are at least 0x20,
// so pairs survive until toUtf8. Example: 0x1 is dropped and 0x9 is kept.
bool IsXmlChar(char16_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

// Appends the UTF-8 of text without the characters XML 1.0 cannot hold,
// byte for byte what CXmlParser::CreateElement stores (ASCII directly, the
// rest filtered and then encoded by Qt as there). With escape set, "<", ">",
// "&" and carriage returns become references, as the serialiser writes text
// content for UTF-8 output.
void AppendSafeUtf8(const QString &text, bool escape, std::string &out) {
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype count = text.size();
    qsizetype i = 0;
    // Fast path for the leading ASCII run, which appends bytes directly. When escape is false, a
    // carriage return is kept raw.
    for (; i < count && chars[i] < 0x80; ++i) {
        const char c = static_cast<char>(chars[i]);
        if (escape) {
            switch (c) {
                case '<':
                    out.append("&lt;", 4);
                    continue;
                case '>':
                    out.append("&gt;", 4);
                    continue;
                case '&':
                    out.append("&amp;", 5);
                    continue;
                case '\r':
                    out.append("&#13;", 5);
                    continue;
                default:
                    break;
            }
        }
        if (IsXmlChar(chars[i]))
            out.push_back(c);
    }
    // Text made only of ASCII ends here without building a QString.
    if (i == count)
        return;
    // Scanning the UTF-8 bytes below for "<" and the rest cannot hit the middle of a character,
    // because UTF-8 lead and continuation bytes are all 0x80 or above.
    QString rest;
    rest.reserve(count - i);
    for (; i < count; ++i) {
        if (IsXmlChar(chars[i]))
            rest.append(QChar(chars[i]));
    }
    const QByteArray utf8 = rest.toUtf8();
    const char *run = utf8.constData();
    const char *end = run + utf8.size();
    // run marks the start of the span not yet copied; each special byte flushes that span, then
    // writes its reference. Example: "é<" gives C3 A9 3C; at p = 2 the bytes C3 A9 are appended,
    // then "&lt;". The loop does not run without escape.
    for (const char *p = run; escape && p < end; ++p) {
        const char *entity = nullptr;
        switch (*p) {
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '&':
                entity = "&amp;";
                break;
            case '\r':
                entity = "&#13;";
                break;
            default:
                continue;
        }
        out.append(run, static_cast<size_t>(p - run));
        out.append(entity);
        run = p + 1;
    }
    out.append(run, static_cast<size_t>(end - run));
}

// A CDATA section as the serialiser writes one: "]]>" inside the value
// splits it into two sections.
void AppendCdata(const std::string &utf8, std::string &out) {
    // An empty value still gives an empty CDATA section rather than nothing.
    if (utf8.empty()) {
        out.append("<![CDATA[]]>");
        return;
    }
    size_t start = 0;
    // Example: "a]]>b" gives split = 1. The first section takes "a]]" and start becomes 3, so the
    // output is "<![CDATA[a]]]]><![CDATA[>b]]>".
    size_t split = utf8.find("]]>");
    while (split != std::string::npos) {
        out.append("<![CDATA[").append(utf8, start, split + 2 - start).append("]]>");
        start = split + 2;
        split = utf8.find("]]>", start);
    }
    out.append("<![CDATA[").append(utf8, start, std::string::npos).append("]]>");
}

// thread_local gives each thread its own buffer, and the buffer's capacity carries over from one
// value to the next.
thread_local std::string t_valueScratch;  // reused between values

}  // namespace

bool IsPlainIndentingStyleSheet(const QString &styleSheetPath) {
    return ClassifyStyleSheet(styleSheetPath) == StyleSheetKind::kPlainIndenting;
}

// The sheet is classified only here; only the tree mode allocates a CXmlParser.
CXmlWriter::CXmlWriter(const QString &styleSheetPath) : m_styleSheetPath(styleSheetPath) {
    switch (ClassifyStyleSheet(styleSheetPath)) {
        case StyleSheetKind::kPlainIndenting:
            m_mode = Mode::kIndented;
            break;
        case StyleSheetKind::kUnusable:
            m_mode = Mode::kPlain;
            break;
        case StyleSheetKind::kOther:
            m_mode = Mode::kTree;
            m_tree = std::make_unique<CXmlParser>();
            break;
    }
}

CXmlWriter::~CXmlWriter() = default;

void CXmlWriter::StartDocument(const char *rootName) {
    if (m_started)
        return;
    m_started = true;
    if (m_mode == Mode::kTree) {
        // If CreateDocument fails, m_nodes stays empty, and every later Start call does nothing.
        if (m_tree->CreateDocument(QString::fromUtf8(rootName), QStringLiteral("version='1.0'")))
            m_nodes.push_back(m_tree->Root());
        return;
    }
    // Indented output omits the encoding attribute and plain output declares UTF-8. The root opens
    // as a group, since holdsText is false.
    m_out.append(m_mode == Mode::kIndented ? "<?xml version=\"1.0\"?>\n"
                                           : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    OpenTag(rootName, false);
}

void CXmlWriter::StartGroup(const char *name) {
    // Calls made before StartDocument, or after the root has closed and the stack is empty, are
    // ignored, so nothing can follow the root.
    if (!m_started || (m_mode == Mode::kTree ? m_nodes.empty() : m_open.empty()))
        return;
    if (m_mode == Mode::kTree) {
        XmlNode node = m_tree->CreateGroupElement(QString::fromUtf8(name));
        m_tree->AppendChild(m_nodes.back(), node);
        m_nodes.push_back(node);
        return;
    }
    OpenTag(name, false);
}

void CXmlWriter::StartElement(const char *name, const QString &text) {
    if (!m_started || (m_mode == Mode::kTree ? m_nodes.empty() : m_open.empty()))
        return;
    if (m_mode == Mode::kTree) {
        XmlNode node = m_tree->CreateElement(QString::fromUtf8(name), text);
        m_tree->AppendChild(m_nodes.back(), node);
        m_nodes.push_back(node);
        return;
    }
    OpenTag(name, true);
    AppendValue(text);
}

void CXmlWriter::EndElement() {
    if (m_mode == Mode::kTree) {
        if (!m_nodes.empty())
            m_nodes.pop_back();
        return;
    }
    if (m_open.empty())
        return;
    const OpenElement &top = m_open.back();
    // startOpen is still set only for a group with no content, which is written as "<name/>".
    // Example: StartGroup("a") then EndElement gives "<a/>".
    if (top.startOpen) {
        m_out.append("/>");
    } else {
        // Only an element whose children went one per line puts its closing tag on a new line,
        // indented to its own level (the stack size minus one).
        if (top.lines)
            AppendIndent(m_open.size() - 1);
        m_out.append("</").append(top.name).append(">");
    }
    m_open.pop_back();
    // The serialiser ends every line of an indented parent, and the document
    // after its root.
    if (m_open.empty() || m_open.back().lines)
        m_out.push_back('\n');
}

void CXmlWriter::TextElement(const char *name, const QString &text) {
    StartElement(name, text);
    EndElement();
}

void CXmlWriter::IntElement(const char *name, qint64 value) {
    // The digits QString::number gives, which CreateIntElement stores; they
    // need no escaping.
    char digits[24];
    // 24 bytes always hold a qint64, which needs at most 19 digits and a sign, so to_chars cannot
    // run out of room.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const size_t length = static_cast<size_t>(result.ptr - digits);
    // In tree mode the digits go through TextElement, so CreateElement stores them as text.
    if (m_mode == Mode::kTree) {
        TextElement(name, QString::fromLatin1(digits, static_cast<qsizetype>(length)));
        return;
    }
    if (!m_started || m_open.empty())
        return;
    OpenTag(name, true);
    // The indented output writes the digits bare; the plain output wraps them in CDATA, like every
    // other value.
    if (m_mode == Mode::kIndented) {
        m_out.append(digits, length);
    } else {
        AppendCdata(std::string(digits, length), m_out);
    }
    EndElement();
}

bool CXmlWriter::Save(const QString &path) {
    if (!m_started || path.isEmpty())
        return false;
    if (m_mode == Mode::kTree) {
        // The node handles belong to the tree; once they are cleared, later Start calls in tree
        // mode do nothing.
        m_nodes.clear();
        return m_tree->Save(path, m_styleSheetPath);
    }
    // Closing the root also adds the document's final newline.
    while (!m_open.empty())
        EndElement();
    // fromRawData wraps m_out without copying it; m_out does not change while the file is being
    // written.
    const QByteArray bytes =
        QByteArray::fromRawData(m_out.data(), static_cast<qsizetype>(m_out.size()));
    return WriteFileAtomically(path, bytes);
}

void CXmlWriter::BeginChild() {
    if (m_open.empty())
        return;
    OpenElement &parent = m_open.back();
    // The first child of an element completes its start tag. An indented parent puts every child
    // on its own line at depth m_open.size(); for example, a child of the root gets two spaces.
    if (parent.startOpen) {
        m_out.push_back('>');
        if (parent.lines)
            m_out.push_back('\n');
        parent.startOpen = false;
    }
    if (parent.lines)
        AppendIndent(m_open.size());
}

void CXmlWriter::OpenTag(const char *name, bool holdsText) {
    // Read before the new element is pushed. For the root the stack is empty, which counts as
    // laying out lines.
    const bool parentLines = m_open.empty() || m_open.back().lines;
    BeginChild();
    m_out.push_back('<');
    m_out.append(name);
    OpenElement element;
    element.name = name;
    // Text inside an element turns the serialiser's indentation off for
    // everything the element holds.
    element.lines = m_mode == Mode::kIndented && parentLines && !holdsText;
    // A text element closes its start tag at once, so it never becomes "<name/>" even with empty
    // text, and children added later skip BeginChild's ">".
    if (holdsText) {
        m_out.push_back('>');
        element.startOpen = false;
    }
    m_open.push_back(std::move(element));
}

void CXmlWriter::AppendValue(const QString &text) {
    // The plain output goes through the scratch buffer because AppendCdata needs the whole
    // filtered value to find every "]]>".
    if (m_mode == Mode::kIndented) {
        AppendSafeUtf8(text, true, m_out);
        return;
    }
    t_valueScratch.clear();
    AppendSafeUtf8(text, false, t_valueScratch);
    AppendCdata(t_valueScratch, m_out);
}

void CXmlWriter::AppendIndent(size_t level) {
    // Example: level 3 gives 6 spaces, and level 40 gives 60, because the level is clamped at 30.
    m_out.append(2 * std::min(level, kMaxIndentLevels), ' ');
}
