#pragma once
// The XML-RPC layer: XmlRpcValue (a tagged value with typed accessors that
// throw CXmlRpcException on misuse), and CXmlRpcClient, which posts a method
// call as UTF-8 through CHttpSession and parses the answer with CXmlParser
// (no entities, no network, a size limit on the body).
//
// Threads: a client and its values belong to one thread (the worker of one
// service call); nothing is shared.

#include "net/httpsession.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <map>
#include <vector>

class CXmlParser;
struct _xmlNode;  // NOLINT(bugprone-reserved-identifier)

// Raised only by the value accessors; every service call catches it.
class CXmlRpcException : public std::exception {
public:
    explicit CXmlRpcException(QString text);
    const QString &Text() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    // Copies the text into buffer (at most length - 1 characters and a
    // terminating 0); false when there is no room at all.
    bool GetErrorMessage(char16_t *buffer, int length) const;
    // Shows the text in a message box.
    void ReportError() const;

private:
    QString m_text;
    QByteArray m_utf8;
};

class XmlRpcValue {
public:
    // The order is the kinds' numbering.
    enum Kind { None, Boolean, Integer, Double, String, DateTime, Binary, Array, Struct };
    using Members = std::map<QString, XmlRpcValue>;

    XmlRpcValue() = default;
    XmlRpcValue(bool value);               // NOLINT(google-explicit-constructor)
    XmlRpcValue(int value);                // NOLINT(google-explicit-constructor)
    XmlRpcValue(double value);             // NOLINT(google-explicit-constructor)
    XmlRpcValue(const QString &value);     // NOLINT(google-explicit-constructor)
    XmlRpcValue(const char *value);        // NOLINT(google-explicit-constructor)
    XmlRpcValue(const QByteArray &bytes);  // NOLINT(google-explicit-constructor)
    // Seconds since 1970 (written and read as local time).
    static XmlRpcValue FromDateTime(qint64 secondsSince1970);

    Kind GetKind() const { return m_kind; }
    bool IsValid() const { return m_kind != None; }
    void Clear() { *this = XmlRpcValue(); }

    // Typed reads; another kind raises "type error".
    bool AsBool() const;
    int AsInt() const;
    double AsDouble() const;
    const QString &AsString() const;
    qint64 AsDateTime() const;
    const QByteArray &AsBytes() const;

    // The string's length, the byte count, the element or member count;
    // another kind raises "type error".
    int Size() const;

    // Array element for writing: a none value becomes an array of i + 1
    // values, a shorter array grows to i + 1; another kind raises
    // "excepted array type".
    XmlRpcValue &operator[](int i);
    // Array element for reading: "excepted array type" unless an array,
    // "check array size error" unless it has element i.
    const XmlRpcValue &operator[](int i) const;
    // Struct member for writing: a none value becomes a struct; another
    // kind raises "excepted struct type".
    XmlRpcValue &operator[](const QString &name);
    // Struct member for reading: "excepted struct type" unless a struct;
    // an absent member is a none value.
    const XmlRpcValue &Member(const QString &name) const;
    bool HasMember(const QString &name) const;
    const Members &StructMembers() const;

    // Appends this value as a <value> element under parent.
    bool Write(CXmlParser &xml, _xmlNode *parent) const;
    // Reads a <value> element; false when its shape cannot be read.
    bool Read(_xmlNode *valueElement);

private:
    void Require(Kind kind) const;
    bool ReadArray(_xmlNode *array);
    bool ReadStruct(_xmlNode *structure);
    bool ReadScalar(_xmlNode *node);

    Kind m_kind = None;
    bool m_bool = false;
    int m_int = 0;
    double m_double = 0;
    qint64 m_time = 0;
    QString m_string;
    QByteArray m_bytes;
    std::vector<XmlRpcValue> m_array;
    Members m_struct;
};

// Base64 as the service writes and reads it: a line feed after every 72
// characters; reading skips what is not in the alphabet and stops at "=".
QByteArray EncodeXmlRpcBase64(const QByteArray &bytes);
QByteArray DecodeXmlRpcBase64(const QString &text);

// The request document for a call: one <param> per element of an array
// parameter, else one holding the parameter (empty for a none value).
// Empty when the document cannot be built.
QByteArray BuildXmlRpcRequest(const QString &method, const XmlRpcValue &params);
// Reads an answer body; false for a document that does not load, a fault or
// a missing or unreadable result.
bool ParseXmlRpcResponse(const QByteArray &body, XmlRpcValue &result);

class CXmlRpcClient {
public:
    // Bodies larger than this are refused before they are parsed.
    static constexpr qint64 kMaxAnswerBytes = 64LL * 1024 * 1024;

    CXmlRpcClient(const QString &host, const QString &path, int port);
    virtual ~CXmlRpcClient() = default;

    ConnectionSettings &Settings() { return m_settings; }
    // A flag that ends a call early when set (by default none).
    void SetCancelFlag(CHttpSession::CancelFlag cancel) { m_cancel = cancel; }

    // Posts the call and reads the answer into result; false on any failure
    // (transport, another status, bad document, fault, unreadable result).
    bool Call(const QString &method, const XmlRpcValue &params, XmlRpcValue &result);

private:
    QString m_path;
    ConnectionSettings m_settings;
    CHttpSession::CancelFlag m_cancel = nullptr;
};
