// The service calls against a local stub that answers each method with a
// canned XML-RPC value: what each call sends, what it makes of the answer,
// and which answers make it fail.

#include "net/serviceapi.h"
#include "tests/common/httpstub.h"
#include "tests/common/testutil.h"
#include "xml/xmlparser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

// Each helper wraps its payload in one XML-RPC value element, so they nest: Array and Struct take
// values that are already built.
QByteArray Str(const QByteArray &text) {
    return "<value><string>" + text + "</string></value>";
}
QByteArray Int(int value) {
    return "<value><i4>" + QByteArray::number(value) + "</i4></value>";
}
QByteArray Bool(bool value) {
    return QByteArray("<value><boolean>") + (value ? "1" : "0") + "</boolean></value>";
}
QByteArray Bytes(const QByteArray &bytes) {
    return "<value><base64>" + bytes.toBase64() + "</base64></value>";
}
QByteArray Array(const QList<QByteArray> &values) {
    return "<value><array><data>" + values.join() + "</data></array></value>";
}
// std::map orders members by name, so a struct's members come out sorted, not in the order
// written.
QByteArray Struct(const std::map<QByteArray, QByteArray> &members) {
    QByteArray out = "<value><struct>";
    for (const auto &[name, value] : members)
        out += "<member><name>" + name + "</name>" + value + "</member>";
    return out + "</struct></value>";
}
QByteArray Music(const QByteArray &id, bool withDuration = true) {
    std::map<QByteArray, QByteArray> m = {{"id", Str(id)},
                                          {"name", Str("n" + id)},
                                          {"author", Str("a" + id)},
                                          {"url", Str("http://u/" + id)},
                                          {"lrc", Str("l" + id)}};
    if (withDuration)
        m["duration"] = Int(200);
    return Struct(m);
}
// The reply for any method that has no answer set: a fault whose struct carries only faultCode.
const QByteArray kFault =
    "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultCode"
    "</name><value><i4>1</i4></value></member></struct></value></fault></methodResponse>";

// The service stand-in: answers each method with the value set for it (a
// fault for any other), and remembers what was sent.
class ServiceStub {
public:
    // The handler reads methodName from each request body. A method with no answer set gets
    // kFault, and any other gets its value through CHttpStub::Answer.
    ServiceStub()
        : m_stub([this](const StubRequest &request, int) {
              CXmlParser xml;
              xml.LoadBytes(request.body);
              const QString method = xml.GetChildText(xml.Root(), "methodName");
              std::lock_guard<std::mutex> lock(m_lock);
              const auto it = m_answers.find(method);
              if (it == m_answers.end()) {
                  StubReply fault;
                  fault.body = kFault;
                  return fault;
              }
              return CHttpStub::Answer(it->second);
          }) {}

    // The "tunaro." prefix lets tests name methods without it; setting the same method again
    // replaces its answer.
    void Set(const QString &method, const QByteArray &value) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers["tunaro." + method] = value;
    }
    ServiceEndpoint Endpoint() const { return {QStringLiteral("127.0.0.1"), m_stub.Port()}; }
    // Counts every request the stub received, including those answered with a fault.
    int Calls() { return m_stub.RequestCount(); }
    // The last call's method and its params as "type:text", in order.
    QString LastMethod() { return Last().GetChildText(Last().Root(), "methodName"); }
    // For each param, the first child element of its value gives "type:text"; for example, a value
    // holding an i4 element with 8 gives "i4:8". A value with no child element gives an empty
    // string.
    QStringList LastParams() {
        CXmlParser &xml = Last();
        QStringList params;
        XmlNodeListPtr list = xml.SelectNodes("//param");
        for (int i = 0; i < list->length(); ++i) {
            XmlNode typed = xml.SelectNode(list->item(i), "value/*");
            params << (typed ? CXmlParser::GetNodeName(typed) + ':' + CXmlParser::GetText(typed)
                             : QString());
        }
        return params;
    }

