// CHttpSession against a local HTTP stub: status handling, the header
// blocks, proxies with their one retry, cancel, time-outs and the cache.

#include "net/httpsession.h"
#include "tests/common/httpstub.h"
#include "tests/common/testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Ok sets only the body and leaves status and mode at StubReply's defaults; the first test depends
// on those defaults being a successful answer, because only status 200 succeeds.
StubReply Ok(const QByteArray &body) {
    StubReply reply;
    reply.body = body;
    return reply;
}

// These short time-outs keep the failing cases quick: the misbehaving-server test adds them up to
// 5 s and allows up to 8 s.
ConnectionSettings QuickSettings() {
    ConnectionSettings s;
    s.connectTimeoutMs = 2000;
    s.sendTimeoutMs = 2000;
    s.receiveTimeoutMs = 1000;
    return s;
}

ConnectionSettings ThroughProxy(int type, int port) {
    ConnectionSettings s = QuickSettings();
    s.useOwnProxy = true;
    s.proxyType = type;
    s.proxyHost = QStringLiteral("127.0.0.1");
    s.proxyPort = port;
    return s;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // Records whether the variable existed, and its old value, before overwriting it, so the
    // destructor can put back exactly the earlier state.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    // A variable that was unset before is removed again rather than set to an empty value, because
    // qputenv with an empty value still leaves it set.
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, and the destructor uses it, so the name must outlive the object;
    // every use in this file passes a string literal.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

}  // namespace

// The buffer starts as "kept:" and ends as "kept:answer", so Request appends the body to what the
// buffer held rather than replacing it. The remaining checks pin the POST target, the body and the
// XmlRpcHeaders block byte for byte.
TEST(HttpSession, PostSendsTheHeaderBlockAndBodyAndKeepsWhatTheBufferHeld) {
    CHttpStub stub([](const StubRequest &, int) { return Ok("answer"); });
    QByteArray response("kept:");
    ASSERT_TRUE(CHttpSession::Request(QuickSettings(), "127.0.0.1", stub.Port(), "/s/x", true,
                                      XmlRpcHeaders(), "<call/>", response, nullptr));
    EXPECT_EQ(response, "kept:answer");
    const StubRequest sent = stub.Requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/s/x");
    EXPECT_EQ(sent.body, "<call/>");
    EXPECT_EQ(sent.Header("Content-Type"), "text/xml; charset=UTF-8");
    EXPECT_EQ(sent.Header("User-Agent"), "QvTunaro/1.0 (compatible; xmlrpc; Windows NT 5.1)");
    EXPECT_EQ(sent.Header("Accept"), "*/*");
    EXPECT_EQ(sent.Header("Connection"), "Keep-Alive");
}

// Each of the three entry points sends its own header set. Request with empty headers sends a GET
// with its own User-Agent, GetUrl adds a fixed If-Modified-Since and a User-Agent containing "MSIE
// 7.0", and CheckUrl sends neither.
TEST(HttpSession, EachCallerGetsItsHeaderBlock) {
    CHttpStub stub([](const StubRequest &, int) { return Ok("x"); });
    QByteArray response;
    ASSERT_TRUE(CHttpSession::Request(QuickSettings(), "127.0.0.1", stub.Port(), "/a", false, {},
                                      {}, response, nullptr));
    ASSERT_TRUE(CHttpSession::GetUrl(stub.Url("/b"), QuickSettings(), response, nullptr));
    ASSERT_TRUE(CHttpSession::CheckUrl(QuickSettings(), stub.Url("/c")));
    const std::vector<StubRequest> sent = stub.Requests();
    // Requests() keeps every request in arrival order, so indexes 0, 1 and 2 match the three calls
    // above.
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].Header("User-Agent"),
              "QvTunaro/1.0 (compatible; Simple Http; Windows NT 5.1)");
    EXPECT_EQ(sent[1].Header("If-Modified-Since"), "Wed, 13 Oct 2004 10:14:32 GMT");
    EXPECT_TRUE(sent[1].Header("User-Agent").contains("MSIE 7.0"));
    // A status check sends no header block at all.
    EXPECT_TRUE(sent[2].Header("Connection").isEmpty());
    EXPECT_EQ(sent[2].method, "GET");
}

