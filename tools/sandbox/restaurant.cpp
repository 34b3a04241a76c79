/*
 * Loads a company's establishments, users, catalogue, customers and orders from JSON fixtures into
 * one in-memory object, then serves lookups and edits on it. load() fills a separate Restaurant
 * and swaps it in only when the checks have passed; useStateFile() comes after it and adds back
 * the sessions and created orders of an earlier run. An order is a JSON object beside a few typed
 * fields, so edits change that JSON and recount() refreshes its totals. saveState() rewrites the
 * state file when sessions or non-fixture orders change, while users and the catalogue live in
 * memory only, until the next load().
 */
#include "sandbox/restaurant.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <cstdio>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUuid>

namespace p4v::sandbox {

namespace {

// Counted from openSession(); looking a session up does not extend it, so a token ends 30 days
// after it was issued, however much it is used.
constexpr int sessionDays = 30;
// Written by saveState() and compared by restoreState(), which refuses a file with another number;
// a file without one reads as 0 and is refused too. Changing the layout of the state file calls
// for a new number here.
constexpr int stateVersion = 1;

// Sessions are stored under the SHA-256 of their token, so the state file can be written without
// the tokens themselves. The key is 64 hexadecimal characters, the length restoreState() insists
// on.
QByteArray tokenKey(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}
// Line ids are the order id times 100 plus a position counted from 1. With at most 99 lines, order
// 12 uses 1201 to 1299 and cannot run into 1301, the first line of order 13.
constexpr int maxLinesPerOrder = 99;

// For lists a fixture has to contain: a missing key or another type stops the load, while an empty
// array passes. Optional lists go through arrayOf() instead. The array is returned as a copy, so
// it outlives the object it came from.
json::array fixtureArray(const json::object &object, std::string_view key, const QString &where)
{
    const json::value *value = member(object, key);
    if (!value || !value->is_array())
        fixtureFail(QStringLiteral("%1: \"%2\" must be an array").arg(where, QString::fromLatin1(key.data(), qsizetype(key.size()))));
    return value->get_array();
}

// Zero is refused because it means "none" elsewhere, as for a rayon without parent or an order
// without customer. The upper limit of one billion keeps the narrowing to int exact.
int requiredId(const json::object &object, std::string_view key, const QString &where)
{
    const std::optional<qint64> id = intOf(member(object, key));
    if (!id || *id < 1 || *id > 1'000'000'000)
        fixtureFail(QStringLiteral("%1: \"%2\" must be a positive integer").arg(where, QString::fromLatin1(key.data(), qsizetype(key.size()))));
    return int(*id);
}

// Entries that are not usable ids are skipped rather than reported, and repeats are dropped while
// the order is kept: [3, 0, 3, 7] gives 3 and 7. Callers that need at least one id, such as the
// users' establishments in load(), check for an empty result themselves.
QList<int> idList(const json::value *value)
{
    QList<int> ids;
    for (const json::value &element : arrayOf(value))
        if (const std::optional<qint64> id = intOf(&element); id && *id > 0 && *id <= 1'000'000'000 && !ids.contains(int(*id)))
            ids.append(int(*id));
    return ids;
}

// The digest is lower-cased because SaltedHash::matches() compares it byte by byte with toHex(),
// which writes lower-case digits. The salt is used as the text written in the fixture and is not
// decoded, the same way SaltedHash::of() treats the salts it makes.
SaltedHash saltedHash(const json::value *value, const QString &where)
{
    const json::object object = objectOf(value);
    SaltedHash hash{textOf(member(object, "salt")).toUtf8(), textOf(member(object, "sha256")).toLower().toLatin1()};
    if (hash.salt.isEmpty() || hash.sha256Hex.size() != 64)
        fixtureFail(QStringLiteral("%1: needs {\"salt\": …, \"sha256\": 64 hexadecimal digits}").arg(where));
    return hash;
}

json::value textOrNull(const QString &text)
{
    return text.isEmpty() ? json::value(nullptr) : json::value(jsonString(text));
}

// Folds the accepted spellings into the five names that defaultMode(), referencePrefix(),
// channelLogo() and paymentLabel() compare with. No text at all means the counter; an unknown name
// gives an empty result, which buildOrder() turns into a refusal.
QString canonicalChannel(const QString &text)
{
    const QString channel = text.trimmed().toLower();
    if (channel.isEmpty() || channel == QLatin1String("caisse") || channel == QLatin1String("counter") || channel == QLatin1String("comptoir"))
        return QStringLiteral("caisse");
    if (channel == QLatin1String("web") || channel == QLatin1String("site") || channel == QLatin1String("ordering_site"))
        return QStringLiteral("web");
    if (channel == QLatin1String("quivane") || channel == QLatin1String("kiosk") || channel == QLatin1String("borne"))
        return QStringLiteral("quivane");
    if (channel == QLatin1String("uber") || channel == QLatin1String("ubereats") || channel == QLatin1String("uber_eats"))
        return QStringLiteral("uber");
    if (channel == QLatin1String("deliveroo"))
        return QStringLiteral("deliveroo");
    return {};
}

// Used when an order's description names no mode. It expects a name from canonicalChannel(): an
// alias such as "ubereats" would fall through to "sp", the answer for "caisse" and "quivane".
QString defaultMode(const QString &channel)
{
    if (channel == QLatin1String("uber"))
        return QStringLiteral("dbu");
    if (channel == QLatin1String("deliveroo"))
        return QStringLiteral("dbd");
    if (channel == QLatin1String("web"))
        return QStringLiteral("ae");
    return QStringLiteral("sp");
}

// Put before the order id when the description gives no reference: order 1001 becomes W1001 on the
// web and C1001 at the counter.
QString referencePrefix(const QString &channel)
{
    if (channel == QLatin1String("web"))
        return QStringLiteral("W");
    if (channel == QLatin1String("quivane"))
        return QStringLiteral("K");
    if (channel == QLatin1String("uber"))
        return QStringLiteral("U");
    if (channel == QLatin1String("deliveroo"))
        return QStringLiteral("D");
    return QStringLiteral("C");
}

// The picture of the ordering channel that lists show beside an online order.
QString channelLogo(const QString &channel)
{
    if (channel == QLatin1String("web"))
        return QStringLiteral("/shared_restaurants/images/logos/channel-web.png");
    if (channel == QLatin1String("uber"))
        return QStringLiteral("/shared_restaurants/images/logos/channel-uber.png");
    if (channel == QLatin1String("deliveroo"))
        return QStringLiteral("/shared_restaurants/images/logos/channel-deliveroo.png");
    // "caisse" and "quivane" have no picture; buildOrder() passes the empty text through
    // textOrNull(), so the order then carries a null logo_url.
    return {};
}

QString paymentLabel(const QString &channel)
{
    if (channel == QLatin1String("uber"))
        return QStringLiteral("Uber Eats");
    if (channel == QLatin1String("deliveroo"))
        return QStringLiteral("Deliveroo");
    if (channel == QLatin1String("web"))
        return QStringLiteral("Paiement en ligne");
    return QStringLiteral("Carte bancaire");
}

// Kitchen state that goes with an order status when the description does not give one.
int defaultPreparation(int status)
{
    // Kitchen states: 0 is not sent, 1 is sent and 2 is ready, which buildOrder() turns into the
    // send and ready times and the lines' is_prepared. Statuses not listed, among them 0 and the
    // cancelled 3, 7 and 9, start at 0. setOrderState() moves an existing order along the same
    // pairs, so the two have to agree.
    switch (status) {
    case 2: return 1;
    case 1: case 4: case 5: case 6: case 10: return 2;
    default: return 0;
    }
}

// Groups the lines by the rate's text, since doubles make fragile map keys: 5.5 and 5.50 share the
// bucket "5.50". The map sorts by that text, so the VAT lines come out with "10.00" before "5.50".
QString vatKey(double rate)
{
    return QString::number(rate, 'f', 2);
}

// All values include the effect of the promotion. vatTotal is summed from the rounded VAT lines,
// so it matches what a reader gets by adding those lines up.
struct OrderMoney {
    double amount = 0.0;
    double vatTotal = 0.0;
    json::array vatLines;
};

// What an order's lines come to: their total less the promotion, plus the delivery fee, and the
// VAT of each rate on the lines once the promotion is shared out.
OrderMoney moneyOf(const json::array &items, double promotion, double deliveryFee)
{
    std::map<QString, std::pair<double, double>> vatByRate; // rate text → (rate, amount incl. VAT)
    double linesTotal = 0.0;
    for (const json::value &item : items) {
        double optionsTotal = 0.0;
        for (const json::value &option : arrayOf(member(item, "options")))
            optionsTotal += doubleOf(member(option, "price")).value_or(0.0);
        const double unitPrice = doubleOf(member(item, "unit_price")).value_or(0.0);
        const qint64 quantity = intOf(member(item, "quantity")).value_or(1);
        const double rate = doubleOf(member(item, "vat_rate")).value_or(10.0);
        // Options are charged per unit, and each line is rounded before it is summed: a price of
        // 8.50 with 1.00 of options, twice, gives 19.00.
        const double total = roundMoney((unitPrice + optionsTotal) * double(quantity));
        linesTotal += total;
        auto &bucket = vatByRate[vatKey(rate)];
        bucket.first = rate;
        bucket.second += total;
    }
    OrderMoney money;
    // The promotion can bring the lines down to zero but never eats into the delivery fee: lines
    // of 12, a promotion of 15 and a fee of 3 leave 3 to pay.
    money.amount = roundMoney(std::max(0.0, linesTotal - promotion) + deliveryFee);
    // The promotion lowers every rate's share in the same proportion. With 20 at 10 % and 5 at 5.5
    // %, a promotion of 5 gives a share of 0.8, so 16 and 4 remain. Prices include VAT, hence the
    // division by 100 plus the rate: 16 × 10 / 110 is 1.4545 and 4 × 5.5 / 105.5 is 0.2085, before
    // rounding. Without lines the share is 0, which avoids dividing by zero. The delivery fee adds
    // no VAT.
    const double discountShare = linesTotal > 0.0 ? std::max(0.0, linesTotal - promotion) / linesTotal : 0.0;
    for (const auto &[key, bucket] : vatByRate) {
        const double gross = bucket.second * discountShare;
        const double vat = roundMoney(gross * bucket.first / (100.0 + bucket.first));
        money.vatTotal += vat;
        json::object vatLine;
        vatLine["rate"] = bucket.first;
        vatLine["amount"] = vat;
        money.vatLines.push_back(std::move(vatLine));
    }
    money.vatTotal = roundMoney(money.vatTotal);
    return money;
}

// The order's amount and VAT from its lines.
void recount(StoredOrder &order)
{
    // Has to run after any change to the items, the promotion or the delivery fee, because the
    // amount and VAT in the JSON are stored results. Payment lines and the payment status are left
    // as they are.
    OrderMoney money = moneyOf(arrayOf(member(order.json, "items")), doubleOf(member(order.json, "promotion")).value_or(0.0),
                               doubleOf(member(order.json, "delivery_fee")).value_or(0.0));
    order.json["amount"] = money.amount;
    order.json["vat_total"] = money.vatTotal;
    order.json["vat_lines"] = std::move(money.vatLines);
}

} // namespace

// Never returns, which is why callers such as fixtureArray() can use a pointer straight after
// testing it. load() catches the exception and turns it into its error text; anyone calling
// readFixture() or fixturePath() directly has to catch it themselves.
void fixtureFail(const QString &text)
{
    throw FixtureError{text};
}

// Lets a fixture folder hold only the files that differ from another one. If "small" has no
// users.json and its fixtures.json says "base": "../full", the file is taken from "full", which
// may name a base in turn. A base is resolved relative to the folder that names it, not to the
// first one.
QString fixturePath(const QString &dir, const QString &name)
{
    QString folder = dir;
    // A few hops at most: a base naming itself, or a loop, ends here.
    for (int hop = 0; hop < 4; ++hop) {
        const QString own = QDir(folder).filePath(name);
        if (QFileInfo::exists(own))
            return own;
        QFile link(QDir(folder).filePath(QStringLiteral("fixtures.json")));
        // A folder without fixtures.json ends the chain quietly, whereas one whose fixtures.json
        // is malformed or lacks "base" is an error.
        if (!link.open(QIODevice::ReadOnly))
            break;
        boost::system::error_code error;
        const QByteArray bytes = link.readAll();
        const json::value value = json::parse(std::string_view(bytes.constData(), size_t(bytes.size())), error);
        const QString base = error ? QString() : textOf(member(value, "base"));
        if (base.isEmpty())
            fixtureFail(QStringLiteral("%1: \"base\" must name the folder the other fixtures come from").arg(link.fileName()));
        folder = QDir::cleanPath(QDir(folder).filePath(base));
    }
    // Nothing was found: the path in the folder first asked for is returned, so readFixture()
    // reports the missing file under the name the user knows.
    return QDir(dir).filePath(name);
}

json::object readFixture(const QString &dir, const QString &name)
{
    QFile file(fixturePath(dir, name));
    if (!file.open(QIODevice::ReadOnly))
        fixtureFail(QStringLiteral("%1: cannot be read (%2)").arg(file.fileName(), file.errorString()));
    const QByteArray bytes = file.readAll();
    boost::system::error_code error;
    json::value value = json::parse(std::string_view(bytes.constData(), size_t(bytes.size())), error);
    if (error)
        fixtureFail(QStringLiteral("%1: not valid JSON (%2)").arg(name, QString::fromStdString(error.message())));
    if (!value.is_object())
        fixtureFail(QStringLiteral("%1: the top level must be an object").arg(name));
    // get_object() gives a reference into the local value; the explicit move hands the object over
    // instead of copying the whole fixture.
    return std::move(value.get_object());
}

// Status, kitchen state and amount exist only in the order's JSON, so these readers always see the
// latest edit; a missing value reads as 0.
int statusOf(const StoredOrder &order)
{
    return int(intOf(member(order.json, "status_code")).value_or(0));
}

int preparationOf(const StoredOrder &order)
{
    return int(intOf(member(order.json, "status_preparation")).value_or(0));
}

double amountOf(const StoredOrder &order)
{
    return doubleOf(member(order.json, "amount")).value_or(0.0);
}

// Refunds are stored with a positive amount and a flag, so their sign is turned here: 20 paid and
// 5 refunded count as 15. The sum is not rounded; unpaidOf() rounds the difference.
double paidOf(const StoredOrder &order)
{
    double paid = 0.0;
    for (const json::value &line : arrayOf(member(order.json, "payment_lines"))) {
        const double amount = doubleOf(member(line, "amount")).value_or(0.0);
        paid += boolOf(member(line, "is_refund")).value_or(false) ? -amount : amount;
    }
    return paid;
}

// Only orders in status 1, 5 or 10 can owe anything. Payment status 1 means settled, whatever the
// payment lines say, and 2 means partly paid, the one case where they are deducted: an amount of
// 24 with 10 paid leaves 14. With other payment statuses the full amount is due. Paying too much
// gives 0, not a negative sum.
double unpaidOf(const StoredOrder &order)
{
    const int status = statusOf(order);
    if (status != 1 && status != 5 && status != 10)
        return 0.0;
    const int payment = int(intOf(member(order.json, "payment_status")).value_or(0));
    if (payment == 1)
        return 0.0;
    return std::max(0.0, roundMoney(amountOf(order) - (payment == 2 ? paidOf(order) : 0.0)));
}

// Both ends belong to the period, to fit businessDay(), whose end is the last second before the
// next day starts. Order times must have no milliseconds for this: 03:59:59.500 would lie between
// two days. buildOrder() cuts them off.
bool inPeriod(const StoredOrder &order, const QDateTime &start, const QDateTime &end)
{
    return order.createdAt >= start && order.createdAt <= end;
}

bool SaltedHash::matches(const QString &secret) const
{
    const QByteArray digest = QCryptographicHash::hash(salt + secret.toUtf8(), QCryptographicHash::Sha256).toHex();
    // The loop below indexes both arrays with the digest's length, so a stored hash of another
    // length has to be turned away first.
    if (digest.size() != sha256Hex.size())
        return false;
    unsigned char difference = 0; // compared in full so the answer time says nothing
    for (qsizetype i = 0; i < digest.size(); ++i)
        difference |= static_cast<unsigned char>(digest[i] ^ sha256Hex[i]);
    return difference == 0;
}

// Draws 16 random bytes, filled as four 32-bit words, and uses their 32 hexadecimal characters as
// the salt. That text, not the raw bytes, is hashed in front of the secret; matches() repeats the
// same concatenation, so the two must change together.
SaltedHash SaltedHash::of(const QString &secret)
{
    QByteArray raw(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
    const QByteArray salt = raw.toHex();
    return SaltedHash{salt, QCryptographicHash::hash(salt + secret.toUtf8(), QCryptographicHash::Sha256).toHex()};
}

// The text carries neither a time zone nor milliseconds. parseSqlDateTime() reads it back as local
// time, so moments given here should be local too.
QString sqlDateTime(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The whole text must fit one of the layouts. A date alone means midnight, and a time without
// seconds means second 0; anything else gives no value, and the caller decides whether that is an
// error.
std::optional<QDateTime> parseSqlDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const QString &format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime moment = QDateTime::fromString(trimmed, format);
        if (moment.isValid())
            return moment;
    }
    return std::nullopt;
}

// Returns the first and last second of the service day that contains the moment. With a start at
// 04:00:00, Tuesday 02:30 still belongs to Monday's service: Monday 04:00:00 to Tuesday 03:59:59.
// A service time that cannot be read falls back to 04:00.
std::pair<QDateTime, QDateTime> businessDay(const QDateTime &moment, const QString &serviceTime)
{
    QTime start = QTime::fromString(serviceTime.trimmed(), QStringLiteral("HH:mm:ss"));
    if (!start.isValid())
        start = QTime(4, 0);
    QDateTime dayStart(moment.date(), start);
    if (moment < dayStart)
        dayStart = dayStart.addDays(-1);
    return {dayStart, dayStart.addDays(1).addSecs(-1)};
}

// A version 5 UUID is computed from its name, so an option keeps the same one across restarts
// without storing it. buildOrder() derives uuid_option from the same "option-" text; changing only
// one of the two would break the match between catalogue and orders.
QString optionUuid(int optionId)
{
    return QUuid::createUuidV5(QUuid(), QStringLiteral("option-%1").arg(optionId)).toString(QUuid::WithoutBraces);
}

// The comparison is case-sensitive and does not know the spelling "dpd"; buildOrder() lower-cases
// the mode and rewrites "dpd" to "dbd" before asking.
bool isDeliveryMode(const QString &mode)
{
    static const QStringList modes{QStringLiteral("del"), QStringLiteral("dbr"), QStringLiteral("dbu"), QStringLiteral("dbd"), QStringLiteral("dbp")};
    return modes.contains(mode);
}

// None of these statuses is among those unpaidOf() counts, so a cancelled order never shows an
// outstanding amount.
bool isCancelledStatus(int status)
{
    return status == 3 || status == 7 || status == 9;
}

// Reads the files in the order their references need: establishments before everything, roles
// before users, option groups before articles, customers before orders. Any FixtureError,
// including one thrown by check, returns false and leaves the current data untouched. On success
// the whole object is replaced, so pointers and references obtained from it earlier must not be
// used any more.
bool Restaurant::load(const QString &dir, QString *error, const std::function<void(const Restaurant &next)> &check)
{
    Restaurant next;
    next.m_dataDir = dir;
    // The clock is not fixture data; it is carried over because the finished object replaces this
    // one entirely.
    next.m_clock = m_clock;
    // One moment serves the whole load, so the relative ages of the fixture orders are all
    // measured from the same point.
    const QDateTime now = m_clock();
    try {
        const json::object company = readFixture(dir, QStringLiteral("company.json"));
        const json::object companyInfo = objectOf(member(company, "company"));
        next.m_companyId = requiredId(companyInfo, "id", QStringLiteral("company.json: company"));
        next.m_companyName = textOf(member(companyInfo, "name"));
        for (const json::value &element : fixtureArray(company, "establishments", QStringLiteral("company.json"))) {
            const json::object object = objectOf(&element);
            Establishment est;
            est.id = requiredId(object, "id", QStringLiteral("company.json: establishment"));
            const QString where = QStringLiteral("company.json: establishment %1").arg(est.id);
            if (next.establishment(est.id))
                fixtureFail(where + QStringLiteral(": id used twice"));
            est.name = textOf(member(object, "name"));
            if (est.name.isEmpty())
                fixtureFail(where + QStringLiteral(": \"name\" is missing"));
            est.address = textOf(member(object, "address"));
            est.logoUrl = textOf(member(object, "logo_url"));
            est.ready = boolOf(member(object, "ready")).value_or(true);
            est.secondary = boolOf(member(object, "secondary")).value_or(false);
            // Checked strictly here, so a typing error in a fixture is reported instead of
            // silently becoming businessDay()'s default of 04:00.
            est.serviceTime = textOf(member(object, "dbt_service"), QStringLiteral("04:00:00"));
            if (!QTime::fromString(est.serviceTime, QStringLiteral("HH:mm:ss")).isValid())
                fixtureFail(where + QStringLiteral(": \"dbt_service\" must read HH:mm:ss"));
            est.prepNormalSeconds = int(intOf(member(object, "prep_normal_seconds")).value_or(400));
            est.prepLateSeconds = int(intOf(member(object, "prep_late_seconds")).value_or(500));
            est.cashRegisterOpen = boolOf(member(object, "cash_register_open")).value_or(false);
            const json::object prompts = objectOf(member(object, "start_prompts"));
            est.startPrompts.connect = boolOf(member(prompts, "connect")).value_or(false);
            est.startPrompts.inventory = boolOf(member(prompts, "inventory")).value_or(false);
            est.startPrompts.lock = boolOf(member(prompts, "lock")).value_or(false);
            est.startPrompts.settings = boolOf(member(prompts, "settings")).value_or(false);
            // A missing or null entry means the establishment has no ticket printer. Once an entry
            // is given it must name a host; only the port may be left out, and is then 9100.
            if (const json::value *printer = member(object, "ticket_printer"); printer && !printer->is_null()) {
                est.ticketPrinterHost = textOf(member(objectOf(printer), "host"));
                est.ticketPrinterPort = int(intOf(member(objectOf(printer), "port")).value_or(9100));
                if (est.ticketPrinterHost.isEmpty() || est.ticketPrinterPort <= 0 || est.ticketPrinterPort > 65535)
                    fixtureFail(where + QStringLiteral(": \"ticket_printer\" needs a \"host\" and a port of 1 to 65535"));
            }
            if (const json::value *stores = member(object, "virtual_restaurants")) {
                for (const json::value &entry : arrayOf(stores)) {
                    const json::object store = objectOf(&entry);
                    VirtualStore virtualStore;
                    virtualStore.uuid = textOf(member(store, "uuid"));
                    virtualStore.platform = textOf(member(store, "platform"));
                    virtualStore.name = textOf(member(store, "name"));
                    virtualStore.pausedMinutes = int(intOf(member(store, "paused_minutes")).value_or(0));
                    if (virtualStore.uuid.isEmpty() || virtualStore.name.isEmpty()
                        || (virtualStore.platform != QLatin1String("uber") && virtualStore.platform != QLatin1String("deliveroo")))
                        fixtureFail(where + QStringLiteral(": a virtual restaurant needs a \"uuid\", a \"name\" and the platform uber or deliveroo"));
                    est.virtualStores.push_back(virtualStore);
                }
            }
            next.m_establishments.push_back(est);
        }
        if (next.m_establishments.empty())
            fixtureFail(QStringLiteral("company.json: at least one establishment is needed"));

        const json::object users = readFixture(dir, QStringLiteral("users.json"));
        const json::object roles = objectOf(member(users, "roles"));
        for (const auto &[code, role] : roles)
            next.m_rolePermissions[QString::fromUtf8(code.data(), qsizetype(code.size()))] = objectOf(member(role, "permissions"));
        for (const json::value &element : fixtureArray(users, "users", QStringLiteral("users.json"))) {
            const json::object object = objectOf(&element);
            User user;
            user.id = requiredId(object, "id", QStringLiteral("users.json: user"));
            const QString where = QStringLiteral("users.json: user %1").arg(user.id);
            if (next.user(user.id))
                fixtureFail(where + QStringLiteral(": id used twice"));
            // Stored in lower case because userByEmail() lower-cases what it looks for and then
            // compares exactly. This also makes the duplicate test below ignore case.
            user.email = textOf(member(object, "email")).toLower();
            if (!user.email.contains(QLatin1Char('@')))
                fixtureFail(where + QStringLiteral(": \"email\" is missing or invalid"));
            if (next.userByEmail(user.email))
                fixtureFail(where + QStringLiteral(": e-mail used twice"));
            user.firstName = textOf(member(object, "first_name"));
            user.lastName = textOf(member(object, "last_name"));
            user.avatarUrl = textOf(member(object, "avatar_url"));
            user.role = textOf(member(object, "role"));
            if (!next.m_rolePermissions.count(user.role))
                fixtureFail(where + QStringLiteral(": role \"%1\" is not among \"roles\"").arg(user.role));
            user.establishments = idList(member(object, "establishments"));
            if (user.establishments.isEmpty())
                fixtureFail(where + QStringLiteral(": \"establishments\" lists none"));
            for (const int id : user.establishments)
                if (!next.establishment(id))
                    fixtureFail(where + QStringLiteral(": establishment %1 does not exist").arg(id));
            user.password = saltedHash(member(object, "password"), where + QStringLiteral(": \"password\""));
            user.unlockCode = saltedHash(member(object, "unlock_code"), where + QStringLiteral(": \"unlock_code\""));
            // Only the differences from the role; permissionsOf() lays them over the role's
            // permissions each time it is asked.
            user.permissionOverrides = objectOf(member(object, "permissions"));
            user.phone = textOf(member(object, "phone"));
            user.pointage = boolOf(member(object, "pointage")).value_or(false);
            user.deliveryActive = boolOf(member(object, "delivery_active")).value_or(false);
            user.deliveryColor = textOf(member(object, "delivery_color")).toUpper();
            next.m_users.push_back(user);
        }

        const json::object catalogue = readFixture(dir, QStringLiteral("catalogue.json"));
        for (const json::value &element : fixtureArray(catalogue, "rayons", QStringLiteral("catalogue.json"))) {
            const json::object object = objectOf(&element);
            Rayon rayon;
            rayon.id = requiredId(object, "id", QStringLiteral("catalogue.json: rayon"));
            rayon.entreprise = requiredId(object, "entreprise", QStringLiteral("catalogue.json: rayon %1").arg(rayon.id));
            if (!next.establishment(rayon.entreprise))
                fixtureFail(QStringLiteral("catalogue.json: rayon %1: establishment %2 does not exist").arg(rayon.id).arg(rayon.entreprise));
            rayon.name = textOf(member(object, "name"));
            rayon.color = textOf(member(object, "color"));
            rayon.imageUrl = textOf(member(object, "image_url"));
            // 0 places the rayon at the top level, the same value removeRayon() gives to the
            // children of a removed one.
            rayon.parentId = int(intOf(member(object, "parent_id")).value_or(0));
            next.m_rayons.push_back(rayon);
        }
        for (const json::value &element : fixtureArray(catalogue, "option_groups", QStringLiteral("catalogue.json"))) {
            const json::object object = objectOf(&element);
            OptionGroup group;
            group.id = requiredId(object, "id", QStringLiteral("catalogue.json: option group"));
            const QString where = QStringLiteral("catalogue.json: option group %1").arg(group.id);
            group.entreprise = requiredId(object, "entreprise", where);
            group.name = textOf(member(object, "name"));
            group.type = int(intOf(member(object, "type")).value_or(1));
            if (group.type < 1 || group.type > 3)
                fixtureFail(where + QStringLiteral(": \"type\" must be 1, 2 or 3"));
            group.required = boolOf(member(object, "required")).value_or(false);
            group.editOnly = boolOf(member(object, "edit_only")).value_or(false);
            group.maxChoices = int(intOf(member(object, "max_choices")).value_or(0));
            for (const json::value &optionValue : fixtureArray(object, "options", where)) {
                const json::object option = objectOf(&optionValue);
                group.options.append({requiredId(option, "id", where + QStringLiteral(": option")), textOf(member(option, "name")),
                                      doubleOf(member(option, "price")).value_or(0.0)});
            }
            next.m_optionGroups.push_back(group);
        }
        for (const json::value &element : fixtureArray(catalogue, "articles", QStringLiteral("catalogue.json"))) {
            const json::object object = objectOf(&element);
            Article article;
            article.id = requiredId(object, "id", QStringLiteral("catalogue.json: article"));
            const QString where = QStringLiteral("catalogue.json: article %1").arg(article.id);
            article.entreprise = requiredId(object, "entreprise", where);
            // Article ids are unique within one establishment only, so the same number may appear
            // in two of them. That is why the catalogue lookups take the establishment along with
            // the id.
            if (next.article(article.entreprise, article.id))
                fixtureFail(where + QStringLiteral(": id used twice"));
            article.name = textOf(member(object, "name"));
            // The default of -1 marks a missing price, so the check below can refuse it and still
            // accept an article that is free.
            article.price = doubleOf(member(object, "price")).value_or(-1.0);
            if (article.name.isEmpty() || article.price < 0.0)
                fixtureFail(where + QStringLiteral(": needs a \"name\" and a \"price\" of 0 or more"));
            article.vatRate = doubleOf(member(object, "vat_rate")).value_or(10.0);
            article.rayonIds = idList(member(object, "rayon_ids"));
            article.optionGroupIds = idList(member(object, "option_group_ids"));
            for (const int id : article.optionGroupIds)
                if (!next.optionGroup(article.entreprise, id))
                    fixtureFail(where + QStringLiteral(": option group %1 does not exist in its establishment").arg(id));
            article.stockState = textOf(member(object, "stock_state"), QStringLiteral("success"));
            article.stockLabel = textOf(member(object, "stock_label"), QStringLiteral("disponible"));
            article.imageUrl = textOf(member(object, "image_url"));
            next.m_articles.push_back(article);
        }

        const json::object customers = readFixture(dir, QStringLiteral("customers.json"));
        for (const json::value &element : fixtureArray(customers, "customers", QStringLiteral("customers.json"))) {
            const json::object object = objectOf(&element);
            Customer customer;
            customer.id = requiredId(object, "id", QStringLiteral("customers.json: customer"));
            customer.entreprise = requiredId(object, "entreprise", QStringLiteral("customers.json: customer %1").arg(customer.id));
            customer.firstName = textOf(member(object, "first_name"));
            customer.lastName = textOf(member(object, "last_name"));
            customer.phone = textOf(member(object, "phone"));
            customer.email = textOf(member(object, "email"));
            customer.adresse = textOf(member(object, "adresse"));
            customer.complement = textOf(member(object, "complement"));
            customer.zip = textOf(member(object, "zip"));
            customer.city = textOf(member(object, "city"));
            customer.pays = textOf(member(object, "pays"), QStringLiteral("France"));
            next.m_customers.push_back(customer);
        }

        const json::object orders = readFixture(dir, QStringLiteral("orders.json"));
        for (const json::value &element : fixtureArray(orders, "orders", QStringLiteral("orders.json"))) {
            const json::object source = objectOf(&element);
            // buildOrder() would number an order itself and assign it to the first establishment;
            // in a fixture that would hide a forgotten field, so both are demanded here.
            if (!intOf(member(source, "id")) || !intOf(member(source, "entreprise")))
                fixtureFail(QStringLiteral("orders.json: every order needs an \"id\" and an \"entreprise\""));
            QString orderError;
            // The new object has no state file yet, so the save inside addOrder() does nothing.
            // The returned pointer is used at once, since adding the next order may move the
            // stored ones.
            StoredOrder *added = next.addOrder(source, now, &orderError);
            if (!added)
                fixtureFail(QStringLiteral("orders.json: order %1: %2").arg(textOf(member(source, "id")), orderError));
            added->fromFixtures = true;
        }
        if (check)
            check(next);
    } catch (const FixtureError &failure) {
        if (error)
            *error = failure.text;
        return false;
    }

    // Sessions survive a reload while their user may still work in that establishment.
    for (const auto &[key, session] : m_sessions) {
        // A user who was removed or moved to other establishments by the new fixtures loses the
        // session.
        const User *user = next.user(session.userId);
        if (user && user->establishments.contains(session.entreprise) && next.establishment(session.entreprise))
            next.m_sessions.emplace(key, session);
    }
    // Set only now: with a path in place earlier, each addOrder() above would have rewritten the
    // file before the sessions were carried over. The save that follows also drops orders created
    // since the last load, because only sessions are taken along.
    next.m_stateFile = m_stateFile;
    *this = std::move(next);
    saveState();
    return true;
}

// Call it after load(): restored sessions and orders are kept only if their user or establishment
// exists. With fresh set, an existing file is ignored and overwritten by the save at the end.
bool Restaurant::useStateFile(const QString &path, bool fresh, QString *error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("its folder cannot be created");
        return false;
    }
    QFile file(path);
    if (!fresh && file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = file.errorString();
            return false;
        }
        const std::optional<json::value> parsed = parseJson(file.readAll());
        if (!parsed || !parsed->is_object()) {
            if (error)
                *error = QStringLiteral("not a JSON object");
            return false;
        }
        if (!restoreState(parsed->get_object(), error))
            return false;
    }
    // The path is adopted only once the old content has been read. After a refusal it stays unset,
    // so no later save can overwrite a file that could not be understood.
    m_stateFile = path;
    saveState();
    return true;
}

// A wrong version refuses the whole file, but a single unusable session or order is merely
// skipped. Entries are added to what load() provided.
bool Restaurant::restoreState(const json::object &state, QString *error)
{
    if (intOf(member(state, "version")).value_or(0) != stateVersion) {
        if (error)
            *error = QStringLiteral("written by another version of the sandbox");
        return false;
    }
    // Sessions are measured with the system clock, here as in openSession() and session(), not
    // with m_clock, which load() uses for its orders.
    const QDateTime now = QDateTime::currentDateTime();
    for (const json::value &element : arrayOf(member(state, "sessions"))) {
        Session session;
        const QByteArray key = textOf(member(element, "token_sha256")).toLatin1();
        session.userId = int(intOf(member(element, "user_id")).value_or(0));
        session.entreprise = int(intOf(member(element, "entreprise")).value_or(0));
        session.expiresAt = parseSqlDateTime(textOf(member(element, "expires_at"))).value_or(QDateTime());
        const User *owner = user(session.userId);
        // Only what still holds: an expired session, or one whose user left, is dropped.
        if (key.size() != 64 || !owner || !owner->establishments.contains(session.entreprise)
            || !session.expiresAt.isValid() || session.expiresAt < now)
            continue;
        m_sessions.insert_or_assign(key, session);
    }
    for (const json::value &element : arrayOf(member(state, "orders"))) {
        const json::object order = objectOf(member(element, "order"));
        StoredOrder stored;
        stored.id = int(intOf(member(order, "id")).value_or(0));
        stored.entreprise = int(intOf(member(element, "entreprise")).value_or(0));
        stored.createdAt = parseSqlDateTime(textOf(member(element, "created_at"))).value_or(QDateTime());
        // An order whose id is already present is dropped, so a fixture order wins over a saved
        // one with the same number; ids must stay unique across all establishments.
        if (stored.id <= 0 || !establishment(stored.entreprise) || !stored.createdAt.isValid() || orderAnywhere(stored.id))
            continue;
        // The JSON is taken back as it was saved and does not pass through buildOrder() again, so
        // edits made before the restart are kept.
        stored.json = order;
        m_orders.push_back(std::move(stored));
    }
    return true;
}

// Writes the complete state each time. Without a state file it does nothing, which load() relies
// on while it fills its temporary object. A failed write is only reported on stderr: the change
// stays valid in memory and the caller is not told.
void Restaurant::saveState() const
{
    if (m_stateFile.isEmpty())
        return;
    json::array sessions;
    for (const auto &[key, session] : m_sessions) {
        json::object entry;
        entry["token_sha256"] = json::string(key.constData(), size_t(key.size()));
        entry["user_id"] = session.userId;
        entry["entreprise"] = session.entreprise;
        entry["expires_at"] = jsonString(sqlDateTime(session.expiresAt));
        sessions.push_back(std::move(entry));
    }
    json::array orders;
    for (const StoredOrder &order : m_orders) {
        // load() brings fixture orders back from their own files; saved here as well, they would
        // only collide with those ids. It follows that edits to them last until the next load.
        if (order.fromFixtures)
            continue;
        json::object entry;
        entry["entreprise"] = order.entreprise;
        entry["created_at"] = jsonString(sqlDateTime(order.createdAt));
        entry["order"] = order.json;
        orders.push_back(std::move(entry));
    }
    json::object state;
    state["version"] = stateVersion;
    state["sessions"] = std::move(sessions);
    state["orders"] = std::move(orders);
    // QSaveFile writes beside the target and replaces it on commit(), so a failure halfway leaves
    // the previous state intact. The permissions are narrowed before the commit, so the new file,
    // which holds customer details, appears under its final name already limited to its owner.
    QSaveFile file(m_stateFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(toBytes(state)) < 0
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !file.commit())
        std::fprintf(stderr, "platevora-sandbox: state file %s not written: %s\n", qPrintable(m_stateFile),
                     qPrintable(file.errorString()));
}

const Establishment *Restaurant::establishment(int id) const
{
    for (const Establishment &est : m_establishments)
        if (est.id == id)
            return &est;
    return nullptr;
}

Establishment *Restaurant::establishment(int id)
{
    // as_const() selects the const overload; without it this function would call itself without
    // end. The same pattern serves user() below.
    return const_cast<Establishment *>(std::as_const(*this).establishment(id));
}

const User *Restaurant::user(int id) const
{
    for (const User &user : m_users)
        if (user.id == id)
            return &user;
    return nullptr;
}

User *Restaurant::user(int id)
{
    return const_cast<User *>(std::as_const(*this).user(id));
}

// Any id in the argument is replaced. The highest number is remembered, so an id given here is not
// given again after its user is removed, until the next load(): with users 4 and 5 the new one is
// 6, and after removing 6 the next is 7. The returned reference holds only until the list of users
// changes.
const User &Restaurant::addUser(User user)
{
    for (const User &existing : m_users)
        m_lastUserId = std::max(m_lastUserId, existing.id);
    user.id = ++m_lastUserId;
    m_users.push_back(std::move(user));
    return m_users.back();
}

// The user's sessions end at the same time, so a token cannot outlive its account. Users are not
// part of the state file, hence the save only when a session was dropped.
void Restaurant::removeUser(int id)
{
    std::erase_if(m_users, [id](const User &user) { return user.id == id; });
    const std::size_t ended = std::erase_if(m_sessions, [id](const auto &entry) { return entry.second.userId == id; });
    if (ended > 0)
        saveState();
}

// Replaces the role's whole set and creates the role if it is new. Users of the role are affected
// from the next permissionsOf() on, as nothing is cached per user.
void Restaurant::setRolePermissions(const QString &role, json::object permissions)
{
    m_rolePermissions[role] = std::move(permissions);
}

// The input is trimmed and lower-cased, but the stored address is compared as it is. load() stores
// it in lower case; a caller of addUser() has to do the same, or the user will not be found here.
const User *Restaurant::userByEmail(const QString &email) const
{
    const QString wanted = email.trimmed().toLower();
    for (const User &user : m_users)
        if (user.email == wanted)
            return &user;
    return nullptr;
}

// The pointers lead into the list of users, so use them before a user is added or removed or the
// fixtures are loaded again.
QList<const User *> Restaurant::usersOf(int entreprise) const
{
    QList<const User *> found;
    for (const User &user : m_users)
        if (user.establishments.contains(entreprise))
            found.append(&user);
    return found;
}

// An override wins for its own key only: a role granting A and denying B, with an override
// allowing B, yields both. A role that is not known leaves just the overrides.
json::object Restaurant::permissionsOf(const User &user) const
{
    json::object permissions;
    if (const auto role = m_rolePermissions.find(user.role); role != m_rolePermissions.end())
        permissions = role->second;
    for (const auto &[key, value] : user.permissionOverrides)
        permissions[key] = value;
    return permissions;
}

// The token is 32 random bytes written as 64 hexadecimal characters. The returned session carries
// it in clear for the answer to the client, while the map key and the state file hold only its
// hash. A user may have several sessions at once, as earlier ones are not closed.
const Session &Restaurant::openSession(const User &user, int entreprise)
{
    QByteArray raw(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
    Session session{raw.toHex(), user.id, entreprise, QDateTime::currentDateTime().addDays(sessionDays)};
    const Session &opened = m_sessions.insert_or_assign(tokenKey(session.token), session).first->second;
    saveState();
    return opened;
}

// Gives null for an empty, unknown or expired token alike. An expired entry is not removed here;
// restoreState() leaves it out at the next start.
const Session *Restaurant::session(const QByteArray &token) const
{
    if (token.isEmpty())
        return nullptr;
    const auto found = m_sessions.find(tokenKey(token));
    if (found == m_sessions.end() || found->second.expiresAt < QDateTime::currentDateTime())
        return nullptr;
    found->second.token = token; // a session read back from the state file knows only the hash
    return &found->second;
}

void Restaurant::revokeSession(const QByteArray &token)
{
    if (m_sessions.erase(tokenKey(token)) > 0)
        saveState();
}

void Restaurant::dropSessions()
{
    if (m_sessions.empty())
        return;
    m_sessions.clear();
    saveState();
}

// Expects a session from openSession() or session(): one just read from the state file has no
// token until session() fills it in. The permissions appear both at the top level and inside
// "user". Should the user or the establishment be gone, empty texts are sent, with the company's
// name in place of the establishment's.
json::object Restaurant::sessionPayload(const Session &session) const
{
    const User *user = this->user(session.userId);
    const Establishment *est = establishment(session.entreprise);
    const json::object permissions = user ? permissionsOf(*user) : json::object{};
    json::object userJson;
    userJson["id"] = session.userId;
    userJson["entreprise"] = session.entreprise;
    userJson["email"] = jsonString(user ? user->email : QString());
    userJson["prenom"] = jsonString(user ? user->firstName : QString());
    userJson["nom"] = jsonString(user ? user->lastName : QString());
    userJson["avatar_url"] = jsonString(user ? user->avatarUrl : QString());
    userJson["role"] = jsonString(user ? user->role : QString());
    userJson["company_name"] = jsonString(est ? est->name : m_companyName);
    userJson["company_logo_url"] = jsonString(est ? est->logoUrl : QString());
    userJson["permissions"] = permissions;

    json::object payload;
    payload["ok"] = true;
    payload["token"] = json::string(session.token.constData(), size_t(session.token.size()));
    payload["expires_at"] = jsonString(sqlDateTime(session.expiresAt));
    payload["secondary_establishment"] = est ? est->secondary : false;
    payload["permissions"] = permissions;
    payload["user"] = std::move(userJson);
    return payload;
}

const Article *Restaurant::article(int entreprise, int id) const
{
    for (const Article &article : m_articles)
        if (article.entreprise == entreprise && article.id == id)
            return &article;
    return nullptr;
}

const Rayon *Restaurant::rayon(int entreprise, int id) const
{
    for (const Rayon &rayon : m_rayons)
        if (rayon.entreprise == entreprise && rayon.id == id)
            return &rayon;
    return nullptr;
}

namespace {

// Adds item at the end, with the next free id when it has none.
template <typename Item> Item &addWithId(std::vector<Item> &items, Item item)
{
    // An id of 0 or less asks for a new one, taken over the items of every establishment: with 3
    // in one and 8 in another the result is 9. A positive id is kept without looking for
    // duplicates, so the caller has to make sure it is free.
    if (item.id <= 0) {
        int last = 0;
        for (const Item &other : items)
            last = std::max(last, other.id);
        item.id = last + 1;
    }
    items.push_back(std::move(item));
    return items.back();
}

} // namespace

Article *Restaurant::editableArticle(int entreprise, int id)
{
    // Reuses the const lookup, so null still means no such article. The pointer is good until an
    // article is added, removed or reordered.
    return const_cast<Article *>(article(entreprise, id));
}

Article &Restaurant::addArticle(Article article)
{
    return addWithId(m_articles, std::move(article));
}

Rayon *Restaurant::editableRayon(int entreprise, int id)
{
    return const_cast<Rayon *>(rayon(entreprise, id));
}

Rayon &Restaurant::addRayon(Rayon rayon)
{
    return addWithId(m_rayons, std::move(rayon));
}

namespace {

// The items of the ids, in the order given, written back into the places they occupied.
template <typename T>
void reorderInPlace(std::vector<T> &items, int entreprise, const QList<int> &ids)
{
    // Only the listed items trade places; those of other establishments or not in the list stay
    // where they are. For items 1 2 3 4 and the ids 4, 2 the places found are 3 and 1, sorted to 1
    // and 3, which gives 1 4 3 2. Unknown ids are passed over.
    std::vector<std::size_t> places;
    std::vector<T> moved;
    for (int id : ids) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Testing the places already taken makes a repeated id harmless: otherwise one item
            // would be written into two positions.
            if (items[i].entreprise == entreprise && items[i].id == id
                && std::find(places.begin(), places.end(), i) == places.end()) {
                places.push_back(i);
                moved.push_back(items[i]);
                break;
            }
        }
    }
    std::vector<std::size_t> sorted = places;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 0; k < sorted.size(); ++k)
        items[sorted[k]] = moved[k];
}

