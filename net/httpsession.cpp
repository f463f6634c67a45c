/*
 * Runs HTTP requests through libcurl, with the body going into memory, into a file, or nowhere
 * (status check only). Each public call checks host and port, fills an Exchange with URL, headers,
 * body and target, and hands it to Perform. Perform takes the proxy from the request's own
 * settings or from the process-wide defaults guarded by g_proxyLock, and runs PerformOnce at most
 * twice. PerformOnce sets up one easy handle whose callbacks record in a Transfer why a transfer
 * stopped, so that only a transport error gets retried. CacheUrl builds on DownloadUrl, using a
 * file name taken from the URL.
 */
#include "net/httpsession.h"

#include "net/downloadbridge.h"
#include "platform/network.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

// Given to libcurl as CURLOPT_BUFFERSIZE, the preferred size of the chunks OnBody receives, so a
// cancel is noticed between small chunks.
constexpr long kReadBlockBytes = 1024;

std::mutex g_proxyLock;
ProxyDefaults g_proxyDefaults;  // guarded by g_proxyLock

void InitCurl() {
    static std::once_flag once;
    // call_once runs the global set-up a single time, even when several threads make their first
    // request together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where the body of an answer goes, and what the transfer callbacks check.
struct Transfer {
    CURL *curl = nullptr;
    CHttpSession::CancelFlag cancel = nullptr;
    QByteArray *response = nullptr;  // memory target, or
    // File target (opened only once a 200 answer arrives, so a failed
    // request leaves an existing file alone), or neither (status only).
    QFile *file = nullptr;
    qint64 maxBodyBytes = 0;
    qint64 received = 0;
    // Why the transfer was stopped on purpose; such a stop is never retried.
    bool cancelled = false;
    bool refused = false;  // wrong status, body too long or the file failed

    bool Cancelled() const { return cancel && cancel->load(); }
    // The file is opened on the first write, or after an empty 200 answer; Truncate empties an
    // older file of the same name.
    bool FileReady() {
        return file->isOpen() || file->open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
};

// Returning fewer bytes than were given (0 here) makes libcurl stop with a write error; the
// cancelled or refused flag set just before tells PerformOnce that the stop was on purpose.
size_t OnBody(char *data, size_t size, size_t count, void *user) {
    auto *t = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    if (t->Cancelled()) {
        t->cancelled = true;
        return 0;
    }
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    // For a status-only exchange both targets are null, so the first body chunk ends the transfer
    // and PerformOnce judges it by the status alone.
    if (status != 200 || (!t->response && !t->file)) {
        // Another status fails without its body; a status check needs none.
        t->refused = true;
        return 0;
    }
    t->received += static_cast<qint64>(bytes);
    // A maxBodyBytes of 0 or less means no limit; with a limit of 1000, a first chunk of 1024
    // bytes already exceeds it and nothing of it is stored.
    if (t->maxBodyBytes > 0 && t->received > t->maxBodyBytes) {
        t->refused = true;
        return 0;
    }
    if (t->response) {
        t->response->append(data, static_cast<qsizetype>(bytes));
    } else if (!t->FileReady() ||
               t->file->write(data, static_cast<qint64>(bytes)) != static_cast<qint64>(bytes)) {
        t->refused = true;
        return 0;
    }
    return bytes;
}

// Lets a cancel end a request that is still waiting for the server.
int OnProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto *t = static_cast<Transfer *>(user);
    // A nonzero return aborts the transfer; libcurl calls this callback even while no body data
    // flows, which lets a cancel reach a stalled request.
    if (t->Cancelled()) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

struct CurlDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

QString HostForUrl(const QString &host) {
    // IPv6 literals contain ':' and need brackets in a URL: ::1 becomes [::1], so that [::1]:8080
    // keeps the port apart.
    return host.contains(':') ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

// The proxy this request goes through: from its own settings or the
// process-wide defaults.
ProxyDefaults EffectiveProxy(const ConnectionSettings &settings) {
    if (!settings.useOwnProxy)
        return GetProxyDefaults();
    ProxyDefaults p;
    p.type = settings.proxyType;
    p.host = settings.proxyHost;
    p.port = std::max(settings.proxyPort, 0);
    p.user = settings.proxyUser;
    p.password = settings.proxyPassword;
    return p;
}

void ApplyProxy(CURL *curl, const ProxyDefaults &proxy) {
    QString host = proxy.host;
    int port = proxy.port;
    QString bypass;
    // Type 2 reads host, port and bypass list from the environment on every request, while user
    // and password still come from proxy.
    if (proxy.type == 2) {
        const SystemProxySetting system = CHttpSession::ReadSystemProxy();
        host = system.host;
        port = system.port;
        bypass = system.bypass;
    }
    // Type 1, any other type, or type 2 or 3 without a host connects directly.
    const bool viaProxy = (proxy.type == 2 || proxy.type == 3) && !host.isEmpty();
    // An empty proxy also keeps libcurl from taking one from the environment
    // on its own: direct means direct.
    const QByteArray address =
        viaProxy ? QStringLiteral("http://%1:%2").arg(HostForUrl(host)).arg(port).toUtf8()
                 : QByteArray("");
    curl_easy_setopt(curl, CURLOPT_PROXY, address.constData());
    if (!viaProxy)
        return;
    if (!bypass.isEmpty())
        curl_easy_setopt(curl, CURLOPT_NOPROXY, bypass.toUtf8().constData());
    if (!proxy.user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.toUtf8().constData());
    }
}

void ApplyTimeouts(CURL *curl, const ConnectionSettings &s) {
    if (s.connectTimeoutMs > 0)
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeoutMs));
    long totalMs = 0;
    // Adds up only the positive parts: connect 5000, send 0 and receive 10000 give 15000 ms for
    // the whole exchange.
    for (int ms : {s.connectTimeoutMs, s.sendTimeoutMs, s.receiveTimeoutMs})
        totalMs += ms > 0 ? ms : 0;
    // A slow drip still ends: the whole exchange has the sum of its parts.
    if (s.receiveTimeoutMs > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalMs);
    // Aborts when less than 1 byte per second flows for the receive time, rounded up to whole
    // seconds: 1500 ms gives 2 s, 1 ms gives 1 s.
    if (s.receiveTimeoutMs > 0) {
        // Nothing at all for the receive time-out: the server is gone.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(std::max(1, (s.receiveTimeoutMs + 999) / 1000)));
    }
}

