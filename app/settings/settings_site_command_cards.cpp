// The ordering-site page's view: the loading and error views, the grid of cards in their order,
// the site card ("Site de commande") and the hours card ("Horaires du restaurant").
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/display_scale.h"
#include "core/plain_label.h"
#include "core/progress_ring.h"
#include "core/qr_code.h"
#include "core/settings_kit.h"
#include "core/site_dialog.h"
#include "core/theme.h"
#include "settings/business_card_parts.h"
#include "settings/settings_page_parts.h"
#include "settings/settings_site_command_tab.h"
#include "settings/site_command_parts.h"
#include "settings/site_command_widgets.h"
#include "shell/frame_widgets.h"

using namespace settings::site;

namespace {

constexpr double kGap = 8;
// The titles also serve as lookup keys: card() finds a card by comparing its title, so a changed
// text must change for its callers too.
const QString kSiteTitle = QStringLiteral("Site de commande");
const QString kHoursTitle = QStringLiteral("Horaires du restaurant");

int px(double logical)
{
    return p4vScaledPx(logical);
}

QWidget *caption(const QString &text)
{
    return siteLabel(text, 12, true);
}

QWidget *divider()
{
    return new settings::TableRule();
}

} // namespace

// ---- frame ---------------------------------------------------------------------------------------

void SettingsSiteCommandTab::buildView()
{
    // Builds the frame and all five cards once; later changes go through render(), which needs
    // every widget made here. Cards are shown, hidden and placed again but not rebuilt, so text
    // typed in them survives.
    setObjectName(QStringLiteral("settingsSiteCommandTab"));
    const settings::PageFrame frame =
        settings::pageFrame(this, QStringLiteral("siteLoadError"), QStringLiteral("siteCommandScroll"), [this] { load(); });
    m_spinner = frame.spinner;
    m_errorView = frame.errorView;
    m_errorLabel = frame.errorLabel;
    m_scroll = frame.scroll;
    m_grid = frame.grid;

    m_siteCard = buildSiteCard();
    m_hoursCard = buildHoursCard();
    m_qrCard = buildQrCard();
    m_domainCard = buildDomainCard();
    m_reviewsCard = buildReviewsCard();
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget *card : {static_cast<QWidget *>(m_siteCard), static_cast<QWidget *>(m_hoursCard),
                          static_cast<QWidget *>(m_qrCard), static_cast<QWidget *>(m_domainCard),
                          static_cast<QWidget *>(m_reviewsCard)}) {
        // The grid becomes the parent at once, so a card that is not placed yet still has an
        // owner. It stays hidden until render() puts it in the grid's list.
        card->setParent(m_grid);
        card->hide();
    }
    p4vOnThemeChanged(this, [this] { render(); });
}

// Finds a card that is on screen now. While loading or after an error the answer is null, even
// though the grid may still hold the cards of an earlier render.
SettingsSectionCard *SettingsSiteCommandTab::card(const QString &title) const
{
    if (m_loading || !m_error.isEmpty())
        return nullptr;
    // This is the grid's own list of placed cards, not QObject's list of children, so a domain
    // card that is left out is not found here.
    for (QWidget *shown : m_grid->children()) {
        auto *section = qobject_cast<SettingsSectionCard *>(shown);
        if (section && section->title() == title)
            return section;
    }
    return nullptr;
}

