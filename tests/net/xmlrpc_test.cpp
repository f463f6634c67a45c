// The XML-RPC layer: how values are written into a request, how answers are
// read (and refused), the accessors' errors, and whole calls against a
// local stub that may misbehave.

#include "net/xmlrpc.h"
#include "tests/common/httpstub.h"
#include "xml/xmlparser.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <climits>

namespace {

// Wraps a value fragment in a methodResponse with exactly one param, so each case supplies only
// the value XML; an empty fragment leaves that param with no children.
QByteArray Response(const QByteArray &paramXml) {
    return "<?xml version=\"1.0\"?><methodResponse><params><param>" + paramXml +
           "</param></params></methodResponse>";
}

// The exception text an accessor raises; empty when it raises none.
template <class F>
QString Raised(F f) {
    // Only CXmlRpcException is caught, so any other exception escapes and fails the test instead
    // of being reported as a text.
    try {
        f();
    } catch (const CXmlRpcException &e) {
        return e.Text();
    }
    // A default QString compares equal to "", so tests expecting no error can compare against an
    // empty text.
    return {};
}

}  // namespace

TEST(XmlRpcRequest, ParametersBecomeParamElements) {
    CXmlParser xml;
    XmlRpcValue three;
    // Indexing a default value turns it into an array, and each array element becomes its own
    // param: three here, as checked below.
    three[0] = 1;
    three[1] = QStringLiteral("two");
    three[2] = true;
    ASSERT_TRUE(xml.LoadBytes(BuildXmlRpcRequest("m.three", three)));
    EXPECT_EQ(xml.GetChildText(xml.Root(), "methodName"), "m.three");
    EXPECT_EQ(xml.SelectNodes("/methodCall/params/param")->length(), 3);
    // An int is written as i4, and true is written as the text "1".
    EXPECT_EQ(xml.GetText(xml.SelectNode("//param[1]/value/i4")), "1");
    EXPECT_EQ(xml.GetText(xml.SelectNode("//param[3]/value/boolean")), "1");

    // String keys make the value a struct, which is sent as a single param, unlike an array.
    XmlRpcValue record;
    record["b"] = 2.5;
    record["a"] = QStringLiteral("x");
    ASSERT_TRUE(xml.LoadBytes(BuildXmlRpcRequest("m.struct", record)));
    EXPECT_EQ(xml.SelectNodes("//param")->length(), 1);
    // Members in name order; doubles with six decimals.
    EXPECT_EQ(xml.GetText(xml.SelectNode("//member[1]/name")), "a");
    EXPECT_EQ(xml.GetText(xml.SelectNode("//member[2]/value/double")), "2.500000");

    // No parameters: one empty param.
    ASSERT_TRUE(xml.LoadBytes(BuildXmlRpcRequest("m.none", XmlRpcValue())));
    // An empty default value still yields one param element, but that param has no child element
    // at all.
    XmlNodeListPtr params = xml.SelectNodes("//param");
    ASSERT_EQ(params->length(), 1);
    EXPECT_EQ(CXmlParser::GetFirstChild(params->item(0)), nullptr);
}

TEST(XmlRpcRequest, TextIsEscapedAndSurvivesTheRoundTrip) {
    // Holds markup characters, a CDATA terminator, both quote kinds and non-ASCII text; reading it
    // back unchanged shows that the escaping and the encoding both hold.
    const QString hostile = QStringLiteral("a<b>&c]]>d\"e'f 汉字");
    XmlRpcValue params;
    params[0] = hostile;
    CXmlParser xml;
    ASSERT_TRUE(xml.LoadBytes(BuildXmlRpcRequest("m", params)));
    EXPECT_EQ(xml.GetText(xml.SelectNode("//param/value/string")), hostile);
}

