/*
 * Builds the form for a custom article and hands what was entered to the save callback of the
 * caller. The constructor makes one of two sets of fields, for a new article or for an existing
 * line; the pointers of the other set stay null and are tested wherever they are used. A new
 * article also loads the kitchen zones, and saving stays off until they are there. State changes
 * end in refresh, which brings the controls in line with the members. Both coroutines may outlast
 * the dialog, so they check a QPointer after each wait.
 */
#include "orders/custom_item_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "core/article_zone_checks.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/plain_label.h"
#include "core/theme.h"
#include "orders/money_controls.h"
#include "orders/order_panel.h"
#include "orders/product_options_dialog.h"
#include "orders/rules/custom_item_rules.h"
#include "orders/text_controller.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

// Gives the base class an empty child and footer, which the constructor fills afterwards. It reads
// the line before the constructor moves it into m_line, because the base is initialised before the
// members.
WhiteSiteDialog::Options customFrame(const std::optional<OrderLineItem> &line)
{
    WhiteSiteDialog::Options options;
    options.title = line ? line->name : QStringLiteral("Article personnalisé");
    options.child = new QWidget();
    options.footer = new QWidget();
    options.liftFooter = false;
    return options;
}

std::vector<P4VDropdownItem> vatItems()
{
    std::vector<P4VDropdownItem> items;
    for (const QString &rate : p4vCustomItemVatRates())
        items.push_back(P4VDropdownItem{rate, p4vCustomItemVatLabel(rate)});
    return items;
}

} // namespace

