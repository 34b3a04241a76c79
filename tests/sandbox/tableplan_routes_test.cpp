// The sandbox's table plan through the program's own client: the live plan computed from the
// orders, the table actions, the editor's save and the reason each one announces on the event
// channel.
#include <gtest/gtest.h>

#include <QNetworkReply>

#include "api/api_test_support.h"
#include "api/realtime_events.h"
#include "api/tableplan_records.h"
#include "sandbox_test_support.h"

namespace {

using namespace p4v::sandbox;
using namespace p4v::test;

// Runs the program's real client against the sandbox server, signed in as the manager of
// establishment 1, so that a test covers both the routes and the way the client reads their
// answers. Actions are checked twice: by the event they announce and by the plan fetched
// afterwards.
class SandboxTablePlan : public SandboxServerTest {
protected:
    void SetUp() override
    {
        SandboxServerTest::SetUp();
        token = signIn(QStringLiteral("manager@maison-lumiere.test"));
        // Created after the base set-up because it needs the server's address, and given the token
        // directly, so the client itself does not log in.
        api = std::make_unique<P4VMobileApiClient>(server.apiBaseUrl().toString());
        api->setLimits(shortLimits());
        api->restoreToken(QString::fromLatin1(token));
        api->setEntreprise(1);
    }

    // Searches by the number shown to people, not by the id the actions need. When the number is
    // missing the test is marked as failed and an empty table is returned, so callers go on with
    // default values.
    P4VTablePlanTable table(const P4VTablePlanResult &plan, const QString &number) const
    {
        for (const P4VTablePlanTable &candidate : plan.tables) {
            if (candidate.tableNumber == number)
                return candidate;
        }
        ADD_FAILURE() << "no table " << number.toStdString();
        return {};
    }

    // Runs a change and answers the event the long poll that waited for it received.
    template <typename Change> P4VRealtimeEvent eventOf(Change change)
    {
        // The cursor is read before the change, so the poll starts at the present state and
        // answers with what the change adds.
        const QString cursor = server.events().cursor(1);
        QNetworkRequest request(QUrl(server.apiBaseUrl().toString() + QStringLiteral("/orders_events.php?timeout=5&cursor=")
                                     + cursor + QStringLiteral("&token=") + QString::fromLatin1(token)));
        QNetworkReply *poll = network.get(request);
        // The change must wait until the server has the poll on hold. Otherwise the event could
        // come first, and the test would not show that a waiting client is woken.
        EXPECT_TRUE(waitFor([&] { return server.events().waiterCount(1) == 1; }));
        change();
        // The waiting poll is finished by the event itself; its body is then parsed with the same
        // function the program uses.
        EXPECT_TRUE(waitFor([&] { return poll->isFinished(); }));
        const P4VRealtimeEvent event = p4vParseEventStreamReply(QString::fromUtf8(poll->readAll()));
        poll->deleteLater();
        return event;
    }
    static QString reasonOf(const P4VRealtimeEvent &event)
    {
        return textOf(member(event.payload, "reason"));
    }

