// The rules of the reports page's cards: sales channels and their preparation times, the product
// and option tables, the server's rayon cells. Computed once per load, never per drawing.
#include <algorithm>
#include <cmath>
#include <limits>

#include <QRegularExpression>
#include <QSet>

#include <boost/json.hpp>

#include "api/mobile_api_client.h"
#include "core/article_image.h"
#include "core/readers.h"
#include "core/vendor_site.h"
#include "dashboard/reports_state.h"

namespace {

// The bundled copy of the logo goes into each store row as its asset, while the path below it is
// only a site path that uberLogoUrl joins to the client's base address.
const QString kUberLogoAsset = QStringLiteral("assets/images/logo-uber.png");
const QString kUberLogoPath = QStringLiteral("/shared_restaurants/images/logo-uber.png");

// Trims a view rather than the string, so the test makes no copy. A text of spaces counts as blank
// here, unlike with isEmpty().
bool blank(const QString &text)
{
    return QStringView(text).trimmed().isEmpty();
}

// Plain UTF-16 pointers let the table be constexpr; buildPlatformAndPrepRows turns them into
// QString when it fills the catalogue.
struct FixedRow {
    const char16_t *key;
    const char16_t *label;
};
// Each key here must be spelled exactly as rowKeyForOrder returns it, because amounts and times
// are looked up by that text. The order of the entries is the starting order of the fixed rows,
// which shows again when a sort ties.
constexpr FixedRow kFixedRows[] = {
    {u"ae", u"A emporter"},
    {u"sp", u"Sur place"},
    {u"livraison", u"Livraison"},
    {u"web", u"Site de commandes"},
    {u"quivane", u"Borne de commandes"},
};

// The amounts of paid orders per row key.
QHash<QString, double> revenueByKey(const QList<Order> &paid, const ReportRowMaps &maps)
{
    // Keys without a paid order get no entry; the caller reads them with value(), which gives 0.
    QHash<QString, double> revenue;
    for (const Order &order : paid) {
        // The lists passed in are filtered once more here, so an order with another payment status
        // adds nothing even if the caller included it.
        if (order.paymentStatus != 1)
            continue;
        // An order that fits no row is left out of the rows' amounts, but it can still be part of
        // the total revenue that the caller divides by, so the shares need not add up to 100.
        const std::optional<QString> key = ReportsState::rowKeyForOrder(order, maps);
        if (key && !key->isEmpty())
            revenue[*key] += order.amount;
    }
    return revenue;
}

// Digits of text[from, from + count), or -1.
int digits(QStringView text, qsizetype from, qsizetype count)
{
    // The caller must have checked that the range lies inside the text, since nothing is tested
    // here. At most four digits are read in this file, so the int cannot overflow.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "YYYY-MM-DD HH:MM:SS" with every field in range: the date and the second of the day.
std::optional<std::pair<QDate, int>> plainDateTime(QStringView text)
{
    // The length is tested first, which makes the fixed positions below safe to index. A text with
    // a "T" separator, fractions or a zone is refused and left to the slower parser.
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':'
        || text[16] != u':')
        return std::nullopt;
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
    if (!date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    // For example 01:02:03 gives 3600 + 120 + 3 = 3723.
    return std::make_pair(date, hour * 3600 + minute * 60 + second);
}

// "H:MM" or "HH:MM[:SS]" in range: the second of the day.
std::optional<int> plainTimeOfDay(QStringView text)
{
    // The colon's place gives the number of hour digits, and the total length then tells whether
    // seconds follow: "9:05" has its colon at 1 and length 1 + 3, "09:05:30" has it at 2 and
    // length 2 + 6.
    const qsizetype colon = text.indexOf(u':');
    if (colon < 1 || colon > 2 || (text.size() != colon + 3 && text.size() != colon + 6))
        return std::nullopt;
    const int hour = digits(text, 0, colon);
    const int minute = digits(text, colon + 1, 2);
    int second = 0;
    if (text.size() == colon + 6) {
        if (text[colon + 3] != u':')
            return std::nullopt;
        second = digits(text, colon + 4, 2);
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return hour * 3600 + minute * 60 + second;
}

// The local clock's offset from UTC per hour of a day: asking the system for each order costs a
// time-zone lookup, and the orders of a period share a few hundred hours.
class LocalOffsets {
public:
    // The offset is read at the start of the hour and reused for every second of that hour. The
    // key counts hours from the Julian day, so the same hour on two days gets two entries.
    int at(const QDate &date, int secondOfDay)
    {
        const std::int64_t key = date.toJulianDay() * 24 + secondOfDay / 3600;
        const auto found = m_offsets.constFind(key);
        if (found != m_offsets.cend())
            return *found;
        const int offset = QDateTime(date, QTime(secondOfDay / 3600, 0)).offsetFromUtc();
        m_offsets.insert(key, offset);
        return offset;
    }

private:
    QHash<std::int64_t, int> m_offsets;
};

// prepSecondsFromOrderDates, without a date-time object per order when the texts are plain.
std::optional<std::int64_t> prepSeconds(const Order &order, LocalOffsets &offsets)
{
    // These views point into the order's own strings, so they are valid only while the order is;
    // nothing is copied for the plain case.
    const QStringView sent = QStringView(order.dateEnvoi).trimmed();
    const QStringView done = QStringView(order.datePreparation).trimmed();
    if (sent.isEmpty() || done.isEmpty())
        return std::nullopt;
    const std::optional<std::pair<QDate, int>> start = plainDateTime(sent);
    std::optional<std::pair<QDate, int>> end;
    if (start) {
        end = plainDateTime(done);
        // A bare time is tried only after a full start date was read, because it borrows its day
        // from there. Eight characters is the longest such text, "HH:MM:SS". A time earlier than
        // the start belongs to the next day: sent at 23:50 and done at "00:10" means ten minutes
        // past the following midnight.
        if (!end && done.size() <= 8) {
            if (const std::optional<int> time = plainTimeOfDay(done))
                end = std::make_pair(*time < start->second ? start->first.addDays(1) : start->first, *time);
        }
    }
    // If either text is not in the plain form, the whole order goes through the general parser, so
    // both ends are read by the same rules.
    if (!start || !end)
        return ReportsState::prepSecondsFromOrderDates(order);
    const std::int64_t wall = start->first.daysTo(end->first) * 86400 + (end->second - start->second);
    // The change of offset between the two moments is taken out of the wall-clock difference. When
    // clocks go forward, 01:50 at +3600 to 03:10 at +7200 is 4800 s on the wall, less 3600, so
    // 1200 s really passed.
    const std::int64_t elapsed
        = wall - (offsets.at(end->first, end->second) - offsets.at(start->first, start->second));
    if (elapsed < 0)
        return std::nullopt;
    return elapsed;
}

// Sums seconds and counts orders per row key, whatever their payment status; average() divides
// them later. Orders without a usable duration are skipped before the row lookup and do not enter
// the count, so they do not pull an average down. The offsets cache is shared by the calls for
// both periods.
QHash<QString, ReportPrepAgg> prepByKey(const QList<Order> &orders, const ReportRowMaps &maps, LocalOffsets &offsets)
{
    QHash<QString, ReportPrepAgg> prep;
    for (const Order &order : orders) {
        if (order.dateEnvoi.isEmpty() || order.datePreparation.isEmpty())
            continue;
        const std::optional<std::int64_t> seconds = prepSeconds(order, offsets);
        if (!seconds || *seconds < 0)
            continue;
        const std::optional<QString> key = ReportsState::rowKeyForOrder(order, maps);
        if (!key || key->isEmpty())
            continue;
        ReportPrepAgg &agg = prep[*key];
        agg.totalSeconds += *seconds;
        ++agg.count;
    }
    return prep;
}

double average(const ReportPrepAgg &agg)
{
    // A row without a timed order averages 0, which also avoids dividing by zero.
    return agg.count > 0 ? double(agg.totalSeconds) / double(agg.count) : 0.0;
}

QString percentText(std::int64_t value)
{
    return QString::number(value) + QLatin1Char('%');
}

// Share of part in whole, as a whole percent; 0 when whole is not above 0.
std::int64_t share(double part, double whole)
{
    return whole > 0 ? ReportsState::roundedWhole(part / whole * 100.0) : 0;
}

// The trend is computed from the two numbers as given, not from the text, so a caller that passes
// rounded percents gets a trend between rounded percents.
ReportCell cell(double current, double previous, QString text)
{
    return {ReportsState::trend(current, previous), std::move(text)};
}

// The order of these keys is the order of the columns after the total in each product row.
const QString kBuckets[] = {QStringLiteral("caisse"), QStringLiteral("uber"), QStringLiteral("deliveroo")};

} // namespace

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and infinities give 0. Casting a
// double outside the integer's range is undefined, so values from 9.2e18, just under the limit of
// about 9.223e18, are clamped before the cast.
std::int64_t ReportsState::roundedWhole(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

// Used both when the lookup maps are filled and when they are read; the two sides must keep the
// same normalisation or stores stop matching their orders.
QString ReportsState::safeLower(const QString &text)
{
    return text.trimmed().toLower();
}

// Minutes are not folded into hours: 125 gives "2m05s" and 3725 gives "62m05s". Zero and negative
// durations both give "0m00s".
QString ReportsState::formatDuration(std::int64_t seconds)
{
    if (seconds < 1)
        return QStringLiteral("0m00s");
    return QString::number(seconds / 60) + QLatin1Char('m') + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'))
        + QLatin1Char('s');
}

// Tries the text as a full date and time first, and as a bare time only if that fails. A bare time
// needs a valid anchor to supply its day; without one the result is empty, which is why
// prepSecondsFromOrderDates passes none for the start and the start itself for the end.
std::optional<QDateTime> ReportsState::parseDateOrTimeWithAnchor(const QString &text,
                                                                 const std::optional<QDateTime> &anchor)
{
    static const QRegularExpression timeOnly(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QDateTime full = p4vParseSqlDateTime(trimmed);
    if (full.isValid())
        return full;
    const QRegularExpressionMatch match = timeOnly.match(trimmed);
    if (!match.hasMatch() || !anchor || !anchor->isValid())
        return std::nullopt;
    // The pattern admits values such as 99:99, so the time is checked for validity afterwards.
    // Missing seconds count as 0.
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.capturedLength(3) > 0 ? match.captured(3).toInt() : 0);
    if (!time.isValid())
        return std::nullopt;
    // The result is not before the anchor's moment: an earlier time moves to the next day, while
    // an equal time stays on the same day and gives a duration of 0.
    QDateTime moment(anchor->date(), time);
    if (moment < *anchor)
        moment = moment.addDays(1);
    return moment;
}

std::optional<std::int64_t> ReportsState::prepSecondsFromOrderDates(const Order &order)
{
    if (blank(order.dateEnvoi) || blank(order.datePreparation))
        return std::nullopt;
    const std::optional<QDateTime> start = parseDateOrTimeWithAnchor(order.dateEnvoi, std::nullopt);
    if (!start)
        return std::nullopt;
    const std::optional<QDateTime> end = parseDateOrTimeWithAnchor(order.datePreparation, start);
    // A full end date can lie before the start, as it is not moved by a day; such an order yields
    // no duration.
    if (!end || *end < *start)
        return std::nullopt;
    return start->msecsTo(*end) / 1000;
}

// Reads a client name out of a JSON text and returns an empty string when the text is empty,
// malformed or not an object. The top-level names come first, then those of the nested "customer"
// object.
QString ReportsState::extractPlatformClientName(const QString &platformClient)
{
    const QString trimmed = platformClient.trimmed();
    if (trimmed.isEmpty())
        return {};
    boost::system::error_code error;
    // Kept in a named variable because the parser reads through a view of these bytes. The error
    // argument makes bad syntax a tested result rather than an exception.
    const QByteArray utf8 = trimmed.toUtf8();
    const boost::json::value value = boost::json::parse(std::string_view(utf8.constData(), utf8.size()), error);
    if (error || !value.is_object())
        return {};
    const boost::json::object &object = value.get_object();
    const auto read = [](const boost::json::object &from, const char *key) {
        const boost::json::value *found = from.if_contains(key);
        return found ? p4vString(*found) : QString();
    };
    QString name = read(object, "name");
    if (name.isEmpty())
        name = read(object, "display_name");
    if (!blank(name))
        return name.trimmed();
    if (const boost::json::value *customer = object.if_contains("customer"); customer && customer->is_object()) {
        // The first non-empty entry decides: if it holds only spaces the search ends with an empty
        // name instead of going on to the next key.
        for (const char *key : {"name", "full_name", "display_name"}) {
            const QString candidate = read(customer->get_object(), key);
            if (!candidate.isEmpty())
                return blank(candidate) ? QString() : candidate.trimmed();
        }
    }
    return {};
}

// The store's uuid has precedence over names, and an unknown uuid does not end the search. The
// names are then tried from the restaurant's own to the platform client's to the customer's, each
// normalised like the map's keys. The first hit wins.
std::optional<QString> ReportsState::resolveBrandKeyForOrder(const Order &order, const ReportRowMaps &maps)
{
    const QString uuid = safeLower(order.restaurantUuid);
    if (!uuid.isEmpty()) {
        if (const auto found = maps.uuid.constFind(uuid); found != maps.uuid.cend())
            return *found;
    }
    for (const QString &candidate :
         {order.restaurantName, extractPlatformClientName(order.platformClient), order.customer}) {
        const QString lower = safeLower(candidate);
        if (lower.isEmpty())
            continue;
        if (const auto found = maps.name.constFind(lower); found != maps.name.cend())
            return *found;
    }
    return std::nullopt;
}

std::optional<QString> ReportsState::rowKeyForOrder(const Order &order, const ReportRowMaps &maps)
{
    // An integrator's order belongs to its integrator row whatever its type or mode. If the id is
    // not in the map the order has no row at all; it does not fall through to the tests below.
    if (order.integratorId > 0) {
        if (const auto found = maps.integrator.constFind(order.integratorId); found != maps.integrator.cend())
            return *found;
        return std::nullopt;
    }
    // Compared in place: this runs for every order of both periods.
    const QStringView type = QStringView(order.type).trimmed();
    const auto is = [](QStringView text, QLatin1StringView word) { return text.compare(word, Qt::CaseInsensitive) == 0; };
    if (is(type, QLatin1StringView("web")))
        return QStringLiteral("web");
    if (is(type, QLatin1StringView("quivane")))
        return QStringLiteral("quivane");
    // These two types need a store row, so an order whose store is not recognised gets no key
    // rather than falling back on its mode.
    if (is(type, QLatin1StringView("uber")) || is(type, QLatin1StringView("deliveroo")))
        return resolveBrandKeyForOrder(order, maps);
    // The mode counts only once the type has matched none of the words above, so an order of type
    // "web" with mode "ae" stays in the "web" row.
    const QStringView mode = QStringView(order.mode).trimmed();
    if (is(mode, QLatin1StringView("ae")))
        return QStringLiteral("ae");
    if (is(mode, QLatin1StringView("sp")))
        return QStringLiteral("sp");
    // Several mode words share the one delivery row; a new one has to be added here to be counted
    // there.
    for (const char *word : {"del", "dbr", "dbu", "dbd", "dbp", "livraison"}) {
        if (is(mode, QLatin1StringView(word)))
            return QStringLiteral("livraison");
    }
    return std::nullopt;
}

QString ReportsState::uberLogoUrl(const std::shared_ptr<P4VMobileApiClient> &client)
{
    const QString base = client ? client->baseUrl() : P4VMobileApiClient::defaultBaseUrl();
    return p4vVendorSitePage(base, kUberLogoPath).toString();
}

// Works in a fixed order: the catalogue and the maps are filled first, because rowKeyForOrder can
// only place an order through them, then the revenue rows and the preparation rows are built from
// the same catalogue. currentRevenue is the caller's total and is not recomputed from the orders.
ReportPlatformAndPrepRows ReportsState::buildPlatformAndPrepRows(double currentRevenue, const QList<Order> &currentPaid,
                                                                 const QList<Order> &previousPaid,
                                                                 const QList<Order> &currentOrders,
                                                                 const QList<Order> &previousOrders,
                                                                 const QList<P4VVirtualRestaurant> &stores,
                                                                 const QString &logoUrl)
{
    // The catalogue of rows: the five channels, one row per store, one per integrator met.
    QHash<QString, ReportPlatformVisualMeta> catalogue;
    // A hash has no stable order, so the keys are also kept in lists, which decide the order in
    // which rows are made.
    QStringList fixedKeys;
    for (const FixedRow &row : kFixedRows) {
        const QString key = QString::fromUtf16(row.key);
        fixedKeys << key;
        catalogue.insert(key, {key, QString::fromUtf16(row.label), QString(), kP4VAppLogoAsset});
    }
    ReportRowMaps maps;
    QStringList brandKeys;
    for (const P4VVirtualRestaurant &store : stores) {
        // A store is identified by its id when that is at least 1, otherwise by its uuid,
        // otherwise by its name; with none of these it gets no row. The key prefix added below
        // keeps a store and an integrator with the same number apart.
        QString identity = store.id >= 1 ? QString::number(store.id) : store.brandUuid.trimmed();
        if (identity.isEmpty())
            identity = store.name.trimmed();
        if (identity.isEmpty())
            continue;
        const QString key = QStringLiteral("brand_") + identity;
        const QString displayName = blank(store.name) ? identity : store.name.trimmed();
        // Two stores with the same identity share one row, so the key is listed once, while the
        // later store replaces the visual.
        if (!catalogue.contains(key))
            brandKeys << key;
        catalogue.insert(key, {key, QStringLiteral("Uber Eats \"") + displayName + QLatin1Char('"'), logoUrl, kUberLogoAsset});
        // A blank uuid is not stored, so stores without one do not overwrite each other under an
        // empty key.
        if (const QString uuid = safeLower(store.brandUuid); !uuid.isEmpty())
            maps.uuid.insert(uuid, key);
        maps.name.insert(safeLower(displayName), key);
    }
    QStringList integratorKeys;
    // The current period is read first, so an integrator seen in both takes its label and logo
    // from its first current order. The earlier period still matters: an integrator met only there
    // keeps a row.
    for (const QList<Order> *orders : {&currentOrders, &previousOrders}) {
        for (const Order &order : *orders) {
            if (order.integratorId <= 0 || maps.integrator.contains(order.integratorId))
                continue;
            const QString id = QString::number(order.integratorId);
            const QString key = QStringLiteral("external_") + id;
            const QString label = blank(order.platformLabel) ? QStringLiteral("Intégration #") + id : order.platformLabel.trimmed();
            const QString asset = blank(order.logoAsset.value_or(QString())) ? kP4VAppLogoAsset : order.logoAsset->trimmed();
            maps.integrator.insert(order.integratorId, key);
            integratorKeys << key;
            catalogue.insert(key, {key, label, order.logoUrl.value_or(QString()).trimmed(), asset});
        }
    }

    ReportPlatformAndPrepRows rows;
    const QHash<QString, double> revenueNow = revenueByKey(currentPaid, maps);
    const QHash<QString, double> revenueBefore = revenueByKey(previousPaid, maps);
    // Every row of the catalogue is listed, even with no revenue, because a key missing from the
    // hashes reads as 0. A total of 0 or less gives every row a share of 0 instead of a division
    // by zero.
    for (const QStringList *keys : {&fixedKeys, &brandKeys, &integratorKeys}) {
        for (const QString &key : *keys) {
            const double revenue = revenueNow.value(key);
            const std::int64_t pct = currentRevenue > 0 ? roundedWhole(revenue / currentRevenue * 100.0) : 0;
            rows.platforms.append({catalogue.value(key), revenue, pct, trend(revenue, revenueBefore.value(key))});
        }
    }
    // The share compared is the rounded one, so 33.4 and 33.3 percent tie at 33 and the revenue
    // decides, then the label. Rows equal in all three keep the order in which they were appended.
    std::stable_sort(rows.platforms.begin(), rows.platforms.end(),
                     [](const ReportPlatformCardRow &a, const ReportPlatformCardRow &b) {
                         if (a.share != b.share)
                             return a.share > b.share;
                         if (a.revenue != b.revenue)
                             return a.revenue > b.revenue;
                         return safeLower(a.visual.label) < safeLower(b.visual.label);
                     });

    LocalOffsets offsets;
    const QHash<QString, ReportPrepAgg> prepNow = prepByKey(currentOrders, maps, offsets);
    const QHash<QString, ReportPrepAgg> prepBefore = prepByKey(previousOrders, maps, offsets);
    // Stores come before the fixed channels here, and the rows are not sorted afterwards, so with
    // a limit on their number this order decides which ones are kept. The break leaves only the
    // inner loop, but the test is met again for the next list and nothing more is added.
    for (const QStringList *keys : {&brandKeys, &fixedKeys, &integratorKeys}) {
        for (const QString &key : *keys) {
            if (rows.preparation.size() >= kTopRows)
                break;
            const double now = average(prepNow.value(key));
            const double before = average(prepBefore.value(key));
            // The change is rounded from the exact averages, not from the rounded ones: 90.6
            // against 60.2 shows 91 and a change of 30, not 31. A row with no earlier times is
            // compared with 0.
            rows.preparation.append({catalogue.value(key), roundedWhole(now), roundedWhole(now - before)});
        }
    }
    return rows;
}

// Builds one row per best-selling product of the current period, by value. In each of its three
// lists the first cell is the whole product and the next ones follow kBuckets, so the lists line
// up by index. A product sold only in the previous period gets no row.
QList<ReportProductRow> ReportsState::productRows(const ReportAggregate &current, const ReportAggregate &previous)
{
    QList<QPair<double, QString>> byValue;
    byValue.reserve(current.products.size());
    for (auto it = current.products.cbegin(); it != current.products.cend(); ++it)
        byValue.append({it->value, it.key()});
    // The limit is capped by the number of products, which keeps the partial sort's middle inside
    // the list; only the kept part is put in order.
    const qsizetype kept = std::min<qsizetype>(kTopRows, byValue.size());
    // Equal values in name order, so the three cards and every drawing agree.
    const auto larger = [](const QPair<double, QString> &a, const QPair<double, QString> &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    };
    std::partial_sort(byValue.begin(), byValue.begin() + kept, byValue.end(), larger);

    // Stands in for a product absent from the previous period. It is declared outside the loop
    // because the rows bind a reference to it.
    const ReportProductAgg none;
    QList<ReportProductRow> rows;
    rows.reserve(kept);
    for (qsizetype i = 0; i < kept; ++i) {
        const QString &name = byValue.at(i).second;
        // The name was taken from this same map, so the lookup cannot miss.
        const ReportProductAgg &now = current.products.find(name).value();
        const auto beforeIt = previous.products.constFind(name);
        const ReportProductAgg &before = beforeIt != previous.products.cend() ? *beforeIt : none;
        ReportProductRow row;
        row.name = name;
        row.imageUrl = now.imageUrl;
        row.totals << cell(now.value, before.value, money(now.value));
        row.quantities << cell(double(now.quantity), double(before.quantity), QString::number(now.quantity));
        // Each period is measured against its own total. The trend compares whole percents, so
        // 33.4 against 32.6 is 33 against 33.
        const std::int64_t totalNow = share(now.value, current.itemsTotal);
        const std::int64_t totalBefore = share(before.value, previous.itemsTotal);
        row.percentages << cell(double(totalNow), double(totalBefore), percentText(totalNow));
        // The bucket percents are shares of the three shown buckets together, not of the product's
        // value, so the sums have to be complete before the loop below. Buckets worth 60, 30 and
        // 10 give 60%, 30% and 10%.
        double shownNow = 0;
        double shownBefore = 0;
        for (const QString &bucket : kBuckets) {
            shownNow += now.valueByBucket.value(bucket);
            shownBefore += before.valueByBucket.value(bucket);
        }
        for (const QString &bucket : kBuckets) {
            const double valueNow = now.valueByBucket.value(bucket);
            const double valueBefore = before.valueByBucket.value(bucket);
            row.totals << cell(valueNow, valueBefore, money(valueNow));
            const std::int64_t qtyNow = now.quantityByBucket.value(bucket);
            row.quantities << cell(double(qtyNow), double(before.quantityByBucket.value(bucket)), QString::number(qtyNow));
            const std::int64_t pctNow = share(valueNow, shownNow);
            const std::int64_t pctBefore = share(valueBefore, shownBefore);
            row.percentages << cell(double(pctNow), double(pctBefore), percentText(pctNow));
        }
        rows.append(std::move(row));
    }
    return rows;
}

// Lists the options of one group by quantity sold, with the share and trend taken from their
// value. An empty group name, or one absent from the current period, gives no rows.
QList<ReportOptionRow> ReportsState::optionRows(const ReportAggregate &current, const ReportAggregate &previous,
                                                const QString &group)
{
    QList<ReportOptionRow> rows;
    const auto groupIt = current.optionsByGroup.constFind(group);
    if (group.isEmpty() || groupIt == current.optionsByGroup.cend())
        return rows;
    const QHash<QString, ReportOptionAgg> &options = *groupIt;
    const QHash<QString, ReportOptionAgg> noOptions;
    const auto beforeIt = previous.optionsByGroup.constFind(group);
    const QHash<QString, ReportOptionAgg> &before = beforeIt != previous.optionsByGroup.cend() ? *beforeIt : noOptions;

    double total = 0;
    // Sorts iterators instead of copies of the options. They remain valid because the hash is only
    // read while they are in use.
    QList<QHash<QString, ReportOptionAgg>::const_iterator> order;
    order.reserve(options.size());
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        // The total covers every option of the group, including those cut off below, so the
        // percents shown can add up to less than 100.
        total += it->value;
        order.append(it);
    }
    const qsizetype kept = std::min<qsizetype>(kTopRows, order.size());
    // The key is the last criterion and is unique in the hash, so the order does not depend on the
    // hash's own iteration order.
    std::partial_sort(order.begin(), order.begin() + kept, order.end(), [](const auto &a, const auto &b) {
        if (a->quantity != b->quantity)
            return a->quantity > b->quantity;
        if (a->value != b->value)
            return a->value > b->value;
        return a.key() < b.key();
    });
    for (qsizetype i = 0; i < kept; ++i) {
        const auto &it = order.at(i);
        const QString label = it->label.trimmed().isEmpty() ? QStringLiteral("Option") : it->label.trimmed();
        rows.append({QLatin1Char('x') + QString::number(it->quantity) + QLatin1Char(' ') + label,
                     trend(it->value, before.value(it.key()).value), money(it->value),
                     percentText(share(it->value, total))});
    }
    return rows;
}

// Makes a cell from one element of the server's answer. The trend comes from the server's
// direction and change rather than from a comparison here.
ReportCell ReportsState::rayonMetricCell(const QString &metric, const boost::json::value &element)
{
    static const boost::json::object empty;
    const boost::json::object &object = element.is_object() ? element.get_object() : empty;
    // Returns a reference, so a missing key needs a null that outlives the call, hence the static.
    // An element that is not an object is read as an empty one, and all its fields take this path.
    const auto field = [&object](const char *key) -> const boost::json::value & {
        static const boost::json::value null;
        const boost::json::value *found = object.if_contains(key);
        return found ? *found : null;
    };
    const double value = p4vDouble(field("value"));
    QString text;
    if (metric == QLatin1String("sales"))
        text = money(value);
    else if (metric == QLatin1String("share"))
        text = percentText(roundedWhole(value));
    else
        text = QString::number(roundedWhole(value));
    return {trendFromServer(p4vString(field("direction")), p4vString(field("change"))), text};
}

// The metric name doubles as the key of the list in the server's object. The column count is used
// only when that list is missing; otherwise there are as many cells as elements.
QList<ReportCell> ReportsState::rayonCells(const boost::json::object &rayon, const QString &metric, qsizetype columns)
{
    const QByteArray key = metric.toUtf8();
    const boost::json::value *list = rayon.if_contains(std::string_view(key.constData(), key.size()));
    // Without a list the row is filled with default cells so it still spans the table. The lower
    // bound of 0 matters because a list cannot be built with a negative size.
    if (!list || !list->is_array())
        return QList<ReportCell>(std::max<qsizetype>(0, columns));
    QList<ReportCell> cells;
    for (const boost::json::value &element : list->get_array())
        cells.append(rayonMetricCell(metric, element));
    return cells;
}