TEST(XmlRpcBase64, LinesOf72AndTolerantReading) {
    // 54 bytes are exactly 18 groups of three, so they encode to 72 characters plus one newline:
    // 73.
    const QByteArray bytes54(54, '\x7f');
    const QByteArray encoded = EncodeXmlRpcBase64(bytes54);
    EXPECT_EQ(encoded.size(), 73);
    EXPECT_TRUE(encoded.endsWith('\n'));
    // 55 bytes make 76 characters: one full 72-character line, its newline, then a 4-character
    // tail with no newline of its own.
    EXPECT_EQ(EncodeXmlRpcBase64(QByteArray(55, 'x')).count('\n'), 1);
    EXPECT_EQ(DecodeXmlRpcBase64(QString::fromLatin1(encoded)), bytes54);
    // Blanks and strays are skipped; reading stops at the first "=".
    EXPECT_EQ(DecodeXmlRpcBase64(" aGVs\r\nbG8=IGdhcmJhZ2U="), "hello");
    // Padding is optional: the three unpadded characters still decode to two bytes.
    EXPECT_EQ(DecodeXmlRpcBase64("aGk"), "hi");
}

TEST(XmlRpcValue, AccessorsRaiseTheirTexts) {
    XmlRpcValue text(QStringLiteral("abc"));
    // Size on a string is its length; on a boolean, below, it raises.
    EXPECT_EQ(text.Size(), 3);
    EXPECT_EQ(Raised([&] { text.AsInt(); }), "type error");
    EXPECT_EQ(Raised([&] { XmlRpcValue(true).Size(); }), "type error");
    // The texts are compared exactly, spelling included, so they must stay as the code raises
    // them.
    EXPECT_EQ(Raised([&] { text[0] = 1; }), "excepted array type");
    EXPECT_EQ(Raised([&] { text["m"] = 1; }), "excepted struct type");
    const XmlRpcValue array = [] {
        XmlRpcValue a;
        a[1] = 5;  // grows to two elements
        return a;
    }();
    EXPECT_EQ(array.Size(), 2);
    // Growing by index fills the skipped slots with None values.
    EXPECT_EQ(array[0].GetKind(), XmlRpcValue::None);
    // On a const array, reading past the end raises rather than growing it.
    EXPECT_EQ(Raised([&] { array[2]; }), "check array size error");
    EXPECT_EQ(Raised([&] { text.Member("m"); }), "excepted struct type");
    XmlRpcValue record;
    record["x"] = 1;
    // A missing member reads as None without raising, unlike an out-of-range array index.
    EXPECT_EQ(record.Member("absent").GetKind(), XmlRpcValue::None);

    // Copies are deep.
    XmlRpcValue copy = record;
    // Changing the copy must leave the original's member at 1.
    copy["x"] = 2;
    EXPECT_EQ(record.Member("x").AsInt(), 1);
}

TEST(XmlRpcResponse, ValuesReadByTheirFirstChild) {
    struct Case {
        const char *param;
        bool ok;
        XmlRpcValue::Kind kind;
    };
    // Untyped text is accepted as None. An empty value, an empty array, an empty struct, month 13,
    // year 1899 and an empty param are all refused.
    const Case cases[] = {
        {"<value><boolean>1</boolean></value>", true, XmlRpcValue::Boolean},
        {"<value><int>-7</int></value>", true, XmlRpcValue::Integer},
        {"<value><i4></i4></value>", true, XmlRpcValue::Integer},
        {"<value><double>0.5</double></value>", true, XmlRpcValue::Double},
        {"<value><string>s</string></value>", true, XmlRpcValue::String},
        {"<value><base64>aGk=</base64></value>", true, XmlRpcValue::Binary},
        {"<value><dateTime.iso8601>20240131T23:59:58</dateTime.iso8601></value>", true,
         XmlRpcValue::DateTime},
        {"<value>untyped</value>", true, XmlRpcValue::None},
        {"<value><array><data><value><i4>1</i4></value></data></array></value>", true,
         XmlRpcValue::Array},
        // Refused shapes.
        {"<value/>", false, XmlRpcValue::None},
        {"<value><array><data></data></array></value>", false, XmlRpcValue::None},
        {"<value><struct></struct></value>", false, XmlRpcValue::None},
        {"<value><dateTime.iso8601>20241301T00:00:00</dateTime.iso8601></value>", false,
         XmlRpcValue::None},
        {"<value><dateTime.iso8601>18991231T00:00:00</dateTime.iso8601></value>", false,
         XmlRpcValue::None},
        {"", false, XmlRpcValue::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.param);
        XmlRpcValue result;
        // On refusal the result stays None, which is why every refused case expects that kind.
        EXPECT_EQ(ParseXmlRpcResponse(Response(c.param), result), c.ok);
        EXPECT_EQ(result.GetKind(), c.kind);
    }
}

