// The ordering-site page's cycle: load, apply, the site save (hours first), the logo, the
// custom domain (check, order, poll), the reviews save and the addresses it opens. The cards are
// built in settings_site_command_cards.cpp and settings_site_command_more_cards.cpp.
#include "settings/settings_site_command_tab.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/notice.h"
#include "core/readers.h"
#include "core/settings_kit.h"
#include "core/url_launch.h"
#include "settings/settings_page_parts.h"

namespace json = boost::json;
using namespace settings::site;

namespace {

const char16_t kLoadFailure[] = u"Chargement impossible.";
const char16_t kSaveFailure[] = u"Enregistrement impossible.";
const char16_t kSiteSaved[] = u"Site de commande mis à jour.";
const char16_t kReviewsSaved[] = u"Avis mis à jour.";
const char16_t kDomainFailure[] = u"Vérification impossible.";
// Twenty seconds, counted from the moment scheduleDomainPoll() starts the timer.
constexpr int kDomainPollMs = 20000;

json::string text(const QString &value)
{
    return P4VMobileApiClient::jsonText(value);
}

// A missing status, or one that is not text, gives an empty string. An empty order therefore
// matches neither "active" nor "none".
QString statusOf(const json::object &answer)
{
    return p4vStringIfText(p4vMember(answer, "status")).value_or(QString());
}

// The kind must match too: the text "true" or the number 1 does not pass.
bool exactlyTrue(const json::object &answer, std::string_view key)
{
    return p4vMember(answer, key) == json::value(true);
}

// The six flags of the site with the value each takes when missing.
const std::vector<std::pair<QString, bool>> &siteFlags()
{
    // The constructor takes its defaults from this table and apply() reads the answer with it.
    // siteData() writes the keys out one by one, so a new flag needs a line there as well.
    static const std::vector<std::pair<QString, bool>> flags{
        {QStringLiteral("pickup_enabled"), true},          {QStringLiteral("delivery_enabled"), false},
        {QStringLiteral("dinein_enabled"), false},         {QStringLiteral("payment_counter_enabled"), true},
        {QStringLiteral("payment_stripe_enabled"), false}, {QStringLiteral("payment_mollie_enabled"), false},
    };
    return flags;
}

// A QLineEdit emits editingFinished when it loses focus, and clearFocus() triggers that at once.
// Handlers bound to the signal have thus run before the caller goes on to read the form.
void takeFocusAway()
{
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
}

// A check or an order of the typed name.
QCoro::Task<json::object> domainRequest(const std::shared_ptr<P4VMobileApiClient> &client, bool order, QString name,
                                        QString quote, QString consent)
{
    // A check sends the name alone and ignores the quote and the consent version; only an order
    // carries them.
    std::optional<QString> domain(std::move(name));
    if (!order)
        return client->requestSettingsSiteDomain(QStringLiteral("check"), domain);
    std::optional<QString> quoted(std::move(quote));
    std::optional<QString> consentVersion(std::move(consent));
    return client->requestSettingsSiteDomain(QStringLiteral("order"), domain, quoted, consentVersion);
}

// Callers test failure before they read the answer, which stays empty when the request threw. The
// failure text is ready to be shown.
struct DomainOutcome {
    json::object answer;
    std::optional<QString> failure;
    bool conflict = false; // HTTP 409
};

// Turns a thrown error into a value, so callers carry on after the wait in both cases. If the
// exception went through, checkOrOrderDomain() would never lower m_domainBusy and pollDomain()
// would not set its timer again.
QCoro::Task<DomainOutcome> domainOutcomeOf(QCoro::Task<json::object> request)
{
    DomainOutcome out;
    try {
        out.answer = co_await std::move(request);
    } catch (const P4VApiException &error) {
        // The API's own message is preferred; one made of blanks only, such as "  ", is replaced
        // by the general text.
        out.failure = error.message.trimmed().isEmpty() ? QString::fromUtf16(kDomainFailure) : error.message;
        out.conflict = error.statusCode == 409;
    } catch (...) {
        out.failure = QString::fromUtf16(kDomainFailure);
    }
    co_return out;
}

// A save's answer fills the form only when it carries the site; else the form stays and is read again.
bool carriesSite(const json::object &answer)
{
    // A site that is missing, null or a list counts as not carried.
    const json::value *site = answer.if_contains("site");
    return site && site->is_object();
}

} // namespace