// Brings the view in line with the state and is called after loads, toggles and some keystrokes,
// so it must stay cheap and keep the typed text. The cards are filled even while hidden, so they
// are up to date when the form appears.
void SettingsSiteCommandTab::render()
{
    // Exactly one of the three views shows. Loading wins over an error: a retry with the old
    // message still set shows the spinner and not the error view.
    const bool showForm = !m_loading && m_error.isEmpty();
    m_spinner->setVisible(m_loading);
    m_errorView->setVisible(!m_loading && !m_error.isEmpty());
    m_errorLabel->setText(m_error);
    m_scroll->setVisible(showForm);
    if (showForm) {
        QList<QWidget *> cards{m_siteCard, m_hoursCard, m_qrCard};
        // Without a domain price the grid has four cards and the reviews follow the QR card
        // directly; with one, the domain card stands between them.
        if (!m_domainPrice.isEmpty())
            cards.append(m_domainCard);
        cards.append(m_reviewsCard);
        // The list is compared first because render() also runs on keystrokes, and the cards need
        // a new arrangement only when the domain card comes or goes.
        if (cards != m_grid->children())
            m_grid->setChildren(cards);
    }
    renderSiteCard();
    // Both the site card and the hours card have such a button, and they turn busy together
    // because they share one save.
    for (SettingsSaveButton *button : m_siteSaveButtons)
        button->setBusyState(m_savingSite);
    // Read once so that the code and the text under it cannot differ within one render.
    const QString address = publicUrl();
    m_qrCode->setText(address);
    m_qrUrl->setText(address);
    renderDomainCard();
    m_reviewsSave->setBusyState(m_savingReviews);
    for (const auto &[id, check] : m_reviewChecks) {
        const auto found = m_reviewPublished.find(id);
        // The callback needs the number itself, not a reference into the map it is being read
        // from.
        const int reviewId = id;
        // A review without an entry in the map counts as published: with only 7 set to false, 7 is
        // unchecked and 8 is checked.
        check->setState(found == m_reviewPublished.end() || found->second,
                        [this, reviewId] { toggleReviewPublished(reviewId); });
    }
    // Sent on each render, even if nothing changed, so a slot connected to it must not call
    // render() in turn.
    emit stateChanged();
}

// ---- the site card ------------------------------------------------------------------------------

SettingsField *SettingsSiteCommandTab::siteField(const QString &label, bool masked, bool rebuilds)
{
    // Rebuilds is meant for fields that other parts of the view depend on, such as the payment
    // keys with their notices. The other fields keep their text without a render per keystroke.
    SettingsField::Options options;
    options.label = label;
    options.masked = masked;
    if (rebuilds)
        options.onChanged = [this](const QString &) { render(); };
    return new SettingsField(options);
}

SettingsColorField *SettingsSiteCommandTab::siteColorField(const QColor &fallback, const QString &label,
                                                           const QString &placeholder)
{
    SettingsColorField::Options options;
    options.label = label;
    options.fallback = fallback;
    options.placeholder = placeholder;
    return new SettingsColorField(options);
}

// Makes a button and adds it to the list that render() walks for the busy state. Each one calls
// saveSite(), so the card it stands in does not limit what is saved.
SettingsSaveButton *SettingsSiteCommandTab::siteSaveButton()
{
    auto *button = new SettingsSaveButton(QStringLiteral("Enregistrer"), p4vOutlineIcon(P4VIcons::save), m_savingSite,
                                          [this] { saveSite(); });
    m_siteSaveButtons.append(button);
    return button;
}