curl_slist *HeaderList(const QByteArray &headers) {
    curl_slist *list = nullptr;
    // Splitting on '\n' and trimming also drops the '\r' of the header texts below, so each header
    // reaches libcurl once and without its line end; blank lines are skipped.
    for (const QByteArray &line : headers.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            list = curl_slist_append(list, trimmed.constData());
    }
    // The body goes out at once, without waiting for "100 Continue".
    return curl_slist_append(list, "Expect:");
}

enum class Target { Memory, File, StatusOnly };

struct Exchange {
    const ConnectionSettings *settings = nullptr;
    QByteArray url;
    bool post = false;
    const QByteArray *headers = nullptr;  // null: no extra headers at all
    const QByteArray *body = nullptr;
    Target target = Target::Memory;
    QByteArray *response = nullptr;
    QString filePath;
    CHttpSession::CancelFlag cancel = nullptr;
};

enum class Outcome { Ok, Failed, TransportError };

Outcome PerformOnce(const Exchange &x, const ProxyDefaults &proxy) {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return Outcome::Failed;
    CURL *c = curl.get();
    // The QFile exists for every target, but it is only opened through FileReady, when t.file
    // points to it.
    QFile file(x.filePath);
    Transfer t;
    t.curl = c;
    t.cancel = x.cancel;
    t.maxBodyBytes = x.settings->maxBodyBytes;
    if (x.target == Target::Memory) {
        t.response = x.response;
    } else if (x.target == Target::File) {
        t.file = &file;
    }
    // A null header pointer adds no list at all, so not even the empty Expect header goes out;
    // this is the case for CheckUrl.
    std::unique_ptr<curl_slist, SlistDeleter> headers(x.headers ? HeaderList(*x.headers) : nullptr);
    const QByteArray agent =
        (x.settings->agent.isEmpty() ? QStringLiteral("QvTunaro") : x.settings->agent).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, x.url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, as requests run on several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReadBlockBytes);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    // The connection is closed after this request instead of being kept for reuse.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (x.post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The explicit size sends the body whole, even when it contains zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(x.body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, x.body->constData());
    }
    ApplyTimeouts(c, *x.settings);
    ApplyProxy(c, proxy);

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // An empty 200 body still makes (or empties) the file.
    if (t.file && code == CURLE_OK && status == 200 && !t.Cancelled() && !t.FileReady())
        t.refused = true;
    // A failed flush turns even a complete transfer into a failure, since the file may lack its
    // tail.
    if (file.isOpen() && !file.flush())
        t.refused = true;
    // A status check always refuses the body, so curl_easy_perform reports a write error; only the
    // status and a cancel decide the result.
    if (x.target == Target::StatusOnly)
        return status == 200 && !t.Cancelled() ? Outcome::Ok : Outcome::Failed;
    if (code == CURLE_OK)
        return status == 200 && !t.Cancelled() && !t.refused ? Outcome::Ok : Outcome::Failed;
    // A stop this code caused, or a cancel raised during the failed call, is final; any other
    // libcurl error counts as a transport error that Perform may retry.
    if (t.cancelled || t.refused || t.Cancelled())
        return Outcome::Failed;
    return Outcome::TransportError;
}

