#pragma once
// The small kit of the customers, customer record and loyalty pages: card, section header, text
// field, product picker and buttons. The controls hold only what their caller gives them and
// report through their callbacks; none calls the server. Sizes are logical pixels.

#include <cstdint>
#include <functional>
#include <optional>

#include <QList>
#include <QWidget>

#include "api/catalog.h"
#include "core/buttons.h"
#include "core/cards.h"
#include "core/dialogs.h"

class QLabel;
class QLineEdit;
class QValidator;
class PageTitle;

namespace p4v::crm {

// Colours of meaning in these pages.
QColor successGreen();
QColor dangerRed();
// Muted text: the theme's on-surface-variant, else its on-surface.
QColor mutedColor();
// A plain-text label of these pages (server or user text is never read as markup).
QLabel *crmLabel(const QString &text, double size, const QColor &color, QWidget *parent = nullptr);

} // namespace p4v::crm

// `_CrmCard`: the standard card holding its child at full width.
class CrmCard : public P4VCard {
    Q_OBJECT
public:
    explicit CrmCard(QWidget *child, QWidget *parent = nullptr);
};

// `_CrmHeader`: title, optional green subtitle and action on one row over a 2 px rule.
class CrmHeader : public QWidget {
    Q_OBJECT
public:
    CrmHeader(const QString &title, QWidget *action = nullptr, std::optional<QString> subtitle = std::nullopt,
              double bottomMargin = 0, QWidget *parent = nullptr);
    void setSubtitle(std::optional<QString> subtitle);
    QLabel *subtitleLabel() const { return m_subtitle; }
    PageTitle *title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PageTitle *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    double m_bottomMargin;
};

// `_CrmTextField`: a muted 12 px label over a 36 px filled field. onChanged runs on user edits
// only; text set by the program is no edit.
class CrmTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString text;
        bool numberKeyboard = false;
        QValidator *filter = nullptr; // owned by the field
        std::function<void(const QString &)> onChanged;
    };
    explicit CrmTextField(Options options, QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);

private:
    QLineEdit *m_edit = nullptr;
};

// The box of `_CrmSelect`: the shown product's name and a drop-down indicator.
class CrmSelectBox : public P4VPaintedButton {
    Q_OBJECT
public:
    explicit CrmSelectBox(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    void setOpenable(bool openable);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool acceptsTaps() const override { return hasOnTap() && m_openable; }
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_openable = false;
};

// `_CrmSelect`: a product picker. It shows the held product when the list has it, else the
// first product, else "Choisir un produit" (and then takes no tap); the caller's choice changes
// only through onChanged.
class CrmSelect : public QWidget {
    Q_OBJECT
public:
    CrmSelect(const QString &label, std::int64_t selectedId, QList<CatalogProduct> products,
              std::function<void(std::int64_t)> onChanged, QWidget *parent = nullptr);
    void setValue(std::int64_t selectedId, QList<CatalogProduct> products);
    std::optional<std::int64_t> effectiveValue() const;
    QString shownText() const;
    CrmSelectBox *box() const { return m_box; }
    // Opens the picker as a tap does; false when the control takes no tap.
    bool open();

private:
    QCoro::Task<> pick(std::int64_t current, std::vector<P4VModalSelectItem> items);

    std::int64_t m_selectedId = 0;
    QList<CatalogProduct> m_products;
    std::function<void(std::int64_t)> m_onChanged;
    CrmSelectBox *m_box = nullptr;
};

// `_CrmConfigButton`: the header action "Configurer".
CardHeaderAction *p4vCrmConfigButton(std::function<void()> onTap, QWidget *parent = nullptr);

// `_CrmIconButton`: an outlined 36 × 36 square; busy, it shows a spinner and takes no tap.
class CrmIconButton : public P4VPaintedButton {
    Q_OBJECT
public:
    CrmIconButton(P4VGlyph icon, std::function<void()> onPressed, QWidget *parent = nullptr);
    void setBusyState(bool busy);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool acceptsTaps() const override { return hasOnTap() && !isBusy(); }
    void paintEvent(QPaintEvent *event) override;

private:
    P4VGlyph m_icon;
};

// `_CrmSaveButton`: a filled box in the on-surface colour; every tap calls onTap.
class CrmSaveButton : public P4VPaintedButton {
    Q_OBJECT
public:
    CrmSaveButton(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
};

// `_CrmEmptyText`: 13 px muted text where a list of a card is empty.
QLabel *p4vCrmEmptyText(const QString &text, QWidget *parent = nullptr);