template <typename T>
bool removeItem(std::vector<T> &items, int entreprise, int id)
{
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const T &item) { return item.entreprise == entreprise && item.id == id; });
    if (found == items.end())
        return false;
    // erase() closes the gap and keeps the order of the rest, which is the display order
    // reorderInPlace() sets up.
    items.erase(found);
    return true;
}

} // namespace

// References are cleared only within the same establishment, since another may use the same rayon
// number. An article that loses its last rayon stays in the catalogue.
bool Restaurant::removeRayon(int entreprise, int id)
{
    if (!removeItem(m_rayons, entreprise, id))
        return false;
    // Its sub-rayons move to the top level and its articles lose it.
    for (Rayon &rayon : m_rayons) {
        if (rayon.entreprise == entreprise && rayon.parentId == id)
            rayon.parentId = 0;
    }
    for (Article &article : m_articles) {
        if (article.entreprise == entreprise)
            article.rayonIds.removeAll(id);
    }
    return true;
}

// Existing orders are not affected: buildOrder() copies the name, price, VAT rate and options into
// the order's lines.
bool Restaurant::removeArticle(int entreprise, int id)
{
    return removeItem(m_articles, entreprise, id);
}

void Restaurant::reorderRayons(int entreprise, const QList<int> &ids)
{
    reorderInPlace(m_rayons, entreprise, ids);
}

