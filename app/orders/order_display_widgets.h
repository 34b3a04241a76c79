#pragma once
// The small pieces every order screen shows: the status pill and the full-width banner under a
// card (and the source tile, in order_source_visual.h).

#include <cstdint>
#include <optional>

#include <QColor>
#include <QWidget>

#include "core/comparison_badge.h"

class QLabel;

// `_OrderStatusBadge`: the status label in its colour, one line cut with an ellipsis.
class OrderStatusBadge : public ComparisonBadge {
    Q_OBJECT
public:
    OrderStatusBadge(std::int64_t statusCode, const QString &orderType, bool compact = false,
                     std::optional<double> maxWidth = std::nullopt, double fontSizeOffset = 0,
                     QWidget *parent = nullptr);

    QColor color() const override;
    double fontSize() const override;

protected:
    std::optional<double> maximumBadgeWidth() const override;

private:
    bool m_themeMuted;
    QColor m_color;
    std::optional<double> m_maxWidth;
    double m_fontSizeOffset;
};

// A box of colour holding one centred, wrapped line of plain text: the banner and the red badge.
class OrderTextBand : public QWidget {
    Q_OBJECT
public:
    struct Style {
        QColor background;
        double radius = 0;
        QMargins padding; // logical pixels
        double fontSize = 14;
        int weight = 400;
        QColor textColor;
    };
    OrderTextBand(const QString &text, const Style &style, QWidget *parent = nullptr);
    QLabel *label() const { return m_label; }
    QString text() const;
    void setText(const QString &text);
    QColor background() const { return m_style.background; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    QLabel *m_label;
};

// `_OrderScreenBanner`: a full-width band of colour with a centred text; "COMMANDE NON PAYÉE"
// white and heavier, anything else in ink.
class OrderScreenBanner : public OrderTextBand {
    Q_OBJECT
public:
    OrderScreenBanner(const QString &text, const QColor &background, QWidget *parent = nullptr);
};