    QByteArray token;
    std::unique_ptr<P4VMobileApiClient> api; // on the port the server listens on
    P4VMobileApiClient &client() { return *api; }
};

// Compares the computed plan with the fixtures' orders, table by table: one in preparation, one
// waiting, one served, then tables that are free.
TEST_F(SandboxTablePlan, ThePlanShowsTheZonesAndEachTablesOrderAndState)
{
    const P4VTablePlanResult plan = runTask(client().fetchTablePlanLive());
    EXPECT_EQ(plan.revision, 3);
    ASSERT_EQ(plan.zones.size(), 2);
    EXPECT_EQ(plan.zones.at(1).name, QStringLiteral("Terrasse"));
    EXPECT_EQ(plan.tables.size(), 14);

    const P4VTablePlanTable four = table(plan, QStringLiteral("4"));
    ASSERT_TRUE(four.order.has_value());
    EXPECT_EQ(four.order->id, 1001);
    EXPECT_EQ(four.status.label, QStringLiteral("En préparation"));
    EXPECT_EQ(four.order->statusPreparation, 1);
    // The badge shows "2" and is flagged as a number of covers; table 12 below has an order whose
    // badge is not.
    EXPECT_EQ(four.order->badgeLabel, QStringLiteral("2"));
    EXPECT_TRUE(four.order->badgeHasCovers);

    const P4VTablePlanTable twelve = table(plan, QStringLiteral("12"));
    EXPECT_EQ(twelve.zoneId, 2);
    EXPECT_EQ(twelve.status.label, QStringLiteral("en attente")) << "the kitchen has not taken order 1014";
    EXPECT_FALSE(twelve.order->badgeHasCovers);

    const P4VTablePlanTable two = table(plan, QStringLiteral("2"));
    EXPECT_EQ(two.status.label, QStringLiteral("Servie"));
    EXPECT_EQ(two.order->id, 1011);

    // Finished (7: 1013) and cancelled (9: 1009) orders leave their table free.
    for (const char *number : {"7", "9", "1"}) {
        // A free table differs from an occupied one in two ways at once: it has no order and its
        // label is "Disponible".
        const P4VTablePlanTable free = table(plan, QString::fromLatin1(number));
        EXPECT_FALSE(free.order.has_value()) << number;
        EXPECT_EQ(free.status.label, QStringLiteral("Disponible")) << number;
    }
    EXPECT_EQ(table(plan, QStringLiteral("5")).rotationDeg, 90);

    // Each establishment has its own plan.
    client().setEntreprise(2);
    // Changing the establishment is not enough for this test; the client also gets the token of a
    // user who signs in for the other one.
    const QByteArray canal = signIn(QStringLiteral("canal@maison-lumiere.test"));
    client().restoreToken(QString::fromLatin1(canal));
    const P4VTablePlanResult other = runTask(client().fetchTablePlanLive());
    EXPECT_EQ(other.tables.size(), 4);
    // Both plans are addressed by table number, yet table 3 here leads to order 2001 of
    // establishment 2.
    EXPECT_EQ(table(other, QStringLiteral("3")).order->id, 2001);
}

// Takes order 1001 on table 4 through its whole course: ready, served, then the table freed. Each
// step depends on the one before it.
TEST_F(SandboxTablePlan, ReadyServedAndFreeMoveTheOrderAndAnnounceTheirReason)
{
    P4VRealtimeEvent event = eventOf([&] { runTask(client().markTablePlanOrderReady(1001)); });
    // Ready and served announce the same reason, so the event alone does not tell them apart. A
    // client has to fetch the plan again, where the label is "Prête" after the first and "Servie"
    // after the second.
    EXPECT_EQ(reasonOf(event), QStringLiteral("table_plan_mark_served"));
    EXPECT_EQ(table(runTask(client().fetchTablePlanLive()), QStringLiteral("4")).status.label, QStringLiteral("Prête"));

    // The order is only ready at this point. The refusal leaves it as it is, since it can still be
    // marked as served right after.
    const P4VApiException early = apiFailureOf(client().markTablePlanOrderAvailable(1001));
    EXPECT_EQ(early.statusCode, 422) << "a table is freed once its order is served";

    event = eventOf([&] { runTask(client().markTablePlanOrderServed(1001)); });
    EXPECT_EQ(reasonOf(event), QStringLiteral("table_plan_mark_served"));
    EXPECT_EQ(table(runTask(client().fetchTablePlanLive()), QStringLiteral("4")).status.label, QStringLiteral("Servie"));
    EXPECT_EQ(statusOf(*server.restaurant().order(1, 1001)), 10);

    event = eventOf([&] { runTask(client().markTablePlanOrderAvailable(1001)); });
    EXPECT_EQ(reasonOf(event), QStringLiteral("table_plan_mark_available"));
    const P4VTablePlanTable freed = table(runTask(client().fetchTablePlanLive()), QStringLiteral("4"));
    EXPECT_FALSE(freed.order.has_value());
    // Freeing the table takes the order from status 10 to 1 and does not delete it. It is read
    // from the server's own data because the plan no longer shows it.
    EXPECT_EQ(statusOf(*server.restaurant().order(1, 1001)), 1);

    // An order on no table (a takeaway) is not the table plan's.
    EXPECT_EQ(apiFailureOf(client().markTablePlanOrderServed(1002)).message, QStringLiteral("Commande introuvable."));
}

TEST_F(SandboxTablePlan, OpeningATablesOrderAndSeatingAnOrder)
{
    const P4VTablePlanResult plan = runTask(client().fetchTablePlanLive());
    // The action takes the table's id, so the number is first looked up in the plan; the answer is
    // the id of the order sitting there.
    EXPECT_EQ(runTask(client().openTablePlanOrder(table(plan, QStringLiteral("4")).id)), 1001);
    EXPECT_EQ(apiFailureOf(client().openTablePlanOrder(table(plan, QStringLiteral("3")).id)).message,
              QStringLiteral("Aucune commande en cours sur cette table."));
    // An unknown table and a known table without an order are told apart by their messages.
    EXPECT_EQ(apiFailureOf(client().openTablePlanOrder(999)).message, QStringLiteral("Table introuvable."));

    // The kiosk's on-site order 1005 sits at no table yet.
    boost::json::object reply;
    // eventOf hands back only the event, so the action's own reply is carried out through the
    // captured variable.
    const P4VRealtimeEvent event = eventOf([&] { reply = runTask(client().assignOrderToTable(1005, QStringLiteral("3"))); });
    EXPECT_EQ(reasonOf(event), QStringLiteral("order_table_assign"));
    EXPECT_EQ(textOf(member(reply, "table_number")), QStringLiteral("3"));
    EXPECT_EQ(table(runTask(client().fetchTablePlanLive()), QStringLiteral("3")).order->id, 1005);

    // Table 4 still has order 1001, which makes this a conflict, 409. A table number that does not
    // exist, such as 99, is invalid input instead, 422.
    const P4VApiException taken = apiFailureOf(client().assignOrderToTable(1005, QStringLiteral("4")));
    EXPECT_EQ(taken.message, QStringLiteral("Cette table est déjà occupée."));
    EXPECT_EQ(taken.statusCode, 409);
    EXPECT_EQ(apiFailureOf(client().assignOrderToTable(1005, QStringLiteral("99"))).statusCode, 422);
    // Table 3 is taken by now, yet the message is about the order: an unknown order is reported
    // ahead of an occupied table.
    EXPECT_EQ(apiFailureOf(client().assignOrderToTable(4242, QStringLiteral("3"))).message, QStringLiteral("Commande introuvable."));
    // Moving an order to its own table again is allowed.
    EXPECT_EQ(textOf(member(runTask(client().assignOrderToTable(1005, QStringLiteral("3"))), "table_number")), QStringLiteral("3"));
}

// A save sends the full list of tables and zones together with the revision they were read at. It
// is accepted only while that revision is current, and then raises it by one, here from 3 to 4.
TEST_F(SandboxTablePlan, TheEditorsSaveReplacesThePlanAtItsRevision)
{
    const P4VTablePlanResult plan = runTask(client().fetchTablePlanLive());
    QList<P4VTablePlanTable> tables;
    // There is no separate delete: a table left out of the list is gone after the save.
    for (const P4VTablePlanTable &table : plan.tables) {
        if (table.tableNumber != QStringLiteral("14")) // deleted in the editor
            tables.append(table);
    }
    tables[0].posX = 120;
    tables[0].rotationDeg = 90;
    P4VTablePlanTable added;
    // Zone 3 does not exist on the server yet; it is added to the zones below and arrives in the
    // same save, so tables have to be checked against the zones sent with them.
    added.zoneId = 3;
    added.tableNumber = QStringLiteral("15");
    added.covers = 6;
    added.posX = 28;
    added.posY = 28;
    tables.append(added);
    QList<P4VTablePlanZone> zones = plan.zones;
    zones.append(P4VTablePlanZone{3, QStringLiteral("Véranda")});

    boost::json::object reply;
    const P4VRealtimeEvent event = eventOf([&] { reply = runTask(client().saveTablePlan(3, tables, zones)); });
    EXPECT_EQ(reasonOf(event), QStringLiteral("table_plan_save"));
    EXPECT_EQ(intOf(member(reply, "revision")), 4);

    const P4VTablePlanResult saved = runTask(client().fetchTablePlanLive());
    EXPECT_EQ(saved.revision, 4);
    ASSERT_EQ(saved.zones.size(), 3);
    EXPECT_EQ(saved.zones.at(2).name, QStringLiteral("Véranda"));
    // 14 tables, less number 14, plus the new number 15, gives 14 again.
    ASSERT_EQ(saved.tables.size(), 14);
    // The save keeps the order of the list, so the table changed at index 0 is found there again.
    EXPECT_EQ(saved.tables.at(0).posX, 120);
    EXPECT_EQ(saved.tables.at(0).rotationDeg, 90);
    const P4VTablePlanTable fifteen = table(saved, QStringLiteral("15"));
    EXPECT_GT(fifteen.id, 0) << "a new table gets an id";
    EXPECT_EQ(fifteen.zoneId, 3);
    // No height was set on the new table above, and it comes back as 130.
    EXPECT_EQ(fifteen.heightPx, 130);
    EXPECT_EQ(table(saved, QStringLiteral("4")).order->id, 1001) << "orders stay at their table numbers";

    // Saved from an older revision: refused, the plan stays.
    const P4VApiException stale = apiFailureOf(client().saveTablePlan(3, {}, zones));
    EXPECT_EQ(stale.statusCode, 409);
    // A table of an unknown zone, or another establishment's table id, changes nothing.
    QList<P4VTablePlanTable> broken = saved.tables;
    // Revision 4 is current, so the refusal is about the content, 422, and not about an outdated
    // plan, 409.
    broken[1].zoneId = 77;
    EXPECT_EQ(apiFailureOf(client().saveTablePlan(4, broken, saved.zones)).statusCode, 422);
    broken = saved.tables;
    broken[1].id = 201;
    EXPECT_EQ(apiFailureOf(client().saveTablePlan(4, broken, saved.zones)).statusCode, 422);
    // The full comparison, revision included, shows that none of the three refused saves was
    // applied even in part.
    EXPECT_EQ(runTask(client().fetchTablePlanLive()), saved);
}

} // namespace
