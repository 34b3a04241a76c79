/*
 * Runs the real client against a local fake server, so that tests steer the table plan only
 * through the answers it gets. SetUp routes AJAX requests by their handler name: a held name parks
 * the request in pending, and otherwise the function stored in ajax answers at once. Event polls
 * are always parked in polls until sendEvent() or the test answers them. TableJson, zonesJson()
 * and planJson() build the plan bodies that answerPlan() stores. The limits are process-wide, so
 * SetUp changes them before a page is built and TearDown puts them back.
 */
#pragma once
// The table plan against the fake server: a signed-in client, the back office's AJAX route
// answered per handler (or held until the test answers), the order event long poll held until the
// test sends an event, and builders of plan answers.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <QMap>
#include <QSet>
#include <QUrlQuery>

#include "api/api_test_support.h"
#include "core/icons.h"
#include "support/widget_helpers.h"
#include "tableplan/tableplan_rules.h"

namespace p4v::test {

namespace json = boost::json;

// One table of a plan answer.
struct TableJson {
    // Tests fill these fields with designated initialisers, which must follow the order of
    // declaration. Moving a field breaks their compilation. An id of 0 stands for a table that was
    // never saved.
    std::int64_t id = 0;
    std::int64_t zone = 1;
    QString number;
    double x = 0;
    double y = 0;
    int covers = 2;
    QString label = QStringLiteral("Disponible");
    QString tone = QStringLiteral("second");
    std::int64_t orderId = 0; // 0: no order object
    QString badge;
    bool badgeHasCovers = false;
    int orderStatus = 2;
    int preparation = 1;
    int payment = 0;
    int rotation = 0;
    // Left out of the JSON when unset, which is not the same as sending 0.
    std::optional<int> widthPx;

    json::object toJson() const
    {
        json::object table{{"id", id},
                           {"zone_id", zone},
                           {"table_number", number.toStdString()},
                           {"covers", covers},
                           {"pos_x", x},
                           {"pos_y", y},
                           {"rotation_deg", rotation},
                           {"status", json::object{{"label", label.toStdString()}, {"tone", tone.toStdString()}}}};
        if (widthPx)
            table["width_px"] = *widthPx;
        // Without an order id the badge, order status, preparation and payment are not sent,
        // whatever the fields hold.
        if (orderId != 0) {
            table["order"] = json::object{{"id", orderId},
                                          {"badge_label", badge.toStdString()},
                                          {"badge_has_covers", badgeHasCovers},
                                          {"status", orderStatus},
                                          {"status_preparation", preparation},
                                          {"status_paiement", payment}};
        }
        return table;
    }
};

// Keeps the order given. It matters, because the page shows the first zone when no other choice
// applies.
inline json::array zonesJson(std::initializer_list<std::pair<std::int64_t, const char *>> zones)
{
    json::array out;
    for (const auto &[id, name] : zones)
        out.push_back(json::object{{"id", id}, {"name", name}});
    return out;
}

// The revision is up to the caller: a page that has already applied a higher one drops this plan.
inline QByteArray planJson(std::int64_t revision, const json::array &zones, const QList<TableJson> &tables)
{
    json::array list;
    for (const TableJson &table : tables)
        list.push_back(table.toJson());
    const json::object plan{{"ok", true}, {"success", true}, {"revision", revision}, {"zones", zones}, {"tables", list}};
    return QByteArray::fromStdString(json::serialize(plan));
}

// One event-stream answer of the order event channel.
inline FakeResponse eventResponse(const char *name, const char *payload)
{
    FakeResponse response;
    // The blank line at the end closes the event. A ping, for example, becomes "event: ping", then
    // "data: {...}", then an empty line.
    response.body = QByteArray("event: ") + name + "\ndata: " + payload + "\n\n";
    response.contentType = "text/event-stream";
    return response;
}

class TablePlanServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace std::chrono_literals;
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        // Must come before the reference below is used, since that writes straight into the shared
        // limits.
        m_savedLimits = p4vTablePlanLimits();
        P4VTablePlanLimits &limits = p4vTablePlanLimits();
        limits.eventFailurePause = 30ms;
        limits.eventRetryDelay = 60ms;
        limits.refreshInterval = 3600s; // the tests start the loads they need
        limits.blinkInterval = 3600s;
        limits.blinkAnimation = 0ms;

        // Starts from short limits so that other calls fail fast, then lengthens only the two that
        // govern the event poll.
        P4VApiLimits clientLimits = shortLimits();
        // An event poll stays open for the whole test unless the test answers it.
        clientLimits.eventWaitSecond = 1000ms;
        clientLimits.eventStreamMargin = 20000ms;
        client->setLimits(clientLimits);

