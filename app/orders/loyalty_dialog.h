#pragma once
// The "Remise" dialog of the order page: the loyalty rewards of the linked customer (a tap adds
// the reward's article as a gift, after its options when it has some) and a manual discount on
// the whole order or on one article. Also the removal of a discount line swiped away in the cart.
// The server computes points, rewards and amounts; the dialog sends the choice and the page
// applies the order that comes back.

#include <cstdint>
#include <functional>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "api/loyalty.h"
#include "api/order.h"
#include "core/buttons.h"
#include "core/site_dialog.h"

class CartMoneyKeypad;
class CheckoutChoices;
class OrderLayoutLabPage;
class P4VTextController;

// `_OrderLoyaltyRewardButton`: a grey tile with the article's picture, name and points; a reward
// that is not affordable is darkened under a lock and ignores taps.
class OrderLoyaltyRewardButton : public P4VPaintedButton {
    Q_OBJECT
    Q_PROPERTY(bool locked READ isLocked)
public:
    OrderLoyaltyRewardButton(P4VLoyaltyReward reward, std::function<void()> onTap, QWidget *parent = nullptr);
    const P4VLoyaltyReward &reward() const { return m_reward; }
    bool isLocked() const { return !m_reward.affordable; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    P4VLoyaltyReward m_reward;
    QWidget *m_image = nullptr;
    class QLabel *m_name = nullptr;
    class QLabel *m_points = nullptr;
};

// The rewards in one column (exactly one reward) or two, 8 px apart both ways.
class LoyaltyRewardGrid : public QWidget {
    Q_OBJECT
public:
    explicit LoyaltyRewardGrid(QList<OrderLoyaltyRewardButton *> tiles, QWidget *parent = nullptr);
    int columns() const { return m_tiles.size() == 1 ? 1 : 2; }
    QList<OrderLoyaltyRewardButton *> tiles() const { return m_tiles; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<OrderLoyaltyRewardButton *> m_tiles;
};

// `_CheckoutDiscountFields`: the type, the scope, the article (scope "product" only), the value
// field and the money keypad; every part disabled while saving.
class CheckoutDiscountFields : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString type;
        QString scope;
        std::int64_t articleId = 0;
        QList<OrderLineItem> cartLines;
        P4VTextController *valueController = nullptr;
        bool enabled = true;
        std::function<void(const QString &)> onTypeChanged;
        std::function<void(const QString &)> onScopeChanged;
        std::function<void(std::int64_t)> onArticleChanged;
    };
    explicit CheckoutDiscountFields(Options options, QWidget *parent = nullptr);

    CheckoutChoices *typeChoices() const { return m_type; }
    CheckoutChoices *scopeChoices() const { return m_scope; }
    ModalDropdownField *articlePicker() const { return m_article; }
    WhiteField *valueField() const { return m_value; }
    CartMoneyKeypad *keypad() const { return m_keypad; }

private:
    CheckoutChoices *m_type = nullptr;
    CheckoutChoices *m_scope = nullptr;
    ModalDropdownField *m_article = nullptr;
    WhiteField *m_value = nullptr;
    CartMoneyKeypad *m_keypad = nullptr;
};

class OrderLoyaltyDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    OrderLoyaltyDialog(QPointer<OrderLayoutLabPage> page, P4VOrderLoyaltyData data, QWidget *parent = nullptr);

    const P4VOrderLoyaltyData &data() const { return m_data; }
    QString discountType() const { return m_type; }
    QString scope() const { return m_scope; }
    std::int64_t articleId() const { return m_articleId; }
    bool saving() const { return m_saving; }
    void setDiscountType(const QString &type);
    void setScope(const QString &scope);
    void setArticleId(std::int64_t articleId);

    P4VTextController *valueController() const { return m_value; }
    LoyaltyRewardGrid *rewardGrid() const { return m_grid; }
    CheckoutDiscountFields *discountFields() const { return m_fields; }
    SolidSiteBtn *footerButton() const { return m_footer; }
    // The points pill's text ("120 pts"), empty without a linked customer.
    QString pointsText() const;

    // The footer button.
    QCoro::Task<> saveDiscount();
    // A reward tap.
    QCoro::Task<> redeem(P4VLoyaltyReward reward);

private:
    void setSaving(bool saving);
    void rebuildFields();
    void closeIfShown();
    // The answer of a discount or a reward: applied to the page (which may outlive the dialog),
    // the dialog closed when still shown, then its message, else fallback, in the success tone.
    static void applyAnswer(const QPointer<OrderLayoutLabPage> &page, const QPointer<OrderLoyaltyDialog> &dialog,
                            const P4VOrderLoyaltyData &data, const QString &fallback);
    // A refused or cancelled action: saving off, the refusal (none when empty) in the danger tone.
    static void endRefused(const QPointer<OrderLayoutLabPage> &page, const QPointer<OrderLoyaltyDialog> &dialog,
                           const QString &refusal);

    QPointer<OrderLayoutLabPage> m_page;
    P4VOrderLoyaltyData m_data;
    P4VTextController *m_value = nullptr;
    QString m_type;
    QString m_scope;
    std::int64_t m_articleId = 0;
    bool m_saving = false;
    QWidget *m_fieldsBox = nullptr;
    CheckoutDiscountFields *m_fields = nullptr;
    LoyaltyRewardGrid *m_grid = nullptr;
    SolidSiteBtn *m_footer = nullptr;
};

// `_openLoyaltyModal`: loads the order's loyalty data, applies it, then shows the dialog;
// completes once it has closed.
QCoro::Task<> p4vOpenLoyaltyModal(QPointer<OrderLayoutLabPage> page);
// `_removeOrderDiscount`: under the page's cart-mutation flag; always false (the row leaves with
// the order the server sends back).
QCoro::Task<bool> p4vRemoveOrderDiscount(QPointer<OrderLayoutLabPage> page, OrderDiscountLine line);
