#pragma once
// COnlineServices: the player core's services (download addresses, lyric
// fetch, listening report, web-command look-ups) answered by the online
// service through the calls of net/serviceapi. Every operation runs on a
// worker thread and blocks for at most its call's time-out.

#include "app/playercore.h"
#include "net/serviceapi.h"

#include <memory>
#include <mutex>

class CLrcIndex;

// An online-track entry (belonging to no album yet) for a service item.
std::unique_ptr<MusicEntry> MakeOnlineEntry(const ServiceMusic &music);

class COnlineServices : public CPlayerServices {
public:
    // lyricFolder: where fetched lyrics are stored (the user's folder, else
    // defaultLyricFolder); they are filed in index (null: the process-wide
    // lyric index).
    COnlineServices(ServiceEndpoint endpoint, QString lyricFolder, QString defaultLyricFolder,
                    CLrcIndex *index = nullptr);

    bool GetDownloadAddresses(const MusicEntry &entry, TrackDownloadAddresses &out) override;
    QString FindLyric(const QString &name, const QString &author, const QString &onlineLrc,
                      bool serviceFirst) override;
    void ReportListening(const QString &name, const QString &author) override;
    QString SignedInAccount() const override;
    std::vector<std::unique_ptr<MusicEntry>> LookUpEntries(const QString &method,
                                                           const QStringList &first,
                                                           const QStringList &second) override;
    // Takes the lyric folder from the applied settings.
    void SettingsChanged(const AppConfig &config) override;

    // The signed-in account and the key its account calls carry; both empty
    // when nobody is signed in. Any thread.
    void SetAccount(const QString &account, const QString &accountKey);
    // The folder fetched lyrics go to, after the settings changed. Any thread.
    void SetLyricFolder(const QString &lyricFolder);

private:
    const ServiceEndpoint m_endpoint;
    const QString m_defaultLyricFolder;
    CLrcIndex *const m_index;
    mutable std::mutex m_lock;  // guards everything below
    QString m_lyricFolder;
    QString m_account;
    QString m_accountKey;
};
