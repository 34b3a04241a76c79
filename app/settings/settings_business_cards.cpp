// The business settings page's view: the loading and error views, the grid of cards in their
// order, and the cards "Informations", "Hygiène & HACCP", "Impression" (until another one is
// given), "Caisse & Service", "Frais de livraison" and "Ticket Z WhatsApp".
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/network_image.h"
#include "core/progress_ring.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "settings/business_card_parts.h"
#include "settings/settings_business_tab.h"
#include "settings/settings_page_parts.h"

using settings::formField;
using settings::formSelect;

namespace {

// Builds the business settings page and keeps its widgets in step with the page's members.
// buildView() creates the lasting cards once; render() then picks the spinner, the error or the
// grid, lays the cards out and copies members onto widgets. Text fields hold their own text, while
// a select writes its choice to a member and calls render(), which sets the select from that
// member. A save button gathers its section's values at the moment of the tap and hands them to
// startSave(). buildView() must run before the first render(), which uses the logo tile, the oil
// select and the notes directly.
constexpr char32_t kSaveIcon = P4VIcons::save;
constexpr char32_t kPhoneIcon = 0xE07A;
constexpr char32_t kImageIcon = 0xE04A;
constexpr double kRowGap = 8;

const QString kInfoTitle = QStringLiteral("Informations");
const QString kHaccpTitle = QString::fromUtf16(u"Hygiène & HACCP");
const QString kPrintTitle = QStringLiteral("Impression");
const QString kWhatsappTitle = QStringLiteral("Ticket Z WhatsApp");

int px(double logical)
{
    return p4vScaledPx(logical);
}

// A column of a card: each item after its gap; an optional item carries its gap with it, so that
// hiding it leaves no room.
class CardColumn {
public:
    // The layout is installed on the owner widget, which then owns it, so a CardColumn can be a
    // local variable that ends with the building function. Margins and spacing are zero because
    // the gaps are inserted one by one.
    explicit CardColumn(QWidget *owner) : m_layout(new QVBoxLayout(owner))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }
    void add(QWidget *widget, double gapBefore = kRowGap)
    {
        // The count is read before it is raised, so the first item gets no gap whatever was asked.
        // Two items added with the default gap give one spacing of 8 logical units, between them.
        // Spacers are not counted.
        if (m_count++ > 0 && gapBefore > 0)
            m_layout->addSpacing(px(gapBefore));
        m_layout->addWidget(widget);
    }
    void add(QLayout *layout, double gapBefore = kRowGap)
    {
        if (m_count++ > 0 && gapBefore > 0)
            m_layout->addSpacing(px(gapBefore));
        m_layout->addLayout(layout);
    }
    // Wraps the widget with room above and below it; the wrapper is what to hide.
    QWidget *addOptional(QWidget *widget, double above, double below = 0)
    {
        auto *wrapper = new QWidget;
        auto *layout = new QVBoxLayout(wrapper);
        // The gap above is a margin inside the wrapper instead of a spacer in the column, so it
        // goes away with the wrapper. As the first item of the column, the wrapper takes no room
        // above.
        layout->setContentsMargins(0, m_count > 0 ? px(above) : 0, 0, px(below));
        layout->setSpacing(0);
        layout->addWidget(widget);
        ++m_count;
        m_layout->addWidget(wrapper);
        return wrapper;
    }
    QVBoxLayout *layout() const { return m_layout; }

private:
    QVBoxLayout *m_layout;
    int m_count = 0;
};

} // namespace

// The logo tile: the picked picture, else the establishment's logo, cropped to fill; the image
// icon when there is none or it fails to load.
class SettingsBusinessLogoTile : public P4VPaintedButton {
public:
    explicit SettingsBusinessLogoTile(std::function<void()> onTap)
    {
        setOnTap(std::move(onTap));
        // The side matches the fixed width of the logo column in buildInfoCard(); change both
        // together.
        setFixedSize(px(92), px(92));
        setObjectName(QStringLiteral("settingsLogoTile"));
        setAccessibleName(QStringLiteral("Logo"));
        m_network = new P4VNetworkImage(this);
        // The picture covers nearly the whole tile, so without this it would take the clicks meant
        // for the button beneath.
        m_network->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_network->setFit(P4VImageFit::cover);
        m_network->setCornerRadius(7);
        m_network->setFallbackPainter([](QPainter &painter, const QRectF &box) {
            p4vPaintIcon(painter, box, p4vOutlineIcon(kImageIcon), p4vScaled(28), p4vMutedInk());
        });
        m_network->setUrl(QString());
    }

