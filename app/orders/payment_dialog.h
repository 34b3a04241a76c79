#pragma once
// The payment and refund dialogs of the order page: a method among six, the whole amount or a
// typed part (or the quoted amount of the ticked cart lines), the cash handed over and its
// change; the refund of the whole order total or a part of it.

#include <cstdint>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "api/order.h"
#include "core/site_dialog.h"

class CashTenderFields;
class CartMoneyKeypad;
class CheckoutChoices;
class ModalSelectCard;
class OrderLayoutLabPage;
class P4VTextController;
class QLabel;
class QVBoxLayout;
class SolidSiteBtn;

// The quote of the ticked lines: their amount and the key the payment must carry.
struct P4VSelectedPaymentQuote {
    QList<std::int64_t> lineIds;
    double amount = 0;
    QString key;
};

// What the two dialogs share: the method grid, the full or partial choice and its keypad.
class OrderMoneyDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    QString method() const { return m_method; }
    bool partial() const { return m_partial; }
    void setMethod(const QString &method);
    void setPartial(bool partial);
    P4VTextController *partialController() const { return m_partialText; }
    WhiteField *partialField() const { return m_partialField; }
    CartMoneyKeypad *partialKeypad() const { return m_partialKeypad; }
    CheckoutChoices *methodChoices() const { return m_choices; }
    QList<ModalSelectCard *> amountCards() const { return m_amountCards; }
    SolidSiteBtn *submitButton() const { return m_submit; }
    const Order &openingOrder() const { return m_order; }

protected:
    OrderMoneyDialog(QPointer<OrderLayoutLabPage> page, Order order, const QString &title, QWidget *parent);
    // Builds the content again (a structural change); texts alone only refresh the figures.
    void rebuild();
    virtual void buildContent(QVBoxLayout *column) = 0;
    virtual void refreshFigures() = 0;
    // The method grid, the two amount cards (and the partial field and keypad when chosen).
    void addMethodGrid(QVBoxLayout *column, const QString &caption);
    void addAmountChoice(QVBoxLayout *column, const QString &caption, const QString &fullLabel, double minHeight,
                         const QString &fieldLabel, bool moneyFilter);
    void addSubmit(QVBoxLayout *column, std::function<void()> onTap);
    void closeIfTopmost();

    QPointer<OrderLayoutLabPage> m_page;
    Order m_order;
    QString m_method = QStringLiteral("card");
    bool m_partial = false;
    P4VTextController *m_partialText = nullptr;

private:
    QWidget *m_content = nullptr;
    CheckoutChoices *m_choices = nullptr;
    QList<ModalSelectCard *> m_amountCards;
    WhiteField *m_partialField = nullptr;
    CartMoneyKeypad *m_partialKeypad = nullptr;
    SolidSiteBtn *m_submit = nullptr;
};

class PaymentDialog : public OrderMoneyDialog {
    Q_OBJECT
public:
    PaymentDialog(QPointer<OrderLayoutLabPage> page, Order order, double amountDue,
                  std::optional<P4VSelectedPaymentQuote> quote, QWidget *parent = nullptr);

    double amountDue() const { return m_amountDue; }
    const std::optional<P4VSelectedPaymentQuote> &quote() const { return m_quote; }
    // The amount paid now, the cash given and the change, as the dialog shows them.
    double amount() const;
    double given() const;
    double change() const;
    QString changeText() const;
    P4VTextController *cashController() const { return m_cashText; }
    CashTenderFields *cashFields() const { return m_cash; }
    QLabel *selectionLabel() const { return m_selection; }

    // The "Payer" button.
    QCoro::Task<> pay();

protected:
    void buildContent(QVBoxLayout *column) override;
    void refreshFigures() override;

private:
    double m_amountDue;
    std::optional<P4VSelectedPaymentQuote> m_quote;
    P4VTextController *m_cashText = nullptr;
    CashTenderFields *m_cash = nullptr;
    QLabel *m_selection = nullptr;
};

class RefundDialog : public OrderMoneyDialog {
    Q_OBJECT
public:
    RefundDialog(QPointer<OrderLayoutLabPage> page, Order order, double orderTotal, QWidget *parent = nullptr);

    double orderTotal() const { return m_total; }
    double amount() const;
    bool refunding() const { return m_refunding; }
    // The "Rembourser" button; a second press while the first runs does nothing.
    QCoro::Task<> refund();

protected:
    void buildContent(QVBoxLayout *column) override;
    void refreshFigures() override;

private:
    double m_total;
    bool m_refunding = false;
};

// The "Payer" button of the order panel: the opening checks, the quote of the ticked lines, then
// the dialog; completes when it has closed.
QCoro::Task<> p4vOpenPaymentModal(OrderLayoutLabPage &page);
// The "Remboursement" action.
QCoro::Task<> p4vOpenRefundModal(OrderLayoutLabPage &page);