private:
    // Reparses the latest request body into m_last on every call, so results always reflect the
    // most recent request. At least one request must have been received.
    CXmlParser &Last() {
        m_last.LoadBytes(m_stub.Requests().back().body);
        return m_last;
    }

    std::mutex m_lock;  // guards m_answers
    std::map<QString, QByteArray> m_answers;
    CXmlParser m_last;
    // Declared last so it is constructed after m_lock and m_answers, which its handler uses, and
    // destroyed before them.
    CHttpStub m_stub;
};

QStringList Ids(const std::vector<ServiceMusic> &music) {
    QStringList ids;
    for (const ServiceMusic &m : music)
        ids << m.id;
    return ids;
}

}  // namespace

TEST(ServiceApi, LyricCallsSplitLowerCaseAndCheckTheAnswer) {
    ServiceStub service;
    service.Set("getLrcContent", Bytes("[00:01]line"));
    QByteArray lrc;
    // The name is split at " - " and lower-cased; title, artist and the reference are sent in that
    // order. An author of " " and a blank reference become empty strings, while a blank name makes
    // no call, which is why the count stays at 2.
    ASSERT_TRUE(getLrcContent(service.Endpoint(), "Some Artist - The TITLE", "", "ref", &lrc));
    EXPECT_EQ(lrc, "[00:01]line");
    EXPECT_EQ(service.LastParams(),
              QStringList({"string:the title", "string:some artist", "string:ref"}));
    ASSERT_TRUE(getLrcContent(service.Endpoint(), "Solo", " ", "", &lrc));
    EXPECT_EQ(service.LastParams(), QStringList({"string:solo", "string:", "string:"}));
    EXPECT_FALSE(getLrcContent(service.Endpoint(), "  ", "x", "", &lrc));
    EXPECT_EQ(service.Calls(), 2);
    // A plain string in place of base64 makes the call fail.
    service.Set("getLrcContent", Str("not base64"));
    EXPECT_FALSE(getLrcContent(service.Endpoint(), "n", "a", "", &lrc));

    // The plain string item is skipped, so three items remain. The name and author are sent
    // lower-cased, followed by a fixed i4 of 8. An empty array counts as failure.
    service.Set("searchMusicLrcList",
                Array({Struct({{"name", Str("n1")}, {"author", Str("a1")}, {"path", Str("p1")}}),
                       Str("skipped"),
                       Struct({{"name", Str("n2")}, {"author", Str("a2")}, {"path", Str("p2")}}),
                       Struct({{"name", Str("n3")}, {"author", Str("a3")}, {"path", Str("p3")}})}));
    std::vector<LrcSearchItem> items;
    ASSERT_TRUE(searchMusicLrcList(service.Endpoint(), "Name", "Author", &items));
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[2].path, "p3");
    EXPECT_EQ(service.LastParams(), QStringList({"string:name", "string:author", "i4:8"}));
    service.Set("searchMusicLrcList", Array({}));
    EXPECT_FALSE(searchMusicLrcList(service.Endpoint(), "n", "a", &items));

    // Name and author go as they are.
    service.Set("reportErrorLrc", Int(3));
    EXPECT_EQ(reportErrorLrc(service.Endpoint(), "Name", "Author"), 3);
    EXPECT_EQ(service.LastParams(), QStringList({"string:Name", "string:Author"}));
    const int calls = service.Calls();
    // An empty name returns 0 without making a request.
    EXPECT_EQ(reportErrorLrc(service.Endpoint(), "", "Author"), 0);
    EXPECT_EQ(service.Calls(), calls);
}