void Restaurant::reorderArticles(int entreprise, const QList<int> &ids)
{
    reorderInPlace(m_articles, entreprise, ids);
}

// The running number keeps two uploads with the same stem apart: with the counter at 4, "pizza"
// and "png" give images/uploads/pizza-5.png. The picture is stored under that relative path, while
// the returned address has /shared_restaurants/ in front, so uploadedPicture() must be asked
// without the prefix.
QString Restaurant::addUploadedPicture(const QString &stem, const QString &extension, const QByteArray &bytes)
{
    const QString relative = QStringLiteral("images/uploads/%1-%2.%3").arg(stem).arg(++m_uploadCount).arg(extension);
    m_uploads[relative] = bytes;
    return QStringLiteral("/shared_restaurants/") + relative;
}

const QByteArray *Restaurant::uploadedPicture(const QString &relative) const
{
    const auto found = m_uploads.find(relative);
    return found == m_uploads.end() ? nullptr : &found->second;
}

const OptionGroup *Restaurant::optionGroup(int entreprise, int id) const
{
    for (const OptionGroup &group : m_optionGroups)
        if (group.entreprise == entreprise && group.id == id)
            return &group;
    return nullptr;
}

OptionGroup *Restaurant::editableOptionGroup(int entreprise, int id)
{
    return const_cast<OptionGroup *>(optionGroup(entreprise, id));
}

