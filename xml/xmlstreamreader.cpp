#include "xml/xmlstreamreader.h"

#include "platform/regularfile.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>

namespace {

// CXmlParser's options: no network, no DTD loading, no entity substitution,
// no noise.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
// Bytes handed to the parser at a time. The parser refuses to look ahead
// over more than 10 MB in one piece, so a whole large file cannot be one
// chunk.
constexpr qint64 kChunkBytes = 1 << 20;
// The parser detects the encoding from the first bytes it is given.
constexpr int kEncodingProbeBytes = 4;

// State of one read, reached from the parser's callbacks.
struct Session {
    CXmlStreamHandler *handler = nullptr;
    xmlParserCtxtPtr context = nullptr;
    // The handler's names in the parser's dictionary: the parser hands out
    // element names from that dictionary, so equal names are equal pointers.
    std::vector<const xmlChar *> names;
    bool refused = false;
    // A fatal error (an encoding error among them) stops the parser without
    // always clearing wellFormed, so it is recorded here.
    bool fatal = false;
    // Open elements, and whether the root element was closed: a document
    // cut short is never taken as complete.
    int depth = 0;
    bool rootClosed = false;
};

Session *SessionOf(void *userData) {
    return static_cast<Session *>(userData);
}

void OnStartElement(void *userData, const xmlChar *localName, const xmlChar *prefix,
                    const xmlChar *uri, int, const xmlChar **, int, int, const xmlChar **) {
    Session *session = SessionOf(userData);
    int nameId = -1;
    if (!prefix && !uri) {
        const auto found = std::find(session->names.begin(), session->names.end(), localName);
        if (found != session->names.end())
            nameId = static_cast<int>(found - session->names.begin());
    }
    ++session->depth;
    session->handler->StartElement(nameId);
}

void OnEndElement(void *userData, const xmlChar *, const xmlChar *, const xmlChar *) {
    Session *session = SessionOf(userData);
    if (--session->depth == 0)
        session->rootClosed = true;
    session->handler->EndElement();
}

void OnCharacters(void *userData, const xmlChar *text, int length) {
    SessionOf(userData)->handler->Characters(reinterpret_cast<const char *>(text), length);
}

// A declared entity (general or parameter) refuses the whole document.
void OnEntityDeclaration(void *userData, const xmlChar *, int, const xmlChar *, const xmlChar *,
                         xmlChar *) {
    Session *session = SessionOf(userData);
    session->refused = true;
    xmlStopParser(session->context);
}

void OnError(void *userData, xmlErrorPtr error) {
    if (error && error->level == XML_ERR_FATAL) {
        Session *session = SessionOf(userData);
        session->fatal = true;
        xmlStopParser(session->context);
    }
}

xmlSAXHandler MakeSaxHandler() {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = OnStartElement;
    sax.endElementNs = OnEndElement;
    sax.characters = OnCharacters;
    // The same function for both keeps every blank as character data, as
    // in the tree CXmlParser builds.
    sax.ignorableWhitespace = OnCharacters;
    sax.cdataBlock = OnCharacters;
    sax.entityDecl = OnEntityDeclaration;
    sax.serror = OnError;
    return sax;
}

// Hands out the document's bytes piece by piece.
class Source {
public:
    virtual ~Source() = default;
    // The next piece of at most maxBytes; false at the end or on a read error.
    virtual bool Next(qint64 maxBytes, const char *&data, int &size) = 0;
    virtual bool Failed() const = 0;
};

// Reads a regular file only (a FIFO or device is refused, so it can neither
// block nor stream for ever), and at most kMaxDocumentBytes of it.
class FileSource : public Source {
public:
    explicit FileSource(const QString &path) { m_failed = !OpenRegularFile(m_file, path); }
    bool Next(qint64 maxBytes, const char *&data, int &size) override {
        if (m_failed)
            return false;
        if (m_total + maxBytes > CXmlStreamReader::kMaxDocumentBytes) {
            // One byte past the limit fails the read; at the limit exactly,
            // the file may still end there.
            maxBytes = CXmlStreamReader::kMaxDocumentBytes - m_total + 1;
        }
        m_buffer.resize(maxBytes);
        const qint64 read = m_file.read(m_buffer.data(), maxBytes);
        if (read < 0)
            m_failed = true;
        if (read <= 0)
            return false;
        m_total += read;
        if (m_total > CXmlStreamReader::kMaxDocumentBytes) {
            m_failed = true;
            return false;
        }
        data = m_buffer.constData();
        size = static_cast<int>(read);
        return true;
    }
    bool Failed() const override { return m_failed; }

private:
    QFile m_file;
    QByteArray m_buffer;
    qint64 m_total = 0;
    bool m_failed = false;
};

class BytesSource : public Source {
public:
    explicit BytesSource(const QByteArray &bytes) : m_bytes(bytes) {}
    bool Next(qint64 maxBytes, const char *&data, int &size) override {
        const qint64 left = m_bytes.size() - m_offset;
        if (left <= 0)
            return false;
        data = m_bytes.constData() + m_offset;
        size = static_cast<int>(std::min(left, maxBytes));
        m_offset += size;
        return true;
    }
    bool Failed() const override { return false; }

private:
    const QByteArray &m_bytes;
    qint64 m_offset = 0;
};

// Parses the whole source; see CXmlStreamReader::ReadFile.
bool ReadSource(const std::vector<QByteArray> &names, Source &source, CXmlStreamHandler &handler) {
    const char *data = nullptr;
    int size = 0;
    if (!source.Next(kEncodingProbeBytes, data, size))
        return false;  // an empty document is not a document

    Session session;
    session.handler = &handler;
    xmlSAXHandler sax = MakeSaxHandler();
    session.context = xmlCreatePushParserCtxt(&sax, &session, data, size, nullptr);
    if (!session.context)
        return false;
    xmlCtxtUseOptions(session.context, kParseOptions);
    for (const QByteArray &name : names)
        session.names.push_back(xmlDictLookup(session.context->dict,
                                              reinterpret_cast<const xmlChar *>(name.constData()),
                                              static_cast<int>(name.size())));

    while (!session.refused && source.Next(kChunkBytes, data, size)) {
        // The return value also reports namespace errors, which leave the
        // document acceptable, as CXmlParser accepts it.
        xmlParseChunk(session.context, data, size, 0);
        if (!session.context->wellFormed || session.fatal)
            break;
    }
    const bool readAll = !source.Failed();
    if (!session.refused && !session.fatal)
        xmlParseChunk(session.context, nullptr, 0, 1);
    if (session.context->lastError.level == XML_ERR_FATAL)
        session.fatal = true;
    const bool accepted = readAll && !session.refused && !session.fatal &&
                          session.context->wellFormed && session.rootClosed;
    if (session.context->myDoc)
        xmlFreeDoc(session.context->myDoc);
    xmlFreeParserCtxt(session.context);
    return accepted;
}

}  // namespace

CXmlStreamReader::CXmlStreamReader(std::vector<QByteArray> names) : m_names(std::move(names)) {
    xmlInitParser();
}

bool CXmlStreamReader::ReadFile(const QString &path, CXmlStreamHandler &handler) const {
    if (path.isEmpty())
        return false;
    FileSource source(path);
    return ReadSource(m_names, source, handler);
}

bool CXmlStreamReader::ReadBytes(const QByteArray &bytes, CXmlStreamHandler &handler) const {
    BytesSource source(bytes);
    return ReadSource(m_names, source, handler);
}