// Each status gets a fresh stub and a fresh buffer. For every status except 200, including 204 and
// 302, Request returns false and keeps the buffer empty although the stub sent a body, and
// CheckUrl gives the same verdict.
TEST(HttpSession, OnlyStatus200Succeeds) {
    for (int status : {200, 204, 302, 404, 500}) {
        SCOPED_TRACE(status);
        CHttpStub stub([status](const StubRequest &, int) {
            StubReply reply = Ok("body");
            reply.status = status;
            return reply;
        });
        QByteArray response;
        const bool ok = CHttpSession::Request(QuickSettings(), "127.0.0.1", stub.Port(), "/", true,
                                              XmlRpcHeaders(), "b", response, nullptr);
        EXPECT_EQ(ok, status == 200);
        EXPECT_EQ(response.isEmpty(), status != 200);
        EXPECT_EQ(CHttpSession::CheckUrl(QuickSettings(), stub.Url("/")), status == 200);
    }
}

// None of these five calls may reach the stub. An empty host, port 0, an unparsable URL, a
// non-http scheme and QVTUNARO_NETWORK set to "down" all fail before connecting, which the final
// count of 0 requests shows.
TEST(HttpSession, RefusesWithoutHostPortNetworkOrValidUrl) {
    CHttpStub stub([](const StubRequest &, int) { return Ok("x"); });
    QByteArray response;
    EXPECT_FALSE(CHttpSession::Request(QuickSettings(), "", stub.Port(), "/", false, {}, {},
                                       response, nullptr));
    EXPECT_FALSE(CHttpSession::Request(QuickSettings(), "127.0.0.1", 0, "/", false, {}, {},
                                       response, nullptr));
    EXPECT_FALSE(CHttpSession::GetUrl("not a url", QuickSettings(), response, nullptr));
    EXPECT_FALSE(CHttpSession::GetUrl("ftp://127.0.0.1/x", QuickSettings(), response, nullptr));
    {
        // The braces end ScopedEnv right after the call, so the variable is restored before the
        // count check and for later tests.
        ScopedEnv down("QVTUNARO_NETWORK", "down");
        EXPECT_FALSE(CHttpSession::Request(QuickSettings(), "127.0.0.1", stub.Port(), "/", false,
                                           {}, {}, response, nullptr));
    }
    EXPECT_EQ(stub.RequestCount(), 0);
}

// A proxy that hangs up on the first request: through a proxy the request
// is tried exactly once more; a direct request is not.
TEST(HttpSession, ATransportFailureIsRetriedOnceOnlyThroughAProxy) {
    // proxyType selects the path, hangUps is how many leading requests the stub cuts off, and
    // succeeds and requests are the expected result and the number of requests the stub receives.
    struct Case {
        int proxyType;
        int hangUps;
        bool succeeds;
        int requests;
    };
    // Traced: with type 3 and one hang-up, the first try fails and the single retry is index 1, so
    // it succeeds after 2 requests. With 5 hang-ups the retry fails too and no third request
    // follows. With type 1, one hang-up is not retried: 1 request, failure.
    for (const Case &c : {Case{3, 1, true, 2}, Case{3, 5, false, 2}, Case{1, 1, false, 1}}) {
        SCOPED_TRACE(testing::Message() << c.proxyType << " " << c.hangUps);
        // index counts requests from 0, so index < hangUps cuts off exactly the first hangUps
        // requests.
        CHttpStub stub([&c](const StubRequest &, int index) {
            StubReply reply = Ok("through");
            if (index < c.hangUps)
                reply.mode = StubReply::Mode::HangUp;
            return reply;
        });
        QByteArray response;
        // Direct goes to the stub itself; through the proxy, to an address
        // only the proxy "knows".
        const ConnectionSettings settings = c.proxyType == 1
                                                ? ThroughProxy(1, stub.Port())
                                                : ThroughProxy(c.proxyType, stub.Port());
        // With type 1 the request targets the stub's own port. Otherwise it targets port 9, which
        // is not the stub's, so it reaches the stub only if the session sends it through the
        // proxy.
        const int port = c.proxyType == 1 ? stub.Port() : 9;
        EXPECT_EQ(CHttpSession::Request(settings, "127.0.0.1", port, "/s/x", true, XmlRpcHeaders(),
                                        "b", response, nullptr),
                  c.succeeds);
        EXPECT_EQ(stub.RequestCount(), c.requests);
        // A failure leaves the buffer empty, even when an earlier attempt was cut off partway.
        EXPECT_EQ(response, c.succeeds ? QByteArray("through") : QByteArray());
    }
}

