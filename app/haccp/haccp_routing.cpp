/*
 * Turns a module key into either a capture dialog or a register page, and shows the day's
 * anomalies as tiles. The two lookups are separate lists, so a new module has to be added to both,
 * and to the switch that opens the dialogs if it brings a new kind. The incidents dialog copies
 * the anomalies out of the live data, takes a guard pass, and holds that pass until the dialog has
 * closed.
 */
#include "haccp/haccp_routing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/plain_label.h"
#include "core/site_dialog.h"
#include "core/theme.h"
#include "haccp/cleaning_capture_dialog.h"
#include "haccp/dlc_label_dialog.h"
#include "haccp/haccp_shell.h"
#include "haccp/oil_change_dialog.h"
#include "haccp/temperature_reading_dialog.h"
#include "haccp/thermal_dialog.h"
#include "haccp/tracabilite_dialog.h"
#include "shell/home_shell.h"

P4VHaccpEntryDialog p4vHaccpEntryDialog(const QString &moduleKey)
{
    // Makes the match tolerant of case and outer spaces: " Huiles " still gives oilChange.
    const QString key = moduleKey.trimmed().toLower();
    if (key == QLatin1String("temperatures"))
        return P4VHaccpEntryDialog::temperature;
    if (key == QLatin1String("tracabilite"))
        return P4VHaccpEntryDialog::tracabilite;
    if (key == QLatin1String("nettoyage"))
        return P4VHaccpEntryDialog::cleaning;
    // This key leads to the use-by date label dialog, in line with its register page, 18.
    if (key == QLatin1String("congelation"))
        return P4VHaccpEntryDialog::dlcLabel;
    // Three keys share one dialog, so the result alone no longer tells them apart;
    // openHaccpEntryModule passes the key along as the kind.
    if (key == QLatin1String("refroidissement") || key == QLatin1String("rechauffement") || key == QLatin1String("decongelation"))
        return P4VHaccpEntryDialog::thermal;
    if (key == QLatin1String("huiles"))
        return P4VHaccpEntryDialog::oilChange;
    return P4VHaccpEntryDialog::none;
}

int p4vHaccpModulePage(const QString &moduleKey)
{
    // Built once, on the first call. Keys are not normalised here, unlike in p4vHaccpEntryDialog:
    // "huiles" gives 20, but "Huiles" matches nothing and falls back to the overview page.
    static const QList<std::pair<QString, int>> pages{
        {QStringLiteral("temperatures"), 16},    {QStringLiteral("tracabilite"), 15},   {QStringLiteral("nettoyage"), 21},
        {QStringLiteral("congelation"), 18},     {QStringLiteral("refroidissement"), 19}, {QStringLiteral("rechauffement"), 17},
        {QStringLiteral("decongelation"), 37},   {QStringLiteral("huiles"), 20},
    };
    for (const auto &[key, page] : pages)
        if (key == moduleKey)
            return page;
    return kP4VHygieneOverviewPage;
}

// The module is taken by value so that it stays in the coroutine's frame while a dialog is open; a
// caller's reference might not last that long.
QCoro::Task<> openHaccpEntryModule(HomeShell &shell, P4VHygieneOverviewModule module)
{
    switch (p4vHaccpEntryDialog(module.moduleKey)) {
    case P4VHaccpEntryDialog::temperature:
        co_await openDashboardTemperatureModal(shell, module.slotKey);
        break;
    case P4VHaccpEntryDialog::tracabilite:
        co_await openDashboardTracabiliteModal(shell);
        break;
    case P4VHaccpEntryDialog::cleaning:
        co_await openDashboardCleaningModal(shell);
        break;
    case P4VHaccpEntryDialog::dlcLabel:
        co_await openDashboardEtiquetageDlcModal(shell);
        break;
    case P4VHaccpEntryDialog::thermal:
        // The key is normalised again because the module still carries the raw text: "
        // Decongelation" has to reach the dialog as "decongelation".
        co_await openDashboardThermalModal(shell, module.moduleKey.trimmed().toLower());
        break;
    case P4VHaccpEntryDialog::oilChange:
        co_await openDashboardOilChangeModal(shell);
        break;
    case P4VHaccpEntryDialog::none:
        break;
    }
}

void openHaccpModule(HomeShell &shell, const QString &moduleKey)
{
    shell.selectPage(p4vHaccpModulePage(moduleKey));
}

QString haccpIncidentsTitle()
{
    return QStringLiteral("Anomalies sanitaires du jour");
}

