// The player core's services answered by a local service stand-in, and the
// hand-over of the configured proxy to the HTTP layer.

#include "app/onlineservices.h"
#include "lyrics/lrcindex.h"
#include "net/httpsession.h"
#include "tests/common/httpstub.h"
#include "tests/common/testutil.h"
#include "xml/xmlparser.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Wraps text as an XML-RPC string value.
QByteArray Str(const QByteArray &text) {
    return "<value><string>" + text + "</string></value>";
}

// The url and lrc fields are made from the id, so for "42" the test expects "music/42" and
// "lrc/42". The duration is fixed at 215.
QByteArray MusicItem(const QByteArray &id) {
    return "<value><struct>"
           "<member><name>id</name>" +
           Str(id) +
           "</member>"
           "<member><name>name</name>" +
           Str("Song " + id) +
           "</member>"
           "<member><name>author</name>" +
           Str("Singer") +
           "</member>"
           "<member><name>url</name>" +
           Str("music/" + id) +
           "</member>"
           "<member><name>lrc</name>" +
           Str("lrc/" + id) +
           "</member>"
           "<member><name>duration</name><value><i4>215</i4></value></member>"
           "</struct></value>";
}

// Wraps already-encoded values in an XML-RPC array.
QByteArray ArrayOf(const QByteArray &values) {
    return "<value><array><data>" + values + "</data></array></value>";
}

// Answers the methods the core's services use; records the method names.
StubReply Answer(const StubRequest &request) {
    // Parses the request body and dispatches on its methodName.
    CXmlParser xml;
    xml.LoadBytes(request.body);
    const QString method = xml.GetChildText(xml.Root(), "methodName");
    // One address with length 4096, a wma flag and a true group flag. GetDownloadAddresses must
    // carry each of these over.
    if (method == "tunaro.getMusicP2SPUrl")
        return CHttpStub::Answer(
            "<value><struct>"
            "<member><name>isGroup</name><value><boolean>1</boolean></value></member>"
            "<member><name>urlList</name>" +
            ArrayOf(Str("http://a/1")) +
            "</member>"
            "<member><name>md5LengthList</name>" +
            ArrayOf("<value><i4>4096</i4></value>") +
            "</member>"
            "<member><name>isWmaList</name>" +
            ArrayOf("<value><boolean>1</boolean></value>") + "</member></struct></value>");
    // Both list methods answer the same two items, with ids 41 and 42.
    if (method == "tunaro.getMusicListById" || method == "tunaro.getMusicListByAlbumId")
        return CHttpStub::Answer(ArrayOf(MusicItem("41") + MusicItem("42")));
    // The lyric text is sent base64-encoded, so the file check below also shows that the services
    // decode it.
    if (method == "tunaro.getLrcContent")
        return CHttpStub::Answer("<value><base64>" + QByteArray("[00:01.00]la").toBase64() +
                                 "</base64></value>");
    if (method == "tunaro.addUserListeningSong")
        return CHttpStub::Answer("<value><i4>0</i4></value>");
    // Any other method gets a 404, which is how "tunaro.unknown" ends up with no entries.
    StubReply notFound;
    notFound.status = 404;
    return notFound;
}

}  // namespace

