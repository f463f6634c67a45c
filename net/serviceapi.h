#pragma once
// The service's eighteen XML-RPC methods ("tunaro." + the function's name),
// one function each. A function builds a CXmlRpcClient for the endpoint,
// sends its parameters in order, checks the answer's shape and converts it;
// any failure (transport, fault, wrong shape) gives the function's failure
// result. Nothing is shown to the user and nothing is retried.
//
// Threads: every function blocks for up to its receive time-out, so it runs
// on a worker: StartServiceCall below runs one on a job of the caller's
// CWorkerThreads and hands the owned result back on the caller's thread.

#include "net/httpsession.h"
#include "platform/workerthreads.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <type_traits>
#include <vector>

// Where the service answers, and the flag that ends a call early.
struct ServiceEndpoint {
    static constexpr const char *kPath = "/s/xmlrpc/tn.s";
    QString host;
    int port = 80;
    CHttpSession::CancelFlag cancel = nullptr;
};

// One music item of an answer (kind online once it becomes an entry).
struct ServiceMusic {
    QString id;
    QString name;
    QString author;
    QString url;  // the entry's online path
    QString lrc;  // the entry's online lyric reference
    int duration = 0;
};

struct LrcSearchItem {
    QString name;
    QString author;
    QString path;
};

// Where a track can be downloaded from.
struct P2spUrls {
    bool isGroup = false;
    QStringList urls;
    QList<int> md5Lengths;
    QList<bool> isWma;
};

struct Recommendation {
    int id = 0;
    QString title;
    QString albumName;
    QString imageUrl;
    QString link;
    QString description;
    std::vector<ServiceMusic> music;
};

// Failure results of the calls that answer an integer.
constexpr int kServiceCallFailed = -1;
constexpr int kAlbumsFailed = -1;
constexpr int kAlbumsNotSignedIn = 1;
constexpr int kPlayListsFailed = -3;
constexpr int kPlayListsNotFound = -1;  // the service answered "failed"
constexpr int kPlayListsNone = -4;      // the service answered "nolist"

bool getLrcContent(const ServiceEndpoint &ep, const QString &name, const QString &author,
                   const QString &onlineLrc, QByteArray *lrc);
bool searchMusicLrcList(const ServiceEndpoint &ep, const QString &name, const QString &author,
                        std::vector<LrcSearchItem> *items);
// The entries come back shuffled.
bool getMusicNavigatorList(const ServiceEndpoint &ep, const QString &account, int held, int wanted,
                           std::vector<ServiceMusic> *music);
bool getCategoryMusicNavigatorList(const ServiceEndpoint &ep, const QString &account,
                                   const QString &category, int held, int wanted,
                                   std::vector<ServiceMusic> *music);
bool getMusicCategoryList(const ServiceEndpoint &ep, QStringList *categories);
// first and second are parallel lists of equal, non-zero length.
bool getMusicListById(const ServiceEndpoint &ep, const QStringList &first,
                      const QStringList &second, std::vector<ServiceMusic> *music);
bool getMusicListByAlbumId(const ServiceEndpoint &ep, const QString &first, const QString &second,
                           std::vector<ServiceMusic> *music);
bool getMusicP2SPUrl(const ServiceEndpoint &ep, const QString &author, const QString &name,
                     P2spUrls *urls);
bool checkUserPassword(const ServiceEndpoint &ep, const QString &account, const QString &password,
                       QStringList *answer);
bool checkUserEncryptPwd(const ServiceEndpoint &ep, const QString &account,
                         const QString &storedPassword, QStringList *answer);
// 0 with the albums document's text, kAlbumsNotSignedIn, or kAlbumsFailed.
// A blank account gives 0 and no document without a call.
int getUserMusicAlbums(const ServiceEndpoint &ep, const QString &account, const QString &key,
                       QString *albumsDocument);
// The answered integer (0 success, 1 sign-in not valid); 0 without a call
// for a blank account or a missing file; kPlayListsFailed for any failure.
int uploadUserPlayLists(const ServiceEndpoint &ep, const QString &account, const QString &key,
                        const QString &playListFile);
// 0 with the bytes of an XML document, kPlayListsNotFound, kPlayListsNone,
// 1 when not signed in, kPlayListsFailed otherwise.
int downloadUserPlayLists(const ServiceEndpoint &ep, const QString &account, const QString &key,
                          QByteArray *document);
bool getTunaroUpdateMessage(const ServiceEndpoint &ep, QStringList *lines);
bool getRecommendMusicAnnonce(const ServiceEndpoint &ep, const QString &lastId,
                              Recommendation *recommendation);
// The answered integer; 0 for an empty name; kServiceCallFailed on failure.
int reportErrorLrc(const ServiceEndpoint &ep, const QString &name, const QString &author);
// The answered integer; 0 without a call when account or key is empty;
// kServiceCallFailed on failure.
int addUserListeningSong(const ServiceEndpoint &ep, const QString &account, const QString &key,
                         const QString &name, const QString &author);
// The answered integer; kServiceCallFailed on failure (or a dump that
// cannot be read).
int reportCrashDetailWithDump(const ServiceEndpoint &ep, const QStringList &fourStrings,
                              const QString &dumpFile);

// Runs call (callable with the job's cancel flag, returning a result by
// value) on a job of workers, then hands the result, owned, to deliver
// (callable with std::unique_ptr<Result>) on the thread that owns workers. A
// cancelled job delivers nothing; so does one whose owner is gone. call must
// not capture the owner (it may outlive it); deliver may.
template <class Call, class Deliver>
void StartServiceCall(CWorkerThreads &workers, Call call, Deliver deliver) {
    using Result = std::invoke_result_t<Call &, const std::atomic<bool> &>;
    workers.Start([call = std::move(call), deliver = std::move(deliver)](CWorkerJob &job) mutable {
        auto result = std::make_unique<Result>(call(job.CancelFlag()));
        if (job.Cancelled())
            return;
        job.Post([deliver, result = std::move(result)]() mutable { deliver(std::move(result)); });
    });
}