OptionGroup &Restaurant::addOptionGroup(OptionGroup group)
{
    return addWithId(m_optionGroups, std::move(group));
}

// The id is taken out of the articles too, so that a group created later with the same number does
// not attach itself to them.
bool Restaurant::removeOptionGroup(int entreprise, int id)
{
    if (!removeItem(m_optionGroups, entreprise, id))
        return false;
    for (Article &article : m_articles) {
        if (article.entreprise == entreprise)
            article.optionGroupIds.removeAll(id);
    }
    return true;
}

void Restaurant::reorderOptionGroups(int entreprise, const QList<int> &ids)
{
    reorderInPlace(m_optionGroups, entreprise, ids);
}

// Looks at the groups of all establishments, because optionUuid() depends on the option id alone
// and equal ids would share a UUID. The number is not reserved: add the option before asking
// again, or the same one comes back.
int Restaurant::nextOptionId() const
{
    int last = 0;
    for (const OptionGroup &group : m_optionGroups) {
        for (const OptionItem &option : group.options)
            last = std::max(last, option.id);
    }
    return last + 1;
}

const Customer *Restaurant::customer(int entreprise, int id) const
{
    for (const Customer &customer : m_customers)
        if (customer.entreprise == entreprise && customer.id == id)
            return &customer;
    return nullptr;
}

