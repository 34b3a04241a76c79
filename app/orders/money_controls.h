#pragma once
// The entry controls of the order dialogs: the cart keypad, the choice grid and its cards, the
// red badge, the cash-given fields and the dark footer button. They keep no state of their own:
// each edits the controller or calls the callbacks it is given.

#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QRegularExpression>
#include <QWidget>

#include "core/icons.h"
#include "orders/order_display_widgets.h"
#include "orders/text_controller.h"

class QLabel;
class SolidSiteBtn;
class WhiteField;

// ---- `_CartMoneyKeypad`

class CartMoneyKeypad : public QWidget {
    Q_OBJECT
public:
    struct Options {
        P4VTextController *controller = nullptr;
        std::function<void(const QString &text)> onChanged;
        std::function<void()> onSubmit; // the phone layout's "submit" key
        bool enabled = true;
        bool replaceSelection = false;
        std::optional<QRegularExpression> pattern; // money layout; none: the money draft
        bool phoneLayout = false;
    };
    explicit CartMoneyKeypad(Options options, QWidget *parent = nullptr);

    // The keys in reading order: "1"…"9", "0", ".", "x" (money) or "backspace", "submit" (phone).
    static QStringList keyNames(bool phoneLayout);
    QList<QWidget *> keys() const { return m_keys; }
    QWidget *key(const QString &name) const;
    // What a tap on a key does.
    void press(const QString &key);
    bool isKeypadEnabled() const { return m_options.enabled; }

private:
    Options m_options;
    QList<QWidget *> m_keys;
};

// ---- `_ModalSelectCard`

class ModalSelectCard : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        std::optional<P4VGlyph> icon;
        bool selected = false;
        std::function<void()> onTap;
        double radius = 12;
        double minHeight = 74;
        QColor unselectedBackground = QColor::fromRgba(0xFFE6E6E7);
        QColor unselectedText = QColor::fromRgba(0xFF06070B);
    };
    explicit ModalSelectCard(Options options, QWidget *parent = nullptr);

    const Options &options() const { return m_options; }
    bool isSelected() const { return m_options.selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont labelFont() const;
    int contentHeight(int width) const;
    Options m_options;
    bool m_pressed = false;
};

// ---- `_CheckoutChoices`

struct P4VCheckoutChoice {
    QString key;
    QString label;
    std::optional<P4VGlyph> icon;
};

class CheckoutChoices : public QWidget {
    Q_OBJECT
public:
    CheckoutChoices(QList<P4VCheckoutChoice> choices, int perRow, const QString &selectedKey,
                    std::function<void(const QString &key)> onSelected = {}, QWidget *parent = nullptr);
    QList<ModalSelectCard *> cards() const { return m_cards; }

private:
    QList<ModalSelectCard *> m_cards;
};

// ---- `_ModalBadge`

class ModalBadge : public OrderTextBand {
    Q_OBJECT
public:
    explicit ModalBadge(const QString &text, QWidget *parent = nullptr);
};

// ---- `_CashTenderFields`

class CashTenderFields : public QWidget {
    Q_OBJECT
public:
    CashTenderFields(P4VTextController *cashGiven, std::function<void(const QString &text)> onChanged,
                     const QString &changeText, bool enabled, QWidget *parent = nullptr);
    // A controller holding the amount with two decimals, all selected: the first key replaces it.
    static P4VTextController *controllerWithAmount(double amount, QObject *parent = nullptr);

    WhiteField *field() const { return m_field; }
    CartMoneyKeypad *keypad() const { return m_keypad; }
    ModalBadge *changeBadge() const { return m_badge; }

private:
    WhiteField *m_field;
    CartMoneyKeypad *m_keypad;
    ModalBadge *m_badge;
};

// ---- `_orderModalPrimaryFooter`

// The footer row of an order dialog: one full-width dark button.
SolidSiteBtn *orderModalPrimaryFooter(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
