// Readers of the back-office replies: defaults for missing and mistyped values, the rules
// applied while reading, and the strict activity grid.
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "api/call_board.h"
#include "api/compta_records.h"
#include "api/crm_records.h"
#include "api/dashboard_records.h"
#include "api/perte_records.h"
#include "api/support_records.h"

namespace json = boost::json;

namespace {

// Parses a literal into an object the caller owns. Malformed text or another top-level type
// throws, so a typing slip in a test fails loudly instead of passing as an empty reply.
json::object obj(const char *text)
{
    return json::parse(text).as_object();
}

// Pins the values a screen gets when the reply holds nothing at all. Changing a default in the
// record means changing it here.
TEST(DashboardRecord, EmptyObjectGivesTheBuiltInEmptyResult)
{
    const P4VDashboardResult result = P4VDashboardResult::fromApiJson({});
    EXPECT_EQ(result.serviceTime, QStringLiteral("04:00:00"));
    EXPECT_EQ(result.lockValue, QStringLiteral("10m"));
    // Agrees with the text form above: 10 minutes are 600 seconds.
    EXPECT_EQ(result.lockSeconds, 600);
    EXPECT_EQ(result.kpis, P4VDashboardKpis());
    EXPECT_EQ(result.kpis.rentTrendClass, QStringLiteral("flat"));
    EXPECT_EQ(result.chart.scaleMax, 1.0);
    EXPECT_EQ(result.chart.rentabiliteBase, 500.0);
    EXPECT_EQ(result.chart.period, QStringLiteral("month"));
    EXPECT_TRUE(result.lossAlerts.isEmpty());
    EXPECT_FALSE(result.hasLossAlerts);
    EXPECT_TRUE(result.modulePermissions.isEmpty());
    EXPECT_EQ(result.caisse.actionLabel, QStringLiteral("Ouvrir la caisse"));
    EXPECT_EQ(result.hygiene.todoLevel, QStringLiteral("success"));
    EXPECT_EQ(result.hygiene.overview.tasksDisplay, QStringLiteral("0 tâche"));
    EXPECT_EQ(result.startPrompts, P4VStartPrompts());
    // These blocks are optional so that "not sent" stays distinct from "sent but empty"; an empty
    // payment_methods list, tested further down, does give a value.
    EXPECT_FALSE(result.paymentMethods.has_value());
    EXPECT_FALSE(result.averageBasket.has_value());
    EXPECT_FALSE(result.salesCards.has_value());
    EXPECT_FALSE(result.appUpdate.has_value());
}

// A mistyped field must cost only itself: the reader replaces it with its default and carries on
// with the remaining fields instead of throwing.
TEST(DashboardRecord, HostileTypesGiveDefaults)
{
    const P4VDashboardResult result = P4VDashboardResult::fromApiJson(obj(R"({
        "service_time": 12, "lock_seconds": "abc", "alerts": {"a": 1}, "kpis": [1], "chart": "x",
        "mini_cards": [1, "two", {"key": "sales"}], "caisse": null, "hygiene": 3, "average_basket": 7,
        "payment_methods": {"a": 1}, "pointage_users": [{}], "start_prompts": [true]})"));
    // A number where text is expected is converted, not replaced by the default, whereas text that
    // is no number, such as "abc" for lock_seconds, does fall back to 600.
    EXPECT_EQ(result.serviceTime, QStringLiteral("12"));
    EXPECT_EQ(result.lockSeconds, 600);
    EXPECT_TRUE(result.alerts.isEmpty());
    EXPECT_EQ(result.kpis, P4VDashboardKpis());
    // Lists drop entries that are not objects, so of 1, "two" and the sales card only the card
    // remains.
    ASSERT_EQ(result.miniCards.size(), 1);
    EXPECT_EQ(result.miniCards[0].key, QStringLiteral("sales"));
    EXPECT_EQ(result.caisse, P4VDashboardCaisse());
    EXPECT_FALSE(result.averageBasket.has_value());
    EXPECT_FALSE(result.paymentMethods.has_value());
    // An empty object is still an entry, filled with defaults, unlike the non-objects dropped
    // above.
    ASSERT_EQ(result.pointageUsers.size(), 1);
    EXPECT_TRUE(result.pointageUsers[0].noWorkToday);
}

// One reply and the exact alert list it must give. The lists are compared in order, so the
// position of the unpaid alert is part of the expectation.
struct UnpaidCase {
    const char *name;
    const char *reply;
    QList<P4VDashboardLossAlert> expected;
};

// The values go into the alert by position as tone, icon, label, amount and prefix, so reordering
// the record's fields would break this helper. The default tone and icon are those of an alert
// that was sent without them. Labels carry accents, hence the UTF-8 conversion.
P4VDashboardLossAlert loss(const char *label, double amount, const char *tone = "warning",
                           const char *icon = "alert-circle", const char *prefix = "")
{
    return {QString::fromUtf8(tone), QString::fromUtf8(icon), QString::fromUtf8(label), amount, QString::fromUtf8(prefix)};
}

// The unpaid-orders alert is derived from the kpis; a matching row in the reply contributes only
// its position, tone and icon.
TEST(DashboardRecord, UnpaidOrdersRule)
{
    // In the first case the label matches despite its capital and repeated spaces. The row stays
    // second and keeps its danger look, but count 1 gives a singular label, 12.5 replaces 40 and
    // the "-" prefix is cleared. A count of 0 or an amount as small as 0.0001 removes the row and
    // leaves the others in order. With 2 orders and no matching row, a plural alert in the default
    // look goes to the front.
    const UnpaidCase cases[] = {
        {"rebuilt in place",
         R"({"kpis":{"unpaid_count":1,"unpaid_amount":12.5},"loss_alerts":[
             {"label":"Stock","amount":3},
             {"label":"3 commandes Non   encaissées","amount":40,"tone":"danger","icon":"x-circle","prefix":"-"}]})",
         {loss("Stock", 3), loss("1 commande non encaissée", 12.5, "danger", "x-circle")}},
        {"dropped without unpaid count",
         R"({"kpis":{"unpaid_count":0,"unpaid_amount":12.5},"loss_alerts":[
             {"label":"A"},{"label":"x non encaissée"},{"label":"B"}]})",
         {loss("A", 0), loss("B", 0)}},
        {"dropped with a tiny amount",
         R"({"kpis":{"unpaid_count":3,"unpaid_amount":0.0001},"loss_alerts":[{"label":"non encaissées"}]})",
         {}},
        {"inserted first when none matched",
         R"({"kpis":{"unpaid_count":2,"unpaid_amount":30},"loss_alerts":[{"label":"Stock","amount":1}]})",
         {loss("2 commandes non encaissées", 30.0), loss("Stock", 1)}},
    };
    for (const auto &c : cases) {
        // Names the case in a failure message, since all of them share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(P4VDashboardResult::fromApiJson(obj(c.reply)).lossAlerts, c.expected);
    }
}

