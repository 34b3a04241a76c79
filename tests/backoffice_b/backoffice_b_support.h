#pragma once
// A signed-in client on the fake server whose admin web session primes at once, and helpers to
// read what the server received.

#include <QUrlQuery>

#include "api/api_test_support.h"

namespace p4v::test {

class BackOfficeFixture : public ::testing::Test {
protected:
    void SetUp() override { server.onJson("GET", "/ticket_x_print_view.php", "{}"); }

    // The requests that reached a path, priming excluded.
    QList<RecordedRequest> to(const QString &path) const { return server.requestsTo(path); }
    // Requests other than the admin priming.
    QList<RecordedRequest> calls() const
    {
        QList<RecordedRequest> out;
        for (const auto &request : server.requests()) {
            if (request.path != QLatin1String("/ticket_x_print_view.php"))
                out.append(request);
        }
        return out;
    }
    static QString decoded(const QByteArray &formOrQuery, const QString &key)
    {
        QUrlQuery query(QString::fromUtf8(formOrQuery).replace(QLatin1Char('+'), QStringLiteral("%20")));
        return query.queryItemValue(key, QUrl::FullyDecoded);
    }
    static QByteArray queryOf(const RecordedRequest &request)
    {
        const int mark = request.rawTarget.indexOf('?');
        return mark < 0 ? QByteArray() : request.rawTarget.mid(mark + 1);
    }

    FakeServer server;
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok"), 7);
};

} // namespace p4v::test