// A flat list in stored order, which reorderRayons() controls; the tree is expressed through
// parent_id, with 0 for the top level.
json::array Restaurant::catalogRayonsJson(int entreprise) const
{
    json::array rayons;
    for (const Rayon &rayon : m_rayons) {
        if (rayon.entreprise != entreprise)
            continue;
        json::object object;
        object["id"] = rayon.id;
        object["name"] = jsonString(rayon.name);
        object["image_url"] = jsonString(rayon.imageUrl);
        object["couleur"] = jsonString(rayon.color);
        object["parent_id"] = rayon.parentId;
        rayons.push_back(std::move(object));
    }
    return rayons;
}

json::array Restaurant::catalogProductsJson(int entreprise) const
{
    json::array products;
    for (const Article &article : m_articles) {
        if (article.entreprise != entreprise)
            continue;
        json::array groups;
        for (const int groupId : article.optionGroupIds) {
            const OptionGroup *group = optionGroup(entreprise, groupId);
            // An id without a matching group in this establishment is left out, so one dangling
            // reference does not spoil the whole catalogue.
            if (!group)
                continue;
            json::array options;
            for (const OptionItem &option : group->options) {
                json::object optionJson;
                optionJson["id"] = option.id;
                optionJson["name"] = jsonString(option.name);
                optionJson["price"] = option.price;
                optionJson["uuid"] = jsonString(optionUuid(option.id));
                options.push_back(std::move(optionJson));
            }
            json::object groupJson;
            groupJson["id"] = group->id;
            groupJson["name"] = jsonString(group->name);
            groupJson["type"] = group->type;
            groupJson["required"] = group->required;
            groupJson["edit_only"] = group->editOnly;
            groupJson["max_choices"] = group->maxChoices;
            groupJson["options"] = std::move(options);
            groups.push_back(std::move(groupJson));
        }
        json::array rayonIds;
        for (const int id : article.rayonIds)
            rayonIds.push_back(id);
        json::object object;
        object["id"] = article.id;
        object["name"] = jsonString(article.name);
        object["price"] = article.price;
        object["rayon_ids"] = std::move(rayonIds);
        // Must stay ahead of the next statement, which moves the groups away and would leave
        // nothing to test.
        object["has_options"] = !groups.empty();
        object["option_groups"] = std::move(groups);
        object["stock_label"] = jsonString(article.stockLabel);
        object["stock_state"] = jsonString(article.stockState);
        object["image_url"] = jsonString(article.imageUrl);
        products.push_back(std::move(object));
    }
    return products;
}

