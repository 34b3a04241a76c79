// The ordering-site page's cards "QR Code", "Nom de domaine" and "Avis clients".
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/plain_label.h"
#include "core/qr_code.h"
#include "core/readers.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "settings/settings_page_parts.h"
#include "settings/settings_site_command_tab.h"
#include "settings/site_command_parts.h"
#include "settings/site_command_widgets.h"
#include "shell/frame_widgets.h"

using namespace settings::site;

namespace {

constexpr char32_t kDownloadIcon = 0xE02B;
constexpr char32_t kWorldIcon = 0xE020;
// Logical size, so it goes through px() before it reaches a layout.
constexpr double kGap = 8;

// Layout spacings and non-zero margins in these cards are written as logical sizes and scaled
// here. The sizes given to the kit's own widgets (220, 240, 34) are handed over as they are.
int px(double logical)
{
    return p4vScaledPx(logical);
}

} // namespace

// ---- QR code ------------------------------------------------------------------------------------

SettingsSectionCard *SettingsSiteCommandTab::buildQrCard()
{
    // Widgets added to the column become children of body through Qt's layouts, so only body has
    // to be handed on to the card. The code and the address under it start empty, and m_qrCode and
    // m_qrUrl keep them within reach.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(kGap));
    // Level H: the printed code still reads when partly damaged.
    m_qrCode = new P4VQrCode(QString(), P4VQrErrorLevel::high, 220);
    m_qrCode->setObjectName(QStringLiteral("siteQrCode"));
    // The white is fixed and does not follow the theme: QR readers expect dark modules on a light
    // ground.
    column->addWidget(new SiteColorBox(m_qrCode, 240, 18, QColor(Qt::white)), 0, Qt::AlignHCenter);
    auto *url = new P4VElidedLabel(QString());
    url->setObjectName(QStringLiteral("siteQrUrl"));
    url->setAlignment(Qt::AlignCenter);
    url->setFont(p4vFont(12, kP4VRegularWeight, url));
    // With Ignored, the width of a long address does not count in the layout, so it cannot push
    // the card wider. The label takes the width that is there.
    url->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_qrUrl = url;
    column->addWidget(url);
    column->addWidget(new SettingsSaveButton(QString::fromUtf16(u"Télécharger"), p4vOutlineIcon(kDownloadIcon), false,
                                             [this] { downloadQr(); }));
    // The muted colour is copied into the palette and would stay as it was after a theme change.
    // The lambda therefore runs once now and is registered to run again; it starts from the
    // label's current palette so that the other roles are kept.
    const auto restyle = [url] {
        QPalette palette = url->palette();
        palette.setColor(QPalette::WindowText, p4vSettingsColors().muted);
        url->setPalette(palette);
    };
    restyle();
    p4vOnThemeChanged(url, restyle);
    return new SettingsSectionCard(QStringLiteral("QR Code"), body);
}

// ---- custom domain ------------------------------------------------------------------------------