TEST(DashboardRecord, LossMessagesPermission)
{
    // The refused permission wins over both the flag and the rows in the reply.
    const auto denied = P4VDashboardResult::fromApiJson(obj(R"({"has_loss_alerts":true,
        "module_permissions":{"module_home_loss_messages":false},"loss_alerts":[{"label":"A"}]})"));
    EXPECT_TRUE(denied.lossAlerts.isEmpty());
    EXPECT_FALSE(denied.hasLossAlerts);
    // With no permission entry the messages are allowed, and either the flag alone or a non-empty
    // list is enough to raise hasLossAlerts.
    EXPECT_TRUE(P4VDashboardResult::fromApiJson(obj(R"({"has_loss_alerts":true})")).hasLossAlerts);
    EXPECT_TRUE(P4VDashboardResult::fromApiJson(obj(R"({"loss_alerts":[{"label":"A"}]})")).hasLossAlerts);

    // Keys are trimmed and a blank key is dropped, so four entries become three. "0" reads as
    // false, while "yes" and even "x" read as true.
    const auto permissions = P4VDashboardResult::fromApiJson(obj(R"({"module_permissions":{
        " module_pointage ":"0","":true,"module_haccp":"yes","module_caisse_open_close":"x"}})")).modulePermissions;
    ASSERT_EQ(permissions.size(), 3u);
    // The fallback of true matters: if the trimmed key were missing, the lookup would return true
    // and the check would fail.
    EXPECT_FALSE(permissions.value(QStringLiteral("module_pointage"), true));
    EXPECT_TRUE(permissions.value(QStringLiteral("module_haccp")));
    EXPECT_TRUE(permissions.value(QStringLiteral("module_caisse_open_close")));
}

