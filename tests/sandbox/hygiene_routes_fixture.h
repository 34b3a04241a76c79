#pragma once
// The hygiene routes' tests: the sandbox at 10:00 today (the fixtures' entries are of earlier
// days) and real clients signed in to it.

#include <memory>

#include "api/mobile_api_client.h"
#include "sandbox/sandbox_test_support.h"

namespace p4v::test {

class HygieneRoutesTest : public SandboxServerTest {
protected:
    void SetUp() override
    {
        SandboxServerTest::SetUp();
        server.setClock([] { return QDateTime(QDate::currentDate(), QTime(10, 0)); });
        QString error;
        ASSERT_TRUE(server.reloadFixtures(&error)) << error.toStdString();
    }

    std::unique_ptr<P4VMobileApiClient> clientFor(const QString &email, int entreprise)
    {
        auto client = std::make_unique<P4VMobileApiClient>(server.apiBaseUrl().toString());
        P4VApiLimits limits;
        limits.connect = std::chrono::milliseconds(3000);
        limits.request = std::chrono::milliseconds(3000);
        client->setLimits(limits);
        client->restoreToken(QString::fromLatin1(signIn(email)));
        client->setEntreprise(entreprise);
        return client;
    }

    static QString day(int offset) { return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd")); }
};

} // namespace p4v::test