TEST(ServiceApi, MusicListsConvertEveryItemOrFail) {
    ServiceStub service;
    // The non-struct item "x" is dropped, leaving three tracks in shuffled order, so the ids are
    // sorted before being compared.
    service.Set("getMusicNavigatorList", Array({Music("1"), Music("2"), Str("x"), Music("3")}));
    std::vector<ServiceMusic> music;
    ASSERT_TRUE(getMusicNavigatorList(service.Endpoint(), "acct", 10, 3, &music));
    EXPECT_EQ(service.LastMethod(), "tunaro.getMusicNavigatorList");
    EXPECT_EQ(service.LastParams(), QStringList({"string:acct", "i4:10", "i4:3"}));
    QStringList ids = Ids(music);
    ids.sort();  // shuffled
    EXPECT_EQ(ids, QStringList({"1", "2", "3"}));
    const auto first =
        std::find_if(music.begin(), music.end(), [](const ServiceMusic &m) { return m.id == "1"; });
    EXPECT_EQ(first->name, "n1");
    EXPECT_EQ(first->author, "a1");
    EXPECT_EQ(first->url, "http://u/1");
    EXPECT_EQ(first->lrc, "l1");
    EXPECT_EQ(first->duration, 200);

    // Items that are not structs are skipped, but a struct lacking duration makes the whole list
    // fail.
    service.Set("getCategoryMusicNavigatorList",
                Array({Music("1"), Music("2"), Music("3", false)}));
    EXPECT_FALSE(getCategoryMusicNavigatorList(service.Endpoint(), "acct", "rock", 0, 3, &music));
    EXPECT_EQ(service.LastParams(), QStringList({"string:acct", "string:rock", "i4:0", "i4:3"}));

    service.Set("getMusicListById", Array({Music("7")}));
    // The two lists are sent as two params. Lists of different lengths, or two empty lists, return
    // false without a request.
    ASSERT_TRUE(getMusicListById(service.Endpoint(), {"a", "b"}, {"c", "d"}, &music));
    EXPECT_EQ(Ids(music), QStringList({"7"}));
    EXPECT_EQ(service.LastParams().size(), 2);
    const int calls = service.Calls();
    EXPECT_FALSE(getMusicListById(service.Endpoint(), {"a"}, {"c", "d"}, &music));
    EXPECT_FALSE(getMusicListById(service.Endpoint(), {}, {}, &music));
    EXPECT_EQ(service.Calls(), calls);

    service.Set("getMusicListByAlbumId", Array({Music("8"), Music("9")}));
    ASSERT_TRUE(getMusicListByAlbumId(service.Endpoint(), "x", "y", &music));
    EXPECT_EQ(Ids(music), QStringList({"8", "9"}));
    EXPECT_EQ(service.LastParams(), QStringList({"string:x", "string:y"}));
}

TEST(ServiceApi, DownloadAddressesNeedTheWholeShape) {
    ServiceStub service;
    // Builds a complete answer around the group flag and URL list. The bad cases change one thing
    // each: a non-boolean isGroup, a urlList that is not an array, or a URL that is not a string.
    const auto answer = [](const QByteArray &group, const QByteArray &urls) {
        return Struct({{"isGroup", group},
                       {"urlList", urls},
                       {"md5LengthList", Array({Int(100), Int(200)})},
                       {"isWmaList", Array({Bool(false), Bool(true)})}});
    };
    service.Set("getMusicP2SPUrl", answer(Bool(true), Array({Str("http://a"), Str("http://b")})));
    P2spUrls urls;
    ASSERT_TRUE(getMusicP2SPUrl(service.Endpoint(), "Author", "Name", &urls));
    EXPECT_EQ(service.LastParams(), QStringList({"string:author", "string:name"}));
    EXPECT_TRUE(urls.isGroup);
    EXPECT_EQ(urls.urls, QStringList({"http://a", "http://b"}));
    EXPECT_EQ(urls.md5Lengths, QList<int>({100, 200}));
    EXPECT_EQ(urls.isWma, QList<bool>({false, true}));

    for (const QByteArray &bad :
         {answer(Int(1), Array({Str("http://a")})), answer(Bool(true), Str("http://a")),
          answer(Bool(true), Array({Int(5)}))}) {
        service.Set("getMusicP2SPUrl", bad);
        EXPECT_FALSE(getMusicP2SPUrl(service.Endpoint(), "a", "n", &urls));
    }
    const int calls = service.Calls();
    // A blank author or a null output returns false without making a request.
    EXPECT_FALSE(getMusicP2SPUrl(service.Endpoint(), " ", "n", &urls));
    EXPECT_FALSE(getMusicP2SPUrl(service.Endpoint(), "a", "n", nullptr));
    EXPECT_EQ(service.Calls(), calls);
}