SettingsSectionCard *SettingsSiteCommandTab::buildDomainCard()
{
    // Every piece of the card is created once here, whatever the state of the domain.
    // renderDomainCard() then decides which ones show.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(kGap));

    m_domainName = new QLineEdit;
    m_domainName->setAccessibleName(QString::fromUtf16(u"Nom souhaité en .fr"));
    m_domainName->setPlaceholderText(QStringLiteral("mon-restaurant"));
    // textEdited fires for the user's typing but not for setText(). applyDomainAnswer() relies on
    // this: it rewrites the name after an offer, and with textChanged that would run
    // domainNameEdited() and throw away the check just stored.
    connect(m_domainName, &QLineEdit::textEdited, this, [this] { domainNameEdited(); });
    // Enter does the same as the button. checkOrOrderDomain() itself decides between a check and
    // an order, and ignores the key while a request is under way.
    connect(m_domainName, &QLineEdit::returnPressed, this, [this] { checkOrOrderDomain(); });
    // Label and field share one parent so that they hide together once an order is held.
    m_domainFieldBlock = new QWidget;
    auto *fieldColumn = new QVBoxLayout(m_domainFieldBlock);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(px(5));
    fieldColumn->addWidget(siteLabel(QString::fromUtf16(u"Nom souhaité en .fr"), 12, true));
    fieldColumn->addWidget(suffixedField(m_domainName, QStringLiteral(".fr")));
    column->addWidget(m_domainFieldBlock);

    m_domainMessage = new SiteToneBox(false);
    m_domainMessage->setObjectName(QStringLiteral("siteDomainMessage"));
    column->addWidget(m_domainMessage);

    // The sentence is empty until apply() has read domain_consent; renderDomainCard() then swaps
    // this box for one with the text.
    m_domainConsentCheck = new SiteCommandCheck(QString(), false, [this] { toggleDomainConsent(); }, false, true);
    m_domainConsentCheck->setObjectName(QStringLiteral("siteDomainConsent"));
    column->addWidget(m_domainConsentCheck);
    m_domainPriceLabel = siteLabel(QString(), 13, true);
    m_domainPriceLabel->setObjectName(QStringLiteral("siteDomainPrice"));
    column->addWidget(m_domainPriceLabel);

    m_domainButton = new SettingsSaveButton(QString::fromUtf16(u"Vérifier la disponibilité"), std::nullopt, false,
                                            [this] { checkOrOrderDomain(); });
    m_domainButton->setObjectName(QStringLiteral("siteDomainCheck"));
    m_openSiteButton = new SettingsSaveButton(QStringLiteral("Ouvrir le site"), p4vOutlineIcon(kWorldIcon), false,
                                              [this] { openSite(); });
    column->addWidget(m_domainButton);
    column->addWidget(m_openSiteButton);
    return new SettingsSectionCard(QStringLiteral("Nom de domaine"), body);
}

// Copies the domain state into the widgets and can be called again at any time. A held order hides
// the field, the consent, the price and the button. "offer" and "orderable" count separately: with
// an offer that cannot be ordered, the price and "Commander" show without a consent box, and
// pressing the button brings up the order_block text.
void SettingsSiteCommandTab::renderDomainCard()
{
    const bool hasOrder = !m_domainOrder.empty();
    const DomainMessage message = domainMessage(m_domainOrder, m_domainCheck, m_domainError, m_domainBusy);
    // Only the JSON boolean true passes. The text "true" or the number 1 is another kind of value
    // and compares unequal.
    const bool orderable = p4vMember(m_domainCheck, "orderable") == boost::json::value(true);
    const bool offer = p4vMember(m_domainCheck, "offer") == boost::json::value(true);
    // activeDomain() also looks at the site's custom_domain, so this can be true with no order
    // held. That is why the check button tests both.
    const bool active = !activeDomain().isEmpty();

    m_domainFieldBlock->setVisible(!hasOrder);
    // An edit during a request would clear the check and the consent while their answer is still
    // on its way.
    m_domainName->setReadOnly(m_domainBusy);
    m_domainMessage->setVisible(!message.text.isEmpty());
    m_domainMessage->setMessage(message.text, message.tone);
    // The consent box replaces itself when its sentence changes (the whole sentence, never cut).
    if (m_domainConsentCheck->label() != m_domainConsent) {
        // The new box takes over the current consent, the callback and the object name, so it can
        // be found as before. deleteLater() keeps the old box alive until control is back in the
        // event loop, in case its own callback is still running.
        auto *replacement = new SiteCommandCheck(m_domainConsent, m_domainConsentAccepted,
                                                 [this] { toggleDomainConsent(); }, false, true);
        replacement->setObjectName(QStringLiteral("siteDomainConsent"));
        m_domainConsentCheck->parentWidget()->layout()->replaceWidget(m_domainConsentCheck, replacement);
        m_domainConsentCheck->deleteLater();
        m_domainConsentCheck = replacement;
    }
    m_domainConsentCheck->setVisible(!hasOrder && orderable);
    m_domainConsentCheck->setState(m_domainConsentAccepted, [this] { toggleDomainConsent(); });
    m_domainPriceLabel->setVisible(!hasOrder && offer);
    m_domainPriceLabel->setText(m_domainPrice);

    const QString buttonLabel = offer ? QStringLiteral("Commander") : QString::fromUtf16(u"Vérifier la disponibilité");
    // The button is replaced only when its wording changes. A check that answers with offer true
    // turns "Vérifier la disponibilité" into "Commander"; editing the name empties m_domainCheck
    // and turns it back.
    if (m_domainButton->label() != buttonLabel) {
        auto *replacement = new SettingsSaveButton(buttonLabel, std::nullopt, m_domainBusy, [this] { checkOrOrderDomain(); });
        replacement->setObjectName(QStringLiteral("siteDomainCheck"));
        m_domainButton->parentWidget()->layout()->replaceWidget(m_domainButton, replacement);
        m_domainButton->deleteLater();
        m_domainButton = replacement;
    }
    m_domainButton->setVisible(!active && !hasOrder);
    m_domainButton->setBusyState(m_domainBusy);
    m_openSiteButton->setVisible(active);
}