    void showLogo(const std::optional<QByteArray> &picked, const QString &url)
    {
        // Bytes that do not decode give a null image, just as no pick does, so the establishment's
        // logo stays visible in both cases.
        m_picked = picked ? QImage::fromData(*picked) : QImage();
        // A child widget is painted over its parent, so the network picture has to be hidden for
        // the picked one drawn in paintEvent() to be seen.
        m_network->setVisible(m_picked.isNull());
        const QString address = p4vNormalizeImageUrl(url);
        // render() comes here on each pass; comparing the normalized address with the one already
        // set keeps the same logo from being requested again. The size passed along is twice the
        // tile's side, so a side of 92 pixels asks for 184 by 184.
        if (address != m_network->url())
            m_network->setUrl(address, QSize(px(92) * 2, px(92) * 2));
        update();
    }
    bool showsPickedLogo() const { return !m_picked.isNull(); }
    P4VNetworkImage *networkImage() const { return m_network; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        P4VPaintedButton::resizeEvent(event);
        // Rounded up so that the child stays clear of the outline drawn by paintEvent(): a border
        // of 1.5 pixels gives an inset of 2.
        const int inset = int(std::ceil(p4vScaled(1.5)));
        m_network->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const P4VSettingsColors colors = p4vSettingsColors();
        const double radius = p4vScaled(8);
        const double border = p4vScaled(1.5);
        // A stroke is centred on its path, so the box is moved in by half the border. With a
        // border of 1.5 the path lies 0.75 inside the edge and the stroke covers 0 to 1.5, with
        // nothing cut off by the widget's bounds.
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        painter.fillPath(shape, colors.pageBackground);
        if (!m_picked.isNull()) {
            // The clip rounds the picture's corners and is undone before the outline is drawn;
            // otherwise the outer half of the stroke would be clipped away.
            painter.save();
            painter.setClipPath(shape);
            p4vPaintImage(painter, box, m_picked, P4VImageFit::cover);
            painter.restore();
        }
        painter.strokePath(shape, QPen(colors.outline, border));
    }

private:
    P4VNetworkImage *m_network = nullptr;
    QImage m_picked;
};

// ---- frame ---------------------------------------------------------------------------------------

void SettingsBusinessTab::buildView()
{
    setObjectName(QStringLiteral("settingsBusinessTab"));
    const settings::PageFrame frame =
        settings::pageFrame(this, QStringLiteral("settingsLoadError"), QStringLiteral("settingsBusinessScroll"), [this] { load(); });
    m_spinner = frame.spinner;
    m_errorView = frame.errorView;
    m_errorLabel = frame.errorLabel;
    m_scroll = frame.scroll;
    m_grid = frame.grid;

    // The page's own cards, alive with the page (their fields hold the form's texts).
    m_infoCard = buildInfoCard();
    m_haccpCard = buildHaccpCard();
    m_serviceCard = buildServiceCard();
    m_deliveryCard = buildDeliveryCard();
    m_whatsappCard = buildWhatsappCard();
    for (QWidget *card : {static_cast<QWidget *>(m_infoCard), static_cast<QWidget *>(m_haccpCard),
                          static_cast<QWidget *>(m_serviceCard), static_cast<QWidget *>(m_deliveryCard),
                          static_cast<QWidget *>(m_whatsappCard)}) {
        // Parenting to the grid ties each card's life to the page while it is not laid out, and
        // hiding it keeps it from appearing before layoutCards() gives it a place.
        card->setParent(m_grid);
        card->hide();
    }
    // A theme change goes through the same full pass as a change of data.
    p4vOnThemeChanged(this, [this] { render(); });
}

QWidget *SettingsBusinessTab::settingsAddButton(std::function<void()> onTap, const QString &label)
{
    return new SettingsAddButton(std::move(onTap), label);
}