TEST(DashboardRecord, PaymentMethodsChartAndLabels)
{
    EXPECT_TRUE(P4VDashboardResult::fromApiJson(obj(R"({"payment_methods":[]})")).paymentMethods->isEmpty());
    // Numbers may arrive as text with a decimal comma, so "12,50" gives 12.5 and "3" gives 3. The
    // bare 4 is dropped.
    const auto methods = *P4VDashboardResult::fromApiJson(
        obj(R"({"payment_methods":[{"label":"  CB ","count":"3","amount":"12,50"}, 4]})")).paymentMethods;
    ASSERT_EQ(methods.size(), 1);
    EXPECT_EQ(methods[0], (P4VDashboardPaymentMethod{12.5, 3, QStringLiteral("CB")}));

    // The scale has a floor of 1.0: 0.4 is raised to it, 250 passes unchanged.
    EXPECT_EQ(P4VDashboardChart::fromApiJson(obj(R"({"scale_max":0.4})")).scaleMax, 1.0);
    EXPECT_EQ(P4VDashboardChart::fromApiJson(obj(R"({"scale_max":250})")).scaleMax, 250.0);
    // A missing or null comparison means there is none, while unreadable text counts as a
    // comparison of 0.0. The optional keeps those two situations apart.
    const auto bars = P4VDashboardChart::fromApiJson(obj(R"({"bars":[{},{"comparison_value":null},
        {"comparison_value":"abc"},{"comparison_value":"2.5"}]})")).bars;
    ASSERT_EQ(bars.size(), 4);
    EXPECT_FALSE(bars[0].comparisonValue.has_value());
    EXPECT_FALSE(bars[1].comparisonValue.has_value());
    EXPECT_EQ(bars[2].comparisonValue, 0.0);
    EXPECT_EQ(bars[3].comparisonValue, 2.5);
    EXPECT_EQ(bars[0].thresholdPct, 7000.0);

    // The missing accent is restored on the whole word, whatever its case, and the replacement is
    // in lower case. The longer word "momentanements" must stay as it is.
    EXPECT_EQ(normalizeFrenchDashboardLabel(QStringLiteral("Service MOMENTANEMENT coupé")),
              QStringLiteral("Service momentanément coupé"));
    EXPECT_EQ(normalizeFrenchDashboardLabel(QStringLiteral("momentanements")), QStringLiteral("momentanements"));
    // The alert reader applies the same correction, so callers receive the text already
    // normalised.
    EXPECT_EQ(P4VDashboardAlert::fromApiJson(obj(R"({"text":"Indisponible momentanement"})")).text,
              QStringLiteral("Indisponible momentanément"));
}

