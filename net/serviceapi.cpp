/*
 * Turns each call of the music service into one XML-RPC request and reads its answer into the
 * player's types. Every public function builds its parameter array and passes it to CallService,
 * which makes a fresh client with that call's time-outs and the endpoint's cancel flag. A few
 * shared readers then check the answer's shape and share one result type per call: lists of music,
 * lists of strings, integers or raw bytes. Every CXmlRpcException is caught inside the public
 * function and becomes false or a failure code, so callers never see a throw. The output parameter
 * is assigned only once the whole answer has been read, so a failed call leaves it unchanged.
 */
#include "net/serviceapi.h"

#include "net/xmlrpc.h"
#include "platform/codepage.h"
#include "platform/regularfile.h"
#include "xml/xmlparser.h"

#include <ctime>
#include <random>

namespace {

// Time-outs in milliseconds; the upload waits ten seconds longer for the answer than it allows for
// sending the file.
constexpr int kShortTimeoutMs = 10 * 1000;
constexpr int kListTimeoutMs = 30 * 1000;
constexpr int kAlbumsTimeoutMs = 180 * 1000;
constexpr int kUploadReceiveTimeoutMs = 310 * 1000;
constexpr int kUploadSendTimeoutMs = 300 * 1000;
constexpr int kDownloadTimeoutMs = 300 * 1000;
constexpr int kLrcSearchLimit = 8;
// Files sent to the service are read up to this size.
constexpr qint64 kMaxUploadBytes = 64LL * 1024 * 1024;

// The common frame: a client for the endpoint with the call's time-outs,
// the parameters as an array (a none value for a call without any).
bool CallService(const ServiceEndpoint &ep, const char *method, const XmlRpcValue &params,
                 int receiveTimeoutMs, XmlRpcValue &result, int sendTimeoutMs = 0) {
    // A new client per call, so no settings or state carry over from one call to the next.
    CXmlRpcClient client(ep.host, QLatin1String(ServiceEndpoint::kPath), ep.port);
    client.Settings().receiveTimeoutMs = receiveTimeoutMs;
    // At zero the client keeps its own send time-out; only the upload passes a value.
    if (sendTimeoutMs > 0)
        client.Settings().sendTimeoutMs = sendTimeoutMs;
    client.SetCancelFlag(ep.cancel);
    // Every service method is sent with the "tunaro." prefix, so "getMusicCategoryList" goes out
    // as "tunaro.getMusicCategoryList".
    return client.Call(QStringLiteral("tunaro.") + QLatin1String(method), params, result);
}

bool Blank(const QString &text) {
    // Text of spaces only counts as blank, so "  " fails the checks that call this.
    return text.trimmed().isEmpty();
}

// Throws rather than returning, so a wrongly shaped answer unwinds to the catch of the public
// function.
void RequireArray(const XmlRpcValue &value) {
    if (value.GetKind() != XmlRpcValue::Array)
        throw CXmlRpcException(QStringLiteral("excepted array type"));
}

ServiceMusic ReadMusic(const XmlRpcValue &item) {
    ServiceMusic music;
    music.id = item.Member(QStringLiteral("id")).AsString();
    music.name = item.Member(QStringLiteral("name")).AsString();
    music.author = item.Member(QStringLiteral("author")).AsString();
    music.url = item.Member(QStringLiteral("url")).AsString();
    music.lrc = item.Member(QStringLiteral("lrc")).AsString();
    music.duration = item.Member(QStringLiteral("duration")).AsInt();
    return music;
}

// An array of music structs; elements that are not structs are skipped, and
// one bad struct fails the whole list.
std::vector<ServiceMusic> ReadMusicList(const XmlRpcValue &list) {
    RequireArray(list);
    std::vector<ServiceMusic> music;
    for (int i = 0; i < list.Size(); ++i) {
        // Only struct elements are read; a number or string in the list is dropped without failing
        // it.
        if (list[i].GetKind() == XmlRpcValue::Struct)
            music.push_back(ReadMusic(list[i]));
    }
    return music;
}

QStringList ReadStrings(const XmlRpcValue &list) {
    RequireArray(list);
    QStringList strings;
    for (int i = 0; i < list.Size(); ++i)
        strings << list[i].AsString();
    return strings;
}

// The service's order is shuffled so that repeated requests look fresh:
// each position j swaps with one of the positions after it, chosen from 127
// fractions of the remaining count.
void Shuffle(std::vector<ServiceMusic> &music) {
    // Seeded with the clock in seconds, so two shuffles of the same list within one second give
    // the same order.
    std::minstd_rand random(static_cast<unsigned>(std::time(nullptr)));
    const size_t n = music.size();
    for (size_t j = 0; j < n; ++j) {
        const unsigned draw = random() % 32768U;  // the C runtime's range
        // The fraction (draw % 127) / 127 is at most 126/127, so k stays below n - j and j + k is
        // always a valid index. For example, with n = 5, j = 0 and draw % 127 = 100, k = floor(100
        // / 127 * 5) = 3 and positions 0 and 3 swap. At the last position n - j is 1, so k is 0
        // and nothing moves.
        const auto k = static_cast<size_t>((draw % 127) / 127.0 * static_cast<double>(n - j));
        std::swap(music[j], music[j + k]);
    }
}

bool NavigatorCall(const ServiceEndpoint &ep, const char *method, const XmlRpcValue &params,
                   std::vector<ServiceMusic> *music) {
    try {
        XmlRpcValue result;
        if (!CallService(ep, method, params, kListTimeoutMs, result))
            return false;
        std::vector<ServiceMusic> list = ReadMusicList(result);
        // Only the navigator lists are shuffled; MusicListCall keeps the service's order.
        Shuffle(list);
        *music = std::move(list);
        return true;
    } catch (const CXmlRpcException &) {
        return false;
    }
}

bool MusicListCall(const ServiceEndpoint &ep, const char *method, const XmlRpcValue &params,
                   std::vector<ServiceMusic> *music) {
    try {
        XmlRpcValue result;
        if (!CallService(ep, method, params, kShortTimeoutMs, result))
            return false;
        *music = ReadMusicList(result);
        return true;
    } catch (const CXmlRpcException &) {
        return false;
    }
}

bool StringListCall(const ServiceEndpoint &ep, const char *method, const XmlRpcValue &params,
                    int timeoutMs, bool nonArrayIsEmpty, QStringList *strings) {
    try {
        XmlRpcValue result;
        if (!CallService(ep, method, params, timeoutMs, result))
            return false;
        // With nonArrayIsEmpty set, a struct or scalar answer counts as success with no strings
        // instead of a failure. The password checks use this.
        if (nonArrayIsEmpty && result.GetKind() != XmlRpcValue::Array) {
            strings->clear();
            return true;
        }
        *strings = ReadStrings(result);
        return true;
    } catch (const CXmlRpcException &) {
        return false;
    }
}

int IntegerCall(const ServiceEndpoint &ep, const char *method, const XmlRpcValue &params,
                int failure, int receiveTimeoutMs = kShortTimeoutMs, int sendTimeoutMs = 0) {
    try {
        XmlRpcValue result;
        if (!CallService(ep, method, params, receiveTimeoutMs, result, sendTimeoutMs))
            return failure;
        // AsInt may throw on a value of another kind; that also ends in the failure value.
        return result.AsInt();
    } catch (const CXmlRpcException &) {
        return failure;
    }
}

// The answer's bytes, or a throw when the answer is not base64.
QByteArray BytesCall(const ServiceEndpoint &ep, const char *method, const XmlRpcValue &params,
                     int timeoutMs, bool *ok) {
    // Does not catch; each caller wraps this in its own try.
    XmlRpcValue result;
    *ok = CallService(ep, method, params, timeoutMs, result);
    return *ok ? result.AsBytes() : QByteArray();
}

XmlRpcValue AccountParams(const QString &account, const QString &key) {
    XmlRpcValue params;
    // A two-element array also used for pairs that are not account and key, such as author and
    // name.
    params[0] = account;
    params[1] = key;
    return params;
}

}  // namespace