SettingsSaveButton *SettingsBusinessTab::saveButton(std::function<void()> onTap)
{
    // The button starts with the current saving state because a card can be built while a save
    // runs. It is then recorded so that render() can switch it together with the others.
    auto *button = new SettingsSaveButton(QStringLiteral("Enregistrer"), p4vOutlineIcon(kSaveIcon), m_saving,
                                          std::move(onTap));
    m_saveButtons.append(button);
    return button;
}

void SettingsBusinessTab::layoutCards()
{
    // The right comes from the last settings answer, so the admin cards can appear or vanish
    // between two passes.
    const bool admin = isAdmin();
    QList<QWidget *> cards{m_infoCard, m_haccpCard};
    if (QWidget *print = slotCard(SettingsBusinessSlot::print)) {
        cards.append(print);
    } else {
        // Made at the first layout that finds no registered print card, then kept. Building it on
        // each pass would keep adding selects to m_printSelects and buttons to m_saveButtons.
        if (!m_defaultPrintCard) {
            auto *body = new QWidget;
            CardColumn column(body);
            column.add(buildPrintFields(), 0);
            column.add(saveButton([this] { savePrint(); }), 10);
            m_defaultPrintCard = new SettingsSectionCard(kPrintTitle, body);
        }
        cards.append(m_defaultPrintCard);
    }
    cards.append(m_serviceCard);
    if (admin) {
        if (QWidget *appearance = slotCard(SettingsBusinessSlot::ticketAppearance))
            cards.append(appearance);
    }
    cards.append(m_deliveryCard);
    if (QWidget *zones = buildZonesCard())
        cards.append(zones);
    if (QWidget *support = slotCard(SettingsBusinessSlot::support))
        cards.append(support);
    if (m_arguments.onOpenEstablishmentRegistration) {
        if (QWidget *establishment = slotCard(SettingsBusinessSlot::addEstablishment))
            cards.append(establishment);
    }
    if (admin)
        cards.append(m_whatsappCard);
    // The grid is filled again only when the cards or their order changed, since render() also
    // runs for small changes such as a new select value.
    if (cards != m_grid->children())
        m_grid->setChildren(cards);
}

QWidget *SettingsBusinessTab::buildZonesCard()
{
    if (!m_arguments.zonesCard)
        return nullptr;
    const bool editable = isAdmin();
    // The editing right is fixed when the card is made, so a card is reused only while that right
    // is unchanged. A page first laid out for a non-admin and then for an admin gets a second,
    // editable card.
    if (m_zonesCard && m_zonesCardEditable == editable)
        return m_zonesCard;
    // The old card may still be in the grid at this point. Deferred deletion leaves it valid until
    // layoutCards() has put the new list in place.
    if (m_zonesCard)
        m_zonesCard->deleteLater();
    // The factory's callback can outlive the page; the guarded pointer turns a late call into
    // nothing.
    QPointer<SettingsBusinessTab> self(this);
    // A copy is called, so the function being run stays alive even if the call leads to
    // setArguments().
    const SettingsZonesCardFactory make = m_arguments.zonesCard;
    m_zonesCard = make(m_client, editable, [self](std::vector<PreparationZone> zones) {
        if (self)
            self->notifyZones(std::move(zones));
    });
    m_zonesCardEditable = editable;
    return m_zonesCard;
}

QWidget *SettingsBusinessTab::card(const QString &title) const
{
    // Searches only what is on display, by the "cardTitle" property, so a card that exists but is
    // not laid out is not found.
    for (QWidget *shown : shownCards()) {
        if (shown->property("cardTitle").toString() == title)
            return shown;
    }
    return nullptr;
}

QList<QWidget *> SettingsBusinessTab::shownCards() const
{
    // The condition groups as (loading or error) before the choice, so either state gives an empty
    // list even if the grid still holds cards from an earlier pass.
    return m_loading || !m_loadError.isEmpty() ? QList<QWidget *>() : m_grid->children();
}

