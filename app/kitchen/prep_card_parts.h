#pragma once
// The parts a preparation card is made of, which the delivery list's cards share: a card framed
// in its colour whose header lies on the colour's tint, the header (where the order comes from,
// its reference and customer, the service mode, the customer's count of orders, the clock), the
// order lines with their prepared marks, and the note boxes.

#include <cstdint>
#include <functional>
#include <optional>

#include <QColor>
#include <QPointer>
#include <QString>

#include "core/cards.h"
#include "kitchen/preparation_rules.h"

class QLabel;

struct PrepHeaderLook {
    QString logoAsset;
    QString logoUrl;
    QString mode;
    QString type;
    QString reference;
    QString customerText;
    QString modeLabel;
    std::optional<std::int64_t> customerCount;
    QString clock;
    QColor color;
};

// A card with 12 px corners framed in its colour (1.5 px), whose header lies on the tint.
class PrepToneCard : public P4VCard {
    Q_OBJECT
public:
    explicit PrepToneCard(QWidget *parent = nullptr);
    void setTone(const QColor &color, const QColor &tint);
    void setHeader(QWidget *header);
    // Shows content in place of the card's former content.
    void replaceContent(QWidget *content);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QColor m_tint;
    QPointer<QWidget> m_header;
};

QColor prepTextColor();
QColor prepMutedColor();

// The header row. Its parts are named "<prefix>Header", "<prefix>CustomerCount" and
// "<prefix>Clock"; *clock receives the clock.
QWidget *prepCardHeader(const PrepHeaderLook &look, const QString &prefix, QLabel **clock, const QWidget *context);
// The note icon and a text, both in color, on a rounded box of background.
QWidget *prepNoteBox(const QString &note, const QColor &color, const QColor &background, const QString &name);
// One order line: the quantity in its box, the name, the options and the note; a tap runs onTap
// while the line takes taps. Named "<prefix>Line" (property "lineId"), its figure "<prefix>Quantity".
QWidget *prepLineRow(const kitchen::LineLook &line, const QColor &color, const QColor &background, std::function<void()> onTap,
                     const QString &prefix, const QWidget *context);