bool getLrcContent(const ServiceEndpoint &ep, const QString &name, const QString &author,
                   const QString &onlineLrc, QByteArray *lrc) {
    if (Blank(name))
        return false;
    QString sentName = name;
    QString sentAuthor = author;
    // When no author is given, a name such as "Foo - Bar" is split into author "Foo" and title
    // "Bar". A third piece ("A - B - C") is dropped, and a name without a dash is sent with an
    // empty author.
    if (Blank(author)) {
        // "Artist - Title" names carry the author themselves.
        const QStringList pieces = name.split('-', Qt::SkipEmptyParts);
        if (pieces.size() >= 2) {
            sentName = pieces[1].trimmed();
            sentAuthor = pieces[0].trimmed();
        } else {
            sentAuthor.clear();
        }
    }
    XmlRpcValue params;
    // Name and author are lower-cased before sending; the online lyric reference is sent as it
    // stands.
    params[0] = sentName.toLower();
    params[1] = sentAuthor.toLower();
    params[2] = onlineLrc;
    try {
        bool ok = false;
        QByteArray bytes = BytesCall(ep, "getLrcContent", params, kShortTimeoutMs, &ok);
        if (ok)
            *lrc = std::move(bytes);
        return ok;
    } catch (const CXmlRpcException &) {
        return false;
    }
}

