// The service calls against the stand-in service of tools/service, an
// independent implementation of the protocol: the calls a user's session
// makes succeed with what the catalogue holds, and a service that answers
// malformed XML or faults makes them fail without harm.

#include "net/serviceapi.h"
#include "tests/common/testutil.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

class StandInService : public ::testing::Test {
protected:
    void SetUp() override {
        const QString python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty())
            QV_SKIP_MISSING("python3");
        ASSERT_TRUE(m_data.isValid());
        m_service.setProgram(python);
        m_service.setArguments({QString(QV_SOURCE_DIR) + "/tools/service/qvservice.py", "--port",
                                "0", "--data", m_data.path()});
        m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_service.start();
        ASSERT_TRUE(m_service.waitForStarted(10000));
        // The first start generates the catalogue before it listens.
        QByteArray line;
        while (!line.endsWith('\n') && m_service.waitForReadyRead(180000))
            line += m_service.readLine();
        const QByteArray prefix = "listening on http://127.0.0.1:";
        ASSERT_TRUE(line.startsWith(prefix)) << line.constData();
        m_endpoint.host = QStringLiteral("127.0.0.1");
        m_endpoint.port = line.mid(prefix.size()).split('/').first().toInt();
        ASSERT_GT(m_endpoint.port, 0);
    }

    void TearDown() override {
        m_service.kill();
        m_service.waitForFinished(5000);
    }

    // Switches the service's misbehaviour ("normal", "malformed", ...).
    void SetMode(const QString &mode) {
        QByteArray answer;
        const QString url =
            QStringLiteral("http://127.0.0.1:%1/_control?mode=%2").arg(m_endpoint.port).arg(mode);
        ASSERT_TRUE(CHttpSession::GetUrl(url, ConnectionSettings(), answer, nullptr))
            << mode.toStdString();
    }

    QTemporaryDir m_data;
    QProcess m_service;
    ServiceEndpoint m_endpoint;
};

TEST_F(StandInService, ASessionBrowsesSignsInAndFetchesWhatItPlays) {
    QStringList categories;
    ASSERT_TRUE(getMusicCategoryList(m_endpoint, &categories));
    ASSERT_GE(categories.size(), 2);
    EXPECT_EQ(categories.first(), QStringLiteral("全部"));

    std::vector<ServiceMusic> page;
    ASSERT_TRUE(getMusicNavigatorList(m_endpoint, QString(), 0, 8, &page));
    ASSERT_EQ(page.size(), 8u);
    for (const ServiceMusic &music : page) {
        EXPECT_FALSE(music.name.isEmpty());
        EXPECT_TRUE(music.url.startsWith("http://")) << music.url.toStdString();
    }

    // The lyric and the download addresses of a track of the page.
    const auto withLyric = std::find_if(page.begin(), page.end(),
                                        [](const ServiceMusic &m) { return !m.lrc.isEmpty(); });
    ASSERT_NE(withLyric, page.end());
    QByteArray lyric;
    ASSERT_TRUE(
        getLrcContent(m_endpoint, withLyric->name, withLyric->author, withLyric->lrc, &lyric));
    EXPECT_TRUE(lyric.contains("[0")) << lyric.left(200).constData();
    P2spUrls urls;
    ASSERT_TRUE(getMusicP2SPUrl(m_endpoint, page.front().author, page.front().name, &urls));
    EXPECT_FALSE(urls.urls.isEmpty());

    // Sign-in: the right password gives the account's key, a wrong one is
    // refused.
    QStringList answer;
    ASSERT_TRUE(
        checkUserPassword(m_endpoint, QStringLiteral("demo"), QStringLiteral("demo1234"), &answer));
    EXPECT_GE(answer.size(), 3) << answer.join('|').toStdString();
    answer.clear();
    EXPECT_FALSE(
        checkUserPassword(m_endpoint, QStringLiteral("demo"), QStringLiteral("wrong"), &answer) &&
        answer.size() >= 3);
}

TEST_F(StandInService, MalformedOrFaultyAnswersFailTheCall) {
    for (const char *mode : {"malformed", "fault", "close"}) {
        SetMode(QString::fromLatin1(mode));
        QStringList categories;
        EXPECT_FALSE(getMusicCategoryList(m_endpoint, &categories)) << mode;
    }
    SetMode(QStringLiteral("normal"));
    QStringList categories;
    EXPECT_TRUE(getMusicCategoryList(m_endpoint, &categories));
}

}  // namespace