QCoro::Task<> openHaccpIncidents(HomeShell &shell)
{
    // A reference into the live data, used only before the first suspension; after that, the copy
    // taken below serves.
    const std::optional<P4VDashboardResult> &result = shell.liveData().dashboard();
    if (!result || result->hygiene.overview.recentAnomalies.isEmpty())
        co_return;
    // Taken after the check for anomalies, so an empty day never occupies the opener. The pass
    // must stay a local of this coroutine: its destructor frees the key when the coroutine ends,
    // also through an exception. Released earlier, it would let a second tap stack another dialog.
    std::optional<P4VHaccpOpenerGuard::Pass> pass = shell.attachment<P4VHaccpOpenerGuard>().enter(QStringLiteral("incidents"));
    if (!pass)
        co_return;
    // The list as it is now: a refresh while the dialog is open does not change it.
    const QList<P4VHygieneOverviewEntry> anomalies = result->hygiene.overview.recentAnomalies;
    P4VDialogBuilder builder = [anomalies]() -> QWidget * {
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        // No spacing between the rows, because each tile brings its own gap at the bottom.
        column->setSpacing(0);
        for (const P4VHygieneOverviewEntry &entry : anomalies)
            column->addWidget(haccpIncidentTile(entry, list));
        WhiteSiteDialog::Options options;
        options.title = haccpIncidentsTitle();
        options.child = list;
        options.maxWidth = 580;
        options.maxHeight = 680;
        options.asBottomSheet = false;
        return new WhiteSiteDialog(options);
    };
    co_await p4vShowHygieneDialog(&shell, std::move(builder));
}

namespace {

// The tile's frame: the tone at 10 % with a 1.5 px border in the tone, radius 10.
class IncidentTile : public QWidget {
public:
    IncidentTile(QColor tone, QWidget *parent) : QWidget(parent), m_tone(std::move(tone)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double border = p4vScaled(1.5);
        // The pen is centred on the outline, so the box moves in by half the border to keep the
        // stroke inside the widget; the bottom also leaves 8 px unpainted as the gap to the next
        // tile. Unscaled, a 300 by 60 widget gets a box from (0.75, 0.75) to (299.25, 51.25).
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2 - p4vScaled(8));
        painter.setPen(QPen(m_tone, border));
        painter.setBrush(p4vWithOpacity(m_tone, 0.10));
        painter.drawRoundedRect(box, p4vScaled(10), p4vScaled(10));
    }

private:
    QColor m_tone;
};

// The small square holding the white alert-triangle icon.
class IncidentBadge : public QWidget {
public:
    IncidentBadge(QColor tone, QWidget *parent) : QWidget(parent), m_tone(std::move(tone))
    {
        // A fixed size keeps the row layout from stretching the badge when the texts beside it
        // wrap onto more lines.
        setFixedSize(p4vScaledSize(32, 32));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tone);
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(12), p4vScaled(12));
        p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(0xE002), 16, Qt::white);
    }

private:
    QColor m_tone;
};

} // namespace

QWidget *haccpIncidentTile(const P4VHygieneOverviewEntry &entry, QWidget *parent)
{
    // The comparison is exact, so an empty or unknown tone also ends up orange.
    const QColor tone = entry.statusTone == QLatin1String("danger") ? p4vDangerRed() : p4vWarningOrange();
    auto *tile = new IncidentTile(tone, parent);
    tile->setObjectName(QStringLiteral("haccpIncidentTile"));
    auto *row = new QHBoxLayout(tile);
    // 8 px of room under the tile belong to it.
    row->setContentsMargins(p4vScaledMargins(12, 10, 12, 18));
    row->setSpacing(p4vScaledPx(10));
    row->addWidget(new IncidentBadge(tone, tile), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(p4vScaledPx(2));
    const QColor ink = p4vInk();
    // The separator appears only with a checkpoint, so a title never ends in a dangling dot.
    const QString title = entry.checkpoint.isEmpty() ? entry.moduleLabel
                                                     : entry.moduleLabel + QStringLiteral(" · ") + entry.checkpoint;
    QLabel *titleLabel = p4vPlainLabel(title, 14, kP4VTitleWeight, ink, tile);
    titleLabel->setWordWrap(true);
    lines->addWidget(titleLabel);
    // An error text equal to the status label is left out. No label is created then, so the layout
    // keeps no empty line for it.
    if (!entry.errorText.isEmpty() && entry.errorText != entry.statusLabel) {
        QLabel *error = p4vPlainLabel(entry.errorText, 13, kP4VRegularWeight, ink, tile);
        error->setWordWrap(true);
        lines->addWidget(error);
    }
    QStringList when;
    // Either part may be missing: both give "a · b", one stands alone without a separator, and
    // with neither the line is not created.
    for (const QString &part : {entry.observedDisplay, entry.operatorShort})
        if (!part.isEmpty())
            when << part;
    if (!when.isEmpty()) {
        QLabel *meta = p4vPlainLabel(when.join(QStringLiteral(" · ")), 12, kP4VRegularWeight, p4vWithOpacity(ink, 0.6), tile);
        meta->setWordWrap(true);
        lines->addWidget(meta);
    }
    // The stretch gives the texts all the width beside the badge, which is what their word wrap
    // works with.
    row->addLayout(lines, 1);
    return tile;
}