QList<const StoredOrder *> Restaurant::ordersOf(int entreprise) const
{
    QList<const StoredOrder *> found;
    for (const StoredOrder &order : m_orders)
        if (order.entreprise == entreprise)
            found.append(&order);
    // Newest first. Fixture orders given by age can share a creation time when buildOrder() holds
    // them at the start of the business day; the requested age then decides: at 04:10, orders aged
    // 30 and 90 minutes both carry 04:00, and the 30-minute one comes first. The higher id settles
    // what remains, so the order is always the same.
    std::sort(found.begin(), found.end(), [](const StoredOrder *a, const StoredOrder *b) {
        if (a->createdAt != b->createdAt)
            return a->createdAt > b->createdAt;
        return a->ageMinutes != b->ageMinutes ? a->ageMinutes < b->ageMinutes : a->id > b->id;
    });
    return found;
}

StoredOrder *Restaurant::order(int entreprise, int id)
{
    for (StoredOrder &order : m_orders)
        if (order.entreprise == entreprise && order.id == id)
            return &order;
    return nullptr;
}

StoredOrder *Restaurant::orderByUuid(int entreprise, const QString &uuid)
{
    const QString wanted = uuid.trimmed();
    for (StoredOrder &order : m_orders)
        if (order.entreprise == entreprise && textOf(member(order.json, "uuid")) == wanted)
            return &order;
    return nullptr;
}

// The id alone is enough, because buildOrder() refuses a number already used in any establishment.
StoredOrder *Restaurant::orderAnywhere(int id)
{
    for (StoredOrder &order : m_orders)
        if (order.id == id)
            return &order;
    return nullptr;
}

// For callers that changed an order's JSON on their own. The setters further down save by
// themselves and need no call to this.
void Restaurant::orderEdited(const StoredOrder &order)
{
    if (!order.fromFixtures)
        saveState();
}

StoredOrder *Restaurant::addOrder(const json::object &source, const QDateTime &now, QString *error)
{
    std::optional<StoredOrder> built = buildOrder(source, now, error);
    if (!built)
        return nullptr;
    m_orders.push_back(std::move(*built));
    saveState();
    // The pointer holds until an order is added or removed, as that can move the stored orders.
    return &m_orders.back();
}