// Through a proxy, the request line carries the absolute URL built from host, port and path. The
// credentials go as Basic Proxy-Authorization over "user:secret" encoded in base64.
TEST(HttpSession, NamedProxyGetsTheAbsoluteUrlAndTheCredentials) {
    CHttpStub stub([](const StubRequest &, int) { return Ok("x"); });
    ConnectionSettings settings = ThroughProxy(3, stub.Port());
    settings.proxyUser = QStringLiteral("user");
    settings.proxyPassword = QStringLiteral("secret");
    QByteArray response;
    ASSERT_TRUE(
        CHttpSession::Request(settings, "127.0.0.1", 9, "/s/x", false, {}, {}, response, nullptr));
    const StubRequest sent = stub.Requests().at(0);
    EXPECT_EQ(sent.target, "http://127.0.0.1:9/s/x");
    EXPECT_EQ(sent.Header("Proxy-Authorization"), "Basic " + QByteArray("user:secret").toBase64());
}

TEST(HttpSession, SystemProxyComesFromTheEnvironmentAndDefaultsApplyWithoutOwnProxy) {
    CHttpStub stub([](const StubRequest &, int) { return Ok("x"); });
    ScopedEnv proxy("http_proxy",
                    QByteArray("http://127.0.0.1:") + QByteArray::number(stub.Port()));
    ScopedEnv bypass("no_proxy", "example.invalid");
    // ReadSystemProxy splits http_proxy into host and port and copies no_proxy as the bypass list.
    const SystemProxySetting system = CHttpSession::ReadSystemProxy();
    EXPECT_EQ(system.host, "127.0.0.1");
    EXPECT_EQ(system.port, stub.Port());
    EXPECT_EQ(system.bypass, "example.invalid");

    // SetProxyDefaults changes process-wide state. With type 2 a session whose useOwnProxy is off
    // reaches the stub through the environment's proxy. The defaults are reset right after the
    // call, before any ASSERT could end the test with them still changed.
    ProxyDefaults defaults;
    defaults.type = 2;
    SetProxyDefaults(defaults);
    QByteArray response;
    const bool ok = CHttpSession::Request(QuickSettings(), "127.0.0.1", 9, "/sys", false, {}, {},
                                          response, nullptr);
    SetProxyDefaults(ProxyDefaults());
    EXPECT_TRUE(ok);
    ASSERT_EQ(stub.RequestCount(), 1);
    EXPECT_EQ(stub.Requests()[0].target, "http://127.0.0.1:9/sys");

    // Direct ignores the environment's proxy.
    EXPECT_FALSE(CHttpSession::Request(QuickSettings(), "127.0.0.1", 9, "/sys", false, {}, {},
                                       response, nullptr));
    EXPECT_EQ(stub.RequestCount(), 1);
}

