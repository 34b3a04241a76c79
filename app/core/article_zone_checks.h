#pragma once
// `_ArticlePreparationZoneChecks`: the caption "Zones de préparation" and one check row per
// kitchen zone, drawn light whatever the theme. It keeps no state: a tap reports the zone's id
// and the owner gives the list its new selection.

#include <cstdint>
#include <functional>

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QWidget>

class SettingsPrintCheck;

// (id, name) of each zone, in the order received.
using P4VZoneChoices = QList<QPair<std::int64_t, QString>>;

class ArticlePreparationZoneChecks : public QWidget {
    Q_OBJECT
public:
    ArticlePreparationZoneChecks(P4VZoneChoices zones, QSet<std::int64_t> selectedIds,
                                 std::function<void(std::int64_t zoneId)> onToggle, QWidget *parent = nullptr);

    // The rows show this selection.
    void setSelectedIds(const QSet<std::int64_t> &selectedIds);
    // Taps are ignored while off (a save runs).
    void setTapsEnabled(bool enabled);
    const P4VZoneChoices &zones() const { return m_zones; }
    QList<SettingsPrintCheck *> rows() const { return m_rows; }

private:
    void refresh();

    P4VZoneChoices m_zones;
    QSet<std::int64_t> m_selected;
    std::function<void(std::int64_t)> m_onToggle;
    bool m_tapsEnabled = true;
    QList<SettingsPrintCheck *> m_rows;
};
