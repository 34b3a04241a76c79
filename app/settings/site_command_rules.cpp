/*
 * Turns the ordering site's data into checked values, texts and payloads, without widgets or
 * requests. Opening hours pass through readHours, hoursValidationError and hoursPayload, which all
 * walk siteDays in the same order; the payload step checks nothing, so validation has to come
 * before it. The other groups work out addresses, payment-key modes, domain messages and review
 * flags. Where a result is optional, its absence means "no error" for the hours, "no notice" for
 * the keys and "refused" for the addresses. Nothing is remembered between calls apart from
 * constant tables and patterns.
 */
#include "settings/site_command_rules.h"

#include <algorithm>

#include <QRegularExpression>

#include "api/mobile_api_client.h"
#include "core/readers.h"

namespace json = boost::json;

namespace settings::site {

namespace {

const QString kDefaultParentDomain = QStringLiteral("platevora.fr");
const QString kDefaultQrService = QStringLiteral("https://api.qrserver.com");
const QString kPlaceholderLogoPath = QStringLiteral("/shared_restaurants/images/product.png");

json::string text(const QString &value)
{
    return P4VMobileApiClient::jsonText(value);
}

// A piece of a slot within one day, in minutes since midnight.
struct Piece {
    // collectPieces fills this struct by position, as end, slot, start; changing the field order
    // would silently swap the values there.
    int end = 0;
    // Number of the slot the piece was cut from. Both halves of a slot that crosses midnight share
    // it, so they are not reported as overlapping each other.
    int slot = 0;
    int start = 0;
};

// The pieces of one day's slots, or the day's invalid-slot message.
std::optional<QString> collectPieces(const std::vector<SiteCommandHourSlot> &daySlots, const QString &day,
                                     std::vector<Piece> &pieces)
{
    int number = 0;
    for (const SiteCommandHourSlot &slot : daySlots) {
        const QString start = slot.start.trimmed();
        const QString end = slot.end.trimmed();
        // A row left entirely blank counts as unused. With only one side filled it goes on, fails
        // to parse and is reported as invalid.
        if (start.isEmpty() && end.isEmpty())
            continue;
        const std::optional<int> opening = siteTimeMinutes(start);
        const std::optional<int> closing = siteTimeMinutes(end);
        // Equal times are refused because they could mean no time at all or a whole day.
        if (!opening || !closing || *opening == *closing)
            return QStringLiteral("Créneau invalide le ") + day + QLatin1Char('.');
        if (*closing >= *opening) {
            pieces.push_back({*closing, number, *opening});
        } else {
            // Closing before opening means the slot crosses midnight, so it is cut in two:
            // 19:00–02:00 gives 1140–1440 and 0–120. Both pieces stay with the day the slot was
            // entered for, so a 01:00–03:00 slot on that same day overlaps it.
            pieces.push_back({1440, number, *opening});
            pieces.push_back({*closing, number, 0});
        }
        ++number;
    }
    return std::nullopt;
}

} // namespace

QString siteText(const json::object &site, std::string_view key, const QString &fallback)
{
    return p4vString(p4vMember(site, key), fallback);
}

std::vector<P4VModalSelectItem> featuredItems(const std::vector<json::object> &products)
{
    std::vector<P4VModalSelectItem> items;
    // The id "0" stands for no featured product and comes first, so the list has an entry to
    // select even without products.
    items.push_back(p4vSelectItem(QStringLiteral("0"), QStringLiteral("Aucun produit phare")));
    for (const json::object &product : products)
        items.push_back(p4vSelectItem(QString::number(p4vInt(p4vMember(product, "id"))),
                                      p4vString(p4vMember(product, "label"))));
    return items;
}

// ---- opening hours ---------------------------------------------------------------------------

const std::vector<SiteDay> &siteDays()
{
    // Monday comes first, and this order decides which day's error is reported first. The keys are
    // the ones used in the server's JSON; the labels are for display.
    static const std::vector<SiteDay> days{
        {QStringLiteral("mon"), QStringLiteral("Lundi")},    {QStringLiteral("tue"), QStringLiteral("Mardi")},
        {QStringLiteral("wed"), QStringLiteral("Mercredi")}, {QStringLiteral("thu"), QStringLiteral("Jeudi")},
        {QStringLiteral("fri"), QStringLiteral("Vendredi")}, {QStringLiteral("sat"), QStringLiteral("Samedi")},
        {QStringLiteral("sun"), QStringLiteral("Dimanche")},
    };
    return days;
}

// Only trims the times; it does not check that they are valid.
json::object SiteCommandHourSlot::toJson() const
{
    json::object out;
    out["start"] = text(start.trimmed());
    out["end"] = text(end.trimmed());
    return out;
}

std::optional<int> siteTimeMinutes(const QString &value)
{
    // Two digits are required on both sides, from 00:00 to 23:59, so "9:30" and "24:00" are
    // refused. "11:30" gives 11 × 60 + 30 = 690. Callers trim first, as a leading space would not
    // match.
    static const QRegularExpression clock(QStringLiteral("^([01]\\d|2[0-3]):([0-5]\\d)$"));
    const QRegularExpressionMatch match = clock.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt() * 60 + match.captured(2).toInt();
}

// The result has an entry for all the days of siteDays: one that is missing or is not an array
// becomes an empty list. An array element that is not an object still yields a blank slot, which
// validation skips.
SiteHours readHours(const json::value *openingHours)
{
    const json::object &days = openingHours ? asMapStatic(*openingHours) : asMapStatic(json::value());
    SiteHours hours;
    for (const SiteDay &day : siteDays()) {
        std::vector<SiteCommandHourSlot> daySlots;
        const json::value &value = p4vMember(days, day.key.toStdString());
        if (value.is_array()) {
            for (const json::value &element : value.get_array()) {
                SiteCommandHourSlot slot;
                if (element.is_object()) {
                    slot.start = p4vString(p4vMember(element.get_object(), "start"));
                    slot.end = p4vString(p4vMember(element.get_object(), "end"));
                }
                daySlots.push_back(slot);
            }
        }
        hours[day.key] = std::move(daySlots);
    }
    return hours;
}

// Stops at the first problem in week order, and within a day reports an invalid slot before any
// overlap.
std::optional<QString> hoursValidationError(const SiteHours &hours)
{
    for (const SiteDay &day : siteDays()) {
        const auto found = hours.find(day.key);
        if (found == hours.end())
            continue;
        const QString name = day.label.toLower();
        std::vector<Piece> pieces;
        if (std::optional<QString> invalid = collectPieces(found->second, name, pieces))
            return invalid;
        // A slot closing at midnight leaves an empty piece at 00:00 that overlaps nothing: without
        // this, 00:00–01:00 then 20:00–00:00 would "overlap" while the reverse order passes.
        std::erase_if(pieces, [](const Piece &piece) { return piece.start == piece.end; });
        // Once sorted by start, one pass is enough: a piece can be compared with the one held so
        // far instead of with all the others.
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) { return a.start < b.start; });
        std::optional<Piece> held;
        for (const Piece &piece : pieces) {
            // The comparison is strict, so slots may touch. After 11:00–14:00 (660–840), a slot
            // starting at 14:00 passes since 840 < 840 is false, while one starting at 13:30 (810)
            // is an overlap.
            if (held && held->slot != piece.slot && piece.start < held->end)
                return QStringLiteral("Deux créneaux se chevauchent le ") + name + QLatin1Char('.');
            if (!held || held->end < piece.end)
                held = piece;
        }
    }
    return std::nullopt;
}