CustomCartItemDialog::CustomCartItemDialog(std::optional<OrderLineItem> line, ZonesLoader zonesLoader, Save save,
                                           QWidget *parent)
    : WhiteSiteDialog(customFrame(line), parent), m_line(std::move(line)), m_zonesLoader(std::move(zonesLoader)),
      m_save(std::move(save)), m_vat(kP4VCustomItemDefaultVat)
{
    setObjectName(QStringLiteral("customCartItemDialog"));
    // A stored quantity outside the limits is brought back inside them, and a new article starts
    // at one.
    m_quantity = m_line ? std::clamp<std::int64_t>(m_line->quantity, kP4VCustomItemMinQuantity, kP4VCustomItemMaxQuantity) : 1;
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(12));

    if (isNewArticle()) {
        WhiteField::Options name;
        name.label = QString::fromUtf16(u"Nom de l’article");
        name.hint = QStringLiteral("Article personnalisé");
        m_name = new WhiteField(name);
        m_name->setObjectName(QStringLiteral("customName"));
        m_name->lineEdit()->setMaxLength(kP4VCustomItemNameLength);
        column->addWidget(m_name);

        WhiteField::Options price;
        price.label = QStringLiteral("Prix unitaire TTC");
        price.hint = QStringLiteral("0,00");
        price.inputHints = Qt::ImhFormattedNumbersOnly;
        // An edit that leaves the pattern is refused: the text before stays.
        price.validator = new QRegularExpressionValidator(p4vCustomPriceDraft());
        m_price = new WhiteField(price);
        m_price->setObjectName(QStringLiteral("customPrice"));
        m_priceText = new P4VTextController(QString(), this);
        // The controller ties the field to the keypad below, which gets the same object, so typing
        // and key taps edit one text.
        m_priceText->bind(m_price->lineEdit());
        column->addWidget(m_price);

        CartMoneyKeypad::Options keypad;
        keypad.controller = m_priceText;
        keypad.pattern = p4vCustomPriceDraft();
        m_keypad = new CartMoneyKeypad(std::move(keypad));
        column->addWidget(m_keypad);

        column->addWidget(p4vPlainLabel(QStringLiteral("TVA"), 14, kP4VRegularWeight, p4vMutedInk()));
        m_vatField = new ModalDropdownField(m_vat, vatItems(), [this](const QVariant &value) { setVat(value.toString()); });
        m_vatField->setObjectName(QStringLiteral("customVat"));
        column->addWidget(m_vatField);

        // The box keeps its place in the column while rebuildZones swaps what is inside it.
        m_zonesBox = new QWidget();
        m_zonesBox->setObjectName(QStringLiteral("customZones"));
        auto *zones = new QVBoxLayout(m_zonesBox);
        zones->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_zonesBox);
    } else {
        WhiteField::Options note;
        note.label = QStringLiteral("Note");
        note.hint = QStringLiteral("Ajouter une note pour la cuisine");
        note.text = m_line->note;
        m_note = new WhiteField(note);
        m_note->setObjectName(QStringLiteral("customNote"));
        m_note->lineEdit()->setMaxLength(kP4VCustomItemNoteLength);
        column->addWidget(m_note);
    }
    m_errorLabel = p4vPlainLabel(QString(), 13, kP4VRegularWeight, p4vDangerRed());
    m_errorLabel->setObjectName(QStringLiteral("customError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    // The button's callback holds a guarded pointer, so a late call after the dialog has gone does
    // nothing.
    QPointer<CustomCartItemDialog> self(this);
    m_saveButton = p4vAddDialogSaveButton(p4vDialogFooterRow(this), [self] {
        if (self)
            self->save();
    });
    m_saveButton->setObjectName(QStringLiteral("customSaveButton"));

    // These two calls come after the error label and the save button exist, since refresh uses
    // both without a null test.
    rebuildZones();
    refresh();
    // An edited line never loads zones.
    if (isNewArticle())
        loadZones();
}

// A choice made during a save is dropped, so the rate on screen stays the one that was sent.
void CustomCartItemDialog::setVat(const QString &vat)
{
    if (m_saving)
        return;
    m_vat = vat;
    if (m_vatField)
        m_vatField->setValue(vat);
}

void CustomCartItemDialog::setQuantity(std::int64_t quantity)
{
    // Clamped here as well as limited by the selector's buttons, so the limits hold whoever calls.
    m_quantity = std::clamp<std::int64_t>(quantity, kP4VCustomItemMinQuantity, kP4VCustomItemMaxQuantity);
    refresh();
}

void CustomCartItemDialog::setError(const QString &text)
{
    m_error = text;
    refresh();
}

// Adds the zone, or takes it out if it was chosen. From 3 and 5, toggling 3 leaves 5, and toggling
// it again gives 5 then 3, since new choices go to the end.
void CustomCartItemDialog::toggleZone(std::int64_t zoneId)
{
    if (m_saving)
        return;
    if (!m_selectedZoneIds.removeOne(zoneId))
        m_selectedZoneIds.append(zoneId);
    refresh();
}

// Serves both the first load and the retry button. A failure of whatever kind ends in
// m_zoneLoadFailed rather than in an exception for the caller.
QCoro::Task<> CustomCartItemDialog::loadZones()
{
    QPointer<CustomCartItemDialog> self(this);
    // On a retry the flag is cleared first, so that the progress bar takes the place of the button
    // while the loader runs.
    if (m_zoneLoadFailed) {
        m_zoneLoadFailed = false;
        rebuildZones();
        refresh();
    }
    // A copy in the coroutine keeps the callback alive if the dialog, and m_zonesLoader with it,
    // is destroyed during the wait.
    const ZonesLoader loader = m_zonesLoader;
    try {
        if (!loader)
            throw std::runtime_error("no zones loader");
        const QList<PreparationZone> zones = co_await loader();
        if (!self)
            co_return;
        m_zones = zones;
        // The first zone is chosen in advance. The test avoids a duplicate id, which a single
        // toggle would not fully remove.
        if (!zones.isEmpty() && !m_selectedZoneIds.contains(zones.first().id))
            m_selectedZoneIds.append(zones.first().id);
    } catch (...) {
        if (!self)
            co_return;
        // m_zones stays unset here, which keeps the save button off until a retry succeeds.
        m_zoneLoadFailed = true;
    }
    rebuildZones();
    refresh();
}

// Shows one of three things: the retry button after a failure, a progress bar while nothing has
// arrived, or the checks. A loaded but empty list leaves the box empty. The new checks start with
// nothing selected, so a call to refresh must follow.
void CustomCartItemDialog::rebuildZones()
{
    if (!m_zonesBox)
        return;
    QLayout *zones = m_zonesBox->layout();
    // The old widgets are deleted later, not at once, because this can run inside the click of the
    // retry button being replaced.
    for (QWidget *old : {static_cast<QWidget *>(m_zoneChecks), static_cast<QWidget *>(m_retry), static_cast<QWidget *>(m_progress)}) {
        if (!old)
            continue;
        zones->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // Cleared so that refresh and the accessors don't reach widgets that are waiting to be
    // deleted.
    m_zoneChecks = nullptr;
    m_retry = nullptr;
    m_progress = nullptr;
    if (m_zoneLoadFailed) {
        m_retry = new QPushButton(QStringLiteral("Réessayer de charger les zones"), m_zonesBox);
        m_retry->setObjectName(QStringLiteral("customZonesRetry"));
        m_retry->setFlat(true);
        m_retry->setCursor(Qt::PointingHandCursor);
        m_retry->setFont(p4vFont(14, kP4VTitleWeight, this));
        QPointer<CustomCartItemDialog> self(this);
        connect(m_retry, &QPushButton::clicked, this, [self] {
            if (self)
                self->loadZones();
        });
        zones->addWidget(m_retry);
    } else if (!m_zones) {
        m_progress = new QProgressBar(m_zonesBox);
        m_progress->setObjectName(QStringLiteral("customZonesProgress"));
        // A range of zero to zero makes the bar run as a busy sign without a percentage.
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        m_progress->setFixedHeight(px(4));
        zones->addWidget(m_progress);
    } else if (!m_zones->isEmpty()) {
        P4VZoneChoices choices;
        for (const PreparationZone &zone : std::as_const(*m_zones))
            choices.append({zone.id, zone.name});
        QPointer<CustomCartItemDialog> self(this);
        m_zoneChecks = new ArticlePreparationZoneChecks(choices, {}, [self](std::int64_t id) {
            if (self)
                self->toggleZone(id);
        }, m_zonesBox);
        zones->addWidget(m_zoneChecks);
    }
}

// Copies the current state onto the controls and can be called at any time once the constructor
// has made them.
void CustomCartItemDialog::refresh()
{
    const bool idle = !m_saving;
    if (m_name)
        m_name->setEnabled(idle);
    if (m_price)
        m_price->setEnabled(idle);
    if (m_keypad)
        m_keypad->setEnabled(idle);
    if (m_vatField)
        m_vatField->setEnabled(idle);
    if (m_note)
        m_note->setEnabled(idle);
    if (m_zoneChecks) {
        m_zoneChecks->setSelectedIds(QSet<std::int64_t>(m_selectedZoneIds.begin(), m_selectedZoneIds.end()));
        m_zoneChecks->setTapsEnabled(idle);
    }
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());

    // A callback stays empty when its step isn't allowed: at quantity 1 there is no minus, at the
    // maximum no plus, and during a save neither.
    std::function<void()> minus;
    std::function<void()> plus;
    if (idle && m_quantity >= 2)
        minus = [this] { setQuantity(m_quantity - 1); };
    if (idle && m_quantity <= kP4VCustomItemMaxQuantity - 1)
        plus = [this] { setQuantity(m_quantity + 1); };
    // The selector is replaced on each refresh, so the returned pointer must take the place of the
    // old one.
    m_quantityBox = p4vReplaceQuantitySelector(static_cast<QHBoxLayout *>(footerArea()->layout()), m_quantityBox,
                                               m_quantity, std::move(minus), std::move(plus));

    m_saveButton->setLabel(m_saving ? QString::fromUtf16(u"Enregistrement…") : QStringLiteral("Enregistrer"));
    // An existing line has no zones to wait for. A new article needs a loaded list, though that
    // list may be empty.
    const bool zonesReady = !isNewArticle() || m_zones.has_value();
    m_saveButton->setEnabled(idle && zonesReady);
    // The error text and the zone box change the height of the content, so the dialog is fitted
    // again.
    p4vRefitDialogContent(this);
}

// Checks the entries, locks the form, awaits the callback, then closes the dialog or shows the
// reason. The first test repeats the button's condition, so a direct call can't start a second
// save.
QCoro::Task<> CustomCartItemDialog::save()
{
    if (m_saving || (isNewArticle() && !m_zones))
        co_return;
    QPointer<CustomCartItemDialog> self(this);
    // The price is converted once, and this same text is both checked and sent. It is empty for an
    // existing line.
    const QString price = m_priceText ? p4vCustomPriceText(m_priceText->text()) : QString();
    if (isNewArticle()) {
        if (!p4vCustomPriceAmount().match(price).hasMatch()) {
            setError(QString::fromUtf16(u"Saisissez un prix entre 0 et 9 999,99 € avec deux décimales maximum."));
            co_return;
        }
        // With no zones configured there is nothing to choose, so the article may be saved without
        // one.
        if (!m_zones->isEmpty() && m_selectedZoneIds.isEmpty()) {
            setError(QString::fromUtf16(u"Choisissez au moins une zone de préparation."));
            co_return;
        }
    }
    // Set before the wait: it turns away further saves and, through refresh, disables the fields.
    m_saving = true;
    m_error.clear();
    refresh();
    // The callback and the values are copied out first, because the members are gone if the dialog
    // is destroyed during the wait.
    const Save saveArticle = m_save;
    const QString name = m_name ? m_name->text() : QString();
    const QString note = m_note ? m_note->text() : QString();
    const QList<std::int64_t> zoneIds = m_selectedZoneIds;
    QString failure;
    bool saved = false;
    try {
        if (!saveArticle)
            throw std::runtime_error("no save");
        co_await saveArticle(name, price, m_vat, int(m_quantity), note, zoneIds);
        saved = true;
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QString::fromUtf16(u"Impossible d’enregistrer cet article.");
    }
    // Nothing below may run without the dialog, as it all touches members.
    if (!self)
        co_return;
    if (saved) {
        // The dialog pops only while it is the topmost one. Otherwise the code below unlocks the
        // form, with an empty error after a successful save.
        P4VDialogRoute *route = P4VDialogRoute::of(this);
        if (route && route->isTopmost()) {
            m_saving = false;
            route->pop(QVariant(true));
            co_return;
        }
    }
    m_error = failure;
    m_saving = false;
    refresh();
}

QCoro::Task<> p4vShowCustomCartItemDialog(QWidget *context, std::optional<OrderLineItem> line,
                                          CustomCartItemDialog::ZonesLoader zonesLoader, CustomCartItemDialog::Save save)
{
    // The builder keeps its own copies of the line and both callbacks, so it doesn't depend on the
    // parameters.
    P4VDialogBuilder builder = [line, zonesLoader, save]() -> QWidget * {
        return new CustomCartItemDialog(line, zonesLoader, save);
    };
    const P4VBlurDialogOptions options;
    // The dialog's own result is not passed on, so a caller learns only that it has closed, not
    // whether something was saved.
    QCoro::Task<std::optional<bool>> dialog = p4vShowBlurDialog<bool>(context, std::move(builder), options);
    co_await dialog;
}
