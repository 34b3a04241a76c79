#pragma once
// The revenue chart card of the home page: the period's revenue, one bar per point of the
// server's series against the profitability line, the dashed comparison line, a tick under each
// bar, a tooltip per bar, and the period menu. Painted with QPainter; the geometry comes from
// chart_rules.h. The card lives as long as the page and animates its bars between results.

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include "api/dashboard_records.h"
#include "core/cards.h"
#include "dashboard/chart_rules.h"

class DashboardButton;
class DashboardText;
class QVariantAnimation;

// The dashed comparison line over the bar field ("dashboard-comparison-curve"); repaints only when
// its values, its scale or its colour change.
class DashboardComparisonPainter : public QWidget {
    Q_OBJECT
public:
    explicit DashboardComparisonPainter(QWidget *parent = nullptr);
    void setValues(std::vector<std::optional<double>> values, double scaleMax);
    const std::vector<std::optional<double>> &values() const { return m_values; }
    int paintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<std::optional<double>> m_values;
    double m_scaleMax = 1;
    QColor m_paintedColor;
    int m_paints = 0;
};

// The bars, their tracks and tooltips, the threshold line and the comparison line.
class DashboardBarField : public QWidget {
    Q_OBJECT
public:
    explicit DashboardBarField(QWidget *parent = nullptr);
    void setChart(const P4VDashboardChart &chart);

    int barCount() const { return int(m_bars.size()); }
    // The bar's value rectangle as drawn now (empty for a future bar), in field pixels.
    QRectF valueRect(int index) const;
    QRectF trackRect(int index) const;
    QColor barColor(int index) const;
    QString toolTipAt(const QPoint &position) const;
    bool animating() const;
    DashboardComparisonPainter *comparison() const { return m_comparison; }
    QWidget *thresholdLine() const { return m_threshold; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Bar {
        P4VDashboardChartBar data;
        double fromRatio = 0; // value / scale, before the floor of 3 px
        double toRatio = 0;
        DashboardBarTone fromTone = DashboardBarTone::primary;
        DashboardBarTone toTone = DashboardBarTone::primary;
    };
    double ratioNow(const Bar &bar) const;
    QColor colorNow(const Bar &bar) const;
    int indexAt(const QPoint &position) const;
    void placeOverlays();

    std::vector<Bar> m_bars;
    double m_scaleMax = 1;
    double m_base = 500;
    double m_progress = 1;
    QVariantAnimation *m_animation = nullptr;
    QWidget *m_threshold = nullptr;
    DashboardComparisonPainter *m_comparison = nullptr;
};

// The period button and its drop-down menu.
class DashboardPeriodMenu : public QWidget {
    Q_OBJECT
public:
    DashboardPeriodMenu(std::function<void(const QString &key)> onSelected, QWidget *parent = nullptr);
    void setSelected(const QString &key);
    QString selected() const { return m_selected; }
    DashboardButton *button() const { return m_button; }
    // The open menu, null while closed.
    QWidget *menu() const { return m_menu; }
    void toggleMenu();
    // Width of the menu in logical pixels: the widest label, rounded up, plus 26.
    double menuWidth() const;

    QSize sizeHint() const override;

private:
    void buildButton();
    QFont entryFont() const;
    std::function<void(const QString &key)> m_onSelected;
    QString m_selected;
    DashboardButton *m_button = nullptr;
    QPointer<QFrame> m_menu;
};

class DashboardChartCard : public P4VCard {
    Q_OBJECT
public:
    explicit DashboardChartCard(std::function<void(const QString &key)> onPeriod, QWidget *parent = nullptr);
    void setChart(const P4VDashboardChart &chart);
    // Bounded: the chart fills the height the card is given (the wide row); else it has its own.
    void setBoundedHeight(bool bounded);

    DashboardBarField *barField() const { return m_field; }
    DashboardPeriodMenu *periodMenu() const { return m_menu; }
    QString amountText() const;
    bool showsNoData() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applySizes();
    DashboardText *m_title = nullptr;
    DashboardText *m_amount = nullptr;
    DashboardText *m_comparisonLabel = nullptr;
    DashboardPeriodMenu *m_menu = nullptr;
    QWidget *m_right = nullptr;
    QWidget *m_area = nullptr;
    DashboardBarField *m_field = nullptr;
    QWidget *m_ticks = nullptr;
    DashboardText *m_noData = nullptr;
    bool m_bounded = false;
};