TEST(DashboardRecord, SalesCardsAndStrictActivity)
{
    // The limit of five products counts usable entries. The bare 3 is skipped first, so the fifth
    // product is "5"; cutting the raw list at five would have left only four.
    const auto result = P4VDashboardResult::fromApiJson(obj(R"({"sales_cards":{
        "products":[{"name":"1"},{"name":"2"},3,{"name":"3"},{"name":"4"},{"name":"5"},{"name":"6"},{"name":"7"}],
        "activity":{"days":["2024-03-01","2024-03-02T10:00:00"],"slots":["8h","10h"],"counts":[[1,2],[0,8]],
                    "grid_start":1,"max":8}}})"));
    ASSERT_TRUE(result.salesCards.has_value());
    ASSERT_EQ(result.salesCards->products.size(), 5);
    EXPECT_EQ(result.salesCards->products[4].name, QStringLiteral("5"));
    const ReportActivity &activity = result.salesCards->activity;
    EXPECT_EQ(activity.days.size(), 2);
    // Outer and inner positions are kept as sent: the second row's second count is 8.
    EXPECT_EQ(activity.counts[1][1], 8);
    EXPECT_EQ(activity.gridStart, 1);
    EXPECT_EQ(activity.gridMax, 8);

    // The activity grid is the exception to the lenient reading. A missing grid, a day that is no
    // date, a slot that is not text and a fractional count are each refused.
    const char *refused[] = {
        R"({"sales_cards":{}})",
        R"({"sales_cards":{"activity":{"days":["x"],"slots":[],"counts":[]}}})",
        R"({"sales_cards":{"activity":{"days":[],"slots":[1],"counts":[]}}})",
        R"({"sales_cards":{"activity":{"days":[],"slots":[],"counts":[[1.5]]}}})",
    };
    // The error leaves the reader of the whole dashboard, so a bad grid inside sales_cards yields
    // no partial result. The reply is printed to identify the failing case.
    for (const char *reply : refused)
        EXPECT_THROW(P4VDashboardResult::fromApiJson(obj(reply)), P4VRecordFormatError) << reply;
}

TEST(HygieneOverviewRecord, ListsAndEntryRules)
{
    // Keys and tones are trimmed or lower-cased while reading, so later comparisons can use plain
    // lower-case names.
    const auto overview = P4VHygieneOverview::fromApiJson(obj(R"({
        "modules":[{"module_key":" Temperatures ","button_tone":"WARNING","refresh_at_ms":"5"}, 2],
        "recent_anomalies":[{"operator_short":"jo@x.fr","status_tone":"DANGER"}],
        "recent_activity_anomalies":null, "recent_completed":{"a":1}})"));
    ASSERT_EQ(overview.modules.size(), 1);
    EXPECT_EQ(overview.modules[0].moduleKey, QStringLiteral("temperatures"));
    EXPECT_EQ(overview.modules[0].buttonTone, QStringLiteral("warning"));
    EXPECT_EQ(overview.modules[0].refreshAtMs, 5);
    ASSERT_EQ(overview.recentAnomalies.size(), 1);
    // An operator name shaped like a mail address is blanked instead of being shown.
    EXPECT_TRUE(overview.recentAnomalies[0].operatorShort.isEmpty());
    EXPECT_EQ(overview.recentAnomalies[0].statusTone, QStringLiteral("danger"));
    // A null activity list takes over the recent anomalies, whereas recent_completed, sent as an
    // object, simply becomes empty.
    EXPECT_EQ(overview.recentActivityAnomalies, overview.recentAnomalies);
    EXPECT_TRUE(overview.recentCompleted.isEmpty());
    EXPECT_EQ(P4VHygieneOverviewModule::fromApiJson({}).buttonTone, QStringLiteral("neutral"));
}

