// Dashboard, reports and accounting endpoints.
#include <boost/json/object.hpp>

#include "api/compta_records.h"
#include "api/dashboard_records.h"
#include "api/mobile_api_client.h"
#include "api/perte_records.h"
#include "api/print_channel.h"
#include "core/readers.h"

namespace json = boost::json;

namespace {

// Joins the encoded form and the extra items into one query string. The extras are appended as
// they are, so they must already be encoded "key=value" pieces, and the path must not contain a
// "?" yet. With a form encoding to "a=1" and extras "b=2" and "c=3", the path gains
// "?a=1&b=2&c=3".
QString withQuery(const QString &path, const P4VForm &query, const QStringList &extra)
{
    QString encoded = p4vEncodeForm(query);
    for (const QString &item : extra) {
        // Puts the separator only between pieces. With an empty form the first extra follows the
        // "?" directly.
        if (!encoded.isEmpty())
            encoded += QLatin1Char('&');
        encoded += item;
    }
    return encoded.isEmpty() ? path : path + QLatin1Char('?') + encoded;
}

QString withQuery(const QString &path, const P4VForm &query)
{
    return withQuery(path, query, QStringList());
}

// Both days trimmed, sent only as a pair.
P4VForm dayRange(const QString &start, const QString &end)
{
    // One blank day drops the other as well: a start with an empty end gives an empty form, and
    // withQuery then returns the bare path. The server is left to choose the period.
    const QString from = p4vTrim(start);
    const QString to = p4vTrim(end);
    if (from.isEmpty() || to.isEmpty())
        return {};
    return {{QStringLiteral("start"), from}, {QStringLiteral("end"), to}};
}

QString serviceTimeOrDefault(const QString &serviceTime)
{
    // Only a blank time is replaced. Any other text is returned exactly as received, without
    // trimming or a format check.
    return p4vTrim(serviceTime).isEmpty() ? QStringLiteral("04:00:00") : serviceTime;
}

} // namespace

QCoro::Task<P4VDashboardResult> P4VMobileApiClient::fetchDashboard()
{
    // Not a coroutine itself: it hands back the task of the three-argument overload, whose own
    // frame holds the strings.
    return fetchDashboard(QString(), QString(), std::nullopt);
}

QCoro::Task<P4VDashboardResult> P4VMobileApiClient::fetchDashboard(QString startSql, QString endSql)
{
    return fetchDashboard(std::move(startSql), std::move(endSql), std::nullopt);
}

// Does the work for the shorter overloads. The dates are optional as a pair, the chart period on
// its own.
QCoro::Task<P4VDashboardResult> P4VMobileApiClient::fetchDashboard(QString startSql, QString endSql,
                                                                   std::optional<QString> chartPeriod)
{
    P4VForm query;
    const QString from = p4vTrim(startSql);
    const QString to = p4vTrim(endSql);
    // Both bounds or neither: a start without an end is left out, not sent as an open range.
    if (!from.isEmpty() && !to.isEmpty()) {
        query.emplace_back(QStringLiteral("start_sql"), from);
        query.emplace_back(QStringLiteral("end_sql"), to);
    }
    // No value leaves the parameter out, while an empty string is still sent as an empty
    // chart_period.
    if (chartPeriod)
        query.emplace_back(QStringLiteral("chart_period"), *chartPeriod);
    // Awaited before the path is built because its entries become part of the query; withQuery
    // adds them without encoding them again.
    const QStringList build = co_await appBuildQuery();
    QString path = withQuery(QStringLiteral("/dashboard.php"), query, build);
    const auto result = co_await request(QStringLiteral("GET"), std::move(path));
    co_return P4VDashboardResult::fromApiJson(asMapStatic(result.data));
}

