#pragma once
// `_ComparisonBadge`: a tinted pill with a short text and an optional icon (trends, statuses).

#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "core/display_scale.h"
#include "core/icons.h"

// The colour of a statistic's trend class: "up" green, "down" red, anything else the muted ink
// (the class trimmed, any case). The dashboard and the orders list share it.
QColor p4vTrendColor(const QString &trendClass);

class ComparisonBadge : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString text;
        QColor color;           // text and icon; the pill is this colour at 10 %
        bool compact = false;   // insets 5 x 1.5 instead of 7 x 2
        double fontSize = 13;   // logical pixels
        std::optional<P4VGlyph> icon;
        bool trailingIcon = false;
        std::optional<P4VTextScaler> textScaler; // none: the window's
        bool singleLine = false; // one line cut with an ellipsis, else wrapped
    };
    explicit ComparisonBadge(Options options, QWidget *parent = nullptr);

    // The trend badge of statistic cards: compact at 11 on desktop, a leading "↑" or "↓" drawn
    // as an arrow icon.
    static ComparisonBadge *trend(QWidget *context, const QString &text, const QColor &color, QWidget *parent = nullptr);

    QString text() const { return m_options.text; }
    // A new text and colour in place (live figures).
    void setTextAndColor(const QString &text, const QColor &color);
    const std::optional<P4VGlyph> &icon() const { return m_options.icon; }
    bool isCompact() const { return m_options.compact; }
    bool isSingleLine() const { return m_options.singleLine; }
    // What is drawn (subclasses may follow the window and the theme).
    virtual QColor color() const { return m_options.color; }
    virtual double fontSize() const { return m_options.fontSize; }
    QFont textFont() const;
    // The text as drawn at the current width (elided when single-line).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return !m_options.singleLine; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // The widest the badge may be, in logical pixels; none: unbounded.
    virtual std::optional<double> maximumBadgeWidth() const { return std::nullopt; }

private:
    QMarginsF insets() const;
    double iconExtent() const; // icon and its gap, window pixels
    double textWidthFor(int badgeWidth) const;
    QSizeF textSize(double availableWidth) const;

    Options m_options;
};