// Writes all the days, with an empty array for a day without slots, so that a closed day is stated
// rather than left out.
json::object hoursPayload(const SiteHours &hours)
{
    json::object out;
    for (const SiteDay &day : siteDays()) {
        json::array daySlots;
        if (const auto found = hours.find(day.key); found != hours.end()) {
            for (const SiteCommandHourSlot &slot : found->second)
                daySlots.push_back(slot.toJson());
        }
        out[day.key.toStdString()] = std::move(daySlots);
    }
    return out;
}

// ---- the site's address --------------------------------------------------------------------------

QString slugPreview(const QString &subdomain)
{
    // Other characters are dropped, not replaced: "Chez Léo-2" becomes "chezlo2". If nothing is
    // left, a fixed word stands in so that the address still has a first part.
    QString slug;
    for (const QChar c : subdomain.trimmed().toLower()) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_')
            slug.append(c);
    }
    return slug.isEmpty() ? QStringLiteral("restaurant") : slug;
}

QString publicUrl(const QString &activeDomain, const QString &subdomain, const QString &parentDomain)
{
    // An active domain wins and is used as it is; the subdomain is put through slugPreview only
    // when there is none.
    if (!activeDomain.isEmpty())
        return QStringLiteral("https://") + activeDomain;
    return QStringLiteral("https://") + slugPreview(subdomain) + QLatin1Char('.') + parentDomain;
}

