/*
 * Runs a real API client against a fake server, so a test covers the whole path from request to
 * parsed answer. Requests to /admin/ajax.php arrive at one route, which picks a function from the
 * ajax map by the "f" query parameter. A test fills that map, acts through the client, then checks
 * the requests the server recorded.
 */
#pragma once
// A signed-in client on the fake server whose back-office session primes at once, with the
// back office's AJAX handlers dispatched by their file name, and small JSON and HTML helpers.

#include <functional>
#include <map>
#include <memory>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <QFile>
#include <QTest>
#include <QUrlQuery>

#include "api/mobile_api_client.h"
#include "support/coro.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in QString's own
// namespace, the global one.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace p4v::test {

inline QByteArray jsonBytes(const boost::json::value &value)
{
    return QByteArray::fromStdString(boost::json::serialize(value));
}

// A JSON answer from a text written with single quotes for readability.
inline FakeResponse answer(const char *json)
{
    // Every single quote is turned into a double one, so the text can't contain an apostrophe:
    // "l'ail" would break the JSON.
    return FakeResponse::json(QByteArray(json).replace('\'', '"'));
}

inline QString testData(const char *name)
{
    QFile file(QStringLiteral(P4V_SOURCE_DIR "/tests/inventory/data/") + QLatin1String(name));
    // ADD_FAILURE doesn't stop the test; a missing file yields an empty string.
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing test data " << name;
    return QString::fromUtf8(file.readAll());
}

class InventoryTest : public ::testing::Test {
protected:
    using Ajax = std::function<FakeResponse(const RecordedRequest &)>;

    void SetUp() override
    {
        server.onJson("GET", "/ticket_x_print_view.php", "{}");
        for (const QByteArray method : {"GET", "POST"}) {
            // The map is searched when a request arrives, so handlers can be added or replaced
            // after SetUp. An unknown name gets a 404.
            server.on(method, "/admin/ajax.php", [this](const RecordedRequest &request) {
                const QString handler = request.query.queryItemValue(QStringLiteral("f"));
                const auto found = ajax.find(handler);
                if (found == ajax.end())
                    return FakeResponse::json(R"({"ok":false,"message":"inconnu"})", 404);
                return found->second(request);
            });
        }
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        // Short limits keep an unanswered request from stalling the run.
        P4VApiLimits limits;
        limits.connect = std::chrono::milliseconds(2000);
        limits.request = std::chrono::milliseconds(2000);
        client->setLimits(limits);
        client->restoreToken(QStringLiteral("tok"));
        client->setEntreprise(7);
    }

    // The requests a back-office handler received.
    QList<RecordedRequest> ajaxCalls(const QString &handler) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requestsTo(QStringLiteral("/admin/ajax.php"))) {
            if (request.query.queryItemValue(QStringLiteral("f")) == handler)
                found.append(request);
        }
        return found;
    }
    static QString queryValue(const RecordedRequest &request, const char *key)
    {
        return request.query.queryItemValue(QLatin1String(key));
    }

    // Declared first, so destroyed last, after the fixture has let go of its client.
    FakeServer server;
    std::map<QString, Ajax> ajax;
    std::shared_ptr<P4VMobileApiClient> client;
};

} // namespace p4v::test