TEST(XmlRpcResponse, ScalarReadingRules) {
    XmlRpcValue v;
    ASSERT_TRUE(ParseXmlRpcResponse(Response("<value><boolean>true</boolean></value>"), v));
    EXPECT_FALSE(v.AsBool());  // only "1" is true
    ASSERT_TRUE(ParseXmlRpcResponse(Response("<value><i4></i4></value>"), v));
    // An empty i4 reads as INT_MIN rather than failing.
    EXPECT_EQ(v.AsInt(), INT_MIN);
    // A newline and a space inside the base64 text are skipped while decoding.
    ASSERT_TRUE(ParseXmlRpcResponse(Response("<value><base64>aG\nVs bG8=</base64></value>"), v));
    EXPECT_EQ(v.AsBytes(), "hello");

    // The text written by BuildXmlRpcRequest is fed back as a response, so writing and reading
    // must use the same zone for the seconds to match.
    const qint64 when = 1700000000;  // written and read back in local time
    XmlRpcValue params = XmlRpcValue::FromDateTime(when);
    CXmlParser xml;
    ASSERT_TRUE(xml.LoadBytes(BuildXmlRpcRequest("m", params)));
    const QString text = xml.GetText(xml.SelectNode("//dateTime.iso8601"));
    ASSERT_TRUE(ParseXmlRpcResponse(
        Response("<value><dateTime.iso8601>" + text.toUtf8() + "</dateTime.iso8601></value>"), v));
    EXPECT_EQ(v.AsDateTime(), when);
}

TEST(XmlRpcResponse, ArraysAndStructsKeepWhatReads) {
    XmlRpcValue v;
    // The element that fails to read is left out; others stay in order.
    ASSERT_TRUE(ParseXmlRpcResponse(Response("<value><array><data>"
                                             "<value><i4>1</i4></value><value/>"
                                             "<value><i4>3</i4></value>"
                                             "</data></array></value>"),
                                    v));
    // The unreadable middle element is dropped, so index 1 holds the third value.
    ASSERT_EQ(v.Size(), 2);
    EXPECT_EQ(v[1].AsInt(), 3);
    // A member without a name is skipped; a repeated name keeps the first.
    ASSERT_TRUE(
        ParseXmlRpcResponse(Response("<value><struct>"
                                     "<member><value><i4>0</i4></value></member>"
                                     "<member><name>a</name><value><i4>1</i4></value></member>"
                                     "<member><name>a</name><value><i4>2</i4></value></member>"
                                     "</struct></value>"),
                            v));
    // The nameless member and the second "a" are both dropped, leaving one member.
    ASSERT_EQ(v.Size(), 1);
    EXPECT_EQ(v.Member("a").AsInt(), 1);
}