std::optional<QUrl> siteOpenUrl(const QString &address)
{
    static const QString scheme = QStringLiteral("https://");
    // The lookahead limits the whole name to 253 characters, a label has 1 to 63 with no hyphen at
    // either end, and at least one dot is required. A port, path or user name contains characters
    // the pattern does not allow, so only a bare host gets through.
    static const QRegularExpression hostName(
        QStringLiteral("^(?=.{1,253}$)[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?(?:\\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)+$"),
        QRegularExpression::CaseInsensitiveOption);
    if (!address.startsWith(scheme))
        return std::nullopt;
    const QString host = address.mid(scheme.size());
    if (!hostName.match(host).hasMatch())
        return std::nullopt;
    QUrl url(address, QUrl::StrictMode);
    // QUrl must have understood the same host as the one the pattern accepted, otherwise the
    // address opened could differ from the one checked. Case is ignored because QUrl lowercases
    // hosts.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().compare(host, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return url;
}

std::optional<QUrl> qrDownloadUrl(const QString &serviceBase, const QString &address)
{
    QString base = serviceBase;
    // The path appended below begins with a slash, so a base ending in one would give a double
    // slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // As a URI component: everything but the unreserved characters and !'()* encoded.
    const QByteArray data = QUrl::toPercentEncoding(address, "!'()*");
    // The query is joined already encoded and parsed with fromEncoded, which keeps the escapes.
    // The address's "://" travels as "%3A%2F%2F", and an "&" in it cannot start a new parameter.
    const QByteArray encoded =
        base.toUtf8() + "/v1/create-qr-code/?size=" + QUrl::toPercentEncoding(QStringLiteral("220x220")) + "&data=" + data;
    QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    // The base comes from a setting, so the finished address is checked as a whole: https, a host,
    // and no user name or password.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

QString siteParentDomain()
{
    QString domain = p4vSetting("P4V_SITE_PARENT_DOMAIN", QStringLiteral("p4v_site_parent_domain"));
    // publicUrl adds its own dot before this domain, so leading ones are removed. A setting made
    // only of dots ends up empty and gives the default.
    while (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    return domain.isEmpty() ? kDefaultParentDomain : domain;
}

QString qrImageServiceUrl()
{
    return p4vServiceAddressSetting("P4V_QR_IMAGE_SERVICE_URL", QStringLiteral("p4v_qr_image_service_url"),
                                    kDefaultQrService);
}

QString placeholderLogoUrl(const QString &serverBaseUrl)
{
    const QUrl server(serverBaseUrl);
    // Keeps the scheme, host and port only. The origin must not end in a slash, because the logo
    // path starts with one.
    const QString origin = server.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                           | QUrl::RemoveUserInfo)
                               .toString();
    return p4vServiceAddressSetting("P4V_VENDOR_SITE_URL", QStringLiteral("p4v_vendor_site_url"), origin)
           + kPlaceholderLogoPath;
}

// ---- payment keys ----------------------------------------------------------------------------------

QString stripeKeyMode(const QString &key, StripeKeyKind kind)
{
    const QString trimmed = key.trimmed();
    // The prefix must suit the field: a key starting with "sk_live_" passed as publishable gives
    // an empty mode, not "live". Only the prefix is looked at, so a mode does not prove that the
    // key works.
    const QLatin1String prefix = kind == StripeKeyKind::publishable ? QLatin1String("pk_") : QLatin1String("sk_");
    if (trimmed.startsWith(prefix + QLatin1String("test_")))
        return QStringLiteral("test");
    if (trimmed.startsWith(prefix + QLatin1String("live_")))
        return QStringLiteral("live");
    return {};
}

// These keys carry the mode at the very start, with no prefix for their kind, so one check serves
// them all.
QString mollieKeyMode(const QString &key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.startsWith(QLatin1String("test_")))
        return QStringLiteral("test");
    if (trimmed.startsWith(QLatin1String("live_")))
        return QStringLiteral("live");
    return {};
}

namespace {
std::optional<ModeNotice> modeNotice(const QString &mode, const QString &provider)
{
    if (mode == QLatin1String("live"))
        return ModeNotice{QStringLiteral("Vous utilisez %1 en mode PRODUCTION.").arg(provider), SiteTone::success};
    if (mode == QLatin1String("test"))
        return ModeNotice{QStringLiteral("Vous utilisez %1 en mode TEST.").arg(provider), SiteTone::warning};
    return std::nullopt;
}
} // namespace