TEST(ServiceApi, StringListsSignInAndCallsWithoutParameters) {
    ServiceStub service;
    service.Set("getMusicCategoryList", Array({Str("pop"), Str("rock")}));
    QStringList strings;
    ASSERT_TRUE(getMusicCategoryList(service.Endpoint(), &strings));
    EXPECT_EQ(strings, QStringList({"pop", "rock"}));
    // A call without arguments still sends one param, whose value has no typed element. An item
    // that is not a string fails the whole list.
    EXPECT_EQ(service.LastParams(), QStringList({QString()}));  // one empty param
    service.Set("getMusicCategoryList", Array({Str("pop"), Int(1)}));
    EXPECT_FALSE(getMusicCategoryList(service.Endpoint(), &strings));

    service.Set("getTunaroUpdateMessage", Array({Str("1.2"), Str("notes")}));
    ASSERT_TRUE(getTunaroUpdateMessage(service.Endpoint(), &strings));
    EXPECT_EQ(strings.size(), 2);

    service.Set("checkUserPassword", Array({Str("u1"), Str("key"), Str("sid"), Str("x")}));
    ASSERT_TRUE(checkUserPassword(service.Endpoint(), "me", "pw", &strings));
    EXPECT_EQ(strings.value(1), "key");
    EXPECT_EQ(service.LastParams(), QStringList({"string:me", "string:pw"}));
    // An answer that is not an array still returns true, but leaves the list empty.
    service.Set("checkUserEncryptPwd", Int(0));  // not an array: true, no strings
    ASSERT_TRUE(checkUserEncryptPwd(service.Endpoint(), "me", "stored", &strings));
    EXPECT_TRUE(strings.isEmpty());
}

TEST(ServiceApi, AlbumExchangeResults) {
    ServiceStub service;
    const QByteArray albums = "<?xml version='1.0'?><albums><album><name>A</name></album></albums>";
    QString document;
    struct AlbumsCase {
        QByteArray answer;
        int result;
    };
    // Traced: a base64 XML document gives 0, base64 "notLogin" gives 1, base64 that does not parse
    // as XML gives -1, and a plain string gives -1.
    for (const AlbumsCase &c : {AlbumsCase{Bytes(albums), 0}, AlbumsCase{Bytes("notLogin"), 1},
                                AlbumsCase{Bytes("<broken"), -1}, AlbumsCase{Str("x"), -1}}) {
        service.Set("getUserMusicAlbums", c.answer);
        EXPECT_EQ(getUserMusicAlbums(service.Endpoint(), "me", "key", &document), c.result)
            << c.answer.toStdString();
    }
    service.Set("getUserMusicAlbums", Bytes(albums));
    ASSERT_EQ(getUserMusicAlbums(service.Endpoint(), "me", "key", &document), 0);
    EXPECT_TRUE(document.contains("<album>"));
    const int calls = service.Calls();
    // A blank user returns 0 and makes no request.
    EXPECT_EQ(getUserMusicAlbums(service.Endpoint(), " ", "key", &document), 0);
    EXPECT_EQ(service.Calls(), calls);

    struct DownloadCase {
        QByteArray answer;
        int result;
    };
    QByteArray bytes;
    // "failed" gives -1, "nolist" -4 and "notLogin" 1; any other text, or an answer that is not
    // base64, gives -3.
    for (const DownloadCase &c :
         {DownloadCase{Bytes(albums), 0}, DownloadCase{Bytes("failed"), -1},
          DownloadCase{Bytes("nolist"), -4}, DownloadCase{Bytes("notLogin"), 1},
          DownloadCase{Bytes("other"), -3}, DownloadCase{Int(0), -3}}) {
        service.Set("downloadUserPlayLists", c.answer);
        EXPECT_EQ(downloadUserPlayLists(service.Endpoint(), "me", "key", &bytes), c.result)
            << c.answer.toStdString();
    }

    QTemporaryDir dir;
    const QString file = dir.filePath("playlist.xml");
    ASSERT_TRUE(WriteFileBytes(file, QByteArray(100, 'p')));
    service.Set("uploadUserPlayLists", Int(1));
    // The file's 100 bytes travel as a base64 third param. A missing file or an empty user returns
    // 0 without a request, and a string answer in place of an int gives -3.
    EXPECT_EQ(uploadUserPlayLists(service.Endpoint(), "me", "key", file), 1);
    const QStringList sent = service.LastParams();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[2].startsWith("base64:"));
    EXPECT_EQ(QByteArray::fromBase64(sent[2].mid(7).toLatin1()), QByteArray(100, 'p'));
    const int before = service.Calls();
    EXPECT_EQ(uploadUserPlayLists(service.Endpoint(), "me", "key", dir.filePath("none.xml")), 0);
    EXPECT_EQ(uploadUserPlayLists(service.Endpoint(), "", "key", file), 0);
    EXPECT_EQ(service.Calls(), before);
    service.Set("uploadUserPlayLists", Str("0"));
    EXPECT_EQ(uploadUserPlayLists(service.Endpoint(), "me", "key", file), -3);
}