TEST(BreakdownsRecord, StrictShapeAndLosses)
{
    const auto breakdowns = ReportBreakdowns::fromJson(obj(R"({"columns":["CA"],"rayons":[{"name":"A"},3],
        "activity":{"days":[],"slots":[],"counts":[]}})"));
    // The bare 3 is kept as an empty object rather than dropped, so the rows keep their positions.
    // Most lists in the other records skip such entries.
    EXPECT_EQ(breakdowns.rayons.size(), 2);
    EXPECT_TRUE(breakdowns.rayons[1].empty());
    // Absent losses stay unset, which differs from a list of zeros, and the period falls back to
    // 30 days.
    EXPECT_FALSE(breakdowns.losses.has_value());
    EXPECT_EQ(breakdowns.lossPeriodDays, 30);
    const auto withLosses = ReportBreakdowns::fromJson(obj(R"({"columns":[],"rayons":[],
        "activity":{"days":[],"slots":[],"counts":[],"losses":[1,"2,5",null],"loss_period_days":7}})"));
    // Each loss keeps its place: "2,5" is read with its comma and null becomes 0.0 instead of
    // shortening the list.
    EXPECT_EQ(withLosses.losses, (QList<double>{1.0, 2.5, 0.0}));
    EXPECT_EQ(withLosses.lossPeriodDays, 7);

    // Missing activity, missing columns, rayons sent as an object and losses sent as an object
    // each throw, because the outer shape is required even though single values are read
    // leniently.
    const char *refused[] = {
        R"({"columns":[],"rayons":[]})",
        R"({"rayons":[],"activity":{"days":[],"slots":[],"counts":[]}})",
        R"({"columns":[],"rayons":{},"activity":{"days":[],"slots":[],"counts":[]}})",
        R"({"columns":[],"rayons":[],"activity":{"days":[],"slots":[],"counts":[],"losses":{}}})",
    };
    for (const char *reply : refused)
        EXPECT_THROW(ReportBreakdowns::fromJson(obj(reply)), P4VRecordFormatError) << reply;
}

TEST(ComptaRecord, DefaultsAndReadingRules)
{
    // A summary sent as a list and events sent as an object are read as if absent.
    const auto empty = P4VComptaResult::fromApiJson(obj(R"({"summary":[1],"events":{"a":1}})"));
    EXPECT_EQ(empty.summary, P4VComptaSummary());
    EXPECT_EQ(empty.summary.sumPaidDisplay, QStringLiteral("0.00€"));
    EXPECT_TRUE(empty.events.isEmpty());

    // Mixes usable and unusable entries in each list; the dropped ones shift the indexes used in
    // the checks below.
    const auto result = P4VComptaResult::fromApiJson(obj(R"({
        "events":[1,"x",{"order_id":"12","total_before":"12,5","total_after":null,"amount_display":"   "}],
        "payments":[{"mode":" DPD "},{"mode":" Cash "}],
        "ticket_z":{"rows":[{"z_number":7},null,{"is_open":true},{"is_open":1},{"is_open":"true"}]},
        "actions":[{"print_mode":"  ESCPOS "},{"print_mode":""}],
        "tickets_caisse":[{"order_id":12.7},{"order_id":"abc"}]})"));
    ASSERT_EQ(result.events.size(), 1);
    EXPECT_EQ(result.events[0].orderId, 12);
    EXPECT_EQ(result.events[0].totalBefore, 12.5);
    EXPECT_EQ(result.events[0].totalAfter, 0.0);
    // A display text of spaces only counts as missing.
    EXPECT_EQ(result.events[0].amountDisplay, QStringLiteral("0.00€"));
    // The display text is not worked out from the amounts: totalBefore is 12.5, yet the unsent
    // text keeps its default.
    EXPECT_EQ(result.events[0].beforeAfterDisplay, QStringLiteral("0.00€ / 0.00€"));
    // This mode key is mapped as well as trimmed and lower-cased: " DPD " becomes "dbd", whereas "
    // Cash " is only tidied.
    EXPECT_EQ(result.payments[0].mode, QStringLiteral("dbd"));
    EXPECT_EQ(result.payments[1].mode, QStringLiteral("cash"));
    // The null row is dropped, so index 1 is the row with true, 2 the one with 1 and 3 the one
    // with "true". Only a JSON true opens a ticket.
    ASSERT_EQ(result.ticketZ.rows.size(), 4);
    EXPECT_EQ(result.ticketZ.rows[0].zNumber, 7);
    EXPECT_FALSE(result.ticketZ.rows[0].isOpen);
    EXPECT_EQ(result.ticketZ.rows[0].printMode, QStringLiteral("default"));
    EXPECT_TRUE(result.ticketZ.rows[1].isOpen);
    EXPECT_FALSE(result.ticketZ.rows[2].isOpen);
    EXPECT_FALSE(result.ticketZ.rows[3].isOpen);
    // Read from its own field, not counted: one row is open here, but the unsent text stays "0".
    EXPECT_EQ(result.ticketZ.openCountDisplay, QStringLiteral("0"));
    EXPECT_EQ(result.actions[0].printMode, QStringLiteral("escpos"));
    EXPECT_EQ(result.actions[1].printMode, QStringLiteral("default"));
    // A fractional id is cut, not rounded, so 12.7 gives 12; unreadable text gives 0.
    EXPECT_EQ(result.ticketsCaisse[0].orderId, 12);
    EXPECT_EQ(result.ticketsCaisse[1].orderId, 0);
}