std::optional<ModeNotice> stripeModeNotice(const QString &publishableKey, const QString &secretKey)
{
    const QString publishable = stripeKeyMode(publishableKey, StripeKeyKind::publishable);
    const QString secret = stripeKeyMode(secretKey, StripeKeyKind::secret);
    // Contradictory modes come before any other notice, but only when both keys are recognised; an
    // empty or unknown key cannot contradict the other.
    if (!publishable.isEmpty() && !secret.isEmpty() && publishable != secret)
        return ModeNotice{QStringLiteral("Vous avez saisi une clé de test et une clé de production."), SiteTone::danger};
    // One recognised key is enough: with no publishable key and a test secret key, the TEST notice
    // appears.
    return modeNotice(publishable.isEmpty() ? secret : publishable, QStringLiteral("Stripe"));
}

std::optional<ModeNotice> mollieModeNotice(const QString &apiKey)
{
    return modeNotice(mollieKeyMode(apiKey), QStringLiteral("Mollie"));
}

// ---- custom domain ------------------------------------------------------------------------------------

bool isPendingDomainStatus(const QString &status)
{
    static const QStringList pending{QStringLiteral("preparing"), QStringLiteral("submitted"),
                                     QStringLiteral("verification"), QStringLiteral("configuring"),
                                     QStringLiteral("publishing")};
    return pending.contains(status);
}

// Covers the pending statuses plus "active" and "review"; any other status, the empty one
// included, is not held.
bool isHeldDomainStatus(const QString &status)
{
    return isPendingDomainStatus(status) || status == QLatin1String("active") || status == QLatin1String("review");
}

// The first case that applies wins: work in progress, then the error, then the order, then the
// check.
DomainMessage domainMessage(const json::object &order, const json::object &check, const QString &error, bool busy)
{
    if (busy) {
        // Only the JSON boolean true counts; a missing member, the number 1 or the text "true"
        // shows the checking message.
        const bool orderable = p4vMember(check, "orderable") == json::value(true);
        return {orderable ? QStringLiteral("Envoi de votre commande…") : QStringLiteral("Vérification en cours…"),
                SiteTone::warning};
    }
    if (!error.isEmpty())
        return {error, SiteTone::danger};
    // A non-empty order hides the check completely: status and message come from the same object
    // and are not mixed.
    const json::object &shown = order.empty() ? check : order;
    const QString status = p4vStringIfText(p4vMember(shown, "status")).value_or(QString());
    // Warning is the tone for anything not named below, so pending, unknown and missing statuses
    // all get it.
    SiteTone tone = SiteTone::warning;
    if (status == QLatin1String("unavailable") || status == QLatin1String("error"))
        tone = SiteTone::danger;
    else if (status == QLatin1String("active") || status == QLatin1String("available"))
        tone = SiteTone::success;
    return {p4vString(p4vMember(shown, "message")), tone};
}

QString domainNameWithoutSuffix(const QString &typed)
{
    QString name = typed;
    // Removes one ending, in any case: "Bistrot.FR" gives "Bistrot", and "a.fr.fr" gives "a.fr".
    if (name.endsWith(QLatin1String(".fr"), Qt::CaseInsensitive))
        name.chop(3);
    return name;
}

// ---- reviews -----------------------------------------------------------------------------------------

SiteReview readReview(const json::object &review)
{
    SiteReview out;
    out.id = int(p4vInt(p4vMember(review, "id")));
    // A missing rating counts as 5, and others are forced into 1 to 5, so 0 becomes 1 and 9
    // becomes 5. Clamping happens in 64 bits, before the narrowing, so a huge number cannot wrap
    // around.
    out.rating = int(std::clamp<std::int64_t>(p4vInt(p4vMember(review, "rating"), 5), 1, 5));
    out.comment = p4vString(p4vMember(review, "comment"));
    out.customerName = p4vString(p4vMember(review, "customer_name"), QStringLiteral("Client"));
    out.published = p4vBool(p4vMember(review, "is_published"), true);
    return out;
}

std::map<int, bool> reviewPublishedFlags(const std::vector<json::object> &reviews)
{
    std::map<int, bool> flags;
    for (const json::object &review : reviews) {
        const SiteReview read = readReview(review);
        // A review without a positive id gets no flag, as nothing could tell it from another such
        // review. If an id occurs twice, the later entry decides.
        if (read.id > 0)
            flags[read.id] = read.published;
    }
    return flags;
}

json::array reviewsPayload(const std::vector<json::object> &reviews, const std::map<int, bool> &published)
{
    json::array out;
    for (const json::object &review : reviews) {
        const int id = int(p4vInt(p4vMember(review, "id")));
        const auto found = published.find(id);
        json::object entry;
        entry["id"] = id;
        // False is sent only for a positive id whose flag is false; an id absent from the map goes
        // out as published. The map should therefore start from reviewPublishedFlags, or reviews
        // that were hidden would be published by the save.
        entry["is_published"] = id <= 0 || found == published.end() || found->second;
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace settings::site
