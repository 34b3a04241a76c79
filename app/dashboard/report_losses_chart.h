#pragma once
// The "Pertes" chart of the reports page: the period's losses day by day beside the period before,
// painted over plain geometry (bars, gaps and the five-day labels are pure functions of the size).

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include "api/dashboard_records.h"

struct ReportLossesChart {
    bool usable = false;
    qsizetype days = 0;    // n: days of one period
    qsizetype current = 0; // c: index of the period's first amount
    double scaleMax = 0;
    double total = 0;       // the period's losses
    QList<double> amounts;
    QList<QDateTime> dayDates;

    // Usable when the losses are there, n ≥ 1, at least 2n amounts, as many days as amounts.
    static ReportLossesChart of(const ReportBreakdowns &breakdowns);

    struct Bar {
        qsizetype index = 0; // amount index
        double amount = 0;
        bool currentPeriod = false;
        QRectF rect;
        bool operator==(const Bar &) const = default;
    };
    struct Label {
        qsizetype dayIndex = 0;
        QRectF rect;
        bool operator==(const Label &) const = default;
    };
    // In a chart of that size: the bar area is the height less 24 px of labels.
    double gap(double width) const;
    QList<Bar> bars(const QSizeF &size) const;
    QList<Label> labels(const QSizeF &size) const;
    // A bar's height in an area of height h: at least 12 % with a loss, a 5 px stub without.
    static double barHeight(double amount, double scaleMax, double areaHeight);
    // "14/03/2025 · 12.50€"
    QString tooltip(qsizetype index) const;
};

class ReportLossesChartView : public QWidget {
    Q_OBJECT
public:
    explicit ReportLossesChartView(ReportLossesChart chart, QWidget *parent = nullptr);
    const ReportLossesChart &chart() const { return m_chart; }
    // The bar under a point (widget pixels), -1 when none.
    qsizetype barAt(const QPoint &point) const;
    QString lastTooltip() const { return m_lastTooltip; }
    // Wide: the chart takes the card's spare height; narrow: 184 px.
    void setWide(bool wide);
    bool isWide() const { return m_wide; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ReportLossesChart m_chart;
    bool m_wide = true;
    QString m_lastTooltip;
};
