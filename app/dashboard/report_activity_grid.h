#pragma once
// The activity grid: paid orders per two-hour slot (rows) and day (columns), painted as a heat
// map with its legend; the day columns scroll sideways when they do not fit. And the square
// header button of the report and losses cards.

#include <functional>

#include <QWidget>

#include "api/dashboard_records.h"
#include "core/buttons.h"
#include "core/icons.h"

class QScrollArea;
class DashboardText;
class ActivityGridStrip;
class ActivityGridSlots;
class ActivityGridLegend;

class ReportActivityGrid : public QWidget {
    Q_OBJECT
public:
    // width: the width the grid may use (logical pixels) until it is laid out; from then on it
    // uses its own width.
    ReportActivityGrid(ReportActivity activity, double width, bool showSubtitle, QWidget *parent = nullptr);

    const ReportActivity &activity() const { return m_activity; }
    // The width of a day column now (logical pixels).
    double dayWidth() const { return m_dayWidth; }
    int shownDays() const;
    // The accessible label of shown column j and slot s.
    QString cellLabel(int column, int slot) const;
    QWidget *strip() const;
    QScrollArea *scrollArea() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout(double width);

    ReportActivity m_activity;
    double m_width;
    double m_dayWidth = 0;
    DashboardText *m_subtitle = nullptr;
    ActivityGridSlots *m_slots = nullptr;
    QScrollArea *m_scroll = nullptr;
    ActivityGridStrip *m_strip = nullptr;
    ActivityGridLegend *m_legend = nullptr;
};

// The title "Affluence" over its activity grid: the content of the affluence cards.
QWidget *reportAffluenceContent(const ReportActivity &activity, double gridWidth, bool showSubtitle);

// An icon-only card header action (18 px icon); without an action it is disabled.
class ReportHeaderButton : public CardHeaderAction {
    Q_OBJECT
public:
    ReportHeaderButton(const P4VGlyph &icon, const QString &tooltip, std::function<void()> onCalendarTap,
                       QWidget *parent = nullptr);
};
