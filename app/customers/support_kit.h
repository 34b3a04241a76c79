#pragma once
// The small "Assistance" kit of the tickets tab, the conversation and the help centre: card,
// header, column label, ticket title, badge, select field, responsive grid, plus the text fields
// and buttons of their forms. The controls are stateless: they show what they are given and
// report taps through their callbacks.

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "api/support_records.h"
#include "core/buttons.h"
#include "core/cards.h"
#include "core/icons.h"

class PageTitle;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace p4v::support {
// Muted text: the theme's on-surface-variant, else its on-surface.
QColor muted();
QLabel *label(const QString &text, double size, const QColor &color, QWidget *parent = nullptr);
} // namespace p4v::support

// `_AssistanceCard`: a surface card (radius 18, thin divider border), the child inset by 14.
class AssistanceCard : public P4VCard {
    Q_OBJECT
public:
    explicit AssistanceCard(QWidget *child, int span = 1, QWidget *parent = nullptr);
    int span() const { return m_span; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_span;
};

// `_AssistanceCardHeader`: the title and a muted subtitle on one row over a 2 px rule.
class AssistanceCardHeader : public QWidget {
    Q_OBJECT
public:
    AssistanceCardHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    void setSubtitle(const QString &subtitle);
    QString subtitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_subtitle = nullptr;
};

// `_AssistanceColumnLabel`: a 12 px muted column head.
QLabel *assistanceColumnLabel(const QString &text, QWidget *parent = nullptr);

// `_AssistanceTicketTitle`: the subject, and under it the code, " • " and the last activity.
class AssistanceTicketTitle : public QWidget {
    Q_OBJECT
public:
    explicit AssistanceTicketTitle(const P4VSupportTicket &ticket, QWidget *parent = nullptr);
};

// `_AssistanceBadge`: a pill tinted with the colour, the label on one line.
class AssistanceBadge : public QWidget {
    Q_OBJECT
public:
    AssistanceBadge(const QString &label, const QColor &color, const QColor &tint, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_color;
    QColor m_tint;
};
// A badge of the colour with the tint at 0.12 opacity, as the pages pass it.
AssistanceBadge *assistanceBadge(const QString &label, const QColor &color, QWidget *parent = nullptr);

// `_AssistanceSelectField`: a labelled field showing the value with a chevron; a tap calls onTap.
class AssistanceSelectField : public P4VPaintedButton {
    Q_OBJECT
public:
    AssistanceSelectField(const QString &label, const QString &value, std::function<void()> onTap,
                          QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QString value() const { return text(); }
    void setValue(const QString &value);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
};

// The form buttons: outlined with an icon (the image picker) or filled (the submit); 48 high.
class AssistanceButton : public P4VPaintedButton {
    Q_OBJECT
public:
    AssistanceButton(const QString &label, bool filled, std::optional<P4VGlyph> icon, std::function<void()> onTap,
                     QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool acceptsTaps() const override { return hasOnTap() && isEnabled(); }
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_filled;
    std::optional<P4VGlyph> m_icon;
};

// A labelled one-line field; icon: shown at its end.
QLineEdit *assistanceLineEdit(const QString &hint, QWidget *parent = nullptr);
QWidget *assistanceField(const QString &label, QWidget *input, QWidget *parent = nullptr);
// A multi-line field of 4 to 6 visible lines.
QPlainTextEdit *assistanceTextArea(const QString &hint, QWidget *parent = nullptr);

// `_AssistanceResponsiveGrid`: one, two or three columns by the width (see p4v::support::gridPlan).
class AssistanceGridLayout : public QLayout {
public:
    explicit AssistanceGridLayout(QWidget *parent = nullptr);
    ~AssistanceGridLayout() override;
    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    int place(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> m_items;
};

class AssistanceResponsiveGrid : public QWidget {
    Q_OBJECT
public:
    explicit AssistanceResponsiveGrid(const QList<AssistanceCard *> &children, QWidget *parent = nullptr);
};

// `p4vOpenAssistanceSelect`: the modal select with the entries in order, current marked; a
// choice (even the current one) calls onSelected; a dismissal changes nothing.
QCoro::Task<> p4vOpenAssistanceSelect(QWidget *context, std::function<void(QString)> onSelected, P4VLabelMap items,
                                      QString current);

// Picks an image file (the gallery, quality 85); none when the person gave up; throws on failure.
using P4VSupportPickImage = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;

// Empties a layout; its widgets go at the next turn of the event loop.
void p4vClearSupportLayout(QLayout *layout);
// Runs the picker: the chosen file, or none when the person gave up or the pick failed (the
// failure is told with "Impossible d'ajouter l'image.").
QCoro::Task<std::optional<QString>> p4vPickSupportImage(QWidget *context, P4VSupportPickImage pick);