        server.onJson("GET", "/ticket_x_print_view.php", "{}");
        server.onDeferred("*", "/admin/ajax.php", [this](const RecordedRequest &request, std::shared_ptr<Responder> responder) {
            const QString handler = request.query.queryItemValue(QStringLiteral("f"));
            // Decided when the request arrives. Adding a name later does not catch requests
            // already answered, and removing it does not release those already parked.
            if (held.contains(handler)) {
                pending[handler].append(responder);
                return;
            }
            // Looked up anew for each request, so a test can change the answer between two loads.
            // A handler with no answer gets a 404 with a message instead of leaving the client
            // waiting.
            const auto found = ajax.find(handler);
            responder->respond(found != ajax.end() ? found.value()(request)
                                                   : FakeResponse::json(R"({"ok":false,"message":"Action inconnue"})", 404));
        });
        server.onDeferred("GET", "/orders_events.php",
                          [this](const RecordedRequest &, std::shared_ptr<Responder> responder) { polls.append(responder); });
    }

    // A derived fixture that overrides this has to call it, or its changed limits carry over into
    // the next test.
    void TearDown() override { p4vTablePlanLimits() = m_savedLimits; }

    // The plan the next loads answer.
    void answerPlan(const QByteArray &json)
    {
        // The body is captured by value, because callers pass temporaries that are gone by the
        // time a load asks for it.
        ajax[QStringLiteral("ajax_table_plan_get.php")] = [json](const RecordedRequest &) { return FakeResponse::json(json); };
    }
    void answer(const QString &handler, const QByteArray &json, int status = 200)
    {
        ajax[handler] = [json, status](const RecordedRequest &) { return FakeResponse::json(json, status); };
    }

    // Built from the server's own record in order of arrival, so it counts held and refused
    // requests as well as answered ones.
    QList<RecordedRequest> ajaxCalls(const QString &handler) const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest &request : server.requestsTo(QStringLiteral("/admin/ajax.php"))) {
            if (request.query.queryItemValue(QStringLiteral("f")) == handler)
                out.append(request);
        }
        return out;
    }
    static QString formValue(const RecordedRequest &request, const QString &key)
    {
        // A form writes a blank as "+", which QUrlQuery leaves as it is. "a+b" is turned into
        // "a%20b" and then decoded to "a b"; a real plus sign arrives as "%2B" and is not touched.
        QUrlQuery form(QString::fromUtf8(request.body).replace(QLatin1Char('+'), QStringLiteral("%20")));
        return form.queryItemValue(key, QUrl::FullyDecoded);
    }
    bool waitForCalls(const QString &handler, int count, int timeoutMs = 3000)
    {
        // Satisfied by more calls than asked for. A test that needs an exact number compares the
        // size afterwards.
        return waitFor([&] { return ajaxCalls(handler).size() >= count; }, timeoutMs);
    }
    bool waitForPending(const QString &handler, int count, int timeoutMs = 3000)
    {
        // value() reads without adding an empty entry for a handler that has not been called yet.
        return waitFor([&] { return pending.value(handler).size() >= count; }, timeoutMs);
    }
    bool waitForPolls(int count, int timeoutMs = 3000)
    {
        return waitFor([&] { return polls.size() >= count; }, timeoutMs);
    }
    // Answers the waiting event poll (the oldest still open).
    void sendEvent(const char *name, const char *payload)
    {
        // Polls whose client has gone away are thrown out on the way, because an answer to them
        // would reach nobody and the event would be lost.
        while (!polls.isEmpty()) {
            std::shared_ptr<Responder> poll = polls.takeFirst();
            if (poll->isConnected()) {
                poll->respond(eventResponse(name, payload));
                return;
            }
        }
        ADD_FAILURE() << "no event poll is waiting";
    }

    // Declared before the client, whose initialiser uses it; members are built in the order of
    // declaration.
    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client{clientOn(server, QStringLiteral("tok"), 7)};
    QMap<QString, std::function<FakeResponse(const RecordedRequest &)>> ajax;
    QSet<QString> held;
    QMap<QString, QList<std::shared_ptr<Responder>>> pending;
    // Oldest first. An entry leaves only when a test or sendEvent() takes it, so the size can
    // include polls that have been cut off.
    QList<std::shared_ptr<Responder>> polls;

private:
    P4VTablePlanLimits m_savedLimits;
};

inline const QString kGet = QStringLiteral("ajax_table_plan_get.php");

} // namespace p4v::test