TEST(ServiceApi, RecommendationListeningAndCrashReports) {
    ServiceStub service;
    service.Set("getRecommendMusicAnnonce", Struct({{"id", Int(12)},
                                                    {"title", Str("t")},
                                                    {"albumName", Str("al")},
                                                    {"imageUrl", Str("http://i")},
                                                    {"link", Str("http://l")},
                                                    {"description", Str("d")},
                                                    {"musicList", Array({Music("5")})}}));
    Recommendation rec;
    ASSERT_TRUE(getRecommendMusicAnnonce(service.Endpoint(), "11", &rec));
    EXPECT_EQ(rec.id, 12);
    EXPECT_EQ(rec.albumName, "al");
    EXPECT_EQ(Ids(rec.music), QStringList({"5"}));
    EXPECT_EQ(service.LastParams(), QStringList({"string:11"}));

    service.Set("addUserListeningSong", Int(0));
    EXPECT_EQ(addUserListeningSong(service.Endpoint(), "me", "key", "N", "A"), 0);
    EXPECT_EQ(service.LastParams(),
              QStringList({"string:me", "string:key", "string:N", "string:A"}));
    const int calls = service.Calls();
    // An empty key returns 0 without making a request.
    EXPECT_EQ(addUserListeningSong(service.Endpoint(), "me", "", "N", "A"), 0);
    EXPECT_EQ(service.Calls(), calls);

    QTemporaryDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.filePath("dump"), "core"));
    service.Set("reportCrashDetailWithDump", Int(4));
    // The four strings and the dump file make five params.
    EXPECT_EQ(
        reportCrashDetailWithDump(service.Endpoint(), {"a", "b", "c", "d"}, dir.filePath("dump")),
        4);
    EXPECT_EQ(service.LastParams().size(), 5);
}