TEST(XmlRpcResponse, FaultsMissingResultsAndHostileDocumentsFail) {
    const QByteArray cases[] = {
        // A fault fails even beside params.
        "<methodResponse><params><param><value><i4>1</i4></value></param></params>"
        "<fault><value><struct><member><name>faultCode</name><value><i4>4</i4></value>"
        "</member></struct></value></fault></methodResponse>",
        "<methodResponse><params></params></methodResponse>",
        "<methodResponse><params><param></param></params></methodResponse>",
        "garbage \x01\x02 not xml",
        "",
        // Entities are never expanded, external ones never fetched.
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]><methodResponse><params><param><value><string>&b;"
        "</string></value></param></params></methodResponse>",
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]>"
        "<methodResponse><params><param><value><string>&x;</string></value></param></params>"
        "</methodResponse>",
    };
    // Every body must fail, including the entity documents, whose references are never expanded or
    // fetched.
    for (const QByteArray &body : cases) {
        SCOPED_TRACE(body.toStdString());
        XmlRpcValue v;
        EXPECT_FALSE(ParseXmlRpcResponse(body, v));
    }
}

TEST(XmlRpcClient, CallPostsUtf8AndReadsTheAnswer) {
    CHttpStub stub([](const StubRequest &, int) {
        // The stub wraps this value in a full response, and é checks that the answer is decoded as
        // UTF-8.
        return CHttpStub::Answer("<value><string>é</string></value>");
    });
    // The path given here must reach the server unchanged as the request target.
    CXmlRpcClient client("127.0.0.1", "/s/xmlrpc/tn.s", stub.Port());
    XmlRpcValue params;
    params[0] = QStringLiteral("汉");
    XmlRpcValue result;
    ASSERT_TRUE(client.Call("tunaro.echo", params, result));
    EXPECT_EQ(result.AsString(), QStringLiteral("é"));
    const StubRequest sent = stub.Requests().at(0);
    EXPECT_EQ(sent.target, "/s/xmlrpc/tn.s");
    EXPECT_TRUE(sent.body.contains(QStringLiteral("汉").toUtf8()));
    // The body must be UTF-8 without a byte-order mark.
    EXPECT_FALSE(sent.body.startsWith("\xEF\xBB\xBF"));
}

TEST(XmlRpcClient, MisbehavingServersFailTheCallInTime) {
    struct Case {
        const char *name;
        StubReply reply;
    };
    // Starts from a valid answer and changes only the mode; an empty body argument keeps the valid
    // body, so each case fails for its mode alone.
    const auto reply = [](StubReply::Mode mode, const QByteArray &body = {}) {
        StubReply r = CHttpStub::Answer("<value><i4>1</i4></value>");
        r.mode = mode;
        if (!body.isEmpty())
            r.body = body;
        return r;
    };
    // 5000 non-XML bytes served normally check that the parser refuses garbage without the
    // transport failing.
    const Case cases[] = {
        {"garbage", reply(StubReply::Mode::Normal, QByteArray(5000, '\x9c'))},
        {"drip", reply(StubReply::Mode::Drip)},
        {"closes mid-answer", reply(StubReply::Mode::Truncate)},
        {"never answers", reply(StubReply::Mode::Silent)},
        {"endless body", reply(StubReply::Mode::Endless)},
        {"hangs up", reply(StubReply::Mode::HangUp)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing c by reference holds because the stub lives only within this iteration.
        CHttpStub stub([&c](const StubRequest &, int) { return c.reply; });
        CXmlRpcClient client("127.0.0.1", "/s/xmlrpc/tn.s", stub.Port());
        // With every phase limited to one second, the 6000 ms bound leaves room for several
        // timeouts without any hang passing.
        client.Settings().connectTimeoutMs = 1000;
        client.Settings().sendTimeoutMs = 1000;
        client.Settings().receiveTimeoutMs = 1000;
        QElapsedTimer timer;
        timer.start();
        XmlRpcValue result;
        EXPECT_FALSE(client.Call("tunaro.x", XmlRpcValue(), result));
        // A failed call must also leave the result untouched as None.
        EXPECT_EQ(result.GetKind(), XmlRpcValue::None);
        EXPECT_LT(timer.elapsed(), 6000);
    }
}