// Severity, icon and trend are lower-cased while reading, and each has its own default when
// unsent. A period sent as text is replaced by a default period.
TEST(PerteRecord, DefaultsAndLowerCasing)
{
    const auto result = P4VPerteResult::fromApiJson(obj(R"({"period":"x","cards":[{"trend_class":"UP"},{}],
        "orders":[{"severity":"DANGER","icon":"X-Circle"},{}],"platforms":{"a":1}})"));
    EXPECT_EQ(result.serviceTime, QStringLiteral("04:00:00"));
    EXPECT_EQ(result.period, P4VPertePeriod());
    EXPECT_EQ(result.cards[0].trendClass, QStringLiteral("up"));
    EXPECT_EQ(result.cards[1].trendClass, QStringLiteral("vide"));
    EXPECT_EQ(result.orders[0].severity, QStringLiteral("danger"));
    EXPECT_EQ(result.orders[0].icon, QStringLiteral("x-circle"));
    EXPECT_EQ(result.orders[1].severity, QStringLiteral("warning"));
    EXPECT_EQ(result.orders[1].icon, QStringLiteral("clock"));
    EXPECT_TRUE(result.platforms.isEmpty());
}

TEST(SupportRecords, TicketsDetailAndCode)
{
    const auto list = P4VSupportTicketsResult::fromApiJson(obj(R"({"tickets":[{"code":"T1"},5],
        "categories":["API","  ",3],"statuses":{"b":"Bé","a":1},"priorities":[1]})"));
    ASSERT_EQ(list.tickets.size(), 1);
    EXPECT_EQ(list.tickets[0].status, QStringLiteral("open"));
    EXPECT_EQ(list.tickets[0].priorityLabel, QStringLiteral("Normale"));
    // A blank category is dropped, but the number 3 is kept as text.
    EXPECT_EQ(list.categories, (QList<QString>{QStringLiteral("API"), QStringLiteral("3")}));
    // The labels keep the order in which they were sent, b before a, and a number is turned into
    // text.
    EXPECT_EQ(list.statuses, (P4VLabelMap{{QStringLiteral("b"), QStringLiteral("Bé")}, {QStringLiteral("a"), QStringLiteral("1")}}));
    // The reader leaves unusable priorities empty; the built-in list is a separate call, so a
    // caller has to ask for it.
    EXPECT_TRUE(list.priorities.isEmpty());
    EXPECT_EQ(P4VSupportTicketsResult::fallbackPriorities().first().first, QStringLiteral("low"));

    const auto detail = P4VSupportTicketDetailResult::fromApiJson(obj(R"({"ticket":7,
        "messages":[{"sender_role":" AGENT ","message":"Bonjour"},{"sender_role":"client"}]})"));
    // A ticket sent as a number still gives a default ticket, and the messages beside it are read
    // normally.
    EXPECT_TRUE(detail.ticket.code.isEmpty());
    EXPECT_EQ(detail.ticket.status, QStringLiteral("open"));
    ASSERT_EQ(detail.messages.size(), 2);
    // The sender role is compared after trimming and ignoring case.
    EXPECT_TRUE(detail.messages[0].isSupport());
    EXPECT_FALSE(detail.messages[1].isSupport());

    EXPECT_EQ(P4VSupportCodePayload::fromApiJson(obj(R"({"code":" 1234 ","remaining_seconds":"90"})")),
              (P4VSupportCodePayload{QStringLiteral("1234"), 90}));
    EXPECT_EQ(P4VSupportCodePayload::fromApiJson({}), P4VSupportCodePayload());
}