// Checks a description and completes it into a full order without changing the restaurant, so it
// can be tried without storing the result; addOrder() does the storing. The first rule that fails
// ends the work with a French message for the user and no order.
std::optional<StoredOrder> Restaurant::buildOrder(const json::object &source, const QDateTime &now, QString *error) const
{
    auto refuse = [error](const QString &text) -> std::optional<StoredOrder> {
        if (error)
            *error = text;
        return std::nullopt;
    };

    const int entreprise = int(intOf(member(source, "entreprise")).value_or(m_establishments.empty() ? 0 : m_establishments.front().id));
    const Establishment *est = establishment(entreprise);
    if (!est)
        return refuse(QStringLiteral("Établissement inconnu."));

    int id = int(intOf(member(source, "id")).value_or(0));
    // Numbers given here begin at 1001: with orders up to 42 the next is 1001, with one numbered
    // 1500 it is 1501.
    if (id == 0) {
        id = 1000;
        for (const StoredOrder &order : m_orders)
            id = std::max(id, order.id);
        ++id;
    }
    // The upper limit also protects the line ids: 10,000,000 × 100 + 99 is 1,000,000,099, which
    // still fits an int.
    if (id < 1 || id > 10'000'000)
        return refuse(QStringLiteral("Identifiant de commande invalide."));
    for (const StoredOrder &order : m_orders)
        if (order.id == id)
            return refuse(QStringLiteral("La commande %1 existe déjà.").arg(id));

    const QString channel = canonicalChannel(textOf(member(source, "type"), textOf(member(source, "channel"))));
    if (channel.isEmpty())
        return refuse(QStringLiteral("Canal inconnu (caisse, web, quivane, uber ou deliveroo)."));
    QString mode = textOf(member(source, "mode"), defaultMode(channel)).toLower();
    if (mode == QLatin1String("dpd"))
        mode = QStringLiteral("dbd");
    if (mode != QLatin1String("sp") && mode != QLatin1String("ae") && !isDeliveryMode(mode))
        return refuse(QStringLiteral("Mode de service inconnu."));

    const int status = int(intOf(member(source, "status_code")).value_or(0));
    if (status < 0 || status > 10)
        return refuse(QStringLiteral("Statut invalide (0 à 10)."));
    const int preparation = int(intOf(member(source, "status_preparation")).value_or(defaultPreparation(status)));
    if (preparation < 0 || preparation > 2)
        return refuse(QStringLiteral("État de préparation invalide (0 à 2)."));
    // Kitchen timing: how long the kitchen took once the order was sent (8 minutes by default),
    // the server's fixed result when it has one, and the priority flag.
    const qint64 kitchenSeconds = intOf(member(source, "preparation_seconds")).value_or(8 * 60);
    if (kitchenSeconds < 0 || kitchenSeconds > 24 * 3600)
        return refuse(QStringLiteral("Durée de préparation invalide (0 à 86400 secondes)."));
    const qint64 fixedState = intOf(member(source, "preparation_state")).value_or(0);
    if (fixedState < 0 || fixedState > 3)
        return refuse(QStringLiteral("État de durée de préparation invalide (0 à 3)."));
    const qint64 priority = intOf(member(source, "prepare_priority")).value_or(0);
    // Decides the default payment status: orders from the web, uber and deliveroo count as paid,
    // those of the counter and quivane as unpaid, unless the description says otherwise.
    const bool paidOnline = channel != QLatin1String("caisse") && channel != QLatin1String("quivane");
    const int paymentStatus = int(intOf(member(source, "payment_status")).value_or(paidOnline ? 1 : 0));
    if (paymentStatus < 0 || paymentStatus > 3)
        return refuse(QStringLiteral("Statut de paiement invalide (0 à 3)."));

    QDateTime createdAt = now;
    qint64 ageMinutes = 0;
    if (const QString text = textOf(member(source, "created_at")); !text.isEmpty()) {
        const std::optional<QDateTime> parsed = parseSqlDateTime(text);
        if (!parsed)
            return refuse(QStringLiteral("Date de création illisible (AAAA-MM-JJ HH:MM:SS)."));
        createdAt = *parsed;
    } else {
        const qint64 minutes = std::clamp<qint64>(intOf(member(source, "created_minutes_ago")).value_or(0), 0, 60 * 24 * 365);
        // Keeps the age that was asked for, before the time is held back. At 05:00 with a day
        // starting at 04:00, an order aged 90 minutes is dated 04:00 instead of 03:30, and
        // ordersOf() uses the 90 to sort it. An explicit created_at is taken as it stands and
        // leaves this at 0.
        ageMinutes = minutes;
        // Relative fixtures stay in today's business day whatever the hour, so a demo always has orders.
        createdAt = std::max(now.addSecs(-60 * minutes), businessDay(now, est->serviceTime).first);
    }
    // The stored text has whole seconds only; cutting here keeps the typed time equal to the one
    // read back from the state file and inside the bounds inPeriod() tests.
    createdAt = createdAt.addMSecs(-createdAt.time().msec());

    // Customer: a known one, or a description given with the order (platform orders).
    Customer person;
    // Stays 0 for a customer described within the order; such a person is not added to the
    // customer list and gets no order count.
    int customerId = 0;
    if (const std::optional<qint64> wanted = intOf(member(source, "customer_id")); wanted && *wanted > 0) {
        const Customer *known = customer(entreprise, int(*wanted));
        if (!known)
            return refuse(QStringLiteral("Client %1 inconnu dans cet établissement.").arg(*wanted));
        person = *known;
        customerId = known->id;
    } else if (const json::value *inline_ = member(source, "customer"); inline_ && inline_->is_object()) {
        person.firstName = textOf(member(*inline_, "first_name"));
        person.lastName = textOf(member(*inline_, "last_name"));
        person.phone = textOf(member(*inline_, "phone"));
        person.adresse = textOf(member(*inline_, "adresse"));
        person.complement = textOf(member(*inline_, "complement"));
        person.zip = textOf(member(*inline_, "zip"));
        person.city = textOf(member(*inline_, "city"));
        person.pays = textOf(member(*inline_, "pays"), QStringLiteral("France"));
    }

    const json::array itemSpecs = arrayOf(member(source, "items"));
    // Only the counter's checkout opens an order with an empty cart.
    if (itemSpecs.empty() && !boolOf(member(source, "empty_cart")).value_or(false))
        return refuse(QStringLiteral("Une commande doit avoir au moins un article."));
    if (itemSpecs.size() > size_t(maxLinesPerOrder))
        return refuse(QStringLiteral("Trop de lignes dans la commande."));

    json::array items;
    int lineIndex = 0;
    for (const json::value &itemValue : itemSpecs) {
        const json::object itemSource = objectOf(&itemValue);
        ++lineIndex;
        const int quantity = int(intOf(member(itemSource, "quantity")).value_or(1));
        if (quantity < 1 || quantity > 999)
            return refuse(QStringLiteral("Ligne %1 : quantité invalide.").arg(lineIndex));
        json::object line;
        // The position counts from 1, so the first line of order 1001 is 100101. Line edits find
        // their target by this number, and removing a line does not renumber the others.
        line["product_id"] = id * 100 + lineIndex;
        double unitPrice = 0.0;
        double vatRate = 10.0;
        json::array options;
        // With an article id, the name, price and VAT rate come from the catalogue and any given
        // in the description are ignored. Without one the line is a free article, marked by
        // is_custom and article id 0, and must bring its own name and a price of 0 or more.
        if (const std::optional<qint64> articleId = intOf(member(itemSource, "article_id")); articleId && *articleId > 0) {
            const Article *article = this->article(entreprise, int(*articleId));
            if (!article)
                return refuse(QStringLiteral("Ligne %1 : article %2 inconnu dans cet établissement.").arg(lineIndex).arg(*articleId));
            unitPrice = article->price;
            vatRate = article->vatRate;
            line["article_id"] = article->id;
            line["name"] = jsonString(article->name);
            line["is_custom"] = false;
            line["image_url"] = jsonString(article->imageUrl);
            // Each option must belong to one of the article's own groups, otherwise the order is
            // refused. idList() has already removed repeats, so the same option cannot be charged
            // twice on one line.
            for (const int optionId : idList(member(itemSource, "option_ids"))) {
                const OptionItem *found = nullptr;
                const OptionGroup *foundGroup = nullptr;
                for (const int groupId : article->optionGroupIds) {
                    const OptionGroup *group = optionGroup(entreprise, groupId);
                    for (const OptionItem &option : group ? group->options : QList<OptionItem>{})
                        if (option.id == optionId) {
                            found = &option;
                            foundGroup = group;
                        }
                    if (found)
                        break;
                }
                if (!found)
                    return refuse(QStringLiteral("Ligne %1 : l’option %2 n’appartient pas à l’article.").arg(lineIndex).arg(optionId));
                json::object option;
                option["option_id"] = found->id;
                option["uuid_option"] = jsonString(QUuid::createUuidV5(QUuid(), QStringLiteral("option-%1").arg(found->id)).toString(QUuid::WithoutBraces));
                option["base"] = jsonString(foundGroup->name);
                option["value"] = jsonString(found->name);
                option["price"] = found->price;
                options.push_back(std::move(option));
            }
        } else {
            const QString name = textOf(member(itemSource, "name"));
            const std::optional<double> price = doubleOf(member(itemSource, "unit_price"));
            if (name.isEmpty() || !price || *price < 0.0)
                return refuse(QStringLiteral("Ligne %1 : un article libre demande un nom et un prix.").arg(lineIndex));
            unitPrice = *price;
            vatRate = doubleOf(member(itemSource, "vat_rate")).value_or(10.0);
            line["article_id"] = 0;
            line["name"] = jsonString(name);
            line["is_custom"] = true;
            line["image_url"] = "";
        }
        line["quantity"] = quantity;
        // The price without options; moneyOf() adds those from the line's own list, so including
        // them here would charge them twice.
        line["unit_price"] = unitPrice;
        line["discount_amount"] = 0.0;
        line["options"] = std::move(options);
        line["note"] = jsonString(textOf(member(itemSource, "note")));
        line["is_prepared"] = preparation == 2;
        // A line the kitchen has not been sent yet, on an order already there.
        line["preparation_pending"] = boolOf(member(itemSource, "preparation_pending")).value_or(false);
        line["is_loyalty_reward"] = false;
        line["vat_rate"] = vatRate;
        items.push_back(std::move(line));
    }

    // Negative sums are raised to 0 rather than refused. The platform fee is only recorded: it
    // takes no part in the order's amount.
    const double promotion = std::max(0.0, doubleOf(member(source, "promotion")).value_or(0.0));
    const double deliveryFee = std::max(0.0, doubleOf(member(source, "delivery_fee")).value_or(0.0));
    const double platformFee = std::max(0.0, doubleOf(member(source, "platform_fee")).value_or(0.0));
    OrderMoney money = moneyOf(items, promotion, deliveryFee);
    const double amount = money.amount;

    json::array payments;
    // A given list is taken literally, even when empty: an order marked as paid then has no
    // payment line. Refunds are given as positive amounts with is_refund, the form paidOf()
    // expects.
    if (const json::value *given = member(source, "payments"); given && given->is_array()) {
        int paymentIndex = 0;
        for (const json::value &paymentValue : given->get_array()) {
            const std::optional<double> paid = doubleOf(member(paymentValue, "amount"));
            if (!paid || *paid < 0.0)
                return refuse(QStringLiteral("Paiement %1 : montant invalide.").arg(paymentIndex + 1));
            json::object payment;
            payment["id"] = id * 10 + (++paymentIndex);
            payment["label"] = jsonString(textOf(member(paymentValue, "label"), paymentLabel(channel)));
            payment["amount"] = roundMoney(*paid);
            payment["is_refund"] = boolOf(member(paymentValue, "is_refund")).value_or(false);
            payments.push_back(std::move(payment));
        }
    } else if (paymentStatus == 1 || paymentStatus == 2) {
        json::object payment;
        payment["id"] = id * 10 + 1;
        payment["label"] = jsonString(paymentLabel(channel));
        // Without a list, a paid order gets one line for its full amount and a partly paid one a
        // line for half: 25 gives 12.50, which leaves unpaidOf() with 12.50 still due.
        payment["amount"] = paymentStatus == 1 ? amount : roundMoney(amount / 2.0);
        payment["is_refund"] = false;
        payments.push_back(std::move(payment));
    }

    // Counts the orders this customer already has here; the new one is added when the field is
    // written below. The number is fixed at that moment and does not grow with later orders.
    int customerOrders = 0;
    if (customerId > 0)
        for (const StoredOrder &order : m_orders)
            if (order.entreprise == entreprise && intOf(member(order.json, "customer_id")).value_or(0) == customerId)
                ++customerOrders;

    const QString reference = textOf(member(source, "reference"), referencePrefix(channel) + QString::number(id));
    const QString customerName = person.displayName();
    // First name and initial, such as "Ana B."; trimming removes the leading space when there is
    // no first name. setOrderCustomer() builds the same forms and has to stay in step.
    const QString shortName = person.lastName.isEmpty() ? person.firstName
                                                         : (person.firstName + QLatin1Char(' ') + person.lastName.left(1) + QLatin1Char('.')).trimmed();
    QString oneLineAddress = person.adresse;
    const QString town = (person.zip + QLatin1Char(' ') + person.city).trimmed();
    if (!town.isEmpty())
        oneLineAddress = oneLineAddress.isEmpty() ? town : oneLineAddress + QStringLiteral(", ") + town;

    json::object order;
    order["id"] = id;
    // Derived from the id alone, so a fixture order keeps its UUID across reloads and
    // orderByUuid() still finds it.
    order["uuid"] = jsonString(QUuid::createUuidV5(QUuid(), QStringLiteral("platevora-sandbox-order-%1").arg(id)).toString(QUuid::WithoutBraces));
    order["reference"] = jsonString(reference);
    order["reference_display"] = textOrNull(textOf(member(source, "reference_display")));
    order["customer_id"] = customerId;
    order["customer"] = jsonString(customerName);
    order["client_short"] = textOrNull(shortName);
    order["customer_order_count"] = customerId > 0 ? customerOrders + 1 : 0;
    order["mode"] = jsonString(mode);
    order["status_code"] = status;
    order["status_preparation"] = preparation;
    order["prepare_priority"] = priority > 0 ? 1 : 0;
    order["payment_status"] = paymentStatus;
    // The number of covers and the table are present only when known; readers must allow for the
    // missing keys. setOrderTable() keeps to this by erasing an empty table.
    if (const std::optional<qint64> covers = intOf(member(source, "cover_count")); covers && *covers > 0)
        order["cover_count"] = *covers;
    if (const QString table = textOf(member(source, "table_number")); !table.isEmpty())
        order["table_number"] = jsonString(table);
    order["paid_product_ids"] = json::array();
    order["type"] = jsonString(channel);
    // An order of an external integration carries the integrator's id and its label.
    const qint64 integrator = std::max<qint64>(0, intOf(member(source, "integrator_id")).value_or(0));
    order["integrator_id"] = integrator;
    const bool platform = channel == QLatin1String("uber") || channel == QLatin1String("deliveroo");
    order["platform_client"] = jsonString(platform ? customerName : QString());
    // An integrator's own label comes first; otherwise uber is written "ubereats", deliveroo keeps
    // its channel name, and other channels get an empty text.
    order["platform_label"] = jsonString(integrator > 0 ? textOf(member(source, "platform_label"))
                                         : channel == QLatin1String("uber") ? QStringLiteral("ubereats")
                                         : platform ? channel : QString());
    order["restaurant_name"] = jsonString(platform ? est->name : QString());
    order["has_ready_photo"] = false;
    order["has_delivery_photo"] = false;
    order["show_camera_button"] = false;
    order["amount"] = amount;
    order["promotion"] = promotion;
    order["delivery_fee"] = deliveryFee;
    order["platform_fee"] = platformFee;
    order["vat_total"] = money.vatTotal;
    order["vat_lines"] = std::move(money.vatLines);
    order["payment_lines"] = std::move(payments);
    order["order_discounts"] = json::array();
    order["note"] = jsonString(textOf(member(source, "note")));
    order["delivery_instructions"] = jsonString(textOf(member(source, "delivery_instructions")));
    order["url_tracking"] = "";
    order["phone"] = jsonString(person.phone);
    order["pin_code"] = jsonString(textOf(member(source, "pin_code")));
    order["driver_name"] = jsonString(textOf(member(source, "driver_name")));
    order["adresse"] = jsonString(person.adresse);
    order["complement"] = jsonString(person.complement);
    order["zip"] = jsonString(person.zip);
    order["city"] = jsonString(person.city);
    order["pays"] = jsonString(person.pays);
    order["address"] = jsonString(oneLineAddress);
    order["preparation_duration"] = jsonString(textOf(member(source, "preparation_duration")));
    order["preparation_state"] = fixedState;
    order["created_at"] = jsonString(sqlDateTime(createdAt));
    // Plausible kitchen times are worked out from the creation time and never lie in the future.
    // Created at 12:00 with the default 8 minutes, an order is sent at 12:01 and ready at 12:09;
    // if it is only 12:05, the ready time becomes 12:05.
    const QDateTime sentAt = std::min(createdAt.addSecs(60), now);
    order["date_envoi"] = jsonString(preparation >= 1 ? sqlDateTime(sentAt) : QString());
    order["date_preparation"] = jsonString(preparation == 2 ? sqlDateTime(std::min(sentAt.addSecs(kitchenSeconds), now)) : QString());
    // Only orders in status 5 or 6 get a delivery start, 12 minutes after creation. The text stays
    // empty otherwise, which is what setOrderState() tests before stamping the real time.
    order["delivery_started_at"] = jsonString(status == 5 || status == 6 ? sqlDateTime(std::min(createdAt.addSecs(12 * 60), now)) : QString());
    order["items"] = std::move(items);
    order["logo_url"] = textOrNull(textOf(member(source, "logo_url"), channelLogo(channel)));
    order["logo_asset"] = textOrNull(textOf(member(source, "logo_asset")));
    order["article_display_mode"] = "image";
    order["rayon_display_mode"] = "";

    // These fields repeat values of the JSON for fast lookup and sorting. Edits to the JSON do not
    // reach them, so its id and created_at should be left alone.
    StoredOrder stored;
    stored.id = id;
    stored.entreprise = entreprise;
    stored.createdAt = createdAt;
    stored.ageMinutes = ageMinutes;
    stored.json = std::move(order);
    return stored;
}