bool searchMusicLrcList(const ServiceEndpoint &ep, const QString &name, const QString &author,
                        std::vector<LrcSearchItem> *items) {
    XmlRpcValue params;
    params[0] = name.toLower();
    params[1] = author.toLower();
    // The service is asked for at most kLrcSearchLimit (8) matches.
    params[2] = kLrcSearchLimit;
    try {
        XmlRpcValue result;
        if (!CallService(ep, "searchMusicLrcList", params, kShortTimeoutMs, result))
            return false;
        RequireArray(result);
        std::vector<LrcSearchItem> found;
        for (int i = 0; i < result.Size(); ++i) {
            const XmlRpcValue &item = result[i];
            // Entries that are not structs are skipped, as in ReadMusicList.
            if (item.GetKind() != XmlRpcValue::Struct)
                continue;
            found.push_back({item.Member(QStringLiteral("name")).AsString(),
                             item.Member(QStringLiteral("author")).AsString(),
                             item.Member(QStringLiteral("path")).AsString()});
        }
        *items = std::move(found);
        return true;
    } catch (const CXmlRpcException &) {
        return false;
    }
}

bool getMusicNavigatorList(const ServiceEndpoint &ep, const QString &account, int held, int wanted,
                           std::vector<ServiceMusic> *music) {
    XmlRpcValue params;
    params[0] = account;
    // held and wanted go to the service unchanged; their meaning is not checked here.
    params[1] = held;
    params[2] = wanted;
    return NavigatorCall(ep, "getMusicNavigatorList", params, music);
}

bool getCategoryMusicNavigatorList(const ServiceEndpoint &ep, const QString &account,
                                   const QString &category, int held, int wanted,
                                   std::vector<ServiceMusic> *music) {
    XmlRpcValue params;
    params[0] = account;
    params[1] = category;
    params[2] = held;
    params[3] = wanted;
    return NavigatorCall(ep, "getCategoryMusicNavigatorList", params, music);
}

bool getMusicCategoryList(const ServiceEndpoint &ep, QStringList *categories) {
    return StringListCall(ep, "getMusicCategoryList", XmlRpcValue(), kListTimeoutMs, false,
                          categories);
}

bool getMusicListById(const ServiceEndpoint &ep, const QStringList &first,
                      const QStringList &second, std::vector<ServiceMusic> *music) {
    // The two lists are sent as two parallel arrays, so they must be non-empty and of equal
    // length. For example, three ids need three partner values.
    if (first.isEmpty() || first.size() != second.size())
        return false;
    XmlRpcValue params;
    for (int i = 0; i < first.size(); ++i) {
        // Indexing into params[0] builds a nested array: the first parameter holds every element
        // of first, the second every element of second.
        params[0][i] = first[i];
        params[1][i] = second[i];
    }
    return MusicListCall(ep, "getMusicListById", params, music);
}

