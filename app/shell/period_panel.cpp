/*
 * Lets the user choose a period inside a dialog and writes each change straight into the selection
 * shared with the caller. A quick choice or a picked day replaces *m_selection, then rebuildRows
 * recreates the tiles from it, so the rows keep no state of their own. pickDay is a coroutine that
 * opens a second dialog with the calendar and goes on once that closes. "Appliquer" only reports
 * true: the selection has already changed by then, so the caller has to look at the dialog's
 * result before using it.
 */
#include "shell/period_panel.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/readers.h"
#include "core/site_dialog.h"
#include "core/theme.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The tiles: 40 high with a 1.5 px dark border; a quick choice is filled dark when selected and
// light grey otherwise, a day tile is not filled.
SolidSiteBtn::Options tileOptions(const QString &label, std::function<void()> onTap)
{
    SolidSiteBtn::Options options;
    options.label = label;
    options.fontSize = 15;
    options.textColor = p4vInk();
    options.borderColor = p4vInk();
    options.borderWidth = 1.5;
    options.onTap = std::move(onTap);
    return options;
}

} // namespace

QDate p4vPeriodPickerInitialDay(const QDate &day)
{
    // An invalid day and 2019-05-04 both open on 2020-01-01, while 2101-02-03 opens on 2100-12-31.
    if (!day.isValid() || day < kP4VPeriodPickerFirstDay)
        return kP4VPeriodPickerFirstDay;
    return day > kP4VPeriodPickerLastDay ? kP4VPeriodPickerLastDay : day;
}

QWidget *p4vPeriodDialog(std::shared_ptr<P4VPeriodSelection> selection, QDate anchor, const QString &objectName)
{
    WhiteSiteDialog::Options options;
    options.title = QString::fromUtf16(u"Période");
    options.child = new P4VPeriodPanel(std::move(selection), anchor, objectName);
    options.maxWidth = 480;
    options.liftFooter = false;
    return new WhiteSiteDialog(options);
}

P4VPeriodPanel::P4VPeriodPanel(std::shared_ptr<P4VPeriodSelection> selection, QDate anchor, const QString &objectName)
    : m_selection(std::move(selection)), m_anchor(anchor)
{
    setObjectName(objectName);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(px(12));
    rebuildRows();
    auto *apply = new SolidSiteBtn(SolidSiteBtn::Options{.label = QStringLiteral("Appliquer"), .onTap = [this] {
                                       if (auto *route = P4VDialogRoute::of(this))
                                           route->pop(QVariant(true));
                                   }});
    p4vSetDialogMainAction(apply);
    m_layout->addWidget(apply);
}

void P4VPeriodPanel::rebuildRows()
{
    // Deleting the container deletes its tiles too and takes it out of the layout; the first call
    // finds nullptr, which delete accepts. This must not run inside a tile's own tap, as it would
    // destroy the callback being executed.
    delete m_rows;
    m_rows = new QWidget(this);
    auto *grid = new QVBoxLayout(m_rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(px(10));
    auto *quick = new QHBoxLayout();
    quick->setSpacing(px(8));
    const std::pair<const char16_t *, const char *> choices[] = {
        {u"Aujourd’hui", "today"}, {u"7 jours", "last7"}, {u"30 jours", "last30"}};
    for (const auto &[label, key] : choices) {
        // A preset other than these three, such as "custom", leaves all the quick tiles
        // unselected.
        const bool on = m_selection->preset == QLatin1String(key);
        SolidSiteBtn::Options options = tileOptions(QString::fromUtf16(label), [this, key = QString::fromLatin1(key)] {
            *m_selection = p4vPresetSelection(key, m_anchor);
            // Rebuilt after the tap has returned: the tile is one of the rows.
            QTimer::singleShot(0, this, [this] { rebuildRows(); });
        });
        options.background = on ? p4vInk() : p4vFieldGrey();
        options.textColor = on ? QColor(Qt::white) : p4vInk();
        quick->addWidget(new SolidSiteBtn(options), 1);
    }
    grid->addLayout(quick);
    auto *days = new QHBoxLayout();
    days->setSpacing(px(8));
    // True makes the "Du" tile from the start day, false the "Au" tile from the end day. The tap
    // captures the flag by value because it runs after the loop has ended.
    for (const bool isStart : {true, false}) {
        const QDate day = isStart ? m_selection->start : m_selection->end;
        SolidSiteBtn::Options options
            = tileOptions((isStart ? QStringLiteral("Du ") : QStringLiteral("Au ")) + p4vDisplayDay(QDateTime(day, QTime(0, 0))),
                          [this, isStart] { pickDay(isStart); });
        options.background = Qt::transparent;
        options.icon = p4vOutlineIcon(0xE012);
        options.iconSize = 16;
        days->addWidget(new SolidSiteBtn(options), 1);
    }
    grid->addLayout(days);
    // Index 0 keeps the rows above "Appliquer", which stays in the layout through each rebuild.
    m_layout->insertWidget(0, m_rows);
}

// A QCoro task starts at once, so the tile can drop the returned task and the coroutine still runs
// to its end.
QCoro::Task<> P4VPeriodPanel::pickDay(bool isStart)
{
    // The panel can be destroyed while the picker is open. The QPointer then turns null, and the
    // check after the wait leaves before a member is touched.
    QPointer<P4VPeriodPanel> self(this);
    const QDate initial = p4vPeriodPickerInitialDay(isStart ? m_selection->start : m_selection->end);
    // Builder, options and call stay out of the awaited expression: g++ 12 destroys a closure or a
    // braced default made there twice.
    P4VDialogBuilder builder = [initial]() -> QWidget * {
        auto *calendar = new QCalendarWidget();
        calendar->setObjectName(QStringLiteral("period-date-picker"));
        calendar->setMinimumDate(kP4VPeriodPickerFirstDay);
        calendar->setMaximumDate(kP4VPeriodPickerLastDay);
        calendar->setSelectedDate(initial);
        calendar->setGridVisible(false);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setMinimumSize(p4vScaledSize(320, 260));
        p4vModalContent(calendar);
        // A single click on a day closes the picker with that date, which arrives below as picked.
        QObject::connect(calendar, &QCalendarWidget::clicked, calendar, [calendar](QDate date) {
            if (auto *route = P4VDialogRoute::of(calendar))
                route->pop(QVariant(date));
        });
        return calendar;
    };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<QDate>> dialog = p4vShowBlurDialog<QDate>(this, std::move(builder), options);
    const std::optional<QDate> picked = co_await dialog;
    if (!self || !picked || !picked->isValid())
        co_return;
    *m_selection = isStart ? p4vPickPeriodStart(*m_selection, *picked) : p4vPickPeriodEnd(*m_selection, *picked);
    // No timer is needed here: the tap that opened the picker returned while this coroutine was
    // waiting.
    rebuildRows();
}