// Lays out the form in its reading order and leaves the changing parts to renderSiteCard(): logo
// image, domain blocks, notices and product list all start without their final content.
SettingsSectionCard *SettingsSiteCommandTab::buildSiteCard()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(kGap));

    // 1. Logo, name and the two main colours.
    m_logoBox = new SiteLogoBox([this] { pickLogo(); });
    auto *logoColumn = new QWidget;
    auto *logoLayout = new QVBoxLayout(logoColumn);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    logoLayout->setSpacing(px(5));
    logoLayout->addWidget(caption(QStringLiteral("Logo")));
    logoLayout->addWidget(m_logoBox);
    logoLayout->addStretch(1);
    m_restaurantName = siteField(QStringLiteral("Nom restaurant"));
    m_primaryColor = siteColorField(p4vWarningOrange(), QStringLiteral("Couleur principale"));
    m_secondaryColor = siteColorField(QColor(Qt::black), QStringLiteral("Couleur secondaire"));
    auto *identity = new QWidget;
    auto *identityColumn = new QVBoxLayout(identity);
    identityColumn->setContentsMargins(0, 0, 0, 0);
    identityColumn->setSpacing(px(kGap));
    identityColumn->addWidget(m_restaurantName);
    identityColumn->addLayout(settings::shareRow({m_primaryColor, m_secondaryColor}, kGap));
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(px(kGap));
    top->addWidget(logoColumn, 0, Qt::AlignTop);
    top->addWidget(identity, 1, Qt::AlignTop);
    column->addLayout(top);

    // 2. The other colours.
    m_primaryTextColor = siteColorField(QColor(Qt::white), QStringLiteral("Texte sur fond principal"));
    m_backgroundColor = siteColorField(QColor(Qt::white), QStringLiteral("Couleur du fond"), QString::fromUtf16(u"Par défaut"));
    m_topbarColor = siteColorField(QColor(Qt::white), QStringLiteral("Couleur de la topbar"), QString::fromUtf16(u"Par défaut"));
    m_topbarTextColor = siteColorField(QColor(Qt::black), QStringLiteral("Texte de la topbar"), QString::fromUtf16(u"Par défaut"));
    column->addLayout(settings::shareRow({m_primaryTextColor, m_backgroundColor}, kGap));
    column->addLayout(settings::shareRow({m_topbarColor, m_topbarTextColor}, kGap));

    // 3. The sub-domain, or the active custom domain.
    m_subdomain = new QLineEdit;
    m_subdomain->setAccessibleName(QStringLiteral("Sous-domaine"));
    // textEdited fires for the user's typing but not for setText(), so filling the field from
    // loaded data does not cause a render. Typing does, and the address and its QR code are then
    // read again.
    connect(m_subdomain, &QLineEdit::textEdited, this, [this] { render(); });
    m_subdomainBlock = new QWidget;
    auto *subdomainColumn = new QVBoxLayout(m_subdomainBlock);
    subdomainColumn->setContentsMargins(0, 0, 0, 0);
    subdomainColumn->setSpacing(px(5));
    subdomainColumn->addWidget(caption(QStringLiteral("Sous-domaine")));
    subdomainColumn->addWidget(suffixedField(m_subdomain, QLatin1Char('.') + siteParentDomain()));
    column->addWidget(m_subdomainBlock);
    // Takes the same place as the sub-domain block above; renderSiteCard() shows one of the two.
    m_activeDomainBlock = new QWidget;
    auto *activeColumn = new QVBoxLayout(m_activeDomainBlock);
    activeColumn->setContentsMargins(0, 0, 0, 0);
    activeColumn->setSpacing(px(5));
    activeColumn->addWidget(caption(QStringLiteral("Nom de domaine")));
    m_activeDomainLabel = new QLabel;
    m_activeDomainLabel->setObjectName(QStringLiteral("siteActiveDomain"));
    // The domain is shown literally and can be selected with the mouse for copying, though not
    // edited.
    m_activeDomainLabel->setTextFormat(Qt::PlainText);
    m_activeDomainLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    activeColumn->addWidget(filledBox(m_activeDomainLabel));
    column->addWidget(m_activeDomainBlock);

    // 4. The public address.
    m_urlText = new P4VElidedLabel(QString());
    m_urlText->setObjectName(QStringLiteral("siteUrlPill"));
    m_urlBadge = new QLabel;
    column->addWidget(urlPill(m_urlText, m_urlBadge));

    // 5. The home page's texts.
    m_heroEyebrow = siteField(QStringLiteral("Accroche accueil"));
    m_heroTitle = siteField(QStringLiteral("Titre accueil"));
    m_heroText = new QPlainTextEdit;
    m_heroText->setAccessibleName(QStringLiteral("Texte accueil"));
    m_menuTitle = siteField(QStringLiteral("Titre section carte"));
    column->addWidget(m_heroEyebrow);
    column->addWidget(m_heroTitle);
    auto *textBlock = new QWidget;
    auto *textColumn = new QVBoxLayout(textBlock);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(px(5));
    textColumn->addWidget(caption(QStringLiteral("Texte accueil")));
    textColumn->addWidget(styledTextArea(m_heroText));
    column->addWidget(textBlock);
    column->addWidget(m_menuTitle);

    // 6. The services, 7. the payments.
    const auto check = [this](const QString &key, const QString &label, bool compact) {
        auto *row = new SiteCommandCheck(label, flag(key), [this, key] { toggleFlag(key); }, compact);
        m_flagChecks[key] = row;
        return row;
    };
    auto *services = new QHBoxLayout;
    services->setContentsMargins(0, 0, 0, 0);
    services->setSpacing(px(kGap));
    services->addWidget(check(QStringLiteral("pickup_enabled"), QStringLiteral("Retrait"), true));
    services->addWidget(check(QStringLiteral("delivery_enabled"), QStringLiteral("Livraison"), true));
    services->addWidget(check(QStringLiteral("dinein_enabled"), QStringLiteral("Sur place"), true));
    services->addStretch(1);
    column->addLayout(services);
    column->addWidget(divider());
    column->addWidget(siteLabel(QString::fromUtf16(u"Paiements acceptés"), 14, false, 600));
    column->addWidget(check(QStringLiteral("payment_counter_enabled"), QString::fromUtf16(u"À la livraison / sur place"), false));
    column->addWidget(check(QStringLiteral("payment_stripe_enabled"), QStringLiteral("Stripe"), false));
    column->addWidget(check(QStringLiteral("payment_mollie_enabled"), QStringLiteral("Mollie"), false));

    // 8. The keys: the two secret ones stay masked.
    m_stripePublishable = siteField(QString::fromUtf16(u"Clé publique Stripe"), false, true);
    m_stripeSecret = siteField(QString::fromUtf16(u"Clé secrète Stripe"), true, true);
    m_mollieKey = siteField(QString::fromUtf16(u"Clé API Mollie"), true, true);
    // The notices are created empty and stay in the layout; renderSiteCard() decides from the keys
    // whether they show.
    m_stripeNotice = new SiteToneBox(true);
    m_stripeNotice->setObjectName(QStringLiteral("siteStripeNotice"));
    m_mollieNotice = new SiteToneBox(true);
    m_mollieNotice->setObjectName(QStringLiteral("siteMollieNotice"));
    column->addWidget(m_stripePublishable);
    column->addWidget(m_stripeSecret);
    column->addWidget(m_stripeNotice);
    column->addWidget(m_mollieKey);
    column->addWidget(m_mollieNotice);

    // 9. The featured product and the save.
    m_featuredSelect = settings::formSelect(QStringLiteral("Produit phare"), {},
                                            [this](const QString &value) { setFeaturedChoice(value); });
    column->addWidget(m_featuredSelect);
    column->addSpacing(px(2));
    column->addWidget(siteSaveButton());
    return new SettingsSectionCard(kSiteTitle, body);
}