// One exchange; through a proxy, a transport failure is tried once more.
bool Perform(const Exchange &x) {
    InitCurl();
    const ProxyDefaults proxy = EffectiveProxy(*x.settings);
    // The response's length before this exchange: on a retry or a failure, everything appended
    // after it is cut away, so the caller's earlier bytes stay and a failed request adds none.
    const qsizetype kept = x.response ? x.response->size() : 0;
    Outcome outcome = PerformOnce(x, proxy);
    // The second try depends only on the proxy type, so a type 2 without a system proxy also gets
    // one.
    if (outcome == Outcome::TransportError && proxy.type != 1) {
        // The second try starts the body afresh, so nothing is doubled.
        if (x.response)
            x.response->truncate(kept);
        outcome = PerformOnce(x, proxy);
    }
    if (outcome != Outcome::Ok && x.response)
        x.response->truncate(kept);
    return outcome == Outcome::Ok;
}

bool Refused(const QString &host, int port) {
    // An empty host, a port of 0 or less, or a host that the network check reports as not alive
    // ends the request before any connection is made.
    return host.isEmpty() || port <= 0 || !IsNetworkAlive(host);
}

QByteArray RequestUrl(const QString &scheme, const QString &host, int port, const QString &path) {
    QString object = path.isEmpty() ? QStringLiteral("/") : path;
    if (!object.startsWith('/'))
        object.prepend('/');
    return QStringLiteral("%1://%2:%3").arg(scheme, HostForUrl(host)).arg(port).toUtf8() +
           object.toUtf8();
}

// An absolute http or https URL split for a request; false when it is not
// one.
bool SplitUrl(const QString &text, QByteArray *url, QString *host, int *port) {
    // StrictMode marks a malformed URL invalid instead of repairing it, so it is refused below.
    const QUrl parsed(text, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    *host = parsed.host();
    *port = parsed.port(scheme == QLatin1String("https") ? 443 : 80);
    const QString object = parsed.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                           QUrl::RemoveFragment | QUrl::FullyEncoded);
    *url = RequestUrl(scheme, *host, *port, object);
    return true;
}

}  // namespace

void SetProxyDefaults(const ProxyDefaults &defaults) {
    std::lock_guard<std::mutex> lock(g_proxyLock);
    g_proxyDefaults = defaults;
    // A negative port is stored as 0.
    g_proxyDefaults.port = std::max(defaults.port, 0);
}

ProxyDefaults GetProxyDefaults() {
    std::lock_guard<std::mutex> lock(g_proxyLock);
    return g_proxyDefaults;
}

QByteArray XmlRpcHeaders() {
    return QByteArrayLiteral(
        "Content-Type: text/xml; charset=UTF-8\r\n"
        "User-Agent: QvTunaro/1.0 (compatible; xmlrpc; Windows NT 5.1)\r\n"
        "Accept: */*\r\n"
        "Connection: Keep-Alive\r\n");
}

QByteArray BrowserHeaders() {
    return QByteArrayLiteral(
        "Content-Type: text/xml; charset=UTF-8\r\n"
        "User-Agent: QvTunaro/1.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 2.0.50727)\r\n"
        "Accept: */*\r\n"
        "If-Modified-Since: Wed, 13 Oct 2004 10:14:32 GMT\r\n"
        "Connection: Keep-Alive\r\n");
}

QByteArray PlainHeaders() {
    return QByteArrayLiteral(
        "User-Agent: QvTunaro/1.0 (compatible; Simple Http; Windows NT 5.1)\r\n"
        "Accept: */*\r\n"
        "Connection: Keep-Alive\r\n");
}

bool CHttpSession::Request(const ConnectionSettings &settings, const QString &host, int port,
                           const QString &path, bool post, const QByteArray &headers,
                           const QByteArray &body, QByteArray &response, CancelFlag cancel) {
    if (Refused(host, port))
        return false;
    // An empty headers argument means the plain headers, not none.
    const QByteArray sent = headers.isEmpty() ? PlainHeaders() : headers;
    Exchange x;
    x.settings = &settings;
    // Request and RequestToFile always use plain http, whatever the port.
    x.url = RequestUrl(QStringLiteral("http"), host, port, path);
    x.post = post;
    x.headers = &sent;
    x.body = &body;
    x.response = &response;
    x.cancel = cancel;
    return Perform(x);
}