void SettingsBusinessTab::render()
{
    // Exactly one of the three views is visible. Loading wins over an error text: with both set,
    // the spinner shows and the error view stays hidden.
    const bool showForm = !m_loading && m_loadError.isEmpty();
    m_spinner->setVisible(m_loading);
    m_errorView->setVisible(!m_loading && !m_loadError.isEmpty());
    m_errorLabel->setText(m_loadError);
    m_scroll->setVisible(showForm);
    // Comes before the button and select updates below, because laying out can build the default
    // print card, whose button and selects must be brought up to date in the same pass.
    if (showForm)
        layoutCards();

    for (SettingsSaveButton *button : m_saveButtons)
        button->setBusyState(m_saving);
    m_logoTile->showLogo(m_logoBytes, p4vString(p4vMember(m_business, "logo_url")));
    m_oilSelect->setValue(m_oilChange);
    // The selects belong to whichever print card holds them and can be destroyed with it. Their
    // guarded pointers then read as null and are dropped before the loop uses them.
    m_printSelects.removeAll(nullptr);
    for (const QPointer<SettingsSelect> &printSelect : m_printSelects) {
        // The property set in buildPrintFields() tells the two kinds of select apart, so several
        // pairs can follow the same two members.
        const bool onPreparation = printSelect->property("printKey").toString() == QLatin1String("print_on_preparation");
        printSelect->setValue(onPreparation ? m_printOnPreparation : m_kitchenTicketType);
    }
    m_whatsappNoteRow->setVisible(!p4vBool(p4vMember(m_business, "ticket_z_whatsapp_configured")));
    // The average is read from the settings, with 18 as the fallback, so the sentence then ends
    // with "18 min de préparation moyenne."
    m_deliveryNote->setText(
        QString::fromUtf16(u"Les délais ci-dessous sont uniquement le trajet livraison. Le site ajoutera automatiquement les ")
        + QString::number(p4vInt(p4vMember(m_business, "delivery_prep_average"), 18))
        + QString::fromUtf16(u" min de préparation moyenne."));
    renderService();
    emit stateChanged();
}

// ---- information -------------------------------------------------------------------------------

SettingsSectionCard *SettingsBusinessTab::buildInfoCard()
{
    auto *body = new QWidget;
    CardColumn column(body);
    m_name = formField(QStringLiteral("Nom de l'entreprise"));
    m_contactEmail = formField(QStringLiteral("Email de contact"), Qt::ImhEmailCharactersOnly);
    m_legalName = formField(QString::fromUtf16(u"Dénomination juridique"), Qt::ImhNone, {p4vLengthLimitFormatter(190)});
    m_contactPhone = formField(QString::fromUtf16(u"Téléphone de contact"), Qt::ImhDigitsOnly, {p4vDigitsOnlyFormatter()});
    // Digits only and 14 at most, the length of a SIRET number.
    m_siret = formField(QStringLiteral("SIRET"), Qt::ImhDigitsOnly, {p4vDigitsOnlyFormatter(), p4vLengthLimitFormatter(14)});
    m_vat = formField(QStringLiteral("TVA"));
    m_address = formField(QStringLiteral("Adresse"));
    m_zip = formField(QStringLiteral("Code postal"), Qt::ImhDigitsOnly, {p4vDigitsOnlyFormatter()});
    m_city = formField(QStringLiteral("Ville"));
    m_country = formField(QStringLiteral("Pays"));

    auto *logoColumn = new QWidget;
    logoColumn->setFixedWidth(px(92));
    auto *logoLayout = new QVBoxLayout(logoColumn);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    logoLayout->setSpacing(0);
    logoLayout->addWidget(p4vSettingsNote(QStringLiteral("Logo")));
    logoLayout->addSpacing(px(5));
    // Tapping the tile only picks a picture; it is sent with the next save of this card.
    m_logoTile = new SettingsBusinessLogoTile([this] { pickLogo(); });
    logoLayout->addWidget(m_logoTile);
    logoLayout->addStretch(1);
    auto *identity = new QWidget;
    CardColumn identityColumn(identity);
    identityColumn.add(m_name);
    identityColumn.add(m_contactEmail);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(px(8));
    top->addWidget(logoColumn, 0, Qt::AlignTop);
    // The text column takes the remaining width, while the logo column keeps its fixed one.
    top->addWidget(identity, 1, Qt::AlignTop);

    column.add(top);
    column.add(m_legalName);
    column.add(m_contactPhone);
    column.add(settings::shareRow({m_siret, m_vat}, kRowGap));
    column.add(m_address);
    column.add(settings::shareRow({m_zip, m_city, m_country}, kRowGap));
    // infoData() is called inside the lambda, so it reads the fields as they are at the tap, not
    // as they were when the card was built.
    column.add(saveButton([this] { startSave(QStringLiteral("info"), infoData()); }), 10);
    return new SettingsSectionCard(kInfoTitle, body);
}