// Four server failures: no answer at all, a slow drip, a body cut short, and a hang-up. Each must
// make Request fail with an empty buffer.
TEST(HttpSession, ServersThatMisbehaveFailWithinTheTimeOuts) {
    struct Case {
        const char *name;
        StubReply::Mode mode;
    };
    for (const Case &c :
         {Case{"silent", StubReply::Mode::Silent}, Case{"drip", StubReply::Mode::Drip},
          Case{"truncate", StubReply::Mode::Truncate}, Case{"hang up", StubReply::Mode::HangUp}}) {
        SCOPED_TRACE(c.name);
        CHttpStub stub([&c](const StubRequest &, int) {
            StubReply reply = Ok(QByteArray(200, 'a'));
            reply.mode = c.mode;
            reply.dripIntervalMs = 100;  // 20 s for the whole body
            return reply;
        });
        QElapsedTimer timer;
        timer.start();
        QByteArray response;
        EXPECT_FALSE(CHttpSession::Request(QuickSettings(), "127.0.0.1", stub.Port(), "/", true,
                                           XmlRpcHeaders(), "b", response, nullptr));
        // Connect, send and receive time-outs add up to 5 s.
        EXPECT_LT(timer.elapsed(), 8000);
        EXPECT_TRUE(response.isEmpty());
    }
}

// With a 1 MiB cap, a body that never ends makes Request fail instead of growing the buffer
// without limit, and nothing read before the cap is kept.
TEST(HttpSession, AnEndlessBodyStopsAtTheLimit) {
    CHttpStub stub([](const StubRequest &, int) {
        StubReply reply;
        reply.mode = StubReply::Mode::Endless;
        return reply;
    });
    ConnectionSettings settings = QuickSettings();
    settings.maxBodyBytes = 1024 * 1024;
    QByteArray response;
    EXPECT_FALSE(CHttpSession::Request(settings, "127.0.0.1", stub.Port(), "/", false, {}, {},
                                       response, nullptr));
    EXPECT_TRUE(response.isEmpty());
}

// receiveTimeoutMs is raised to 60 s so that only the cancel flag can end the wait inside the 10 s
// bound. The flag is set only after the stub has seen the request, so the request is known to be
// waiting on the server.
TEST(HttpSession, CancelEndsARequestThatWaitsForTheServer) {
    CHttpStub stub([](const StubRequest &, int) {
        StubReply reply;
        reply.mode = StubReply::Mode::Silent;
        return reply;
    });
    ConnectionSettings settings = QuickSettings();
    settings.receiveTimeoutMs = 60000;
    // The flag is shared with the request thread, which receives it by pointer; it must be atomic
    // because both threads touch it.
    std::atomic<bool> cancel{false};
    bool ok = true;
    QElapsedTimer timer;
    timer.start();
    std::thread request([&] {
        QByteArray response;
        ok = CHttpSession::Request(settings, "127.0.0.1", stub.Port(), "/", false, {}, {}, response,
                                   &cancel);
    });
    ASSERT_TRUE(WaitFor([&] { return stub.RequestCount() == 1; }, 10000));
    cancel = true;
    // The join comes before ok is read, because the request thread writes ok.
    request.join();
    EXPECT_FALSE(ok);
    EXPECT_LT(timer.elapsed(), 10000);

    // Already set: nothing is read.
    CHttpStub quick([](const StubRequest &, int) { return Ok("x"); });
    QByteArray response;
    EXPECT_FALSE(CHttpSession::Request(QuickSettings(), "127.0.0.1", quick.Port(), "/", false, {},
                                       {}, response, &cancel));
    EXPECT_TRUE(response.isEmpty());
}

TEST(HttpSession, RequestToFileWritesTheBodyAndFailsQuietlyOnAnUnwritablePath) {
    QTemporaryDir dir;
    // The stub answers the second request (index 1) with 404 and every other request with 200.
    CHttpStub stub([](const StubRequest &, int index) {
        StubReply reply = Ok("file body");
        reply.status = index == 1 ? 404 : 200;
        return reply;
    });
    const QString path = dir.filePath("out.bin");
    ASSERT_TRUE(CHttpSession::RequestToFile(QuickSettings(), "127.0.0.1", stub.Port(), "/f", false,
                                            {}, {}, path, nullptr));
    EXPECT_EQ(ReadFileBytes(path), "file body");
    // A failed request leaves the file as it was.
    EXPECT_FALSE(CHttpSession::DownloadUrl(stub.Url("/f"), QuickSettings(), path, nullptr));
    EXPECT_EQ(ReadFileBytes(path), "file body");
    // A path inside a folder that does not exist makes DownloadUrl return false.
    EXPECT_FALSE(CHttpSession::DownloadUrl(stub.Url("/f"), QuickSettings(),
                                           dir.filePath("missing/out.bin"), nullptr));
}

