/*
 * Shows a row per zone and passes taps on to the owner. The selection and the tap switch are kept
 * as last given, and either setter runs refresh(), which hands each row its state and callback
 * again. A tap does not change the selection here: the check moves once the owner calls
 * setSelectedIds().
 */
#include "core/article_zone_checks.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/plain_label.h"
#include "core/settings_kit.h"
#include "core/theme.h"

namespace {

// The rows are drawn light in both themes.
P4VSettingsColors lightRows()
{
    P4VSettingsColors colors;
    colors.pageBackground = p4vFieldGrey();
    colors.outline = p4vWithOpacity(p4vInk(), 0.25);
    colors.onSurface = p4vInk();
    colors.muted = p4vInk();
    colors.surface = p4vWhite();
    return colors;
}

} // namespace

ArticlePreparationZoneChecks::ArticlePreparationZoneChecks(P4VZoneChoices zones, QSet<std::int64_t> selectedIds,
                                                           std::function<void(std::int64_t)> onToggle, QWidget *parent)
    : QWidget(parent), m_zones(std::move(zones)), m_selected(std::move(selectedIds)), m_onToggle(std::move(onToggle))
{
    setObjectName(QStringLiteral("articlePreparationZoneChecks"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(p4vPlainLabel(QString::fromUtf16(u"Zones de préparation"), 12, kP4VRegularWeight, p4vInk(), this));
    for (qsizetype i = 0; i < m_zones.size(); ++i) {
        column->addSpacing(p4vScaledPx(5));
        // Built unchecked and without a callback; refresh() at the end of the constructor supplies
        // both.
        auto *row = new SettingsPrintCheck(m_zones[i].second, false, {}, this);
        row->setColors(lightRows());
        row->setObjectName(QStringLiteral("zone-check-") + QString::number(m_zones[i].first));
        column->addWidget(row);
        m_rows.append(row);
    }
    refresh();
}

void ArticlePreparationZoneChecks::setSelectedIds(const QSet<std::int64_t> &selectedIds)
{
    m_selected = selectedIds;
    refresh();
}

void ArticlePreparationZoneChecks::setTapsEnabled(bool enabled)
{
    m_tapsEnabled = enabled;
    refresh();
}

void ArticlePreparationZoneChecks::refresh()
{
    // Rows and zones share their index, so the two lists must keep the same order and length.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const std::int64_t id = m_zones[i].first;
        // Left empty while taps are off, which gives the row nothing to call.
        std::function<void()> tap;
        if (m_tapsEnabled)
            tap = [this, id] {
                // The callback may destroy this widget and the closure with it; the local copy
                // lives until the call returns.
                const auto onToggle = m_onToggle;
                if (onToggle)
                    onToggle(id);
            };
        m_rows[i]->setState(m_selected.contains(id), std::move(tap));
    }
}