// ---- hygiene -------------------------------------------------------------------------------------

SettingsSectionCard *SettingsBusinessTab::buildHaccpCard()
{
    auto *body = new QWidget;
    CardColumn column(body);
    const P4VTextInputFormatters clock{p4vHourMinuteFormatter()};
    m_haccpStart = formField(QString::fromUtf16(u"Relevé de température en début de service"), Qt::ImhDigitsOnly, clock);
    m_haccpMiddle = formField(QString::fromUtf16(u"Relevé de température en milieu de service"), Qt::ImhDigitsOnly, clock);
    m_haccpEnd = formField(QString::fromUtf16(u"Relevé de température en fin de service"), Qt::ImhDigitsOnly, clock);
    m_oilSelect = formSelect(QStringLiteral("Changement des huiles"), settings::oilChangeOptions(),
                         [this](const QString &value) {
                             // haccpData() sends this member, not the select's own value, so it
                             // must be stored before the page is refreshed.
                             m_oilChange = value;
                             render();
                         });
    column.add(p4vSettingsNote(QStringLiteral("Laissez un horaire vide pour désactiver son relevé.")));
    column.add(m_haccpStart);
    column.add(m_haccpMiddle);
    column.add(m_haccpEnd);
    column.add(m_oilSelect);
    column.add(saveButton([this] { startSave(QStringLiteral("haccp"), haccpData()); }), 10);
    return new SettingsSectionCard(kHaccpTitle, body);
}

// ---- print ---------------------------------------------------------------------------------------

QWidget *SettingsBusinessTab::buildPrintFields()
{
    // Separate from the card around it, which supplies its own save button. The two choices live
    // in the page's members, so savePrint() works whichever card holds these fields.
    auto *fields = new QWidget;
    CardColumn column(fields);
    SettingsSelect *onPreparation = formSelect(QString::fromUtf16(u"Impression lorsqu’une commande est envoyée en préparation"),
                                           settings::printOnPreparationOptions(), [this](const QString &value) {
                                               m_printOnPreparation = value;
                                               render();
                                           });
    onPreparation->setProperty("printKey", QStringLiteral("print_on_preparation"));
    // The fields can be built after the settings were read, so they start from the current
    // members.
    onPreparation->setValue(m_printOnPreparation);
    SettingsSelect *ticket = formSelect(QString::fromUtf16(u"Ticket imprimé en cuisine"), settings::kitchenTicketOptions(),
                                    [this](const QString &value) {
                                        m_kitchenTicketType = value;
                                        render();
                                    });
    ticket->setProperty("printKey", QStringLiteral("preparation_ticket_type"));
    ticket->setValue(m_kitchenTicketType);
    column.add(onPreparation);
    column.add(ticket);
    m_printSelects.append(onPreparation);
    m_printSelects.append(ticket);
    return fields;
}

// ---- WhatsApp ------------------------------------------------------------------------------------

SettingsSectionCard *SettingsBusinessTab::buildWhatsappCard()
{
    auto *body = new QWidget;
    CardColumn column(body);
    SettingsField::Options options;
    options.label = QString::fromUtf16(u"Numéro WhatsApp destinataire");
    options.keyboard = Qt::ImhDialableCharactersOnly;
    options.leadingIcon = p4vOutlineIcon(kPhoneIcon);
    m_whatsapp = new SettingsField(options);
    column.add(m_whatsapp);
    m_whatsappNote = p4vSettingsNote(QString::fromUtf16(u"Expéditeur WhatsApp à connecter."));
    // The wrapper, not the note, is kept for hiding. With the note hidden its gap of 8 goes too,
    // leaving just the save button's own gap of 8 below the field.
    m_whatsappNoteRow = column.addOptional(m_whatsappNote, kRowGap);
    column.add(saveButton([this] { startSave(QStringLiteral("ticket_z_whatsapp"), whatsappData()); }));
    return new SettingsSectionCard(kWhatsappTitle, body);
}