// The order matters. Flags and days have their defaults before the view is built, the timer exists
// before apply() can reach scheduleDomainPoll(), and the widgets exist before the rebuilds and the
// first render. load() comes last: it runs up to its first wait inside the constructor, and its
// answer is applied later.
SettingsSiteCommandTab::SettingsSiteCommandTab(std::shared_ptr<P4VMobileApiClient> client,
                                               SettingsSiteCommandTabArguments arguments, QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_arguments(std::move(arguments))
{
    for (const auto &[key, fallback] : siteFlags())
        m_flags[key] = fallback;
    for (const SiteDay &day : siteDays())
        m_hours[day.key] = {};
    m_domainPollTimer = new QTimer(this);
    // Single shot: pollDomain() sets it again after its answer, so a slow answer delays the next
    // poll instead of letting ticks pile up.
    m_domainPollTimer->setSingleShot(true);
    m_domainPollTimer->setInterval(kDomainPollMs);
    connect(m_domainPollTimer, &QTimer::timeout, this, [this] { pollDomain(); });
    buildView();
    rebuildHours();
    rebuildReviews();
    render();
    load();
}

// Requests still waiting are not cancelled here. Their coroutines find their QPointer null when
// they resume, and return without touching the tab.
SettingsSiteCommandTab::~SettingsSiteCommandTab()
{
    m_domainPollTimer->stop();
}

// An unknown key reads as off.
bool SettingsSiteCommandTab::flag(const QString &key) const
{
    const auto found = m_flags.find(key);
    return found != m_flags.end() && found->second;
}

// ---- load and apply ----------------------------------------------------------------------------

QCoro::Task<> SettingsSiteCommandTab::load()
{
    // The tab can be destroyed while the request waits. After each co_await, self is tested before
    // any member is used; the other coroutines of this class that go on to touch the tab follow
    // the same rule.
    QPointer<SettingsSiteCommandTab> self(this);
    m_error.clear();
    render();
    // This copy lives in the coroutine, so the client outlasts the request even if the tab goes
    // away.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QCoro::Task<json::object> request = client->fetchSettingsSiteCommand();
    const settings::Outcome outcome = co_await settings::outcomeOf(std::move(request), QString::fromUtf16(kLoadFailure));
    if (!self)
        co_return;
    // On failure only the error is set; the form keeps what it held.
    if (outcome.failure) {
        m_loading = false;
        m_error = *outcome.failure;
        render();
        co_return;
    }
    apply(outcome.answer);
    m_loading = false;
    render();
}

// Overwrites the whole form with the answer, including anything typed and not yet saved.
// finishSave() therefore calls it only for an answer that carries the site.
void SettingsSiteCommandTab::apply(const json::object &answer)
{
    m_site = p4vMap(p4vMember(answer, "site"));
    // An active order is never replaced by an answer.
    const json::object order = p4vMap(p4vMember(answer, "domain_order"));
    // An answer without an order also leaves the held one in place; pollDomain() is what drops it,
    // on status "none".
    if (!order.empty() && statusOf(m_domainOrder) != QLatin1String("active"))
        m_domainOrder = order;
    m_domainPrice = p4vString(p4vMember(answer, "domain_price"));
    m_domainConsent = p4vString(p4vMember(answer, "domain_consent"));
    m_domainConsentVersion = p4vString(p4vMember(answer, "domain_consent_version"));
    // Has to follow the assignment of m_domainOrder, whose status decides whether the timer runs.
    scheduleDomainPoll();
    m_products = p4vMapList(p4vMember(answer, "products"));
    m_reviews = p4vMapList(p4vMember(answer, "reviews"));

    const json::object &site = m_site;
    m_restaurantName->setText(siteText(site, "restaurant_name"));
    m_subdomain->setText(siteText(site, "subdomain"));
    m_primaryColor->setText(siteText(site, "primary_color", QStringLiteral("#ff8903")));
    m_secondaryColor->setText(siteText(site, "secondary_color", QStringLiteral("#000000")));
    m_primaryTextColor->setText(siteText(site, "primary_text_color", QStringLiteral("#ffffff")));
    m_backgroundColor->setText(siteText(site, "background_color"));
    m_topbarColor->setText(siteText(site, "topbar_color"));
    m_topbarTextColor->setText(siteText(site, "topbar_text_color"));
    m_heroEyebrow->setText(siteText(site, "hero_eyebrow"));
    m_heroTitle->setText(siteText(site, "hero_title"));
    m_heroText->setPlainText(siteText(site, "hero_text"));
    m_menuTitle->setText(siteText(site, "menu_title"));
    m_stripePublishable->setText(siteText(site, "payment_stripe_publishable_key"));
    m_stripeSecret->setText(siteText(site, "payment_stripe_secret_key"));
    m_mollieKey->setText(siteText(site, "payment_mollie_api_key"));
    for (const auto &[key, fallback] : siteFlags())
        m_flags[key] = p4vBool(p4vMember(site, key.toStdString()), fallback);
    // Kept as text, the form in which siteData() sends it back: id 12 becomes "12".
    m_featuredChoice = QString::number(p4vInt(p4vMember(site, "featured_product_id")));

    // The picked logo is dropped once an answer fills the form. If it stayed, siteData() would
    // send the same picture again with every later save.
    m_newLogoDataUrl.clear();
    m_newLogoBytes.reset();
    m_hours = readHours(site.if_contains("opening_hours"));
    // Hours, reviews and publish flags must all be set before the rebuilds below, which create
    // their rows from them.
    m_reviewPublished = reviewPublishedFlags(m_reviews);
    rebuildHours();
    rebuildReviews();
    render();
}

// ---- the site save -----------------------------------------------------------------------------

json::object SettingsSiteCommandTab::siteData() const
{
    // Builds the complete site, not just the changes. A field that was emptied goes out as empty
    // text, so the form must have been filled from the real site before it is saved.
    json::object data;
    data["restaurant_name"] = text(m_restaurantName->text());
    // While a custom domain is active the field is not shown: the held sub-domain goes back.
    data["subdomain"] = text(activeDomain().isEmpty() ? m_subdomain->text() : siteText(m_site, "subdomain"));
    // The held address goes back as it came, or as empty text when there is none. A newly picked
    // picture travels beside it under logo_base64 and does not replace it.
    const json::value *logoUrl = m_site.if_contains("logo_url");
    data["logo_url"] = logoUrl ? *logoUrl : json::value(json::string());
    if (!m_newLogoDataUrl.isEmpty())
        data["logo_base64"] = text(m_newLogoDataUrl);
    data["primary_color"] = text(m_primaryColor->text());
    data["secondary_color"] = text(m_secondaryColor->text());
    data["primary_text_color"] = text(m_primaryTextColor->text());
    data["background_color"] = text(m_backgroundColor->text());
    data["topbar_color"] = text(m_topbarColor->text());
    data["topbar_text_color"] = text(m_topbarTextColor->text());
    data["hero_eyebrow"] = text(m_heroEyebrow->text());
    data["hero_title"] = text(m_heroTitle->text());
    data["hero_text"] = text(m_heroText->toPlainText());
    data["menu_title"] = text(m_menuTitle->text());
    data["pickup_enabled"] = flag(QStringLiteral("pickup_enabled"));
    data["delivery_enabled"] = flag(QStringLiteral("delivery_enabled"));
    data["dinein_enabled"] = flag(QStringLiteral("dinein_enabled"));
    data["payment_counter_enabled"] = flag(QStringLiteral("payment_counter_enabled"));
    data["payment_stripe_enabled"] = flag(QStringLiteral("payment_stripe_enabled"));
    data["payment_stripe_publishable_key"] = text(m_stripePublishable->text());
    data["payment_stripe_secret_key"] = text(m_stripeSecret->text());
    data["payment_mollie_enabled"] = flag(QStringLiteral("payment_mollie_enabled"));
    data["payment_mollie_api_key"] = text(m_mollieKey->text());
    data["featured_product_id"] = text(m_featuredChoice);
    data["opening_hours"] = hoursPayload(m_hours);
    return data;
}

// Saves in a fixed order: commit the focused field, check the hours, lock, send. A second press
// during the request does nothing.
QCoro::Task<> SettingsSiteCommandTab::saveSite()
{
    if (m_savingSite)
        co_return;
    QPointer<SettingsSiteCommandTab> self(this);
    takeFocusAway();
    // Checked before m_savingSite is raised, so a refusal needs no unlocking and sends nothing.
    if (const std::optional<QString> invalid = hoursValidationError(m_hours)) {
        p4vShowNotice(this, *invalid, P4VNoticeTone::warning);
        co_return;
    }
    m_savingSite = true;
    render();
    // siteData() is called before the wait, so the request carries the form as it stood when the
    // save was pressed.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    // The body holds the payment keys: it is never logged.
    QCoro::Task<json::object> request = client->saveSettingsSiteCommand(siteData());
    const settings::Outcome outcome = co_await settings::outcomeOf(std::move(request), QString::fromUtf16(kSaveFailure));
    if (!self)
        co_return;
    // A failure leaves every field as typed.
    m_savingSite = false;
    // m_savingSite is already lowered at this point, so the render inside finishSave() shows the
    // page as free again, after a failure too.
    finishSave(outcome, QString::fromUtf16(kSiteSaved));
}

// Common end of the site save and the reviews save. Whichever was pressed, an answer with the site
// refreshes the whole page through apply().
void SettingsSiteCommandTab::finishSave(const settings::Outcome &outcome, const QString &savedText)
{
    if (outcome.failure) {
        render();
        p4vShowNotice(this, *outcome.failure, P4VNoticeTone::danger);
        return;
    }
    // An answer without the site would reset the form to defaults (every day closed), and the next
    // save would write them over the real site: the form stays and the site is read again.
    const bool complete = carriesSite(outcome.answer);
    if (complete)
        apply(outcome.answer);
    // apply() renders by itself, but an answer without the site skips it, and the lowered saving
    // flag still has to show.
    render();
    p4vShowNotice(this, p4vString(p4vMember(outcome.answer, "message"), savedText), P4VNoticeTone::success);
    // onSaved may destroy the tab, and m_arguments with it. The callback is therefore called
    // through a local copy, and self is tested again before load().
    QPointer<SettingsSiteCommandTab> self(this);
    if (m_arguments.onSaved) {
        const auto onSaved = m_arguments.onSaved;
        onSaved();
    }
    if (self && !complete)
        load();
}

// ---- logo ----------------------------------------------------------------------------------------

QCoro::Task<> SettingsSiteCommandTab::pickLogo()
{
    // One picker at a time. Picking only keeps the logo in memory; it is sent with the next site
    // save.
    if (m_pickingLogo)
        co_return;
    QPointer<SettingsSiteCommandTab> self(this);
    m_pickingLogo = true;
    // The type comes from the picture's first bytes, never from the file's name.
    const std::optional<settings::PickedLogo> logo =
        co_await settings::pickLogo(this, m_arguments.fileSelector, QStringLiteral("Choisir une image"));
    if (!self)
        co_return;
    // Lowered before the test for a cancelled choice, otherwise one cancel would block every later
    // pick.
    m_pickingLogo = false;
    if (!logo)
        co_return;
    // Bytes and data URL come from the same pick and are set and cleared together; siteData()
    // sends the data URL.
    m_newLogoBytes = logo->bytes;
    m_newLogoDataUrl = logo->dataUrl;
    render();
}

// ---- the site's address --------------------------------------------------------------------------

QString SettingsSiteCommandTab::activeDomain() const
{
    // An order counts only once its status is "active"; until then its domain is ignored and the
    // site's custom_domain decides. Empty means no custom domain, which is how siteData() and
    // renderDomainCard() read it.
    if (statusOf(m_domainOrder) == QLatin1String("active"))
        return p4vString(p4vMember(m_domainOrder, "domain"));
    return siteText(m_site, "custom_domain");
}

QString SettingsSiteCommandTab::slugPreview() const
{
    return settings::site::slugPreview(m_subdomain->text());
}

// Uses the sub-domain as typed, not as last saved, so openSite() and downloadQr() follow the
// field.
QString SettingsSiteCommandTab::publicUrl() const
{
    return settings::site::publicUrl(activeDomain(), m_subdomain->text(), siteParentDomain());
}

QCoro::Task<> SettingsSiteCommandTab::openSite()
{
    // Only an https address of a plain host name leaves the program.
    const std::optional<QUrl> url = siteOpenUrl(publicUrl());
    if (!url)
        co_return;
    p4v::engine::UrlLauncherPlugin *launcher = m_arguments.urlLauncher;
    co_await p4vLaunchUrl(launcher, url);
}

QCoro::Task<> SettingsSiteCommandTab::downloadQr()
{
    // No picture is written here: the address of the QR image, made from publicUrl(), is opened
    // with the same launcher as the site. Without a usable address nothing happens.
    const std::optional<QUrl> url = qrDownloadUrl(qrImageServiceUrl(), publicUrl());
    if (!url)
        co_return;
    p4v::engine::UrlLauncherPlugin *launcher = m_arguments.urlLauncher;
    co_await p4vLaunchUrl(launcher, url);
}

// ---- editing ---------------------------------------------------------------------------------------

void SettingsSiteCommandTab::addSlot(const QString &day)
{
    // operator[] creates the day when it is missing, so this works for a day without slots.
    m_hours[day].push_back({});
    rebuildHours();
    emit stateChanged();
}

void SettingsSiteCommandTab::removeSlot(const QString &day, int position)
{
    std::vector<SiteCommandHourSlot> &daySlots = m_hours[day];
    // A position outside the day's list changes nothing. Erasing moves the later slots down: with
    // three slots, removing 0 makes the old 1 the new 0, hence the rebuild.
    if (position < 0 || position >= int(daySlots.size()))
        return;
    daySlots.erase(daySlots.begin() + position);
    rebuildHours();
    emit stateChanged();
}

void SettingsSiteCommandTab::setSlotTimes(const QString &day, int position, const QString &start, const QString &end)
{
    std::vector<SiteCommandHourSlot> &daySlots = m_hours[day];
    if (position < 0 || position >= int(daySlots.size()))
        return;
    // Only the times change and no row comes or goes, so there is no rebuild. The values are
    // stored unchecked; saveSite() validates them.
    daySlots[std::size_t(position)] = {start, end};
}

void SettingsSiteCommandTab::toggleFlag(const QString &key)
{
    // With Mollie on, ticking Stripe gives Stripe on and Mollie off. Unticking Stripe afterwards
    // leaves both off.
    const bool on = !flag(key);
    m_flags[key] = on;
    // Stripe and Mollie exclude each other; unticking one leaves the other.
    if (on && key == QLatin1String("payment_stripe_enabled"))
        m_flags[QStringLiteral("payment_mollie_enabled")] = false;
    if (on && key == QLatin1String("payment_mollie_enabled"))
        m_flags[QStringLiteral("payment_stripe_enabled")] = false;
    render();
}

void SettingsSiteCommandTab::setFeaturedChoice(const QString &value)
{
    m_featuredChoice = value;
    render();
}

// ---- custom domain -----------------------------------------------------------------------------------

QLineEdit *SettingsSiteCommandTab::domainNameEdit() const
{
    return m_domainName;
}

// The check, its quote and the consent belong to the name that was checked. Kept after an edit,
// they would let an order send the old quote with a new name.
void SettingsSiteCommandTab::domainNameEdited()
{
    m_domainCheck = {};
    m_domainError.clear();
    m_domainConsentAccepted = false;
    render();
}

void SettingsSiteCommandTab::toggleDomainConsent()
{
    // The consent stays as it was when the request left.
    if (m_domainBusy)
        return;
    m_domainConsentAccepted = !m_domainConsentAccepted;
    render();
}

// Sorts an answer by its status: a held one becomes the order and ends the check, any other
// becomes the check that the next press acts on.
void SettingsSiteCommandTab::applyDomainAnswer(const json::object &answer, const QString &typed)
{
    if (isHeldDomainStatus(statusOf(answer))) {
        m_domainOrder = answer;
        m_domainCheck = {};
    } else {
        m_domainCheck = answer;
    }
    // An acceptance counts for one answer only; a new offer has to be accepted again.
    m_domainConsentAccepted = false;
    // The field already shows ".fr" beside the text, so the name goes back without it. setText()
    // does not emit textEdited, so the check stored above stays.
    if (exactlyTrue(answer, "offer"))
        m_domainName->setText(domainNameWithoutSuffix(typed));
}

// One action for two steps, chosen by the held check. The first press finds no check and asks for
// one; if that answers orderable true, a press with the box ticked sends the order. An empty name,
// a missing consent or a blocked offer stops before any request.
QCoro::Task<> SettingsSiteCommandTab::checkOrOrderDomain()
{
    if (m_domainBusy)
        co_return;
    QPointer<SettingsSiteCommandTab> self(this);
    const QString name = m_domainName->text().trimmed();
    if (name.isEmpty()) {
        m_domainError = QStringLiteral("Saisissez un nom de domaine en .fr.");
        render();
        co_return;
    }
    const bool orderable = exactlyTrue(m_domainCheck, "orderable");
    if (orderable && !m_domainConsentAccepted) {
        p4vShowNotice(this, QStringLiteral("Cochez la case pour confirmer la commande."), P4VNoticeTone::warning);
        co_return;
    }
    // The name has an offer but cannot be ordered: the reason held in the check is shown, and
    // asking again is pointless until the name changes.
    if (exactlyTrue(m_domainCheck, "offer") && !orderable) {
        m_domainError = p4vString(p4vMember(m_domainCheck, "order_block"));
        render();
        co_return;
    }
    takeFocusAway();
    m_domainBusy = true;
    m_domainError.clear();
    render();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    // Taken from the check that made the offer. For a first check there is none, and
    // domainRequest() leaves it out.
    const QString quote = p4vString(p4vMember(m_domainCheck, "quote"));
    QCoro::Task<json::object> request = domainRequest(client, orderable, name, quote, m_domainConsentVersion);
    const DomainOutcome outcome = co_await domainOutcomeOf(std::move(request));
    if (!self)
        co_return;
    if (outcome.failure) {
        m_domainError = *outcome.failure;
        // A conflict: the user starts again from the field.
        if (outcome.conflict) {
            m_domainCheck = {};
            m_domainConsentAccepted = false;
        }
    } else {
        applyDomainAnswer(outcome.answer, name);
        scheduleDomainPoll();
    }
    m_domainBusy = false;
    render();
}

// Called after each change of the order. Stopping first ends the polling as soon as the status is
// no longer pending, and leaves at most one shot waiting.
void SettingsSiteCommandTab::scheduleDomainPoll()
{
    m_domainPollTimer->stop();
    if (isPendingDomainStatus(statusOf(m_domainOrder)))
        m_domainPollTimer->start();
}

QCoro::Task<> SettingsSiteCommandTab::pollDomain()
{
    QPointer<SettingsSiteCommandTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QCoro::Task<json::object> request = client->requestSettingsSiteDomain(QStringLiteral("status"));
    const DomainOutcome outcome = co_await domainOutcomeOf(std::move(request));
    if (!self)
        co_return;
    // A failed poll is silent: the next one follows.
    if (!outcome.failure && statusOf(m_domainOrder) != QLatin1String("active")) {
        // "none" empties the order, which brings the name field back in renderDomainCard(). The
        // status was tested again after the wait because another answer may have made the order
        // active meanwhile.
        if (statusOf(outcome.answer) == QLatin1String("none"))
            m_domainOrder = {};
        else
            m_domainOrder = outcome.answer;
    }
    // Runs after a failure too: the order is unchanged and still pending, so another poll follows
    // 20 seconds later.
    scheduleDomainPoll();
    render();
}

// ---- reviews ---------------------------------------------------------------------------------------

void SettingsSiteCommandTab::toggleReviewPublished(int id)
{
    // An id without an entry counts as published, as in reviewRow(), so its first toggle stores
    // false. Nothing is sent until saveReviews().
    const auto found = m_reviewPublished.find(id);
    const bool published = found == m_reviewPublished.end() || found->second;
    m_reviewPublished[id] = !published;
    render();
}

// Same course as saveSite() without the hours check, and with a lock of its own. The payload is
// built from the reviews and their flags before the wait.
QCoro::Task<> SettingsSiteCommandTab::saveReviews()
{
    if (m_savingReviews)
        co_return;
    QPointer<SettingsSiteCommandTab> self(this);
    takeFocusAway();
    m_savingReviews = true;
    render();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QCoro::Task<json::object> request =
        client->saveSettingsSiteCommandReviews(reviewsPayload(m_reviews, m_reviewPublished));
    const settings::Outcome outcome = co_await settings::outcomeOf(std::move(request), QString::fromUtf16(kSaveFailure));
    if (!self)
        co_return;
    // A failure leaves the publish flags as set.
    m_savingReviews = false;
    finishSave(outcome, QString::fromUtf16(kReviewsSaved));
}
