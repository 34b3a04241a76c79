// The pure rules of the sales reports: periods, duplicates, aggregation and trends.
#include <algorithm>
#include <cmath>
#include <limits>

#include <QRegularExpression>
#include <QSet>

#include "core/readers.h"
#include "dashboard/reports_state.h"

#include "core/theme.h"
#include "shell/shell_rules.h"

namespace {

// These words are both compared with the order's type, ignoring case, and stored as hash keys, so
// changing one changes what is recognised and what readers of the aggregate must look up.
const QString kCaisse = QStringLiteral("caisse");
const QString kUber = QStringLiteral("uber");
const QString kDeliveroo = QStringLiteral("deliveroo");
const QString kWeb = QStringLiteral("web");
const QString kExternal = QStringLiteral("external");

// Both ends are inclusive: the end is one second before the next day's service start. With a
// service starting at 04:00:00, a day ends at 03:59:59 on the following date.
ReportRangeSql rangeOfDay(const QDate &day, const QString &serviceTime)
{
    return {p4vToSqlDateTime(p4vServiceStartForDay(day, serviceTime)),
            p4vToSqlDateTime(p4vServiceStartForDay(day.addDays(1), serviceTime).addSecs(-1))};
}

// The text trimmed: the text itself when it has no blank at either end (most names and keys of a
// period need nothing), else the trimmed copy kept in spare.
const QString &trimmedText(const QString &text, QString &spare)
{
    // The empty test comes first because front() and back() need at least one character. The
    // result refers to text or to spare, so both must outlive it, and the next call with the same
    // spare may overwrite it.
    if (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace()))
        return text;
    spare = text.trimmed();
    return spare;
}

QString trimmedText(const QString &text)
{
    QString spare;
    // Returned by value, so the local spare can go out of scope.
    return trimmedText(text, spare);
}

bool isBlank(const QString &text)
{
    return QStringView(text).trimmed().isEmpty();
}

bool sameWord(QStringView text, QStringView word)
{
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

// Writes "prefix" + the lower-cased text into key, reusing its room.
void writeKey(QString &key, QLatin1StringView prefix, QStringView text)
{
    // resize(0) keeps the buffer where clear() would drop it. If a hash still shares the text from
    // an earlier insertion, the resize detaches first, so the stored key is not altered.
    key.resize(0);
    key.append(prefix);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80) {
            // Beyond ASCII: the full case mapping.
            key.resize(prefix.size());
            // The whole text is mapped again, not just the rest, after cutting back to the prefix.
            // "CAFÉ" has already written "caf" when É is met; that is dropped and "café" is
            // appended in one go.
            key.append(text.toString().toLower());
            return;
        }
        // ASCII capitals move by 32, so 'A' (65) becomes 'a' (97); other ASCII characters pass
        // unchanged.
        key.append(QChar(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit));
    }
}

// The option's stable key, written into key.
void writeOptionKey(QString &key, const OrderLineOption &option)
{
    // The first non-blank field wins, in the order uuid, value, base. The prefix keeps a uuid and
    // a value with the same text apart, and the final "option" has no colon, so it cannot equal a
    // prefixed key.
    if (const QStringView uuid = QStringView(option.uuidOption).trimmed(); !uuid.isEmpty())
        writeKey(key, QLatin1StringView("uuid:"), uuid);
    else if (const QStringView value = QStringView(option.value).trimmed(); !value.isEmpty())
        writeKey(key, QLatin1StringView("val:"), value);
    else if (const QStringView base = QStringView(option.base).trimmed(); !base.isEmpty())
        writeKey(key, QLatin1StringView("base:"), base);
    else
        key = QStringLiteral("option");
}

// The orders of a period lie scattered in memory (each line and text in a block of its own), and
// the hash updates between two reads keep the processor from reading ahead: a short read of the
// next few orders first brings what the aggregation reads into the cache together.
constexpr qsizetype kWarmBlock = 16;