// Refreshes what depends on state or on other fields. Names, colours and texts are not touched, so
// a render during typing leaves them alone.
void SettingsSiteCommandTab::renderSiteCard()
{
    const QString active = activeDomain();
    // Passes the newly picked image, the saved address and the placeholder together, leaving the
    // choice to the logo box. Without a client the placeholder is made from an empty base address.
    m_logoBox->showLogo(m_newLogoBytes, siteText(m_site, "logo_public_url"),
                        placeholderLogoUrl(m_client ? m_client->baseUrl() : QString()));
    // An active custom domain replaces the sub-domain field. The two conditions are opposites, so
    // one block is always visible and they do not show together.
    m_subdomainBlock->setVisible(active.isEmpty());
    m_activeDomainBlock->setVisible(!active.isEmpty());
    m_activeDomainLabel->setText(active);
    m_urlText->setText(publicUrl());
    setUrlBadge(m_urlBadge, active.isEmpty() ? QStringLiteral("disponible") : QStringLiteral("actif"));
    for (const auto &[key, row] : m_flagChecks) {
        // The callback gets a copy of the key, as it runs after this loop is over.
        const QString flagKey = key;
        row->setState(flag(key), [this, flagKey] { toggleFlag(flagKey); });
    }
    // Worked out from the text in the fields, not from saved values, so the notice reacts while a
    // key is typed or pasted. No result hides the box.
    const std::optional<ModeNotice> stripe = stripeModeNotice(m_stripePublishable->text(), m_stripeSecret->text());
    m_stripeNotice->setVisible(stripe.has_value());
    if (stripe)
        m_stripeNotice->setMessage(stripe->text, stripe->tone);
    const std::optional<ModeNotice> mollie = mollieModeNotice(m_mollieKey->text());
    m_mollieNotice->setVisible(mollie.has_value());
    if (mollie)
        m_mollieNotice->setMessage(mollie->text, mollie->tone);
    // The items are set before the choice because the value refers to an entry of that list.
    m_featuredSelect->setItems(featuredItems(m_products));
    m_featuredSelect->setValue(m_featuredChoice);
}

// ---- the hours card -----------------------------------------------------------------------------

