/*
 * Reads the losses register from its JSON reply into plain records. P4VPerteResult::fromApiJson is
 * the entry point: it reads the period as a nested object and hands each list to the fromApiJson
 * of its element type. Where a record has a non-empty initial value, that value is passed as the
 * fallback for the field.
 */
#include "api/perte_records.h"

#include <boost/json/object.hpp>

#include "api/record_fields.h"
#include "core/readers.h"

using namespace p4v;
namespace json = boost::json;

P4VPertePeriod P4VPertePeriod::fromApiJson(const json::object &json)
{
    P4VPertePeriod period;
    period.start = fields::text(json, {"start"});
    period.end = fields::text(json, {"end"});
    period.compareStart = fields::text(json, {"compare_start"});
    period.compareEnd = fields::text(json, {"compare_end"});
    period.startSql = fields::text(json, {"start_sql"});
    period.endSql = fields::text(json, {"end_sql"});
    period.compareStartSql = fields::text(json, {"compare_start_sql"});
    period.compareEndSql = fields::text(json, {"compare_end_sql"});
    period.selectedLabel = fields::text(json, {"selected_label"});
    period.mainCardLabel = fields::text(json, {"main_card_label"});
    return period;
}

P4VPerteCard P4VPerteCard::fromApiJson(const json::object &json)
{
    P4VPerteCard card;
    card.key = fields::text(json, {"key"});
    card.label = fields::text(json, {"label"});
    card.amount = fields::real(json, {"amount"});
    // Lower-casing applies to the fallback too, so comparisons can rely on lower-case names.
    card.trendClass = fields::text(json, {"trend_class"}, card.trendClass).toLower();
    card.trendPct = fields::integer(json, {"trend_pct"});
    return card;
}

P4VPerteLine P4VPerteLine::fromApiJson(const json::object &json)
{
    P4VPerteLine line;
    line.label = fields::text(json, {"label"});
    line.during = fields::text(json, {"during"});
    line.amount = fields::real(json, {"amount"});
    // Severity and icon fall back to "warning" and "clock", in lower case like the card's trend.
    line.severity = fields::text(json, {"severity"}, line.severity).toLower();
    line.icon = fields::text(json, {"icon"}, line.icon).toLower();
    line.amountPrefix = fields::text(json, {"amount_prefix"});
    return line;
}

P4VPerteResult P4VPerteResult::fromApiJson(const json::object &json)
{
    P4VPerteResult result;
    result.serviceTime = fields::text(json, {"service_time"}, result.serviceTime);
    const json::value *period = json.if_contains("period");
    // A missing period is read like a null one, so the period is built either way. The temporary
    // null lives until the end of this statement, which covers the whole fromApiJson call.
    result.period = P4VPertePeriod::fromApiJson(period ? asMapStatic(*period) : asMapStatic(json::value()));
    result.cards = fields::list<P4VPerteCard>(json, "cards");
    // The three lists share one line type; only the key they come from tells them apart.
    result.platforms = fields::list<P4VPerteLine>(json, "platforms");
    result.articles = fields::list<P4VPerteLine>(json, "articles");
    result.orders = fields::list<P4VPerteLine>(json, "orders");
    return result;
}