// Runs one till action and tells the server how this device prints. The print fields go along with
// each action, including "state", "open" and "close".
QCoro::Task<json::object> P4VMobileApiClient::dashboardCaisseAction(QString action, QString serviceTime)
{
    const QString verb = p4vTrim(action).toLower();
    static const QStringList known{QStringLiteral("state"), QStringLiteral("open"), QStringLiteral("close"),
                                   QStringLiteral("print_x"), QStringLiteral("print_z")};
    // The list is matched against the trimmed, lower-cased verb, so a new till action must be
    // added here in lower case before it can be sent.
    if (!known.contains(verb))
        throw P4VApiException(QStringLiteral("Action caisse invalide."));
    json::object body;
    body["action"] = jsonText(verb);
    body["dbt_service"] = jsonText(serviceTimeOrDefault(serviceTime));
    body["print_channel"] = p4vNormalizePrintChannel(m_printChannel);
    body["supports_ip_print"] = true;
    body["supports_printer_directory"] = true;
    // Fetching the print profile suspends this coroutine, and the client may be destroyed
    // meanwhile. The guarded pointer is taken before the wait and tested right after it, ahead of
    // the next use of the object in request.
    QPointer<P4VMobileApiClient> self(this);
    const std::optional<json::object> profile = co_await devicePrintProfile(QStringLiteral("receipt"));
    throwIfGone(self);
    // The key is present even without a profile, as an explicit JSON null.
    body["device_print_profile"] = profile ? json::value(*profile) : json::value(nullptr);
    P4VRequestOptions options;
    options.body = std::move(body);
    const auto result = co_await request(QStringLiteral("POST"), QStringLiteral("/dashboard_caisse.php"), std::move(options));
    co_return asMap(result.data);
}

QCoro::Task<json::object> P4VMobileApiClient::dashboardPointageAction(QString action, QString serviceTime,
                                                                     long long userId)
{
    const QString verb = p4vTrim(action).toLower();
    // A positive user id is required for "state" too, not just for "start" and "stop". A bad id
    // and a bad verb give the same message.
    if (userId <= 0
        || (verb != QLatin1String("state") && verb != QLatin1String("start") && verb != QLatin1String("stop")))
        throw P4VApiException(QStringLiteral("Parametres pointage invalides."));
    json::object body;
    body["action"] = jsonText(verb);
    body["user_id"] = static_cast<std::int64_t>(userId);
    body["dbt_service"] = jsonText(serviceTimeOrDefault(serviceTime));
    P4VRequestOptions options;
    options.body = std::move(body);
    const auto result
        = co_await request(QStringLiteral("POST"), QStringLiteral("/dashboard_pointage.php"), std::move(options));
    co_return asMap(result.data);
}

QCoro::Task<P4VPerteResult> P4VMobileApiClient::fetchPerte(QString start, QString end)
{
    // Built on dayRange, so a missing day means a request without dates.
    QString path = withQuery(QStringLiteral("/perte.php"), dayRange(start, end));
    const auto result = co_await request(QStringLiteral("GET"), std::move(path));
    co_return P4VPerteResult::fromApiJson(asMapStatic(result.data));
}

// Sends both days as given, even when blank, unlike the reports that go through dayRange. The
// caller must supply a complete period.
QCoro::Task<ReportBreakdowns> P4VMobileApiClient::fetchReportBreakdowns(QString start, QString end)
{
    const P4VForm query{{QStringLiteral("view"), QStringLiteral("breakdowns")},
                        {QStringLiteral("start"), start},
                        {QStringLiteral("end"), end}};
    QString path = withQuery(QStringLiteral("/reports.php"), query);
    const auto result = co_await request(QStringLiteral("GET"), std::move(path));
    // Read strictly: a reply without a payload object is refused like a malformed one, never taken
    // for a period in which nothing sold.
    const json::value *payload = asMapStatic(result.data).if_contains("payload");
    // Catches a missing key as well as a payload that is null, a list or a plain value. The
    // exception is the record format one, not P4VApiException, so handlers must expect both.
    if (!payload || !payload->is_object())
        throw P4VRecordFormatError("breakdowns payload missing");
    co_return ReportBreakdowns::fromJson(payload->get_object());
}

// Same date rule as fetchPerte: both days or none.
QCoro::Task<P4VComptaResult> P4VMobileApiClient::fetchComptabilite(QString start, QString end)
{
    QString path = withQuery(QStringLiteral("/comptabilite.php"), dayRange(start, end));
    const auto result = co_await request(QStringLiteral("GET"), std::move(path));
    co_return P4VComptaResult::fromApiJson(asMapStatic(result.data));
}
