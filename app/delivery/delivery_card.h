#pragma once
// The card of one delivery on the delivery list: a header on the tone's tint (where the order
// comes from, its reference and customer, the elapsed time), the unpaid banner, the lines with
// their prepared marks, the total, address, phone and instructions, and the driver's buttons.
// Its content is rebuilt only when what it shows changes; the clock alone moves every second.

#include <cstdint>
#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "core/cards.h"
#include "delivery/delivery_list_rules.h"

class QLabel;

// What the card's buttons and lines ask of the page (with the order the card shows).
struct DeliveryCardActions {
    std::function<void(p4v::delivery::ControlKind kind, const Order &order)> control;
    std::function<void(const Order &order, const OrderLineItem &line)> toggleLine;
};

class DeliveryCard : public P4VCard {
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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    QWidget *buildHeader();
    QWidget *buildLine(const p4v::delivery::CardLine &line, const OrderLineItem &item);
    QWidget *buildBody();
    QWidget *buildActions();
    QColor tone() const;
    QColor toneBg() const;

    Order m_order;
    p4v::delivery::CardModel m_model;
    QString m_clockText;
    std::shared_ptr<const DeliveryCardActions> m_actions;
    QPointer<QWidget> m_header;
    QLabel *m_clock = nullptr;
    int m_builds = 0;
};

// The cards in rows of equal cells, 10 px apart; each row as high as its tallest card, which
// stretches the others; cells after the last card stay empty.
class DeliveryGrid : public QWidget {
    Q_OBJECT
public:
    explicit DeliveryGrid(QWidget *parent = nullptr);
    void setCards(const QList<QWidget *> &cards, int columns);
    int columns() const { return m_columns; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Where each card sits (tests).
    QList<QRect> cellGeometries() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    QList<int> rowHeights(int width) const;

    QList<QPointer<QWidget>> m_cards;
    int m_columns = 1;
};