// A second photo of the same kind replaces the first. The picture and its type stay in the stored
// order; only the flag and the address go into the JSON, which is what the state file receives.
void Restaurant::setOrderPhoto(StoredOrder &order, OrderPhotoKind kind, QByteArray photo, QByteArray type, const QString &url)
{
    const bool delivery = kind == OrderPhotoKind::delivery;
    (delivery ? order.deliveryPhoto : order.readyPhoto) = std::move(photo);
    (delivery ? order.deliveryPhotoType : order.readyPhotoType) = std::move(type);
    order.json[delivery ? "has_delivery_photo" : "has_ready_photo"] = true;
    order.json[delivery ? "photo_delivery_url" : "photo_ready_url"] = jsonString(url);
    if (!order.fromFixtures)
        saveState();
}

void Restaurant::removeOrder(const StoredOrder &order)
{
    // Both values are copied first because the argument usually refers to an element of m_orders,
    // which the erase destroys or overwrites.
    const int id = order.id;
    const bool fromFixtures = order.fromFixtures;
    std::erase_if(m_orders, [id](const StoredOrder &stored) { return stored.id == id; });
    if (!fromFixtures)
        saveState();
}

bool Restaurant::removeOrderLine(StoredOrder &order, qint64 lineId)
{
    json::value *items = order.json.if_contains("items");
    if (!items || !items->is_array())
        return false;
    json::array &lines = items->get_array();
    const auto found = std::find_if(lines.begin(), lines.end(), [lineId](const json::value &line) {
        return intOf(member(line, "product_id")).value_or(0) == lineId;
    });
    if (found == lines.end())
        return false;
    lines.erase(found);
    // Removing the last line is allowed: the order stays with an empty list and its amount falls
    // to the delivery fee.
    recount(order);
    if (!order.fromFixtures)
        saveState();
    return true;
}

// The new id is one above the highest in use: after 1201 and 1203 comes 1204, and an empty order
// 12 starts at 1201. Fields the line leaves out are counted by moneyOf() as price 0, quantity 1
// and a VAT rate of 10. The line is returned with its id, so the caller can address it later.
json::object Restaurant::addOrderLine(StoredOrder &order, json::object line)
{
    json::value &items = order.json["items"];
    if (!items.is_array())
        items = json::array();
    json::array &lines = items.get_array();
    qint64 lineId = qint64(order.id) * 100;
    for (const json::value &existing : lines)
        lineId = std::max(lineId, intOf(member(existing, "product_id")).value_or(0));
    line["product_id"] = lineId + 1;
    lines.push_back(line);
    recount(order);
    if (!order.fromFixtures)
        saveState();
    return line;
}

// The edit works directly on the stored line, and the totals are recounted after it returns. It
// must not add or remove lines or orders, since the object it holds lies inside the order's own
// array. False means no line has that id, and then nothing was called or saved.
bool Restaurant::editOrderLine(StoredOrder &order, qint64 lineId, const std::function<void(json::object &)> &edit)
{
    json::value *items = order.json.if_contains("items");
    if (!items || !items->is_array())
        return false;
    for (json::value &line : items->get_array()) {
        if (!line.is_object() || intOf(member(line, "product_id")).value_or(0) != lineId)
            continue;
        edit(line.get_object());
        recount(order);
        if (!order.fromFixtures)
            saveState();
        return true;
    }
    return false;
}

void Restaurant::setOrderDiscounts(StoredOrder &order, json::array discounts)
{
    const auto total = [](const json::array &lines) {
        double sum = 0.0;
        for (const json::value &line : lines)
            sum += doubleOf(member(line, "amount")).value_or(0.0);
        return sum;
    };
    const double before = total(arrayOf(member(order.json, "order_discounts")));
    const double promotion = doubleOf(member(order.json, "promotion")).value_or(0.0);
    // The promotion may contain a part that came with the order, so only the discounts' share is
    // exchanged: a promotion of 7 with 5 of old discounts and 3 of new ones becomes 5. Both sums
    // have to be taken before the new list is moved into place.
    order.json["promotion"] = roundMoney(std::max(0.0, promotion - before + total(discounts)));
    order.json["order_discounts"] = std::move(discounts);
    recount(order);
    if (!order.fromFixtures)
        saveState();
}

void Restaurant::setOrderCovers(StoredOrder &order, int covers)
{
    order.json["cover_count"] = covers;
    if (!order.fromFixtures)
        saveState();
}

void Restaurant::setOrderCustomer(StoredOrder &order, const Customer &person, const QString &note)
{
    const QString name = person.displayName();
    const QString shortName = person.lastName.isEmpty()
        ? person.firstName
        : (person.firstName + QLatin1Char(' ') + person.lastName.left(1) + QLatin1Char('.')).trimmed();
    QString oneLine = person.adresse;
    const QString town = (person.zip + QLatin1Char(' ') + person.city).trimmed();
    if (!town.isEmpty())
        oneLine = oneLine.isEmpty() ? town : oneLine + QStringLiteral(", ") + town;
    // This order is left out of the count and added back as one, so setting the same customer
    // twice gives the same number. A person with id 0 is not in the customer list and gets a count
    // of 0.
    int orders = 0;
    if (person.id > 0)
        for (const StoredOrder &other : m_orders)
            if (other.entreprise == order.entreprise && other.id != order.id
                && intOf(member(other.json, "customer_id")).value_or(0) == person.id)
                ++orders;
    order.json["customer_id"] = person.id;
    order.json["customer"] = jsonString(name);
    order.json["client_short"] = textOrNull(shortName);
    order.json["customer_order_count"] = person.id > 0 ? orders + 1 : 0;
    order.json["phone"] = jsonString(person.phone);
    order.json["adresse"] = jsonString(person.adresse);
    order.json["complement"] = jsonString(person.complement);
    order.json["zip"] = jsonString(person.zip);
    order.json["city"] = jsonString(person.city);
    order.json["pays"] = jsonString(person.pays);
    order.json["address"] = jsonString(oneLine);
    // The note is replaced even by an empty one, so a caller who wants to keep it must pass the
    // current text.
    order.json["note"] = jsonString(note);
    if (!order.fromFixtures)
        saveState();
}

// A negative status or kitchen state means "leave it as it is", so either can be changed alone.
// Values above the range are refused before anything is touched. Times are written only when still
// empty, so repeating a call keeps the first moment.
bool Restaurant::setOrderState(StoredOrder &order, int status, int statusPreparation, const QDateTime &now, QString *error)
{
    if (status > 10 || statusPreparation > 2) {
        if (error)
            *error = QStringLiteral("Statut invalide.");
        return false;
    }
    const QString stamp = sqlDateTime(now);
    if (status >= 0) {
        order.json["status_code"] = status;
        if (statusPreparation < 0) {
            // The kitchen state follows the status the way the counter and the kitchen move it.
            const int current = int(intOf(member(order.json, "status_preparation")).value_or(0));
            // Without an explicit kitchen state only the next step is taken: status 2 moves 0 to
            // 1, and a later status such as 4 moves 1 to 2. An order that never went to the
            // kitchen stays at 0 when it reaches status 4.
            if (status == 2 && current == 0)
                statusPreparation = 1;
            else if ((status == 4 || status == 1 || status == 5 || status == 6 || status == 10) && current == 1)
                statusPreparation = 2;
        }
        if ((status == 5 || status == 6) && textOf(member(order.json, "delivery_started_at")).isEmpty())
            order.json["delivery_started_at"] = jsonString(stamp);
        // Sent to the kitchen: the lines that were waiting go with it.
        if (status == 2)
            if (json::value *items = order.json.if_contains("items"); items && items->is_array())
                for (json::value &item : items->get_array())
                    if (item.is_object())
                        item.get_object()["preparation_pending"] = false;
    }
    if (statusPreparation >= 0) {
        order.json["status_preparation"] = statusPreparation;
        // Setting state 2 directly on an order never sent stamps both the send and the ready time
        // with the same moment, so a ready order always has a send time.
        if (statusPreparation >= 1 && textOf(member(order.json, "date_envoi")).isEmpty())
            order.json["date_envoi"] = jsonString(stamp);
        if (statusPreparation == 2) {
            if (textOf(member(order.json, "date_preparation")).isEmpty())
                order.json["date_preparation"] = jsonString(stamp);
            if (json::value *items = order.json.if_contains("items"); items && items->is_array())
                for (json::value &item : items->get_array())
                    if (item.is_object())
                        item.get_object()["is_prepared"] = true;
        }
    }
    if (!order.fromFixtures)
        saveState();
    return true;
}

// An empty or blank number takes the order off its table by removing the key, the form
// buildOrder() uses for an order without one.
void Restaurant::setOrderTable(StoredOrder &order, const QString &tableNumber)
{
    const QString number = tableNumber.trimmed();
    if (number.isEmpty())
        order.json.erase("table_number");
    else
        order.json["table_number"] = jsonString(number);
    if (!order.fromFixtures)
        saveState();
}

} // namespace p4v::sandbox