TEST(OnlineServices, AnswerTheCoresQuestionsFromTheService) {
    // The second argument of the handler is ignored.
    CHttpStub stub([](const StubRequest &request, int) { return Answer(request); });
    QTemporaryDir dir;
    CLrcIndex index(dir.filePath("lyrics.xml"), QString());
    // The services get the stub's address and port, the lyric and default folders, and the shared
    // lyric index.
    COnlineServices services({QStringLiteral("127.0.0.1"), stub.Port()}, dir.filePath("lrc"),
                             dir.filePath("default"), &index);

    MusicEntry track;
    track.name = "Song";
    track.author = "Singer";
    TrackDownloadAddresses addresses;
    ASSERT_TRUE(services.GetDownloadAddresses(track, addresses));
    EXPECT_EQ(addresses.urls, QStringList({"http://a/1"}));
    EXPECT_EQ(addresses.lengths, QList<qint64>({4096}));
    EXPECT_EQ(addresses.wmaFlags, QList<bool>({true}));
    EXPECT_TRUE(addresses.group);

    // Both methods get the same answer, so both must map the second item the same way.
    for (const QString method : {"tunaro.getMusicListById", "tunaro.getMusicListByAlbumId"}) {
        const auto entries = services.LookUpEntries(method, {"41", "42"}, {"x", "y"});
        ASSERT_EQ(entries.size(), 2U) << method.toStdString();
        EXPECT_EQ(entries[1]->id, "42");
        EXPECT_EQ(entries[1]->type, kEntryOnlineTrack);
        EXPECT_EQ(entries[1]->onlinePath, "music/42");
        EXPECT_EQ(entries[1]->onlineLrc, "lrc/42");
        EXPECT_EQ(entries[1]->durationSec, 215);
    }
    EXPECT_TRUE(services.LookUpEntries("tunaro.unknown", {"1"}, {"2"}).empty());

    // The lyric must be written under the lrc folder and filed in the index. The index key takes
    // the singer first, then the song.
    const QString path = services.FindLyric("Song", "Singer", "lrc/41", false);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(dir.filePath("lrc")));
    EXPECT_EQ(ReadFileBytes(path), "[00:01.00]la");
    QString filed;
    EXPECT_TRUE(index.Lookup(LyricKey("Singer", "Song"), &filed));
    EXPECT_EQ(filed, path);

    // No report until somebody is signed in.
    const int before = stub.RequestCount();
    services.ReportListening("Song", "Singer");
    EXPECT_EQ(stub.RequestCount(), before);
    // Once an account is set, a report sends exactly one request.
    services.SetAccount("me@site", "key");
    EXPECT_EQ(services.SignedInAccount(), "me@site");
    services.ReportListening("Song", "Singer");
    EXPECT_EQ(stub.RequestCount(), before + 1);
}

// No stub is started for port 9, so every call below runs into a failed connection.
TEST(OnlineServices, AnAbsentServiceGivesNoAnswers) {
    QTemporaryDir dir;
    CLrcIndex index(dir.filePath("lyrics.xml"), QString());
    COnlineServices services({QStringLiteral("127.0.0.1"), 9}, dir.filePath("lrc"), QString(),
                             &index);
    MusicEntry track;
    track.name = "Song";
    track.author = "Singer";
    TrackDownloadAddresses addresses;
    EXPECT_FALSE(services.GetDownloadAddresses(track, addresses));
    EXPECT_TRUE(services.FindLyric("Song", "Singer", "", true).isEmpty());
    EXPECT_TRUE(services.LookUpEntries("tunaro.getMusicListById", {"1"}, {"2"}).empty());
    // A failed lookup writes no lyric file.
    EXPECT_TRUE(QDir(dir.filePath("lrc")).isEmpty());
}

TEST(OnlineServices, AppliedSettingsHandTheProxyToTheHttpLayer) {
    QTemporaryDir dir;
    PathEnvironment env;
    env.home = dir.filePath("home");
    // The core takes ownership of the config, but the raw pointer kept beside it lets the test
    // change fields afterwards.
    auto config =
        std::make_unique<AppConfig>(ComputeAppPaths(dir.filePath("install/QvTunaro"), env, true));
    AppConfig *settings = config.get();
    PlayerCore core(std::move(config), nullptr, nullptr, nullptr);
    settings->proxyType = 3;
    settings->proxyServer = "proxy.example";
    settings->proxyPort = 8080;
    settings->proxyUser = "u";
    settings->proxyPass = "p";
    // The fields are set first and then broadcast. GetProxyDefaults must show all five values
    // afterwards.
    core.Broadcast(PlayerEvent(PlayerEventSettingsChanged));
    ProxyDefaults applied = GetProxyDefaults();
    EXPECT_EQ(applied.type, 3);
    EXPECT_EQ(applied.host, "proxy.example");
    EXPECT_EQ(applied.port, 8080);
    EXPECT_EQ(applied.user, "u");
    EXPECT_EQ(applied.password, "p");

    // A second broadcast must apply the changed type again.
    settings->proxyType = 1;
    core.Broadcast(PlayerEvent(PlayerEventSettingsChanged));
    EXPECT_EQ(GetProxyDefaults().type, 1);
    // The proxy defaults are set through free functions, so they are reset so that later tests
    // start without a proxy.
    SetProxyDefaults(ProxyDefaults());
}