SettingsSectionCard *SettingsSiteCommandTab::buildHoursCard()
{
    // Builds only the frame around the days; m_hoursDays stays empty until rebuildHours() fills
    // it.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *days = new QWidget;
    m_hoursDays = new QVBoxLayout(days);
    m_hoursDays->setContentsMargins(0, 0, 0, 0);
    m_hoursDays->setSpacing(0);
    column->addWidget(days);
    column->addSpacing(px(10));
    column->addWidget(siteSaveButton());
    return new SettingsSectionCard(kHoursTitle, body);
}

// Recreates all the day blocks from m_hours. It is kept apart from render(), because rebuilding on
// a keystroke would destroy the time field being typed in and lose its focus.
void SettingsSiteCommandTab::rebuildHours()
{
    // The taken layout item is owned here and deleted directly, but its widget only later: the tap
    // that led to the rebuild may come from a button inside it. Hiding it first keeps old and new
    // blocks from showing together.
    while (QLayoutItem *item = m_hoursDays->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const SiteDay &day : siteDays()) {
        auto *block = new QWidget;
        block->setObjectName(QStringLiteral("siteHoursDay_") + day.key);
        auto *blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, px(8));
        blockColumn->setSpacing(px(6));
        auto *header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        auto *label = siteLabel(day.label, 14, false);
        label->setMinimumHeight(px(36));
        header->addWidget(label);
        header->addStretch(1);
        // The button outlives this loop, so it gets its own copy of the key.
        const QString key = day.key;
        header->addWidget(new SettingsAddButton([this, key] { addSlot(key); }, QStringLiteral("ajouter")), 0,
                          Qt::AlignTop);
        blockColumn->addLayout(header);
        // A day without an entry gets an empty list here and so shows as closed, the same as a day
        // whose slots were all removed.
        const std::vector<SiteCommandHourSlot> &daySlots = m_hours[day.key];
        if (daySlots.empty()) {
            auto *closed = siteLabel(QString::fromUtf16(u"Fermé"), 13, true);
            blockColumn->addWidget(outlinedBox(closed, 34));
        }
        // The position passed on is the slot's index in that day's list; a day with two slots gets
        // rows 0 and 1.
        for (int position = 0; position < int(daySlots.size()); ++position)
            blockColumn->addWidget(hourSlotRow(day.key, position, daySlots[std::size_t(position)]));
        blockColumn->addWidget(divider());
        m_hoursDays->addWidget(block);
    }
}

// One opening and closing pair with its delete button. The row remembers day and position from
// when it was built, so adding or removing a slot calls for a rebuild: after slot 1 of 0, 1, 2 is
// removed, the old row 2 would still name position 2 while its slot is now 1.
QWidget *SettingsSiteCommandTab::hourSlotRow(const QString &day, int position, const SiteCommandHourSlot &slot)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(kGap));
    const P4VTextInputFormatters clock{p4vHourMinuteFormatter()};
    auto *opening = settings::formField(QStringLiteral("Ouverture"), Qt::ImhDigitsOnly, clock);
    auto *closing = settings::formField(QStringLiteral("Fermeture"), Qt::ImhDigitsOnly, clock);
    // Filled before the signals are connected, so that showing the stored times does not count as
    // an edit.
    opening->setText(slot.start);
    closing->setText(slot.end);
    // The handler's context is the tab, which outlives the row, so the fields are held by guarded
    // pointers.
    const QPointer<SettingsField> openingField(opening);
    const QPointer<SettingsField> closingField(closing);
    // An edit of either field sends both times, so the slot is always written as a pair. The
    // values may be half typed at this point, for example "1" on the way to "10:00".
    const auto edited = [this, day, position, openingField, closingField] {
        if (openingField && closingField)
            setSlotTimes(day, position, openingField->text(), closingField->text());
    };
    // textChanged also reports text set by code, so a change made by something other than a
    // keystroke reaches m_hours too.
    connect(opening->lineEdit(), &QLineEdit::textChanged, this, edited);
    connect(closing->lineEdit(), &QLineEdit::textChanged, this, edited);
    layout->addWidget(opening, 1);
    layout->addWidget(closing, 1);
    // Aligned to the bottom so that it sits beside the input boxes and not beside the labels above
    // them.
    layout->addWidget(new SiteDeleteButton([this, day, position] { removeSlot(day, position); }), 0, Qt::AlignBottom);
    return row;
}
