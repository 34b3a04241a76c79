#pragma once
// The card of one delivery on the delivery list, made of the preparation card's parts: a header
// on the tone's tint (where the order comes from, its reference and customer, the elapsed time),
// the unpaid banner, the lines with their prepared marks, the total, address, phone and
// instructions, and the driver's buttons. Its content is rebuilt only when what it shows
// changes; the clock alone moves every second.

#include <cstdint>
#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "delivery/delivery_list_rules.h"
#include "kitchen/prep_card_parts.h"

class QLabel;

// What the card's buttons and lines ask of the page (with the order the card shows).
struct DeliveryCardActions {
    std::function<void(p4v::delivery::ControlKind kind, const Order &order)> control;
    std::function<void(const Order &order, const OrderLineItem &line)> toggleLine;
};

class DeliveryCard : public PrepToneCard {
    Q_OBJECT
public:
    DeliveryCard(const Order &shown, const p4v::delivery::CardModel &model, const QString &clock,
                 std::shared_ptr<const DeliveryCardActions> actions, QWidget *parent = nullptr);

    // A new look rebuilds the card; the same look with another clock only changes the badge.
    void setModel(const Order &shown, const p4v::delivery::CardModel &model, const QString &clock);
    const p4v::delivery::CardModel &model() const { return m_model; }
    const Order &order() const { return m_order; }
    QString clockText() const;
    // How many times the content was built (a clock tick builds nothing).
    int builds() const { return m_builds; }

private:
    void build();
    QWidget *buildLine(const p4v::delivery::CardLine &line, const OrderLineItem &item);
    QWidget *buildBody();
    QWidget *buildActions();
    QColor tone() const;
    QColor toneBg() const;

    Order m_order;
    p4v::delivery::CardModel m_model;
    QString m_clockText;
    std::shared_ptr<const DeliveryCardActions> m_actions;
    QLabel *m_clock = nullptr;
    int m_builds = 0;
};