// A fault (and a dead service) gives every call its failure result.
TEST(ServiceApi, FaultsAndAnAbsentServiceGiveTheFailureResults) {
    ServiceStub faulting;  // no answers set: every method faults
    // Port 9 is not the stub's, so calls to it get no service answer and add nothing to faulting's
    // count.
    const ServiceEndpoint dead{QStringLiteral("127.0.0.1"), 9};
    QTemporaryDir dir;
    const QString file = dir.filePath("f");
    ASSERT_TRUE(WriteFileBytes(file, "x"));
    for (const ServiceEndpoint &ep : {faulting.Endpoint(), dead}) {
        QByteArray bytes;
        QStringList strings;
        std::vector<ServiceMusic> music;
        std::vector<LrcSearchItem> items;
        P2spUrls urls;
        QString text;
        Recommendation rec;
        EXPECT_FALSE(getLrcContent(ep, "n", "a", "", &bytes));
        EXPECT_FALSE(searchMusicLrcList(ep, "n", "a", &items));
        EXPECT_FALSE(getMusicNavigatorList(ep, "u", 0, 1, &music));
        EXPECT_FALSE(getCategoryMusicNavigatorList(ep, "u", "c", 0, 1, &music));
        EXPECT_FALSE(getMusicCategoryList(ep, &strings));
        EXPECT_FALSE(getMusicListById(ep, {"a"}, {"b"}, &music));
        EXPECT_FALSE(getMusicListByAlbumId(ep, "a", "b", &music));
        EXPECT_FALSE(getMusicP2SPUrl(ep, "a", "n", &urls));
        EXPECT_FALSE(checkUserPassword(ep, "u", "p", &strings));
        EXPECT_FALSE(checkUserEncryptPwd(ep, "u", "p", &strings));
        EXPECT_EQ(getUserMusicAlbums(ep, "u", "k", &text), -1);
        EXPECT_EQ(uploadUserPlayLists(ep, "u", "k", file), -3);
        EXPECT_EQ(downloadUserPlayLists(ep, "u", "k", &bytes), -3);
        EXPECT_FALSE(getTunaroUpdateMessage(ep, &strings));
        EXPECT_FALSE(getRecommendMusicAnnonce(ep, "", &rec));
        EXPECT_EQ(reportErrorLrc(ep, "n", "a"), kServiceCallFailed);
        EXPECT_EQ(addUserListeningSong(ep, "u", "k", "n", "a"), kServiceCallFailed);
        EXPECT_EQ(reportCrashDetailWithDump(ep, {}, file), kServiceCallFailed);
    }
    // 18 is one request for each of the 18 calls above, which shows that each call reaches the
    // faulting service.
    EXPECT_EQ(faulting.Calls(), 18);
}

// A call runs on a worker: the owner's event loop keeps running while the
// service says nothing, the result arrives owned on the owner's thread, and
// cancelling ends a waiting call without delivering anything.
TEST(ServiceApi, CallsRunOnWorkersAndPostOwnedResults) {
    ServiceStub service;
    service.Set("getMusicCategoryList", Array({Str("pop")}));
    CWorkerThreads workers;
    std::unique_ptr<QStringList> delivered;
    QThread *deliveredOn = nullptr;
    const ServiceEndpoint ep = service.Endpoint();
    // The first lambda runs on a worker and receives the cancel flag, which is threaded into the
    // endpoint. Its return value is delivered to the second lambda as a unique_ptr.
    StartServiceCall(
        workers,
        [ep](const std::atomic<bool> &cancel) {
            ServiceEndpoint e = ep;
            e.cancel = &cancel;
            QStringList list;
            getMusicCategoryList(e, &list);
            return list;
        },
        [&](std::unique_ptr<QStringList> result) {
            delivered = std::move(result);
            deliveredOn = QThread::currentThread();
        });
    ASSERT_TRUE(WaitFor([&] { return delivered != nullptr; }, 15000));
    EXPECT_EQ(*delivered, QStringList({"pop"}));
    // The delivery ran on this test's thread, not on the worker.
    EXPECT_EQ(deliveredOn, QThread::currentThread());

    CHttpStub silent([](const StubRequest &, int) {
        StubReply reply;
        reply.mode = StubReply::Mode::Silent;
        return reply;
    });
    const ServiceEndpoint quiet{QStringLiteral("127.0.0.1"), silent.Port()};
    bool late = false;
    StartServiceCall(
        workers,
        [quiet](const std::atomic<bool> &cancel) {
            ServiceEndpoint e = quiet;
            e.cancel = &cancel;
            QStringList list;
            return getTunaroUpdateMessage(e, &list);
        },
        [&](std::unique_ptr<bool>) { late = true; });
    // Counting timer ticks while the silent call is pending shows that this thread's event loop
    // keeps running during the call.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    ASSERT_TRUE(WaitFor([&] { return silent.RequestCount() == 1 && ticks >= 5; }, 15000));
    QElapsedTimer cancelled;
    cancelled.start();
    workers.Cancel();
    EXPECT_TRUE(workers.WaitIdle(5000));
    EXPECT_LT(cancelled.elapsed(), 5000);
    // processEvents flushes any delivery already posted, so late still being false shows that the
    // cancelled call delivered nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
}