// CacheName keeps what follows the last "/" of the part before "?" and escapes characters that
// file names forbid. For example, ":" becomes %3A, "|" %7C and "\" %5C, "*" becomes "%_", and an
// existing "%" stays as it is. So "a*b%20c.png" becomes "a%_b%20c.png".
TEST(HttpSession, CacheNames) {
    struct Case {
        const char *url;
        const char *name;
    };
    const Case cases[] = {
        {"http://h/img/a.png", "a.png"},
        {"http://h/img/a.png?v=1/2", "a.png"},
        {"http://h/img/", ""},  // nothing after the last "/"
        {"/top", ""},           // the only "/" is the first character
        {"http://h/a*b%20c.png", "a%_b%20c.png"},
        {"http://h/x:y|z\"<>.jpg", "x%3Ay%7Cz%22%3C%3E.jpg"},
        {"http://h/dir\\file", "dir%5Cfile"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CHttpSession::CacheName(QString::fromUtf8(c.url)), QString::fromUtf8(c.name))
            << c.url;
}

TEST(HttpSession, CacheUrlDownloadsOnceAndRefusesAFolderInTheWay) {
    QTemporaryDir dir;
    // The stub numbers requests across all paths, so index 1 is the second request overall: the
    // first fetch of /broken.png, which comes after p.png.
    CHttpStub stub([](const StubRequest &request, int index) {
        StubReply reply = Ok("picture");
        // The first fetch of the broken picture stops half-way.
        if (request.target == "/broken.png" && index == 1)
            reply.mode = StubReply::Mode::Truncate;
        return reply;
    });
    const QString folder = dir.filePath("cache/");
    QString path;
    // The query "?x=1" does not enter the name, so the file is stored as p.png in "cache/". That
    // folder does not exist yet in the fresh temporary directory, and the call succeeds anyway.
    ASSERT_TRUE(CHttpSession::CacheUrl(stub.Url("/img/p.png?x=1"), folder, QuickSettings(), nullptr,
                                       &path));
    EXPECT_EQ(path, QDir(folder).filePath("p.png"));
    EXPECT_EQ(ReadFileBytes(path), "picture");
    // Present already: no network at all.
    ASSERT_TRUE(
        CHttpSession::CacheUrl(stub.Url("/img/p.png"), folder, QuickSettings(), nullptr, &path));
    EXPECT_EQ(stub.RequestCount(), 1);

    // Half a picture is never cached: the next use fetches it again.
    EXPECT_FALSE(
        CHttpSession::CacheUrl(stub.Url("/broken.png"), folder, QuickSettings(), nullptr, &path));
    // After the truncated fetch, p.png is still the only file, so a partial download leaves
    // nothing under any name.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"p.png"}));
    ASSERT_TRUE(
        CHttpSession::CacheUrl(stub.Url("/broken.png"), folder, QuickSettings(), nullptr, &path));
    EXPECT_EQ(ReadFileBytes(path), "picture");
    // Three requests: one for p.png and two for /broken.png.
    EXPECT_EQ(stub.RequestCount(), 3);

    // A folder named taken.png occupies that cache name, and "/img/" gives an empty name. Both
    // calls fail, and the count staying at 3 shows that neither made a request.
    ASSERT_TRUE(QDir(folder).mkdir("taken.png"));
    EXPECT_FALSE(
        CHttpSession::CacheUrl(stub.Url("/taken.png"), folder, QuickSettings(), nullptr, &path));
    EXPECT_FALSE(
        CHttpSession::CacheUrl(stub.Url("/img/"), folder, QuickSettings(), nullptr, &path));
    EXPECT_EQ(stub.RequestCount(), 3);
}