// ---- reviews --------------------------------------------------------------------------------------

SettingsSectionCard *SettingsSiteCommandTab::buildReviewsCard()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(10));
    // The rows get a widget and layout of their own, so rebuildReviews() can empty them without
    // touching the save button below. Their spacing is 0 because each row brings its own margins
    // and rule.
    auto *rows = new QWidget;
    m_reviewRows = new QVBoxLayout(rows);
    m_reviewRows->setContentsMargins(0, 0, 0, 0);
    m_reviewRows->setSpacing(0);
    column->addWidget(rows);
    m_reviewsSave = new SettingsSaveButton(QStringLiteral("Enregistrer"), p4vOutlineIcon(P4VIcons::save), false,
                                           [this] { saveReviews(); });
    column->addWidget(m_reviewsSave);
    return new SettingsSectionCard(QStringLiteral("Avis clients"), body);
}

void SettingsSiteCommandTab::rebuildReviews()
{
    // These entries point at the ticks about to be deleted, so they go first.
    m_reviewChecks.clear();
    while (QLayoutItem *item = m_reviewRows->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, so each is disposed of
        // separately. The widget is hidden at once because deleteLater() leaves it alive, and
        // still a child of the rows, until the event loop runs.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_reviewsSave->setVisible(!m_reviews.empty());
    if (m_reviews.empty()) {
        auto *empty = siteLabel(
            QString::fromUtf16(u"Aucun avis client pour le moment. Les avis du site de commande apparaîtront ici."), 13, true);
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        m_reviewRows->addWidget(outlinedBox(empty, 34));
        return;
    }
    // The last row gets no rule below it: with three reviews, i = 2 gives 2 + 1 == 3, so rules
    // follow rows 0 and 1 only.
    for (std::size_t i = 0; i < m_reviews.size(); ++i)
        m_reviewRows->addWidget(reviewRow(m_reviews[i], i + 1 == m_reviews.size()));
}

QWidget *SettingsSiteCommandTab::reviewRow(const boost::json::object &review, bool last)
{
    const SiteReview read = readReview(review);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("siteReviewRow"));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, px(8), 0, px(8));
    column->setSpacing(px(4));
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto *who = new QVBoxLayout;
    who->setSpacing(px(3));
    who->addWidget(siteLabel(read.customerName, 14, false), 0, Qt::AlignLeft);
    who->addWidget(new SiteReviewStars(read.rating), 0, Qt::AlignLeft);
    header->addLayout(who, 1);
    // The tick follows m_reviewPublished, not the review, so changes not yet saved survive a
    // rebuild. An id without an entry counts as published; toggleReviewPublished() must keep the
    // same default, or the first click would seem to do nothing.
    const auto found = m_reviewPublished.find(read.id);
    // The callback outlives this function, so it captures a plain copy of the id and not the local
    // review.
    const int id = read.id;
    auto *published = new SiteCommandCheck(QString::fromUtf16(u"Publié"), found == m_reviewPublished.end() || found->second,
                                           [this, id] { toggleReviewPublished(id); }, true);
    m_reviewChecks.emplace_back(id, published);
    header->addWidget(published, 0, Qt::AlignTop);
    column->addLayout(header);
    auto *comment = siteLabel(read.comment.isEmpty() ? QStringLiteral("Aucun commentaire.") : read.comment, 13, false);
    comment->setWordWrap(true);
    column->addWidget(comment);
    if (!last)
        column->addWidget(new settings::TableRule());
    return row;
}
