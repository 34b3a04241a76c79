/*
 * Converts the parsed dashboard and report replies into records. P4VDashboardResult::fromApiJson
 * is the top of the tree: it passes sub-objects to the smaller readers, turns arrays into lists
 * through listOf, then reconciles the loss alerts with the unpaid figures and the module
 * permissions. Most readers fall back to defaults on odd input, but the activity grid and the
 * breakdowns throw through refuse, and nothing here catches that. The readers share no mutable
 * state; the order of steps matters only inside P4VDashboardResult::fromApiJson, where the alerts
 * need the figures and permissions first.
 */
#include "api/dashboard_records.h"

#include <QDate>
#include <QRegularExpression>

#include "api/record_fields.h"
#include "core/readers.h"

using namespace p4v;
namespace json = boost::json;

namespace {

// Lowercases after the fallback is applied, so a fallback comes out in lower case too. Used for
// keys and tones, which then compare equal whatever case the server sends.
QString lowerText(const json::object &object, std::string_view key, const QString &fallback = {})
{
    return fields::text(object, {key}, fallback).toLower();
}

// Lenient list reader: a value that is not an array gives an empty list, and elements that are not
// objects are skipped. The result can therefore be shorter than the array, so do not match its
// positions with those of the JSON. Record needs a static fromApiJson taking an object.
template<typename Record>
QList<Record> listOf(const json::value &value)
{
    QList<Record> out;
    if (!value.is_array())
        return out;
    for (const json::value &item : value.get_array()) {
        if (const json::object *element = item.if_object())
            out.append(Record::fromApiJson(*element));
    }
    return out;
}

// Single exit for the strict readers. Being noreturn, it lets them use a pointer or value right
// after the check without an else branch.
[[noreturn]] void refuse(const char *what)
{
    throw P4VRecordFormatError(what);
}

// Strict: the result is a valid date and time, or the call throws. The formats are tried from the
// most to the least detailed, and a later one runs only if the earlier ones failed.
QDateTime parseIsoDay(const json::value &value)
{
    if (!value.is_string())
        refuse("activity day is not a text");
    const json::string &raw = value.get_string();
    const QString text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::ISODate);
    if (!when.isValid()) {
        // Last attempt, for a text that reads as a plain day. startOfDay works in local time and
        // gives the first existing moment of the day, which matters where a clock change skips
        // midnight.
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid())
            when = day.startOfDay();
    }
    if (!when.isValid())
        refuse("activity day is not a date");
    return when;
}

} // namespace

