#pragma once
// `_P4VCard` and the layout rules shared by the statistics cards.

#include <optional>

#include <QColor>
#include <QMarginsF>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// The standard card: a surface-coloured rounded box on a soft shadow. Sizes are logical pixels.
class P4VCard : public QWidget {
    Q_OBJECT
public:
    explicit P4VCard(QWidget *child = nullptr, QWidget *parent = nullptr);

    // Outer spacing around the card (default none, as the themes say).
    void setMargin(const QMarginsF &margin);
    // Fill colour; absent: the theme's surface.
    void setColor(std::optional<QColor> color);
    void setRadius(double radius);
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    QVBoxLayout *contentLayout() const { return m_layout; }

    QColor effectiveColor() const;
    // The rounded box inside the widget (outer spacing and shadow room removed), in widget pixels.
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyMargins();

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_child = nullptr;
    QMarginsF m_margin;
    std::optional<QColor> m_color;
    double m_radius = 12;
};

// Room a card keeps around its rounded box for its shadow (logical pixels): layouts that line
// cards up on a grid place the box, not the widget, on the grid.
QMarginsF p4vCardShadowRoom();

// Width of one slot of a responsive grid row whose percents add up to 100, with gaps between.
double p4vGridSlotWidth(double availableWidth, double gap, double percent);

// Statistics layout: tablet form on a mobile platform that is not phone-sized.
bool p4vUsesTabletStatsFor(bool mobilePlatform, bool phone);
// Subtitle size of statistics cards: 12 on tablets, 13 on phones or with desktop controls, else 16.
double p4vStatsSubtitleSizeFor(bool tabletStats, bool phone, bool desktopControls);
// The same for the window holding the widget (this program runs on a desktop platform).
bool p4vUsesTabletStats(const QWidget *context);
double p4vStatsSubtitleSize(const QWidget *context);

// A frameless vertical scroll area that paints no background of its own (its content's
// background is left to the content).
QScrollArea *p4vTransparentScrollArea(QWidget *parent = nullptr);
