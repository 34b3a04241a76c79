#pragma once
// The preparation cards' buttons, shared with the delivery cards: `_PrepActionButton` (an icon
// and a label) and `_PrepMiniActionButton` (an icon only), both outlined in their colour.

#include <functional>

#include <QColor>
#include <QString>

#include "core/buttons.h"

// The frame both buttons share: a 1.5 px border in its colour, radius 8, 44 high (40 on a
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
    double iconSize() const;

private:
    QColor m_color;
};

// `_PrepActionButton`: the frame with an optional icon and its label on one line, with an
// ellipsis, all centred; the spinner takes the icon's place while busy.
class PrepActionButton : public PrepFrameButton {
    Q_OBJECT
public:
    PrepActionButton(const QString &label, const QColor &color, bool busy, std::function<void()> onTap,
                     QWidget *parent = nullptr);
    PrepActionButton(char32_t icon, const QString &label, const QColor &color, bool busy, std::function<void()> onTap,
                     QWidget *parent = nullptr);
    QString label() const { return m_label; }
    char32_t icon() const { return m_icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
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