TEST(CrmRecords, CustomersDetailAndLoyalty)
{
    const auto customers = P4VCustomersResult::fromApiJson(obj(R"({"customers":[{"id":4,"prenom":"Ana","last_name":" "},
        {"id":9}, "x"],"max_spent":"abc"})"));
    ASSERT_EQ(customers.customers.size(), 2);
    // The first name is accepted under "prenom", and a last name of spaces adds nothing. Without
    // any name the label is built from the id.
    EXPECT_EQ(customers.customers[0].displayName(), QStringLiteral("Ana"));
    EXPECT_EQ(customers.customers[1].displayName(), QStringLiteral("Client #9"));
    EXPECT_EQ(customers.maxSpent, 0.0);

    const auto detail = P4VCustomerDetail::fromApiJson(obj(R"({"customer":"x","top_products":[{"nom":"Pizza"},{}],
        "history":[{"points":-20,"label":" Récompense "}]})"));
    // Even a customer sent as text gets the default country, because a default record takes its
    // place.
    EXPECT_EQ(detail.customer.pays, QStringLiteral("France"));
    // "nom" is accepted as the product name; a product without one is labelled "Article".
    EXPECT_EQ(detail.topProducts[0].name, QStringLiteral("Pizza"));
    EXPECT_EQ(detail.topProducts[1].name, QStringLiteral("Article"));
    EXPECT_EQ(detail.history[0].points, -20);
    EXPECT_EQ(detail.history[0].label, QStringLiteral("Récompense"));

    // Unusable settings or an unreadable rate give 1, but an explicit 0 is a real rate and must
    // not be replaced by the default.
    EXPECT_EQ(P4VLoyaltyConfigData::fromApiJson(obj(R"({"settings":[1]})")).pointsPerEuro, 1);
    EXPECT_EQ(P4VLoyaltyConfigData::fromApiJson(obj(R"({"settings":{"points_per_euro":"x"}})")).pointsPerEuro, 1);
    EXPECT_EQ(P4VLoyaltyConfigData::fromApiJson(obj(R"({"settings":{"points_per_euro":0}})")).pointsPerEuro, 0);
    const auto config = P4VLoyaltyConfigData::fromApiJson(obj(R"({"articles":[{"id":3},2],"rewards":[{"id":5}]})"));
    EXPECT_EQ(config.articles.size(), 1);
    EXPECT_EQ(config.rewards.size(), 1);
}

TEST(CallBoardRecord, ListsAndModeKey)
{
    // The non-object entry and the ready list sent as text are dropped without disturbing the
    // order beside them. The mode goes through the same mapping as in the accounting payments.
    const auto board = P4VCallBoardResult::fromApiJson(obj(R"({"prepa":[{"id":"5","mode":" DPD ",
        "display_reference":"A-5","status_preparation":1}, 3],"ready":"x"})"));
    ASSERT_EQ(board.prepa.size(), 1);
    EXPECT_EQ(board.prepa[0].id, 5);
    EXPECT_EQ(board.prepa[0].mode, QStringLiteral("dbd"));
    EXPECT_EQ(board.prepa[0].displayReference, QStringLiteral("A-5"));
    EXPECT_TRUE(board.ready.isEmpty());
}

} // namespace
