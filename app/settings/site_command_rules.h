#pragma once
// The ordering site's settings without widgets: the opening hours (days, slots, validation and
// payload), the site's address (sub-domain preview, public address, the addresses the page opens),
// the payment keys' modes and notices, the custom domain's statuses, message and tone, the
// reviews' values and the settings of the vendor's services the page uses.

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <QString>

#include "core/dialogs.h" // P4VModalSelectItem
#include <QUrl>

namespace settings::site {

// A text of the site read leniently (trimmed), the fallback when missing or empty.
QString siteText(const boost::json::object &site, std::string_view key, const QString &fallback = {});
// "Produit phare": "0" "Aucun produit phare", then each product's id and label in answer order.
std::vector<P4VModalSelectItem> featuredItems(const std::vector<boost::json::object> &products);

// ---- opening hours -----------------------------------------------------------------------------

struct SiteDay {
    QString key;   // "mon" … "sun"
    QString label; // "Lundi" … "Dimanche"
};
// Monday first: every loop over days follows this order.
const std::vector<SiteDay> &siteDays();

// One opening slot as typed: the opening and the closing time.
struct SiteCommandHourSlot {
    QString start;
    QString end;
    // {"start", "end"}, each trimmed.
    boost::json::object toJson() const;
    bool operator==(const SiteCommandHourSlot &) const = default;
};
using SiteHours = std::map<QString, std::vector<SiteCommandHourSlot>>;

// Minutes since midnight of a whole "HH:MM" text (00:00 to 23:59), none otherwise.
std::optional<int> siteTimeMinutes(const QString &text);
// The hours of a `site` object's `opening_hours`: every day key present, closed days empty.
SiteHours readHours(const boost::json::value *openingHours);
// The first message, day by day and slot by slot, none when every day is valid.
std::optional<QString> hoursValidationError(const SiteHours &hours);
// The seven day keys in order, each with its slots (empty slots included).
boost::json::object hoursPayload(const SiteHours &hours);

// ---- the site's address --------------------------------------------------------------------------

// The sub-domain trimmed and lower-cased, kept to a–z, 0–9 and "_"; "restaurant" when nothing is left.
QString slugPreview(const QString &subdomain);
// "https://" and the active domain, else the slug, a point and the parent domain.
QString publicUrl(const QString &activeDomain, const QString &subdomain, const QString &parentDomain);
// The address "Ouvrir le site" opens: an https address whose host is a plain host name; none otherwise.
std::optional<QUrl> siteOpenUrl(const QString &address);
// The QR image of the address at the service: path "/v1/create-qr-code/", `size` then `data`
// (percent-encoded); none unless the service is an https address.
std::optional<QUrl> qrDownloadUrl(const QString &serviceBase, const QString &address);

// The parent domain of ordering sites: P4V_SITE_PARENT_DOMAIN, else the preference
// "p4v_site_parent_domain", else "platevora.fr".
QString siteParentDomain();
// The QR image service: P4V_QR_IMAGE_SERVICE_URL, else "p4v_qr_image_service_url", else the public one.
QString qrImageServiceUrl();
// The vendor's placeholder logo: "/shared_restaurants/images/product.png" of the vendor site
// (P4V_VENDOR_SITE_URL, else "p4v_vendor_site_url", else the server's origin).
QString placeholderLogoUrl(const QString &serverBaseUrl);

// ---- payment keys ----------------------------------------------------------------------------------

enum class SiteTone { success, warning, danger };
enum class StripeKeyKind { publishable, secret };

// "test", "live" or "" from the key's published prefix (trimmed; a key of the other kind gives "").
QString stripeKeyMode(const QString &key, StripeKeyKind kind);
QString mollieKeyMode(const QString &key);

struct ModeNotice {
    QString text;
    SiteTone tone = SiteTone::warning;
    bool operator==(const ModeNotice &) const = default;
};
std::optional<ModeNotice> stripeModeNotice(const QString &publishableKey, const QString &secretKey);
std::optional<ModeNotice> mollieModeNotice(const QString &apiKey);

// ---- custom domain ------------------------------------------------------------------------------------

// "preparing", "submitted", "verification", "configuring", "publishing".
bool isPendingDomainStatus(const QString &status);
// The answer is held as the order (pending, "active" or "review"), else it is a check result.
bool isHeldDomainStatus(const QString &status);

struct DomainMessage {
    QString text;
    SiteTone tone = SiteTone::warning;
};
// The card's message and tone from the held order, the last check, the card's error and busy flag.
DomainMessage domainMessage(const boost::json::object &order, const boost::json::object &check, const QString &error,
                            bool busy);
// The typed name without a final ".fr" (any case), to match the field's fixed suffix.
QString domainNameWithoutSuffix(const QString &typed);

// ---- reviews -----------------------------------------------------------------------------------------

struct SiteReview {
    int id = 0;
    int rating = 5;       // limited to 1..5
    QString comment;      // trimmed
    QString customerName; // "Client" when missing
    bool published = true;
};
SiteReview readReview(const boost::json::object &review);
// The publish flag of every review whose id is above 0.
std::map<int, bool> reviewPublishedFlags(const std::vector<boost::json::object> &reviews);
// One {id, is_published} per review in order; an id without a flag (0 or less included) is published.
boost::json::array reviewsPayload(const std::vector<boost::json::object> &reviews, const std::map<int, bool> &published);

} // namespace settings::site