// Reads the first character of each text, which is enough to touch the start of its block. It
// changes nothing in the orders, so dropping the call would alter speed but not results.
void warmBlock(const QList<Order> &orders, qsizetype first)
{
    // The last block may be short: with 40 orders, the block starting at 32 stops at 40, not 48.
    const qsizetype end = std::min(orders.size(), first + kWarmBlock);
    char16_t sum = 0;
    for (qsizetype index = first; index < end; ++index) {
        const Order &order = orders.at(index);
        sum ^= order.type.isEmpty() ? 0 : order.type.front().unicode();
        for (const OrderLineItem &line : order.items) {
            sum ^= line.name.isEmpty() ? 0 : line.name.front().unicode();
            for (const OrderLineOption &option : line.options) {
                sum ^= option.base.isEmpty() ? 0 : option.base.front().unicode();
                sum ^= option.uuidOption.isEmpty() ? 0 : option.uuidOption.front().unicode();
            }
        }
    }
    // Keeps the reads from being optimised away.
    volatile char16_t sink = sum;
    (void)sink;
}

// A whole number from decimal digits; saturates instead of wrapping.
std::int64_t digitsValue(QStringView digits)
{
    // Expects only the characters 0 to 9, which is what the callers' \d captures give; an empty
    // view gives 0.
    std::int64_t value = 0;
    for (const QChar c : digits) {
        const int digit = c.unicode() - '0';
        // Tests before multiplying, since signed overflow is undefined. At 922337203685477580, a
        // digit 7 still fits and gives exactly the maximum, while a digit 8 lowers the limit to
        // 922337203685477579 and saturates.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return std::numeric_limits<std::int64_t>::max();
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

ReportProductAgg::ReportProductAgg()
{
    // These four buckets exist with zeros even for a product never sold there. The "web" bucket is
    // not seeded and appears only once buildAggregate adds a web sale to the product.
    for (const QString &bucket : {kCaisse, kUber, kDeliveroo, kExternal}) {
        quantityByBucket.insert(bucket, 0);
        valueByBucket.insert(bucket, 0.0);
    }
}

QString ReportsState::serviceTimeOf(const QString &serviceTime)
{
    const QString trimmed = serviceTime.trimmed();
    // A blank setting falls back to a service day starting at 04:00:00.
    return trimmed.isEmpty() ? QStringLiteral("04:00:00") : trimmed;
}

ReportRangeSql ReportsState::effectiveCurrentRange(const QString &startSql, const QString &endSql,
                                                   const QString &serviceTime, const QDateTime &now)
{
    const QDateTime start = p4vParseSqlDateTime(startSql);
    const QDateTime end = p4vParseSqlDateTime(endSql);
    // Equal bounds are accepted. The caller's own text is returned trimmed, not reformatted; a
    // missing, unreadable or reversed range becomes a single service day instead.
    if (start.isValid() && end.isValid() && end >= start)
        return {startSql.trimmed(), endSql.trimmed()};
    return defaultTodayRange(startSql, serviceTime, now);
}

ReportRangeSql ReportsState::defaultTodayRange(const QString &startSql, const QString &serviceTime, const QDateTime &now)
{
    const QString service = serviceTimeOf(serviceTime);
    const QDateTime start = p4vParseSqlDateTime(startSql);
    // A valid start gives its calendar date as it stands; the business day anchor is applied only
    // to now.
    const QDate day = start.isValid() ? start.date() : p4vServiceBusinessDayAnchor(now, service);
    return rangeOfDay(day, service);
}

ReportRangeSql ReportsState::previousRangeFor(const ReportRangeSql &range, const QString &serviceTime)
{
    const QDateTime start = p4vParseSqlDateTime(range.start);
    const QDateTime end = p4vParseSqlDateTime(range.end);
    // An unusable range has no previous one: both texts of the result stay empty.
    if (!start.isValid() || !end.isValid() || end < start)
        return {};
    const QString service = serviceTimeOf(serviceTime);
    const QDate first = p4vServiceBusinessDayAnchor(start, service);
    const QDate last = p4vServiceBusinessDayAnchor(end, service);
    // Counted in business days rather than elapsed seconds, so a range covering part of a day is
    // compared with a whole one.
    const qint64 days = std::max<qint64>(0, first.daysTo(last));
    // The previous range has as many days and ends one second before the first day's service
    // start. For 10 to 12 March, days is 2, so it goes back 3 days and covers 7, 8 and 9 March.
    return {p4vToSqlDateTime(p4vServiceStartForDay(first.addDays(-(days + 1)), service)),
            p4vToSqlDateTime(p4vServiceStartForDay(first, service).addSecs(-1))};
}

std::optional<std::pair<QString, QString>> ReportsState::breakdownDays(const ReportRangeSql &range,
                                                                       const QString &serviceTime)
{
    const QDateTime start = p4vParseSqlDateTime(range.start);
    const QDateTime end = p4vParseSqlDateTime(range.end);
    if (!start.isValid() || !end.isValid())
        return std::nullopt;
    const QString service = serviceTimeOf(serviceTime);
    const auto dayText = [&service](const QDateTime &moment) {
        // Midnight is attached only to reuse the SQL formatter; the first ten characters of its
        // text are the date.
        return p4vToSqlDateTime(QDateTime(p4vServiceBusinessDayAnchor(moment, service), QTime(0, 0))).left(10);
    };
    return std::make_pair(dayText(start), dayText(end));
}

QList<Order> ReportsState::uniqueOrders(const QList<Order> &orders)
{
    QList<Order> out;
    QList<Order> withoutId;
    // Maps an id to its index in out. The indexes stay right because out is only appended to or
    // overwritten in place.
    QHash<std::int64_t, qsizetype> placeOf;
    out.reserve(orders.size());
    for (const Order &order : orders) {
        // Without a positive id, duplicates cannot be told apart, so these orders are all kept and
        // go after the others.
        if (order.id <= 0) {
            withoutId.append(order);
            continue;
        }
        const auto found = placeOf.constFind(order.id);
        if (found != placeOf.cend()) {
            // The last copy wins but keeps the first one's place: ids 5, 7, 5 give the second 5,
            // then 7.
            out[*found] = order;
        } else {
            placeOf.insert(order.id, out.size());
            out.append(order);
        }
    }
    out.append(withoutId);
    return out;
}

QList<Order> ReportsState::paidOrders(const QList<Order> &orders)
{
    QList<Order> paid;
    for (const Order &order : orders) {
        // Only status 1 is paid. unpaidAmount counts only status 0, so an order with another
        // status is in neither figure.
        if (order.paymentStatus == 1)
            paid.append(order);
    }
    return paid;
}

QString ReportsState::platformKey(const Order &order)
{
    // The order of the tests is the rule: an integrator beats the type, and the type beats the
    // mode. An order of type "Uber" with mode "dbu" is therefore "uber", not "livraison".
    if (order.integratorId > 0)
        return kExternal;
    const QStringView type = QStringView(order.type).trimmed();
    for (const QString *word : {&kUber, &kDeliveroo, &kWeb}) {
        if (sameWord(type, *word))
            return *word;
    }
    const QStringView mode = QStringView(order.mode).trimmed();
    if (sameWord(mode, u"ae"))
        return QStringLiteral("ae");
    if (sameWord(mode, u"sp"))
        return QStringLiteral("sp");
    // "dpd" is the old spelling of "dbd".
    for (const char16_t *word : {u"del", u"dbr", u"dbu", u"dbd", u"dpd", u"dbp", u"livraison"}) {
        if (sameWord(mode, word))
            return QStringLiteral("livraison");
    }
    // Orders with a blank or unknown type and mode land here, so each order has a platform and no
    // revenue is lost from the split.
    return kCaisse;
}

QString ReportsState::tableBucketFromPlatform(const QString &platformKey)
{
    // The tables have fewer buckets than there are platforms: "ae", "sp" and "livraison" all fall
    // through to the "caisse" column.
    if (platformKey == kUber || platformKey == kDeliveroo || platformKey == kWeb)
        return platformKey;
    if (platformKey == kExternal || platformKey.startsWith(QLatin1String("external_")))
        return kExternal;
    return kCaisse;
}

std::optional<std::int64_t> ReportsState::parsePrepSeconds(const QString &text)
{
    // Anchored at the end only, so text before the figures is tolerated. The figures are not
    // limited to 59: "5:75" reads as 375 seconds.
    static const QRegularExpression pattern(QStringLiteral("(\\d+):(\\d{2})(?::(\\d{2}))?$"));
    const QString trimmed = trimmedText(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    const std::int64_t first = digitsValue(match.capturedView(1));
    const std::int64_t second = digitsValue(match.capturedView(2));
    // An absurdly long first figure would overflow the product: it reads as nothing.
    if (first > std::numeric_limits<std::int64_t>::max() / 3600)
        return std::nullopt;
    // The third figure decides the units. "1:05:30" is hours, minutes and seconds, so 3600 + 300 +
    // 30 = 3930; "12:30" is minutes and seconds, so 750.
    if (match.capturedLength(3) > 0)
        return first * 3600 + second * 60 + digitsValue(match.capturedView(3));
    return first * 60 + second;
}

// Builds the same key as buildAggregate, so its result finds the option's entry within its group.
QString ReportsState::optionStableKey(const OrderLineOption &option)
{
    QString key;
    writeOptionKey(key, option);
    return key;
}

// Unpaid orders are skipped here, but repeated ones would be counted twice, so duplicates must be
// removed beforehand, as uniqueOrders does.
ReportAggregate ReportsState::buildAggregate(const QList<Order> &orders)
{
    ReportAggregate aggregate;
    const QString article = QStringLiteral("Article");
    const QString otherOptions = QStringLiteral("Autres options");
    const QString optionLabel = QStringLiteral("Option");
    // Reused for every line and option: lookups of names that need no trimming copy nothing.
    QString spareName;
    QString spareGroup;
    QString key;
    for (qsizetype index = 0; index < orders.size(); ++index) {
        // Runs at 0, 16, 32 and so on, before any order of the block is used.
        if (index % kWarmBlock == 0)
            warmBlock(orders, index);
        const Order &order = orders.at(index);
        if (order.paymentStatus != 1)
            continue;
        ++aggregate.orderCount;
        const QString platform = platformKey(order);
        aggregate.revenueByPlatform[platform] += order.amount;
        // Revenue comes from the order's amount, while itemsTotal is summed from lines and
        // options; nothing forces the two to agree.
        aggregate.revenue += order.amount;
        if (!order.preparationDuration.isEmpty()) {
            // An unreadable duration adds neither seconds nor a count, so it does not pull the
            // average down.
            if (const std::optional<std::int64_t> seconds = parsePrepSeconds(order.preparationDuration)) {
                ReportPrepAgg &prep = aggregate.prepByPlatform[platform];
                prep.totalSeconds += *seconds;
                ++prep.count;
            }
        }
        const QString bucket = tableBucketFromPlatform(platform);
        for (const OrderLineItem &line : order.items) {
            const QString &trimmedName = trimmedText(line.name, spareName);
            const QString &name = trimmedName.isEmpty() ? article : trimmedName;
            // A quantity of zero or less counts as one item, in the quantities and in the values
            // alike.
            const std::int64_t quantity = line.quantity < 1 ? 1 : line.quantity;
            const double q = static_cast<double>(quantity);
            const double lineValue = line.unitPrice * q;
            // Lines are merged by trimmed name, case included. The reference stays valid through
            // the loop because nothing else is inserted into products before the next line.
            ReportProductAgg &product = aggregate.products[name];
            product.quantity += quantity;
            product.value += lineValue;
            product.quantityByBucket[bucket] += quantity;
            product.valueByBucket[bucket] += lineValue;
            // The first non-blank image found for the product is kept.
            if (product.imageUrl.isEmpty()) {
                const QString image = trimmedText(line.imageUrl);
                if (!image.isEmpty())
                    product.imageUrl = image;
            }
            aggregate.itemQuantity += quantity;
            aggregate.itemsTotal += lineValue;
            for (const OrderLineOption &option : line.options) {
                const QString &trimmedGroup = trimmedText(option.base, spareGroup);
                const QString &group = trimmedGroup.isEmpty() ? otherOptions : trimmedGroup;
                writeOptionKey(key, option);
                ReportOptionAgg &entry = aggregate.optionsByGroup[group][key];
                // The first label seen for a key stays, so options sharing a uuid but spelled
                // differently show under one name.
                if (isBlank(entry.label)) {
                    const QString label = trimmedText(option.value);
                    entry.label = label.isEmpty() ? optionLabel : label;
                }
                entry.quantity += quantity;
                entry.value += option.price * q;
                // Options count in itemsTotal but not in the product's value. Two items at 8.00
                // with a 0.50 option give the product 16.00, the option 1.00 and itemsTotal 17.00.
                aggregate.itemsTotal += option.price * q;
            }
        }
    }
    return aggregate;
}

double ReportsState::unpaidAmount(const QList<Order> &orders)
{
    double total = 0.0;
    for (const Order &order : orders) {
        if (order.paymentStatus == 0)
            total += order.amount;
    }
    return total;
}

ReportTrend ReportsState::trendFromServer(const QString &trendClass, const QString &trendPct)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    const QString word = trendClass.trimmed().toLower();
    // Takes the first run of digits only: "-12.5%" gives 12. The sign is ignored because the
    // direction comes from the class.
    const QRegularExpressionMatch match = digits.match(trendPct.trimmed());
    const std::int64_t pct = match.hasMatch() ? digitsValue(match.capturedView()) : 0;
    // A figure below one, such as "0.8", reads as 0 and so gives no trend.
    if (pct == 0 || word == QLatin1String("flat") || word == QLatin1String("vide") || word == QLatin1String("none"))
        return {};
    if (word == QLatin1String("down") || word == QLatin1String("danger"))
        return {QStringLiteral("down"), pct};
    // Any other word, even an empty one, counts as up once the percentage is not zero.
    return {QStringLiteral("up"), pct};
}

ReportTrend ReportsState::trend(double current, double previous)
{
    const double change = current - previous;
    // Written as a negated >= so that NaN, which fails every comparison, also gives no trend.
    if (!(std::fabs(change) >= 0.000001))
        return {};
    // From 200 to 150, the change of -50 gives -25, shown as down 25. A previous amount of zero
    // cannot be divided by, so 100 is used.
    const double pct = previous != 0.0 ? change / previous * 100.0 : 100.0;
    const double whole = std::round(std::fabs(pct));
    // Converting a double beyond the integer's range is undefined, so the cut-off sits just under
    // the 64-bit maximum of about 9.22e18.
    const std::int64_t rounded = whole >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                                                 : static_cast<std::int64_t>(whole);
    return {pct >= 0 ? QStringLiteral("up") : QStringLiteral("down"), rounded};
}

ReportServerFigures ReportsState::serverFiguresOf(const P4VDashboardResult &dashboard)
{
    ReportServerFigures figures;
    if (dashboard.reports.hasLosses)
        figures.lossesValue = dashboard.reports.losses;
    bool lossesCard = false;
    for (const P4VDashboardMiniCard &card : dashboard.miniCards) {
        const QString key = card.key.trimmed().toLower();
        if (key == QLatin1String("sales")) {
            figures.salesValue = card.value;
            figures.salesTrend = trendFromServer(card.trendClass, card.trendPct);
            figures.hasSalesTrend = true;
        } else if (key == QLatin1String("losses")) {
            // The reports block takes precedence for the amount, so the card fills it only when
            // that block had none. For the trend it is the reverse: the card's is used first.
            if (!figures.lossesValue)
                figures.lossesValue = card.value;
            figures.lossesTrend = trendFromServer(card.trendClass, card.trendPct);
            figures.hasLossesTrend = true;
            lossesCard = true;
        }
    }
    // Reached when no losses card was found, so the reports block supplies the trend as well as
    // the amount.
    if (!lossesCard && dashboard.reports.hasLosses) {
        figures.lossesTrend = trendFromServer(dashboard.reports.lossesTrendClass, dashboard.reports.lossesTrendPct);
        figures.hasLossesTrend = true;
    }
    return figures;
}

// Groups of both periods are listed, so one that sold only in the previous period can still be
// chosen.
QStringList ReportsState::optionGroupsOf(const ReportAggregate &current, const ReportAggregate &previous)
{
    QStringList groups;
    QSet<QString> seen;
    for (const ReportAggregate *aggregate : {&current, &previous}) {
        for (auto it = aggregate->optionsByGroup.cbegin(); it != aggregate->optionsByGroup.cend(); ++it) {
            if (!seen.contains(it.key())) {
                seen.insert(it.key());
                groups.append(it.key());
            }
        }
    }
    // Sorted without regard to case, then by exact text, so names differing only in case keep a
    // fixed order whatever the hash's iteration order.
    std::sort(groups.begin(), groups.end(), [](const QString &a, const QString &b) {
        const QString lowerA = a.toLower();
        const QString lowerB = b.toLower();
        return lowerA != lowerB ? lowerA < lowerB : a < b;
    });
    return groups;
}

QString ReportsState::keptOptionGroup(const QStringList &groups, const QString &selected)
{
    // The selection survives a reload while its group still exists; otherwise the first group is
    // taken, or an empty text when there are none.
    if (!selected.isEmpty() && groups.contains(selected))
        return selected;
    return groups.isEmpty() ? QString() : groups.first();
}

QString ReportsState::trendText(const ReportTrend &trend)
{
    // An empty text means no badge; ValueCell relies on this. A change that rounds to 0, such as
    // 1000 to 1004, also ends here although its class is "up".
    if (trend.trendPct == 0 || (trend.trendClass != QLatin1String("up") && trend.trendClass != QLatin1String("down")))
        return {};
    return (trend.trendClass == QLatin1String("up") ? QStringLiteral("↑") : QStringLiteral("↓"))
        + QString::number(trend.trendPct) + QLatin1Char('%');
}

QColor ReportsState::trendColor(const ReportTrend &trend)
{
    // A trend without direction gets the danger colour too, but trendText is empty for it.
    return QColor::fromRgba(trend.trendClass == QLatin1String("up") ? kP4VSuccessRgb : kP4VDangerRgb);
}

QString ReportsState::money(double amount)
{
    // QString::number ignores the locale, so 1234.5 gives "1234.50€" with a dot and no grouping.
    return QString::number(amount, 'f', 2) + QStringLiteral("€");
}

QList<ReportsState::KeyFigure> ReportsState::keyFigures() const
{
    // Server figures replace the computed ones for sales and losses only. The flags decide, not
    // the trend's content: a flat server trend is kept rather than recomputed. Without a server
    // amount, losses are the unpaid orders' total.
    const ReportServerFigures &server = m_serverFigures;
    const ReportTrend salesTrend = server.hasSalesTrend ? server.salesTrend : trend(m_current.revenue, m_previous.revenue);
    const ReportTrend lossesTrend
        = server.hasLossesTrend ? server.lossesTrend : trend(m_current.unpaidAmount, m_previous.unpaidAmount);
    return {
        {QStringLiteral("ventes totales"), money(server.salesValue.value_or(m_current.revenue)), salesTrend},
        {QStringLiteral("commandes totales"), QString::number(m_current.orderCount),
         trend(double(m_current.orderCount), double(m_previous.orderCount))},
        {QStringLiteral("articles vendus"), QString::number(m_current.itemQuantity),
         trend(double(m_current.itemQuantity), double(m_previous.itemQuantity))},
        {QString::fromUtf16(u"pertes estimées"), money(server.lossesValue.value_or(m_current.unpaidAmount)), lossesTrend},
    };
}
