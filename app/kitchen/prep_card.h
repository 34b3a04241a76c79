#pragma once
// The cards of the preparation page and their parts: `_PrepActionButton`,
// `_PrepMiniActionButton`, the delay stepper of a card waiting for acceptance, the pulsing
// highlight of a changed line (`_PreparationLineFade`), one card, and the grid that lays the
// cards in rows of equal cells.

#include <cstdint>
#include <functional>
#include <memory>

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "core/buttons.h"
#include "core/cards.h"
#include "kitchen/prep_card_parts.h"
#include "kitchen/preparation_rules.h"

class QLabel;
class QVariantAnimation;
class QVBoxLayout;

// The frame both card buttons share: a 1.5 px border in its colour, radius 8, 44 high (40 on a
// phone); a spinner in the colour and no tap while busy.
class PrepFrameButton : public P4VPaintedButton {
    Q_OBJECT
public:
    QColor color() const { return m_color; }
    QSize minimumSizeHint() const override;

protected:
    PrepFrameButton(const QColor &color, bool busy, std::function<void()> onTap, QWidget *parent);
    bool acceptsTaps() const override { return hasOnTap() && !isBusy(); }
    // The frame (and the press tint); the spinner's side when busy, else 0.
    double paintFrame(QPainter &painter);
    double frameHeight() const;

private:
    QColor m_color;
};

// `_PrepActionButton`: the frame with its label on one line, with an ellipsis, all centred.
class PrepActionButton : public PrepFrameButton {
    Q_OBJECT
public:
    PrepActionButton(const QString &label, const QColor &color, bool busy, std::function<void()> onTap,
                     QWidget *parent = nullptr);
    // With an icon before the label (the spinner takes its place while busy).
    PrepActionButton(char32_t icon, const QString &label, const QColor &color, bool busy, std::function<void()> onTap,
                     QWidget *parent = nullptr);
    QString label() const { return m_label; }
    char32_t icon() const { return m_icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double iconSide() const;

    char32_t m_icon = 0;
    QString m_label;
};

// `_PrepMiniActionButton`: the frame filling its cell, with an icon.
class PrepMiniActionButton : public PrepFrameButton {
    Q_OBJECT
public:
    PrepMiniActionButton(char32_t icon, const QColor &color, bool busy, std::function<void()> onTap,
                         QWidget *parent = nullptr);
    char32_t icon() const { return m_icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
};

// The stepper of a card waiting for acceptance: "−" (U+2212), "N min", "+".
class PrepDelayStepper : public QWidget {
    Q_OBJECT
public:
    PrepDelayStepper(int minutes, const QColor &color, bool enabled, std::function<void(int step)> onStep,
                     QWidget *parent = nullptr);
    int minutes() const { return m_minutes; }
    // A tap on "−" (-5) or "+" (+5), as the stepper's own parts would take it.
    void step(int step);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_minutes;
    QColor m_color;
    bool m_active;
    std::function<void(int)> m_onStep;
};

// `_PreparationLineFade`: the line over a box of its colour whose opacity runs from 0.2 to 0.5
// and back (900 ms each way) for as long as it is shown. started: when this change was first
// shown (milliseconds since the epoch), so the pulse goes on across rebuilds.
class PreparationLineFade : public QWidget {
    Q_OBJECT
public:
    PreparationLineFade(const QColor &color, QWidget *child, std::int64_t changeId, qint64 started,
                        QWidget *parent = nullptr);
    std::int64_t changeId() const { return m_changeId; }
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    std::int64_t m_changeId;
    double m_opacity = 0.2;
    QVariantAnimation *m_controller = nullptr;
};

// What a card's controls ask of the page.
struct PrepCardActions {
    std::function<void(kitchen::PrepControlKind kind, const Order &order)> control;
    std::function<void(const Order &order, const OrderLineItem &line)> toggleLine;
    std::function<void(const Order &order, int step)> delayStep;
    // When a change was first shown (milliseconds since the epoch).
    std::function<qint64(std::int64_t changeId)> fadeStart;
};

// One order's card. setModel rebuilds it only when what it shows changed; the clock alone
// changes every second.
class PrepCard : public PrepToneCard {
    Q_OBJECT
public:
    PrepCard(const kitchen::PrepCardModel &model, std::shared_ptr<const PrepCardActions> actions,
             QWidget *parent = nullptr);
    void setModel(const kitchen::PrepCardModel &model);
    const kitchen::PrepCardModel &model() const { return m_model; }
    QString clockText() const;
    // How many times the card's content was built (a clock tick builds nothing).
    int builds() const { return m_builds; }

private:
    void build();
    QWidget *buildHeader();
    QWidget *buildLine(const kitchen::PrepLine &line);
    QWidget *buildFooter();
    QWidget *buildActionRow();

    kitchen::PrepCardModel m_model;
    std::shared_ptr<const PrepCardActions> m_actions;
    QLabel *m_clock = nullptr;
    int m_builds = 0;
};

// The cards in rows of `columns` equal cells with small gaps; each row as high as its tallest
// card, which stretches the others; cells past the last card stay empty.
class PrepGrid : public QWidget {
    Q_OBJECT
public:
    explicit PrepGrid(QWidget *parent = nullptr);
    void setCards(const QList<QWidget *> &cards, int columns);
    int columns() const { return m_columns; }
    const QList<QPointer<QWidget>> &cards() const { return m_cards; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    // Card heights of each row for a width.
    QList<int> rowHeights(int width) const;

    QList<QPointer<QWidget>> m_cards;
    int m_columns = 1;
};
