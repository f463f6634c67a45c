/*
 * Builds XML-RPC request documents from XmlRpcValue trees and reads answer documents back into
 * them, using the service's base64 and local-time text forms. A call goes through three steps.
 * BuildXmlRpcRequest writes each parameter through XmlRpcValue::Write. CHttpSession::Request posts
 * the document. ParseXmlRpcResponse finds the result <value> and hands it to XmlRpcValue::Read.
 * Read looks at the first child and sends it to the array, struct or scalar reader, recursing for
 * nested values. Accessors and subscripts throw CXmlRpcException on a kind mismatch, while readers
 * and writers report failure through their bool result.
 */
#include "net/xmlrpc.h"

#include "platform/messagebox.h"
#include "xml/xmlparser.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Texts carried by CXmlRpcException; ReportError shows them to the user as written, so changing
// one changes the message box.
const QString kTypeError = QStringLiteral("type error");
const QString kArrayExpected = QStringLiteral("excepted array type");
const QString kArraySize = QStringLiteral("check array size error");
const QString kStructExpected = QStringLiteral("excepted struct type");

// EncodeXmlRpcBase64 puts a line feed after each full run of this many characters.
constexpr int kBase64LineChars = 72;

// The first element child of node called name, or null.
XmlNode ChildElement(XmlNode node, const char *name) {
    for (XmlNode c = CXmlParser::GetFirstChild(node); c; c = CXmlParser::GetNextSibling(c)) {
        if (CXmlParser::IsElementNamed(c, name))
            return c;
    }
    return nullptr;
}

