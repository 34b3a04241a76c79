// The card "Frais de livraison": the restaurant's address for deliveries and the delivery zones,
// rings of distance each with a name, a travel delay and a fee, edited as rows.
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "settings/business_card_parts.h"
#include "settings/settings_business_tab.h"

namespace {

// Builds the delivery card and its list of editable zone rows. The text typed in a row goes
// straight into the page's zone list, which the save button turns into the section's data when it
// is tapped. Each row's handlers hold the zone's position in that list, so adding or removing a
// zone calls for a rebuild of the rows, while typing does not. The card has to be built before the
// rows, because the rows go into a layout created with it.
constexpr char32_t kDeleteIcon = 0xE06E;

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The zone's delete tile: 32 × 34, a red border, red at 10 % as fill, the delete icon.
class ZoneDeleteButton : public P4VPaintedButton {
public:
    explicit ZoneDeleteButton(std::function<void()> onTap)
    {
        setOnTap(std::move(onTap));
        setFixedSize(px(32), px(34));
        setAccessibleName(QStringLiteral("Supprimer la zone"));
        setToolTip(QStringLiteral("Supprimer la zone"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor red = p4vDangerRed();
        const double radius = p4vScaled(8);
        QPainterPath shape;
        // Half a pixel inwards on each side, so the 1 px pen, centred on the path, falls wholly
        // inside the widget instead of being clipped at its edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        // The fill goes from 10 % to 20 % while the button is held down, the only press feedback
        // painted here.
        painter.fillPath(shape, p4vWithOpacity(red, isDown() ? 0.2 : 0.1));
        painter.strokePath(shape, QPen(red, 1));
        p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(kDeleteIcon), p4vScaled(17), red);
    }
};

// The 1 px rule under a zone.
class ZoneRule : public QWidget {
public:
    ZoneRule()
    {
        setFixedHeight(1);
        // The colour is read at paint time, so a theme change needs only a repaint, not a new row.
        p4vOnThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), p4vSettingsColors().outline);
    }
};

} // namespace

// Creates the widgets once and keeps pointers to those that are filled later: the address field,
// the note, which starts empty, and the layout for the zone rows. The rows themselves come from
// rebuildZoneRows().
SettingsSectionCard *SettingsBusinessTab::buildDeliveryCard()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    SettingsField::Options address;
    address.label = QStringLiteral("Adresse du restaurant");
    m_deliveryAddress = new SettingsField(address);
    column->addWidget(m_deliveryAddress);
    column->addSpacing(px(8));
    m_deliveryNote = p4vSettingsNote(QString());
    column->addWidget(m_deliveryNote);
    column->addSpacing(px(8));
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("deliveryZones"));
    m_zoneRows = new QVBoxLayout(rows);
    m_zoneRows->setContentsMargins(0, 0, 0, 0);
    m_zoneRows->setSpacing(0);
    column->addWidget(rows);
    column->addSpacing(px(10));
    // The data is gathered inside the tap handler, so it holds the address and zones as they stand
    // at that moment, not as they were when the card was built.
    column->addWidget(saveButton([this] { startSave(QStringLiteral("delivery"), deliveryData()); }));
    return new SettingsSectionCard(QStringLiteral("Frais de livraison"), body,
                                   settingsAddButton([this] { addDeliveryZone(); }));
}

// The initial text goes in through the options and later edits come out through onEdit. The
// keyboard type is only a hint to the input method; the formatters are what restrict the typed
// text.
QWidget *SettingsBusinessTab::deliveryZoneField(const QString &label, std::function<void(const QString &)> onEdit,
                                                const QString &text, Qt::InputMethodHints keyboardType,
                                                P4VTextInputFormatters inputFormatters)
{
    SettingsField::Options options;
    options.label = label;
    options.text = text;
    options.keyboard = keyboardType;
    options.formatters = std::move(inputFormatters);
    options.onChanged = std::move(onEdit);
    return new SettingsField(options);
}

void SettingsBusinessTab::rebuildZoneRows()
{
    // The zone list is the only holder of the values: the rows are made again from it.
    while (QLayoutItem *item = m_zoneRows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deleted later: a row's own delete button is what runs this.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout item but not its widget, so the two are released
        // separately: the item at once, the widget through deleteLater().
        delete item;
    }
    for (int index = 0; index < int(m_zones.size()); ++index) {
        const settings::DeliveryZone &zone = m_zones[std::size_t(index)];
        auto *block = new QWidget;
        block->setObjectName(QStringLiteral("deliveryZoneRow"));
        auto *blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, px(8), 0, 0);
        blockLayout->setSpacing(0);
        // Makes the change handler of one text member of one zone. The index is checked on each
        // edit because a field of an old row can outlive its zone until it is deleted: with three
        // zones cut to two, an edit from old index 2 is dropped instead of writing past the end.
        const auto edit = [this, index](QString settings::DeliveryZone::*member) {
            return [this, index, member](const QString &text) {
                if (index < int(m_zones.size()))
                    m_zones[std::size_t(index)].*member = text;
            };
        };

        // Name and delay share the width 4 to 2, so the name gets two thirds of it. The delay
        // takes digits only and at most three, hence 999 at most.
        QHBoxLayout *first = settings::shareRow(
            {deliveryZoneField(QStringLiteral("Nom"), edit(&settings::DeliveryZone::label), zone.label),
             deliveryZoneField(QString::fromUtf16(u"Délai"), edit(&settings::DeliveryZone::eta), zone.eta, Qt::ImhDigitsOnly,
                               {p4vDigitsOnlyFormatter(), p4vLengthLimitFormatter(3)})},
            6, {4, 2}, Qt::AlignBottom);
        auto *remove = new QWidget;
        auto *removeLayout = new QVBoxLayout(remove);
        removeLayout->setContentsMargins(0, 0, 0, px(2));
        // The index is fixed when the row is made. After zone 0 of three is removed, the former
        // zone 1 sits at 0, which is why the rows are made anew.
        removeLayout->addWidget(new ZoneDeleteButton([this, index] { removeDeliveryZone(index); }));
        first->addWidget(remove, 0, Qt::AlignBottom);
        blockLayout->addLayout(first);
        blockLayout->addSpacing(px(6));

        const P4VTextInputFormatters amount{p4vDecimalCharactersFormatter()};
        blockLayout->addLayout(settings::shareRow(
            {deliveryZoneField(QStringLiteral("De km"), edit(&settings::DeliveryZone::kmFrom), zone.kmFrom,
                               Qt::ImhFormattedNumbersOnly, amount),
             deliveryZoneField(QString::fromUtf16(u"À km"), edit(&settings::DeliveryZone::kmTo), zone.kmTo,
                               Qt::ImhFormattedNumbersOnly, amount),
             deliveryZoneField(QStringLiteral("Frais"), edit(&settings::DeliveryZone::fee), zone.fee,
                               Qt::ImhFormattedNumbersOnly, amount)},
            6));
        blockLayout->addSpacing(px(8));
        blockLayout->addWidget(new ZoneRule);
        m_zoneRows->addWidget(block);
    }
}