bool CHttpSession::RequestToFile(const ConnectionSettings &settings, const QString &host, int port,
                                 const QString &path, bool post, const QByteArray &headers,
                                 const QByteArray &body, const QString &filePath,
                                 CancelFlag cancel) {
    if (Refused(host, port) || filePath.isEmpty())
        return false;
    const QByteArray sent = headers.isEmpty() ? PlainHeaders() : headers;
    Exchange x;
    x.settings = &settings;
    x.url = RequestUrl(QStringLiteral("http"), host, port, path);
    x.post = post;
    x.headers = &sent;
    x.body = &body;
    x.target = Target::File;
    x.filePath = filePath;
    x.cancel = cancel;
    return Perform(x);
}

bool CHttpSession::CheckUrl(const ConnectionSettings &settings, const QString &url) {
    Exchange x;
    QString host;
    int port = 0;
    if (!SplitUrl(url, &x.url, &host, &port) || Refused(host, port))
        return false;
    x.settings = &settings;
    x.target = Target::StatusOnly;
    return Perform(x);
}

bool CHttpSession::GetUrl(const QString &url, const ConnectionSettings &settings,
                          QByteArray &response, CancelFlag cancel) {
    Exchange x;
    QString host;
    int port = 0;
    if (!SplitUrl(url, &x.url, &host, &port) || Refused(host, port))
        return false;
    const QByteArray headers = BrowserHeaders();
    x.settings = &settings;
    x.headers = &headers;
    x.response = &response;
    x.cancel = cancel;
    return Perform(x);
}

bool CHttpSession::DownloadUrl(const QString &url, const ConnectionSettings &settings,
                               const QString &filePath, CancelFlag cancel) {
    Exchange x;
    QString host;
    int port = 0;
    if (filePath.isEmpty() || !SplitUrl(url, &x.url, &host, &port) || Refused(host, port))
        return false;
    const QByteArray headers = PlainHeaders();
    x.settings = &settings;
    x.headers = &headers;
    x.target = Target::File;
    x.filePath = filePath;
    x.cancel = cancel;
    return Perform(x);
}

QString CHttpSession::CacheName(const QString &url) {
    QString part = url;
    const qsizetype query = part.lastIndexOf('?');
    if (query >= 0)
        part.truncate(query);
    const qsizetype slash = part.lastIndexOf('/');
    // No slash, or only one at the very start, gives no name; a URL ending in a slash yields an
    // empty name, which CacheUrl also refuses.
    if (slash <= 0)
        return {};
    QString name = part.mid(slash + 1);
    // "%" itself stays: the name only has to be unique and storable.
    static const std::pair<const char *, const char *> kEscapes[] = {
        {"\\", "%5C"}, {"/", "%2F"}, {":", "%3A"}, {"?", "%3F"}, {"*", "%_"},
        {"\"", "%22"}, {"<", "%3C"}, {">", "%3E"}, {"|", "%7C"}};
    for (const auto &[from, to] : kEscapes)
        name.replace(QLatin1String(from), QLatin1String(to));
    return name;
}

bool CHttpSession::CacheUrl(const QString &url, const QString &folder,
                            const ConnectionSettings &settings, CancelFlag cancel,
                            QString *localPath) {
    // mkpath also succeeds when the folder already exists.
    if (url.isEmpty() || folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QString name = CacheName(url);
    if (name.isEmpty())
        return false;
    const QString path = QDir(folder).filePath(name);
    const QFileInfo info(path);
    if (info.isDir())
        return false;
    if (localPath)
        *localPath = path;
    // An existing file counts as cached without any check of its contents; localPath has already
    // been set for the caller.
    if (info.exists())
        return true;
    // Fetched under a temporary name, so that a broken or cancelled download
    // is never taken for the cached file later.
    const QString partPath = path + QStringLiteral(".part");
    // QFile::rename does not overwrite, so if path appeared in the meantime the rename fails, the
    // part file is deleted and false is returned.
    if (DownloadUrl(url, settings, partPath, cancel) && QFile::rename(partPath, path))
        return true;
    QFile::remove(partPath);
    return false;
}

SystemProxySetting CHttpSession::ReadSystemProxy() {
    const SystemProxy proxy = ReadEnvironmentProxy();
    SystemProxySetting setting;
    setting.host = proxy.host;
    // The port is 0 when the environment names no proxy host.
    setting.port = proxy.host.isEmpty() ? 0 : proxy.port;
    QByteArray bypass = qgetenv("no_proxy");
    // The lower-case variable is used unless it is blank.
    if (bypass.trimmed().isEmpty())
        bypass = qgetenv("NO_PROXY");
    setting.bypass = QString::fromLocal8Bit(bypass).trimmed();
    return setting;
}