bool getMusicListByAlbumId(const ServiceEndpoint &ep, const QString &first, const QString &second,
                           std::vector<ServiceMusic> *music) {
    return MusicListCall(ep, "getMusicListByAlbumId", AccountParams(first, second), music);
}

bool getMusicP2SPUrl(const ServiceEndpoint &ep, const QString &author, const QString &name,
                     P2spUrls *urls) {
    if (Blank(author) || Blank(name) || !urls)
        return false;
    try {
        XmlRpcValue result;
        // Author goes first and name second, both lower-cased.
        if (!CallService(ep, "getMusicP2SPUrl", AccountParams(author.toLower(), name.toLower()),
                         kShortTimeoutMs, result))
            return false;
        P2spUrls answer;
        answer.isGroup = result.Member(QStringLiteral("isGroup")).AsBool();
        const XmlRpcValue &list = result.Member(QStringLiteral("urlList"));
        const XmlRpcValue &lengths = result.Member(QStringLiteral("md5LengthList"));
        const XmlRpcValue &wma = result.Member(QStringLiteral("isWmaList"));
        // All three lists must be arrays or the call fails. Each is then read at its own length,
        // so the three counts are not compared.
        for (const XmlRpcValue *array : {&list, &lengths, &wma}) {
            if (array->GetKind() != XmlRpcValue::Array)
                return false;
        }
        answer.urls = ReadStrings(list);
        for (int i = 0; i < lengths.Size(); ++i)
            answer.md5Lengths << lengths[i].AsInt();
        for (int i = 0; i < wma.Size(); ++i)
            answer.isWma << wma[i].AsBool();
        *urls = std::move(answer);
        return true;
    } catch (const CXmlRpcException &) {
        return false;
    }
}

bool checkUserPassword(const ServiceEndpoint &ep, const QString &account, const QString &password,
                       QStringList *answer) {
    return StringListCall(ep, "checkUserPassword", AccountParams(account, password),
                          kShortTimeoutMs, true, answer);
}

bool checkUserEncryptPwd(const ServiceEndpoint &ep, const QString &account,
                         const QString &storedPassword, QStringList *answer) {
    return StringListCall(ep, "checkUserEncryptPwd", AccountParams(account, storedPassword),
                          kShortTimeoutMs, true, answer);
}

int getUserMusicAlbums(const ServiceEndpoint &ep, const QString &account, const QString &key,
                       QString *albumsDocument) {
    // No account returns 0, the success code, with an empty document and no request.
    if (Blank(account)) {
        albumsDocument->clear();
        return 0;
    }
    try {
        bool ok = false;
        const QByteArray bytes =
            BytesCall(ep, "getUserMusicAlbums", AccountParams(account, key), kAlbumsTimeoutMs, &ok);
        if (!ok)
            return kAlbumsFailed;
        const QString text = DecodeCodePage(bytes);
        // The service answers with the bare word "notLogin" instead of a document when the key is
        // not accepted.
        if (text == QLatin1String("notLogin"))
            return kAlbumsNotSignedIn;
        CXmlParser xml;
        // The text is parsed only to check that it is well-formed XML; the parser is dropped and
        // the text itself is returned.
        if (!xml.LoadXml(text))
            return kAlbumsFailed;
        *albumsDocument = text;
        return 0;
    } catch (const CXmlRpcException &) {
        return kAlbumsFailed;
    }
}

int uploadUserPlayLists(const ServiceEndpoint &ep, const QString &account, const QString &key,
                        const QString &playListFile) {
    // A blank account or an unreadable file also returns 0, so 0 does not prove that anything was
    // sent.
    if (Blank(account))
        return 0;
    const std::optional<QByteArray> bytes = ReadRegularFile(playListFile, kMaxUploadBytes);
    if (!bytes)
        return 0;  // nothing to upload
    XmlRpcValue params = AccountParams(account, key);
    // The file's bytes go as the third parameter, after account and key.
    params[2] = *bytes;
    return IntegerCall(ep, "uploadUserPlayLists", params, kPlayListsFailed, kUploadReceiveTimeoutMs,
                       kUploadSendTimeoutMs);
}