// The text carries no time zone, so it means whatever the reading machine's local zone makes of
// it; ParseLocalTime reads this same form back.
QString FormatLocalTime(qint64 seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    localtime_r(&t, &local);
    // struct tm counts months from zero and years from 1900, hence the +1 and +1900.
    return QString::asprintf("%4d%02d%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// Local time "yyyymmddThh:mm:ss" in seconds since 1970; false for a text
// that does not scan or whose fields are out of range.
bool ParseLocalTime(const QString &text, qint64 *seconds) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const QByteArray utf8 = text.toUtf8();
    // All six fields must scan; %4d takes at most four digits and each %02d at most two, with the
    // literal 'T' and ':' separators in their places.
    if (std::sscanf(utf8.constData(), "%4d%02d%02dT%02d:%02d:%02d", &year, &month, &day, &hour,
                    &minute, &second) != 6)
        return false;
    // Only coarse ranges are checked: day 31 in a shorter month passes, and mktime carries it over
    // into the following month.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;  // daylight saving as the system decides
    *seconds = static_cast<qint64>(mktime(&local));
    return true;
}

// Value of one base64 alphabet character (A–Z 0–25, a–z 26–51, 0–9 52–61, '+' 62, '/' 63), or -1
// for anything else, which the decoder skips.
int Base64Digit(char16_t c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

// Keeps a UTF-8 copy beside the text, so what() can return a pointer that lives as long as the
// exception does.
CXmlRpcException::CXmlRpcException(QString text)
    : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}

bool CXmlRpcException::GetErrorMessage(char16_t *buffer, int length) const {
    if (!buffer || length <= 0)
        return false;
    // Example: with length 4 and a ten-character text, three characters and the 0 are written;
    // with length 1 only the 0 is written.
    const int n = std::min<int>(length - 1, static_cast<int>(m_text.size()));
    for (int i = 0; i < n; ++i)
        buffer[i] = m_text[i].unicode();
    buffer[n] = 0;
    return true;
}

void CXmlRpcException::ReportError() const {
    ShowMessage(m_text, ProductName(), MessageIcon::Error);
}

XmlRpcValue::XmlRpcValue(bool value) : m_kind(Boolean), m_bool(value) {}
XmlRpcValue::XmlRpcValue(int value) : m_kind(Integer), m_int(value) {}
XmlRpcValue::XmlRpcValue(double value) : m_kind(Double), m_double(value) {}
XmlRpcValue::XmlRpcValue(const QString &value) : m_kind(String), m_string(value) {}
// Read as UTF-8; without this overload a string literal would convert to bool in preference to
// QString.
XmlRpcValue::XmlRpcValue(const char *value) : m_kind(String), m_string(QString::fromUtf8(value)) {}
XmlRpcValue::XmlRpcValue(const QByteArray &bytes) : m_kind(Binary), m_bytes(bytes) {}

// A factory, since a qint64 argument to a constructor set taking bool, int and double would be
// ambiguous.
XmlRpcValue XmlRpcValue::FromDateTime(qint64 secondsSince1970) {
    XmlRpcValue v;
    v.m_kind = DateTime;
    v.m_time = secondsSince1970;
    return v;
}

// Shared check behind every As accessor; a none value fails all of them.
void XmlRpcValue::Require(Kind kind) const {
    if (m_kind != kind)
        throw CXmlRpcException(kTypeError);
}

bool XmlRpcValue::AsBool() const {
    Require(Boolean);
    return m_bool;
}

int XmlRpcValue::AsInt() const {
    Require(Integer);
    return m_int;
}

double XmlRpcValue::AsDouble() const {
    Require(Double);
    return m_double;
}

const QString &XmlRpcValue::AsString() const {
    Require(String);
    return m_string;
}

qint64 XmlRpcValue::AsDateTime() const {
    Require(DateTime);
    return m_time;
}

const QByteArray &XmlRpcValue::AsBytes() const {
    Require(Binary);
    return m_bytes;
}

// For a string this is the count of UTF-16 code units, not bytes.
int XmlRpcValue::Size() const {
    switch (m_kind) {
        case String:
            return static_cast<int>(m_string.size());
        case Binary:
            return static_cast<int>(m_bytes.size());
        case Array:
            return static_cast<int>(m_array.size());
        case Struct:
            return static_cast<int>(m_struct.size());
        default:
            throw CXmlRpcException(kTypeError);
    }
}

// Example: on a none value, v[2] = 5 makes a three-element array whose first two elements stay
// none; Write emits nothing for them, so the written array holds one value.
XmlRpcValue &XmlRpcValue::operator[](int i) {
    if (m_kind == None)
        m_kind = Array;
    if (m_kind != Array || i < 0)
        throw CXmlRpcException(kArrayExpected);
    if (static_cast<size_t>(i) >= m_array.size())
        m_array.resize(static_cast<size_t>(i) + 1);
    return m_array[static_cast<size_t>(i)];
}

const XmlRpcValue &XmlRpcValue::operator[](int i) const {
    if (m_kind != Array)
        throw CXmlRpcException(kArrayExpected);
    if (i < 0 || static_cast<size_t>(i) >= m_array.size())
        throw CXmlRpcException(kArraySize);
    return m_array[static_cast<size_t>(i)];
}

// std::map inserts a none member on the first use of a name; the caller's assignment then sets it.
XmlRpcValue &XmlRpcValue::operator[](const QString &name) {
    if (m_kind == None)
        m_kind = Struct;
    if (m_kind != Struct)
        throw CXmlRpcException(kStructExpected);
    return m_struct[name];
}

// A missing member yields one static none value shared by all lookups, so the reference stays
// valid after this value is gone.
const XmlRpcValue &XmlRpcValue::Member(const QString &name) const {
    static const XmlRpcValue kAbsent;
    if (m_kind != Struct)
        throw CXmlRpcException(kStructExpected);
    const auto it = m_struct.find(name);
    return it == m_struct.end() ? kAbsent : it->second;
}

// Unlike Member, this never throws: any other kind simply has no members.
bool XmlRpcValue::HasMember(const QString &name) const {
    return m_kind == Struct && m_struct.count(name) > 0;
}

const XmlRpcValue::Members &XmlRpcValue::StructMembers() const {
    if (m_kind != Struct)
        throw CXmlRpcException(kStructExpected);
    return m_struct;
}

// The <value> element is attached to parent before its typed child is built, so a failure part-way
// leaves a partial tree; BuildXmlRpcRequest then drops the whole document.
bool XmlRpcValue::Write(CXmlParser &xml, XmlNode parent) const {
    if (m_kind == None)
        return true;  // nothing is written for an empty value
    XmlNode value = xml.CreateGroupElement(QStringLiteral("value"));
    if (!xml.AppendChild(parent, value))
        return false;
    XmlNode typed = nullptr;
    switch (m_kind) {
        case Boolean:
            // Written as 1 or 0; ReadScalar reads back true only for the exact text 1.
            typed = xml.CreateElement(QStringLiteral("boolean"), m_bool ? "1" : "0");
            break;
        case Integer:
            typed = xml.CreateElement(QStringLiteral("i4"), QString::asprintf("%d", m_int));
            break;
        case Double:
            // %lf prints six decimals, so 1.5 becomes 1.500000, and magnitudes below 0.0000005 are
            // written as zero.
            typed = xml.CreateElement(QStringLiteral("double"), QString::asprintf("%lf", m_double));
            break;
        case String:
            typed = xml.CreateElement(QStringLiteral("string"), m_string);
            break;
        case DateTime:
            typed = xml.CreateElement(QStringLiteral("dateTime.iso8601"), FormatLocalTime(m_time));
            break;
        case Binary:
            // The line feeds EncodeXmlRpcBase64 inserts are skipped again by the decoder.
            typed = xml.CreateElement(QStringLiteral("base64"),
                                      QString::fromLatin1(EncodeXmlRpcBase64(m_bytes)));
            break;
        case Array: {
            typed = xml.CreateGroupElement(QStringLiteral("array"));
            XmlNode data = xml.CreateGroupElement(QStringLiteral("data"));
            if (!xml.AppendChild(typed, data))
                return false;
            for (const XmlRpcValue &element : m_array) {
                if (!element.Write(xml, data))
                    return false;
            }
            break;
        }
        case Struct: {
            typed = xml.CreateGroupElement(QStringLiteral("struct"));
            // Members are written in the map's key order, not the order in which they were set.
            for (const auto &[name, member] : m_struct) {
                XmlNode entry = xml.CreateGroupElement(QStringLiteral("member"));
                if (!xml.AppendChild(typed, entry) ||
                    !xml.AppendChild(entry, xml.CreateElement(QStringLiteral("name"), name)) ||
                    !member.Write(xml, entry))
                    return false;
            }
            break;
        }
        case None:
            break;
    }
    return xml.AppendChild(value, typed);
}

// Clearing first means that a false return leaves this value none.
bool XmlRpcValue::Read(XmlNode valueElement) {
    Clear();
    // Only the first child decides the kind; a <value> with no children fails.
    XmlNode first = CXmlParser::GetFirstChild(valueElement);
    if (!first)
        return false;
    if (CXmlParser::IsElementNamed(first, "array"))
        return ReadArray(first);
    if (CXmlParser::IsElementNamed(first, "struct"))
        return ReadStruct(first);
    return ReadScalar(first);
}

bool XmlRpcValue::ReadScalar(XmlNode node) {
    const auto named = [node](const char *name) { return CXmlParser::IsElementNamed(node, name); };
    if (named("string")) {
        *this = XmlRpcValue(CXmlParser::GetText(node));
    } else if (named("i4") || named("int")) {
        // An empty integer element reads as INT_MIN rather than 0.
        const QString text = CXmlParser::GetText(node);
        *this = XmlRpcValue(text.isEmpty() ? INT_MIN : CXmlParser::ParseLeadingInt(text));
    } else if (named("boolean")) {
        *this = XmlRpcValue(CXmlParser::GetText(node) == QLatin1String("1"));
    } else if (named("double")) {
        *this = XmlRpcValue(std::strtod(CXmlParser::GetText(node).toUtf8().constData(), nullptr));
    } else if (named("dateTime.iso8601")) {
        qint64 seconds = 0;
        // A date that does not parse fails the whole value, unlike the other scalars.
        if (!ParseLocalTime(CXmlParser::GetText(node), &seconds))
            return false;
        *this = FromDateTime(seconds);
    } else if (named("base64")) {
        *this = XmlRpcValue(DecodeXmlRpcBase64(CXmlParser::GetText(node)));
    }
    // Any other node (untyped text, for one) leaves the value empty.
    return true;
}

bool XmlRpcValue::ReadArray(XmlNode array) {
    // The <value> children are counted first, so an array with none is refused and the vector is
    // sized once.
    XmlNode data = ChildElement(array, "data");
    int count = 0;
    for (XmlNode c = CXmlParser::GetFirstChild(data); c; c = CXmlParser::GetNextSibling(c))
        count += CXmlParser::IsElementNamed(c, "value") ? 1 : 0;
    if (count == 0)
        return false;  // an empty array is refused
    std::vector<XmlRpcValue> elements;
    elements.reserve(static_cast<size_t>(count));
    for (XmlNode c = CXmlParser::GetFirstChild(data); c; c = CXmlParser::GetNextSibling(c)) {
        if (!CXmlParser::IsElementNamed(c, "value"))
            continue;
        XmlRpcValue element;
        // An element that cannot be read is dropped, so the array can be shorter than its <value>
        // count; the array is still accepted even when every element fails.
        if (element.Read(c))
            elements.push_back(std::move(element));
    }
    m_kind = Array;
    m_array = std::move(elements);
    return true;
}

bool XmlRpcValue::ReadStruct(XmlNode structure) {
    bool any = false;
    Members members;
    for (XmlNode c = CXmlParser::GetFirstChild(structure); c; c = CXmlParser::GetNextSibling(c)) {
        if (!CXmlParser::IsElementNamed(c, "member"))
            continue;
        any = true;
        XmlNode name = ChildElement(c, "name");
        XmlNode value = ChildElement(c, "value");
        // A member lacking <name> or <value> is skipped but still counts towards any, so a struct
        // holding only such members reads as an empty struct.
        if (!name || !value)
            continue;
        const QString key = CXmlParser::GetText(name);
        if (members.count(key))
            continue;  // the first of a repeated name stays
        XmlRpcValue member;
        if (member.Read(value))
            members.emplace(key, std::move(member));
    }
    if (!any)
        return false;  // an empty struct is refused
    m_kind = Struct;
    m_struct = std::move(members);
    return true;
}

// Example: 100 bytes give 136 characters, written as a 72-character line, a line feed, then 64
// characters with no final line feed; 54 bytes give exactly 72 characters followed by a line feed.
QByteArray EncodeXmlRpcBase64(const QByteArray &bytes) {
    const QByteArray plain = bytes.toBase64();
    QByteArray out;
    // Room for the text plus one line feed per full line, plus one.
    out.reserve(plain.size() + plain.size() / kBase64LineChars + 1);
    for (qsizetype i = 0; i < plain.size(); i += kBase64LineChars) {
        const QByteArray line = plain.mid(i, kBase64LineChars);
        out += line;
        if (line.size() == kBase64LineChars)
            out += '\n';
    }
    return out;
}

QByteArray DecodeXmlRpcBase64(const QString &text) {
    QByteArray out;
    out.reserve(text.size() * 3 / 4);
    quint32 bits = 0;
    int count = 0;
    // Digits are shifted into bits six at a time; four digits make 24 bits and are emitted as
    // three bytes.
    for (QChar ch : text) {
        // Everything after the first '=' is ignored, even base64 that follows later.
        if (ch == QLatin1Char('='))
            break;
        const int digit = Base64Digit(ch.unicode());
        if (digit < 0)
            continue;  // line breaks, blanks and strays are skipped
        bits = (bits << 6) | static_cast<quint32>(digit);
        if (++count == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // After the last full group, two left-over digits hold 12 bits, whose top 8 form one byte.
    // Three left-over digits hold 18 bits, whose top 16 form two bytes. A single left-over digit
    // gives nothing.
    if (count == 2) {
        out += static_cast<char>((bits >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((bits >> 10) & 0xFF);
        out += static_cast<char>((bits >> 2) & 0xFF);
    }
    return out;
}

// Any failure while building returns an empty array, which Call treats as failure without touching
// the network.
QByteArray BuildXmlRpcRequest(const QString &method, const XmlRpcValue &params) {
    CXmlParser xml;
    if (!xml.CreateDocument(QStringLiteral("methodCall"), QStringLiteral("version='1.0'")))
        return {};
    XmlNode paramsNode = xml.CreateGroupElement(QStringLiteral("params"));
    if (!xml.AppendToRoot(xml.CreateElement(QStringLiteral("methodName"), method)) ||
        !xml.AppendToRoot(paramsNode))
        return {};
    const auto addParam = [&](const XmlRpcValue &value) {
        XmlNode param = xml.CreateGroupElement(QStringLiteral("param"));
        return xml.AppendChild(paramsNode, param) && value.Write(xml, param);
    };
    // Each array element becomes its own <param>, so a one-element array and the plain value
    // produce the same document, and a none parameter gives an empty <param>.
    if (params.GetKind() == XmlRpcValue::Array) {
        for (int i = 0; i < params.Size(); ++i) {
            if (!addParam(params[i]))
                return {};
        }
    } else if (!addParam(params)) {
        return {};
    }
    return xml.GetXml().toUtf8();
}

bool ParseXmlRpcResponse(const QByteArray &body, XmlRpcValue &result) {
    result.Clear();
    // Checked before loading, so an oversized body is never parsed.
    if (body.size() > CXmlRpcClient::kMaxAnswerBytes)
        return false;
    CXmlParser xml;
    if (!xml.LoadUtf8(body))
        return false;
    // The answer is normally the document element; only a document shaped
    // otherwise needs the search through the whole tree.
    XmlNode fault = nullptr;
    XmlNode param = nullptr;
    if (CXmlParser::IsElementNamed(xml.Root(), "methodResponse")) {
        fault = ChildElement(xml.Root(), "fault");
        param = ChildElement(ChildElement(xml.Root(), "params"), "param");
    } else {
        fault = xml.SelectNode(QStringLiteral("//methodResponse/fault"));
        param = xml.SelectNode(QStringLiteral("//methodResponse/params/param"));
    }
    if (fault)
        return false;  // the fault's code and text are not passed on
    // Only the first <param> is read; any further ones are ignored.
    XmlNode value = param ? ChildElement(param, "value") : nullptr;
    return value && result.Read(value);
}

// Connect time-out 5 s, send and receive 10 s each; the body limit equals kMaxAnswerBytes, so the
// transport and the parser refuse the same sizes.
CXmlRpcClient::CXmlRpcClient(const QString &host, const QString &path, int port) : m_path(path) {
    m_settings.host = host;
    m_settings.port = port;
    m_settings.connectTimeoutMs = 5000;
    m_settings.sendTimeoutMs = 10000;
    m_settings.receiveTimeoutMs = 10000;
    m_settings.maxBodyBytes = kMaxAnswerBytes;
}

bool CXmlRpcClient::Call(const QString &method, const XmlRpcValue &params, XmlRpcValue &result) {
    // Cleared first, so every false return leaves result none.
    result.Clear();
    const QByteArray request = BuildXmlRpcRequest(method, params);
    if (request.isEmpty())
        return false;
    QByteArray response;
    if (!CHttpSession::Request(m_settings, m_settings.host, m_settings.port, m_path, true,
                               XmlRpcHeaders(), request, response, m_cancel))
        return false;
    return ParseXmlRpcResponse(response, result);
}
