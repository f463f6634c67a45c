#pragma once
// CHttpSession: the player's only HTTP client, on libcurl. Each request
// makes its own easy handle and destroys it afterwards; nothing is reused.
// A request applies the user's proxy choice and the time-outs of its
// ConnectionSettings, sends one request with one of the fixed header blocks,
// accepts only status 200 and delivers the body into memory or a file. Every
// failure (no network, bad URL, connection, time-out, another status, a
// cancel, a file that cannot be written) is a quiet false.
//
// Threads: requests run on the caller's thread (always a worker). The cancel
// flag may be set from any thread; it is checked before every read of the
// body and while the request waits. The process-wide proxy defaults are set
// on the user-interface thread and read by workers under a lock.

#include <QByteArray>
#include <QString>

#include <atomic>

// The HTTP settings of one client or call; copied by value.
struct ConnectionSettings {
    QString agent;  // empty: the application's name
    QString host;
    int port = 0;
    // Milliseconds; 0 or less leaves the library's default. The whole
    // exchange is bounded by their sum, and a request that receives nothing
    // for the receive time-out fails at once.
    int connectTimeoutMs = 0;
    int sendTimeoutMs = 0;
    int receiveTimeoutMs = 0;
    // False: the process-wide proxy defaults apply.
    bool useOwnProxy = false;
    int proxyType = 1;  // 1 direct, 2 the system's settings, 3 the named proxy
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPassword;
    // A body longer than this fails the request (0: no limit).
    qint64 maxBodyBytes = 0;
};

// The user's proxy choice, copied from the configuration at start-up and
// whenever the settings are applied.
struct ProxyDefaults {
    int type = 1;
    QString host;
    int port = 0;  // negative values become 0
    QString user;
    QString password;
};

void SetProxyDefaults(const ProxyDefaults &defaults);
ProxyDefaults GetProxyDefaults();

// The system's HTTP proxy: the http_proxy / HTTP_PROXY environment, and the
// no_proxy list it does not apply to. Host and port are empty (0) when none
// is set.
struct SystemProxySetting {
    QString host;
    int port = 0;
    QString bypass;
};

// Fixed header blocks, each line ending in CR LF.
QByteArray XmlRpcHeaders();   // every XML-RPC call
QByteArray BrowserHeaders();  // GetUrl (the update check)
QByteArray PlainHeaders();    // any request whose caller passes no headers

class CHttpSession {
public:
    using CancelFlag = const std::atomic<bool> *;

    // Sends one request (POST with post set, else GET) to host:port/path and
    // appends the body of a 200 answer to response. Empty headers send the
    // plain headers. True only for status 200 with the whole body read and
    // the cancel flag clear.
    static bool Request(const ConnectionSettings &settings, const QString &host, int port,
                        const QString &path, bool post, const QByteArray &headers,
                        const QByteArray &body, QByteArray &response, CancelFlag cancel);
    // Request, writing the body to filePath (created or truncated). A
    // cancelled download leaves the part written so far.
    static bool RequestToFile(const ConnectionSettings &settings, const QString &host, int port,
                              const QString &path, bool post, const QByteArray &headers,
                              const QByteArray &body, const QString &filePath, CancelFlag cancel);
    // True when a GET of url answers 200 (no extra headers, body not read).
    static bool CheckUrl(const ConnectionSettings &settings, const QString &url);
    // A GET of url with the browser headers into response.
    static bool GetUrl(const QString &url, const ConnectionSettings &settings, QByteArray &response,
                       CancelFlag cancel);
    // A GET of url with the plain headers into filePath.
    static bool DownloadUrl(const QString &url, const ConnectionSettings &settings,
                            const QString &filePath, CancelFlag cancel);
    // The file of url in folder, downloaded unless it is there already.
    // Fails for an unnamed URL, a folder that cannot be made or a name taken
    // by a folder.
    static bool CacheUrl(const QString &url, const QString &folder,
                         const ConnectionSettings &settings, CancelFlag cancel, QString *localPath);
    // The file name CacheUrl stores url under; empty when it has none.
    static QString CacheName(const QString &url);

    static SystemProxySetting ReadSystemProxy();
};