int downloadUserPlayLists(const ServiceEndpoint &ep, const QString &account, const QString &key,
                          QByteArray *document) {
    try {
        bool ok = false;
        QByteArray bytes = BytesCall(ep, "downloadUserPlayLists", AccountParams(account, key),
                                     kDownloadTimeoutMs, &ok);
        if (!ok)
            return kPlayListsFailed;
        const QString text = QString::fromUtf8(bytes);
        CXmlParser xml;
        // The XML check comes before the marker words, so any well-formed document counts as the
        // play lists. On success the raw bytes are kept, not the decoded text.
        if (xml.LoadXml(text)) {
            *document = std::move(bytes);
            return 0;
        }
        if (text == QLatin1String("failed"))
            return kPlayListsNotFound;
        if (text == QLatin1String("nolist"))
            return kPlayListsNone;
        // A refused sign-in is reported as 1, unlike the named codes above.
        if (text == QLatin1String("notLogin"))
            return 1;
        return kPlayListsFailed;
    } catch (const CXmlRpcException &) {
        return kPlayListsFailed;
    }
}

bool getTunaroUpdateMessage(const ServiceEndpoint &ep, QStringList *lines) {
    return StringListCall(ep, "getTunaroUpdateMessage", XmlRpcValue(), kShortTimeoutMs, false,
                          lines);
}

bool getRecommendMusicAnnonce(const ServiceEndpoint &ep, const QString &lastId,
                              Recommendation *recommendation) {
    XmlRpcValue params;
    params[0] = lastId;
    try {
        XmlRpcValue result;
        if (!CallService(ep, "getRecommendMusicAnnonce", params, kShortTimeoutMs, result))
            return false;
        Recommendation answer;
        answer.id = result.Member(QStringLiteral("id")).AsInt();
        answer.title = result.Member(QStringLiteral("title")).AsString();
        answer.albumName = result.Member(QStringLiteral("albumName")).AsString();
        answer.imageUrl = result.Member(QStringLiteral("imageUrl")).AsString();
        answer.link = result.Member(QStringLiteral("link")).AsString();
        answer.description = result.Member(QStringLiteral("description")).AsString();
        // musicList must be an array; anything else throws and fails the whole recommendation.
        answer.music = ReadMusicList(result.Member(QStringLiteral("musicList")));
        *recommendation = std::move(answer);
        return true;
    } catch (const CXmlRpcException &) {
        return false;
    }
}

int reportErrorLrc(const ServiceEndpoint &ep, const QString &name, const QString &author) {
    // An empty name returns 0 without a request, while a failed request returns
    // kServiceCallFailed.
    if (name.isEmpty())
        return 0;
    return IntegerCall(ep, "reportErrorLrc", AccountParams(name, author), kServiceCallFailed);
}

int addUserListeningSong(const ServiceEndpoint &ep, const QString &account, const QString &key,
                         const QString &name, const QString &author) {
    // Without both account and key the listening record is skipped and 0 is returned.
    if (account.isEmpty() || key.isEmpty())
        return 0;
    XmlRpcValue params = AccountParams(account, key);
    params[2] = name;
    params[3] = author;
    return IntegerCall(ep, "addUserListeningSong", params, kServiceCallFailed);
}

int reportCrashDetailWithDump(const ServiceEndpoint &ep, const QStringList &fourStrings,
                              const QString &dumpFile) {
    // Unlike the play-list upload, an unreadable dump counts as a failure.
    const std::optional<QByteArray> dump = ReadRegularFile(dumpFile, kMaxUploadBytes);
    if (!dump)
        return kServiceCallFailed;
    XmlRpcValue params;
    for (int i = 0; i < 4; ++i)
        params[i] = fourStrings.value(i);
    params[4] = *dump;
    return IntegerCall(ep, "reportCrashDetailWithDump", params, kServiceCallFailed);
}
