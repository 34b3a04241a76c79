#pragma once
// The loyalty customer of the order page: the block under the cart (a telephone field with its
// keypad while no customer is linked; the customer's suggested products and the unlink button
// once one is), the loads of the order's loyalty data and how every loyalty answer is applied to
// the page's working copy. The server decides who the customer is and what is suggested.

#include <cstdint>
#include <functional>

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "api/catalog.h"
#include "api/loyalty.h"

class CartMoneyKeypad;
class OrderLayoutLabPage;
class P4VTextController;
class QAbstractButton;
class QLineEdit;

// `_applyOrderLoyaltyData`: an answer holding another order is ignored whole; else its order
// (completed from the page's copy, its mode normalised) is adopted and handed to the shell, and
// the suggestions are replaced. takeOrder false keeps the page's order (suggestions only).
void p4vApplyOrderLoyaltyData(OrderLayoutLabPage &page, const P4VOrderLoyaltyData &data, bool takeOrder = true);

// `_loadOrderLoyalty`: numbered; only the latest load is applied, and only its suggestions when
// the page's order changed while it ran. Failures are silent.
QCoro::Task<> p4vLoadOrderLoyalty(QPointer<OrderLayoutLabPage> page);
// `_connectLoyaltyCustomerFromPhone`: the phone field's number; a 404 opens the customer form
// prefilled with it, then loads again once the form closed.
QCoro::Task<> p4vConnectLoyaltyCustomerFromPhone(QPointer<OrderLayoutLabPage> page);
// `_disconnectLoyaltyCustomer`.
QCoro::Task<> p4vDisconnectLoyaltyCustomer(QPointer<OrderLayoutLabPage> page);

// `_CartPhoneField`: the number (at most 14 characters of `_cartPhoneDraft`), a search button,
// and the telephone keypad in a popup 6 px above the field while it is tapped. Enter, the search
// button and the keypad's confirm key all run the search.
class CartPhoneField : public QWidget {
    Q_OBJECT
public:
    CartPhoneField(P4VTextController *controller, std::function<QString(const QString &)> format,
                   QWidget *parent = nullptr);
    ~CartPhoneField() override;

    // None while a link runs: the search does nothing, the button and the confirm key are inactive.
    void setOnSearch(std::function<void()> onSearch);
    bool canSearch() const { return static_cast<bool>(m_onSearch); }

    QLineEdit *lineEdit() const { return m_edit; }
    QAbstractButton *searchButton() const { return m_searchButton; }
    // The keypad popup (created at its first opening), nullptr before.
    QWidget *popover() const { return m_popover; }
    CartMoneyKeypad *keypad() const { return m_keypad; }
    bool isPopoverShown() const;
    void showPopover();
    void hidePopover();
    // `_search`: hides the popover, takes the focus away, then calls the search.
    void search();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void formatText();

    P4VTextController *m_controller;
    std::function<QString(const QString &)> m_format;
    std::function<void()> m_onSearch;
    QLineEdit *m_edit = nullptr;
    QAbstractButton *m_searchButton = nullptr;
    QWidget *m_popover = nullptr;
    CartMoneyKeypad *m_keypad = nullptr;
};

// `_buildLoyaltyCartBlock`: follows the page, drawn again when what it shows changed.
class OrderLoyaltyCartBlock : public QWidget {
    Q_OBJECT
public:
    explicit OrderLoyaltyCartBlock(OrderLayoutLabPage &page, QWidget *parent = nullptr);

    bool showsLinkedCustomer() const { return m_linked; }
    // Unlinked: the phone field; nullptr once a customer is linked.
    CartPhoneField *phoneField() const { return m_phoneField; }
    // Linked: the suggestion tiles (two at most), the customer text (empty with suggestions) and
    // the unlink button.
    QList<QAbstractButton *> suggestionTiles() const { return m_tiles; }
    QString customerText() const { return m_customerText; }
    QAbstractButton *unlinkButton() const { return m_unlink; }

private:
    void follow();
    void rebuild();

    QPointer<OrderLayoutLabPage> m_page;
    QString m_key; // what the block was last drawn from
    bool m_linked = false;
    CartPhoneField *m_phoneField = nullptr;
    QWidget *m_row = nullptr;
    QList<QAbstractButton *> m_tiles;
    QString m_customerText;
    QAbstractButton *m_unlink = nullptr;
};

// Puts the loyalty block, its loads, the "Remise" dialog and the discount removal on the order page.
void p4vRegisterOrderLoyalty();