// Restores the missing accent in one known word and leaves the rest of the text alone: "Stock
// momentanement vide" becomes "Stock momentanément vide". The match ignores case but the
// replacement is fixed, so "MOMENTANEMENT" also comes out as "momentanément".
QString normalizeFrenchDashboardLabel(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Static, so the pattern is built once and reused. The Unicode option makes accented letters
    // count as word characters for \b, so a match cannot start or end next to one.
    static const QRegularExpression word(QStringLiteral("\\bmomentanement\\b"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::UseUnicodePropertiesOption);
    // QString::replace edits in place and text is const, hence the copy.
    QString out = text;
    return out.replace(word, QStringLiteral("momentanément"));
}

P4VHygieneOverviewModule P4VHygieneOverviewModule::fromApiJson(const json::object &json)
{
    P4VHygieneOverviewModule module;
    // Lowercased here and in P4VHygieneOverviewEntry, so the module keys of both records can be
    // compared directly. The slot key below keeps its case.
    module.moduleKey = lowerText(json, "module_key");
    module.label = fields::text(json, {"label"});
    module.countLabel = fields::text(json, {"count_label"});
    // The fallback repeats the header default as a literal; the two must stay equal.
    module.buttonTone = lowerText(json, "button_tone", QStringLiteral("neutral"));
    module.slotKey = fields::text(json, {"slot_key"});
    module.refreshAtMs = fields::integer(json, {"refresh_at_ms"});
    return module;
}

P4VHygieneOverviewEntry P4VHygieneOverviewEntry::fromApiJson(const json::object &json)
{
    P4VHygieneOverviewEntry entry;
    entry.moduleKey = lowerText(json, "module_key");
    entry.moduleLabel = fields::text(json, {"module_label"});
    entry.checkpoint = fields::text(json, {"checkpoint"});
    entry.errorText = fields::text(json, {"error_text"});
    entry.observedDisplay = fields::text(json, {"observed_display"});
    const QString operatorShort = fields::text(json, {"operator_short"});
    // A value containing "@" is dropped whole rather than shortened, so an address sent in place
    // of a short name never reaches the record. "J. D." is kept as it is.
    entry.operatorShort = operatorShort.contains(u'@') ? QString() : operatorShort;
    entry.statusLabel = fields::text(json, {"status_label"});
    entry.statusTone = lowerText(json, "status_tone", QStringLiteral("success"));
    return entry;
}

P4VHygieneOverview P4VHygieneOverview::fromApiJson(const json::object &json)
{
    P4VHygieneOverview overview;
    overview.tasksCount = fields::integer(json, {"tasks_count"});
    // Passing the field's current value as the fallback keeps the default in the header, the one
    // place to change it. Many readers below do the same.
    overview.tasksDisplay = fields::text(json, {"tasks_display"}, overview.tasksDisplay);
    overview.tasksLevel = fields::text(json, {"tasks_level"}, overview.tasksLevel);
    overview.traceabilityHint = fields::text(json, {"traceability_hint"});
    overview.modules = listOf<P4VHygieneOverviewModule>(p4vMember(json, "modules"));
    overview.recentAnomalies = listOf<P4VHygieneOverviewEntry>(p4vMember(json, "recent_anomalies"));
    const json::value &activity = p4vMember(json, "recent_activity_anomalies");
    // Only null falls back to recent_anomalies. An empty array is a real answer, "no activity
    // anomalies", and stays empty even when recent_anomalies has entries.
    overview.recentActivityAnomalies
        = listOf<P4VHygieneOverviewEntry>(activity.is_null() ? p4vMember(json, "recent_anomalies") : activity);
    overview.recentCompleted = listOf<P4VHygieneOverviewEntry>(p4vMember(json, "recent_completed"));
    return overview;
}

P4VDashboardAlert P4VDashboardAlert::fromApiJson(const json::object &json)
{
    P4VDashboardAlert alert;
    alert.tone = fields::text(json, {"tone"}, alert.tone);
    alert.icon = fields::text(json, {"icon"}, alert.icon);
    // The accent is restored while reading, so users of the record do not need to repeat it.
    alert.text = normalizeFrenchDashboardLabel(fields::text(json, {"text"}));
    alert.action = fields::text(json, {"action"});
    alert.slotKey = fields::text(json, {"slot_key"});
    return alert;
}

P4VDashboardLossAlert P4VDashboardLossAlert::fromApiJson(const json::object &json)
{
    P4VDashboardLossAlert alert;
    alert.tone = fields::text(json, {"tone"}, alert.tone);
    alert.icon = fields::text(json, {"icon"}, alert.icon);
    // Normalized here, before P4VDashboardResult matches labels against its unpaid pattern.
    alert.label = normalizeFrenchDashboardLabel(fields::text(json, {"label"}));
    alert.amount = fields::real(json, {"amount"});
    alert.prefix = fields::text(json, {"prefix"});
    return alert;
}

P4VDashboardKpis P4VDashboardKpis::fromApiJson(const json::object &json)
{
    P4VDashboardKpis kpis;
    kpis.unpaidAmount = fields::real(json, {"unpaid_amount"});
    kpis.unpaidCount = fields::integer(json, {"unpaid_count"});
    kpis.rentScore = fields::integer(json, {"rent_score"});
    kpis.rentBar = fields::integer(json, {"rent_bar"});
    kpis.rentTrendClass = fields::text(json, {"rent_trend_class"}, kpis.rentTrendClass);
    kpis.rentTrendPct = fields::text(json, {"rent_trend_pct"}, kpis.rentTrendPct);
    kpis.lossScore = fields::integer(json, {"loss_score"});
    kpis.lossBar = fields::integer(json, {"loss_bar"});
    kpis.lossTrendClass = fields::text(json, {"loss_trend_class"}, kpis.lossTrendClass);
    kpis.lossTrendPct = fields::text(json, {"loss_trend_pct"}, kpis.lossTrendPct);
    return kpis;
}

P4VDashboardChartBar P4VDashboardChartBar::fromApiJson(const json::object &json)
{
    P4VDashboardChartBar bar;
    bar.day = fields::integer(json, {"day"});
    bar.value = fields::real(json, {"value"});
    bar.label = fields::text(json, {"label"});
    bar.comparisonLabel = fields::text(json, {"comparison_label"});
    const json::value &comparison = p4vMember(json, "comparison_value");
    // Null leaves comparisonValue unset, which keeps "nothing to compare with" apart from a real
    // 0.0. A plain fallback read would merge the two.
    if (!comparison.is_null())
        bar.comparisonValue = p4vDouble(comparison);
    bar.isFuture = fields::flag(json, {"is_future"});
    bar.tick = fields::text(json, {"tick"});
    bar.thresholdPct = fields::real(json, {"threshold_pct"}, bar.thresholdPct);
    bar.orangePct = fields::real(json, {"orange_pct"}, bar.orangePct);
    return bar;
}

P4VDashboardChart P4VDashboardChart::fromApiJson(const json::object &json)
{
    P4VDashboardChart chart;
    chart.totalValue = fields::real(json, {"total_value"});
    // Clamps the scale to at least 1, so it is never zero or negative when values are set against
    // it: 0 and 0.4 both become 1, while 850 stays 850.
    chart.scaleMax = std::max(1.0, fields::real(json, {"scale_max"}, 1.0));
    chart.rentabiliteBase = fields::real(json, {"rentabilite_base"}, chart.rentabiliteBase);
    chart.bars = listOf<P4VDashboardChartBar>(p4vMember(json, "bars"));
    chart.comparisonLabel = fields::text(json, {"comparison_label"});
    chart.period = fields::text(json, {"period"}, chart.period);
    return chart;
}

P4VDashboardMiniCard P4VDashboardMiniCard::fromApiJson(const json::object &json)
{
    P4VDashboardMiniCard card;
    card.key = fields::text(json, {"key"});
    card.label = fields::text(json, {"label"});
    card.value = fields::real(json, {"value"});
    card.trendClass = fields::text(json, {"trend_class"}, card.trendClass);
    card.trendPct = fields::text(json, {"trend_pct"}, card.trendPct);
    return card;
}

P4VDashboardReportsSummary P4VDashboardReportsSummary::fromApiJson(const json::object &json)
{
    P4VDashboardReportsSummary summary;
    summary.hasLosses = fields::flag(json, {"has_losses"});
    summary.losses = fields::real(json, {"losses"});
    summary.lossesTrendClass = fields::text(json, {"losses_trend_class"}, summary.lossesTrendClass);
    summary.lossesTrendPct = fields::text(json, {"losses_trend_pct"}, summary.lossesTrendPct);
    return summary;
}

P4VDashboardHygiene P4VDashboardHygiene::fromApiJson(const json::object &json)
{
    P4VDashboardHygiene hygiene;
    hygiene.enabled = fields::flag(json, {"enabled"});
    hygiene.todoCount = fields::integer(json, {"todo_count"});
    hygiene.todoDisplay = fields::text(json, {"todo_display"});
    hygiene.todoLevel = fields::text(json, {"todo_level"}, hygiene.todoLevel);
    // The overview is nested under its own key, but the to-do fields above come from the outer
    // object. The to-do count and the overview's task count are read separately and not
    // reconciled.
    hygiene.overview = P4VHygieneOverview::fromApiJson(p4vObjectAt(json, "overview"));
    return hygiene;
}

P4VDashboardCaisse P4VDashboardCaisse::fromApiJson(const json::object &json)
{
    P4VDashboardCaisse caisse;
    // Kept as the integer sent rather than turned into a flag, because the header defines open as
    // exactly 1.
    caisse.isOpen = fields::integer(json, {"is_open"});
    caisse.xCount = fields::integer(json, {"x_count"});
    caisse.actionLabel = fields::text(json, {"action_label"}, caisse.actionLabel);
    caisse.actionTone = fields::text(json, {"action_tone"}, caisse.actionTone);
    caisse.autoMessage = fields::text(json, {"auto_message"});
    return caisse;
}

P4VDashboardPointageUser P4VDashboardPointageUser::fromApiJson(const json::object &json)
{
    P4VDashboardPointageUser user;
    user.id = fields::integer(json, {"id"});
    user.name = fields::text(json, {"name"});
    user.initials = fields::text(json, {"initials"});
    user.imageUrl = fields::text(json, {"image_url"});
    user.running = fields::flag(json, {"running"});
    user.workedToday = fields::flag(json, {"worked_today"});
    // Falls back to true, unlike the other flags: without information a user counts as not having
    // worked today. The three flags are read independently, and none is derived from another.
    user.noWorkToday = fields::flag(json, {"no_work_today"}, true);
    user.startHm = fields::text(json, {"start_hm"});
    user.lastEndHm = fields::text(json, {"last_end_hm"});
    user.workedSeconds = fields::integer(json, {"worked_seconds"});
    return user;
}

P4VDashboardMarketplaceOrder P4VDashboardMarketplaceOrder::fromApiJson(const json::object &json)
{
    P4VDashboardMarketplaceOrder card;
    // The order's fields lie at the same level as the label and the expiry, so the whole object
    // goes to the order reader as well.
    card.order = Order::fromApiJson(json);
    card.typeLabel = fields::text(json, {"type_label"});
    card.expiresAtMs = fields::integer(json, {"expires_at_ms"});
    return card;
}

ReportActivity ReportActivity::fromJson(const json::object &json)
{
    ReportActivity activity;
    const json::array *days = p4vMember(json, "days").if_array();
    const json::array *slotList = p4vMember(json, "slots").if_array();
    const json::array *counts = p4vMember(json, "counts").if_array();
    // All three arrays are required, because a grid without its days, slots or counts cannot be
    // drawn. if_array gives a null pointer for any other kind of value, so a wrong type is refused
    // here too. Empty arrays pass.
    if (!days || !slotList || !counts)
        refuse("activity grid incomplete");
    // A single bad day throws and abandons the whole grid. Skipping it, as listOf would, would
    // shift the later days against the counts.
    for (const json::value &day : *days)
        activity.days.append(parseIsoDay(day));
    for (const json::value &slot : *slotList) {
        if (!slot.is_string())
            refuse("activity slot is not a text");
        const json::string &raw = slot.get_string();
        activity.slotLabels.append(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
    }
    for (const json::value &row : *counts) {
        const json::array *values = row.if_array();
        if (!values)
            refuse("activity counts are not lists");
        // Built apart and moved in once complete, so a row reaches the grid only after its counts
        // have been checked.
        QList<std::int64_t> line;
        line.reserve(static_cast<qsizetype>(values->size()));
        for (const json::value &count : *values) {
            // Boost.JSON keeps integers as signed or unsigned 64-bit values, so both kinds are
            // accepted as long as the number fits the signed type. 12 passes, while 12.5, "12" and
            // 9223372036854775808, one above the signed maximum, are refused. The range test must
            // come before the cast.
            if (count.is_int64())
                line.append(count.get_int64());
            else if (count.is_uint64() && count.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
                line.append(static_cast<std::int64_t>(count.get_uint64()));
            else
                refuse("activity count is not an integer");
        }
        activity.counts.append(std::move(line));
    }
    // The bounds use the ordinary fallback reader, so they are not part of the strict check above.
    // The second bound may come under either of two keys.
    activity.gridStart = fields::integer(json, {"grid_start"});
    activity.gridMax = fields::integer(json, {"grid_max", "max"});
    return activity;
}

DashboardSalesRow DashboardSalesRow::fromJson(const json::object &json)
{
    DashboardSalesRow row;
    row.name = fields::text(json, {"name"});
    row.image = fields::text(json, {"image"});
    row.color = fields::text(json, {"color"});
    row.total = fields::real(json, {"total"});
    // Read as sent; it is not worked out from the totals of the rows.
    row.share = fields::integer(json, {"share"});
    return row;
}

QList<DashboardSalesRow> DashboardSalesCards::rows(const json::value &value)
{
    QList<DashboardSalesRow> out;
    if (!value.is_array())
        return out;
    for (const json::value &item : value.get_array()) {
        // Counts the rows kept, not the elements seen, so skipped elements do not use up a place:
        // with a null in second position, a six-element array still gives five rows.
        if (out.size() == 5)
            break;
        if (const json::object *element = item.if_object())
            out.append(DashboardSalesRow::fromJson(*element));
    }
    return out;
}

DashboardSalesCards DashboardSalesCards::fromJson(const json::object &json)
{
    DashboardSalesCards cards;
    cards.products = rows(p4vMember(json, "products"));
    cards.rayons = rows(p4vMember(json, "rayons"));
    // Strict part of an otherwise lenient reader. If the grid is refused the exception leaves this
    // method, and the products and rayons already read are lost with it.
    cards.activity = ReportActivity::fromJson(p4vObjectAt(json, "activity"));
    return cards;
}

// Columns and rayons come from the top level of the reply; the losses, their period and the grid
// all come from its "activity" object. The first malformed part throws, so a caller gets a
// complete record or none.
ReportBreakdowns ReportBreakdowns::fromJson(const json::object &json)
{
    ReportBreakdowns breakdowns;
    const json::array *columns = p4vMember(json, "columns").if_array();
    if (!columns)
        refuse("breakdown columns missing");
    for (const json::value &column : *columns) {
        if (!column.is_string())
            refuse("breakdown column is not a text");
        const json::string &raw = column.get_string();
        breakdowns.columns.append(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
    }
    const json::array *rayons = p4vMember(json, "rayons").if_array();
    if (!rayons)
        refuse("breakdown rayons missing");
    // Adds one entry per array element, whatever its kind, so positions here match those in the
    // reply. The rows stay raw JSON objects for the user of the record to read.
    for (const json::value &rayon : *rayons)
        breakdowns.rayons.append(asMapStatic(rayon));
    const json::object &activity = p4vObjectAt(json, "activity");
    const json::value &losses = p4vMember(activity, "losses");
    // Null losses leave the optional unset. An empty array gives a set but empty list, so the two
    // answers stay distinct. Any other kind of value is refused.
    if (!losses.is_null()) {
        if (!losses.is_array())
            refuse("breakdown losses are not a list");
        QList<double> amounts;
        for (const json::value &amount : losses.get_array())
            amounts.append(p4vDouble(amount));
        breakdowns.losses = std::move(amounts);
    }
    breakdowns.lossPeriodDays = fields::integer(activity, {"loss_period_days"}, 30);
    // Assigning through a base reference fills only the inherited grid and leaves columns, rayons
    // and losses as set above. The qualified name is needed: a plain fromJson here would find this
    // class's own reader and call itself.
    static_cast<ReportActivity &>(breakdowns) = ReportActivity::fromJson(activity);
    return breakdowns;
}

// Makes the "non encaissé" alert agree with the unpaid figures: matching alerts are rebuilt from
// the figures, dropped when nothing is unpaid, or added when none was sent. Alerts on other
// subjects pass through unchanged and in order. Running it again on its own result with the same
// figures changes nothing, since the label it writes matches the pattern too.
QList<P4VDashboardLossAlert> P4VDashboardResult::normalizeLossAlertsWithKpis(const P4VDashboardKpis &kpis,
                                                                            const QList<P4VDashboardLossAlert> &lossAlerts)
{
    // Stops at the stem, so singular, plural, masculine and feminine endings match, and \s+
    // accepts any run of white space between the words.
    static const QRegularExpression unpaid(QStringLiteral("non\\s+encaiss"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::UseUnicodePropertiesOption);
    const std::int64_t count = kpis.unpaidCount;
    const double amount = kpis.unpaidAmount;
    // Both figures must be positive. The small threshold keeps a rounding remainder such as
    // 0.00001 from counting as money owed.
    const bool hasUnpaid = count > 0 && amount > 0.0001;
    // One suffix serves both words: 1 gives "1 commande non encaissée", 3 gives "3 commandes non
    // encaissées".
    const QString s = count >= 2 ? QStringLiteral("s") : QString();
    const QString label = QString::number(count) + QStringLiteral(" commande") + s + QStringLiteral(" non encaissée") + s;

    QList<P4VDashboardLossAlert> out;
    bool matched = false;
    for (const P4VDashboardLossAlert &alert : lossAlerts) {
        if (!unpaid.match(alert.label).hasMatch()) {
            out.append(alert);
            continue;
        }
        // Set before the hasUnpaid test, so it records that the server sent such an alert even
        // when that alert is then dropped.
        matched = true;
        if (!hasUnpaid)
            continue;
        // Starts from a fresh record and copies only tone and icon, so the prefix sent with the
        // old label is not carried over. The label and amount come from the figures, and the alert
        // keeps its place in the list.
        P4VDashboardLossAlert rebuilt;
        rebuilt.tone = alert.tone;
        rebuilt.icon = alert.icon;
        rebuilt.label = label;
        rebuilt.amount = amount;
        out.append(rebuilt);
    }
    // No alert was sent although money is owed: one is added with the default tone and icon, and
    // placed first so that it comes ahead of the other losses.
    if (!matched && hasUnpaid) {
        P4VDashboardLossAlert rebuilt;
        rebuilt.label = label;
        rebuilt.amount = amount;
        out.prepend(rebuilt);
    }
    return out;
}

// Reads the whole reply. The figures and permissions must be in place before the loss alerts are
// stored, and the stored alerts before hasLossAlerts is set. The other fields are independent of
// each other.
P4VDashboardResult P4VDashboardResult::fromApiJson(const json::object &json)
{
    P4VDashboardResult result;
    result.alerts = listOf<P4VDashboardAlert>(p4vMember(json, "alerts"));
    // Held in a local until the permission is known; only the normalized list is stored in the
    // result.
    const QList<P4VDashboardLossAlert> lossAlerts = listOf<P4VDashboardLossAlert>(p4vMember(json, "loss_alerts"));
    result.kpis = P4VDashboardKpis::fromApiJson(p4vObjectAt(json, "kpis"));
    result.modulePermissions = p4vBoolMap(p4vMember(json, "module_permissions"));
    // A permission the server does not mention counts as granted, so the loss messages disappear
    // only on an explicit false.
    const bool lossMessages = result.modulePermissions.value(QStringLiteral("module_home_loss_messages"), true);
    if (lossMessages)
        result.lossAlerts = normalizeLossAlertsWithKpis(result.kpis, lossAlerts);

    result.miniCards = listOf<P4VDashboardMiniCard>(p4vMember(json, "mini_cards"));
    result.pointageUsers = listOf<P4VDashboardPointageUser>(p4vMember(json, "pointage_users"));
    result.appUpdate = P4VAppUpdate::fromApiJson(p4vObjectAt(json, "app_update"));
    result.serviceTime = fields::text(json, {"service_time"}, result.serviceTime);
    result.lockValue = fields::text(json, {"lock_value"}, result.lockValue);
    result.lockSeconds = fields::integer(json, {"lock_seconds"}, result.lockSeconds);
    result.startSql = fields::text(json, {"start_sql"});
    result.endSql = fields::text(json, {"end_sql"});
    result.periodLabel = fields::text(json, {"period_label"});
    result.marketplaceOrders = listOf<P4VDashboardMarketplaceOrder>(p4vMember(json, "marketplace_orders"));
    result.chart = P4VDashboardChart::fromApiJson(p4vObjectAt(json, "chart"));

    // Must follow the normalization, which can empty or extend the list. The server's flag can
    // make this true with an empty list, but a refused permission makes it false in every case.
    result.hasLossAlerts = lossMessages && (!result.lossAlerts.isEmpty() || fields::flag(json, {"has_loss_alerts"}));

    result.pointageQrAvailable = fields::flag(json, {"pointage_qr_available"});
    result.checkoutScanOrders = fields::flag(json, {"checkout_scan_orders"});
    // Left unset unless an object was sent, so "no average basket" differs from a basket with
    // value 0.
    if (const json::object *basket = p4vMember(json, "average_basket").if_object())
        result.averageBasket = P4VDashboardMiniCard::fromApiJson(*basket);
    result.reports = P4VDashboardReportsSummary::fromApiJson(p4vObjectAt(json, "reports"));
    result.hygiene = P4VDashboardHygiene::fromApiJson(p4vObjectAt(json, "hygiene"));
    result.caisse = P4VDashboardCaisse::fromApiJson(p4vObjectAt(json, "caisse"));
    // An empty array still sets the optional, to an empty list, which means totals are known and
    // there are none. Anything but an array leaves it unset, meaning totals are unavailable.
    if (const json::array *methods = p4vMember(json, "payment_methods").if_array()) {
        QList<P4VDashboardPaymentMethod> totals;
        for (const json::value &item : *methods) {
            if (const json::object *element = item.if_object()) {
                P4VDashboardPaymentMethod method;
                method.label = fields::text(*element, {"label"});
                method.count = fields::integer(*element, {"count"});
                method.amount = fields::real(*element, {"amount"});
                totals.append(method);
            }
        }
        result.paymentMethods = std::move(totals);
    }
    // Without an object there are simply no sales cards. With one, a malformed grid inside throws
    // and the whole dashboard result is lost, not just the cards.
    if (const json::object *sales = p4vMember(json, "sales_cards").if_object())
        result.salesCards = DashboardSalesCards::fromJson(*sales);
    result.startPrompts = P4VStartPrompts::fromApiJson(p4vObjectAt(json, "start_prompts"));
    return result;
}
