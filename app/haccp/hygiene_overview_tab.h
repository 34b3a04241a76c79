#pragma once
// The hygiene home page (page 14): what hygiene work is due (the task cards), whether sanitary
// anomalies occurred today (the banner), the latest anomalies and the latest tasks done without
// anomaly, and the way from there to each module's dialog or register. It fetches nothing: the
// shell hands it each new dashboard result, and its only data action is a silent refresh.

#include <functional>
#include <optional>

#include <QWidget>

#include "api/dashboard_records.h"

class CardHeaderAction;
class HaccpCards;
class HaccpIncidentBanner;
class QLabel;
class QVBoxLayout;

class HygieneOverviewTab : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> openIncidents;
        std::function<void()> openTracabiliteRegister;
        std::function<void()> openDlcRegister;
        std::function<void()> openTemperaturesRegister;
        std::function<void()> openCleaningRegister;
        std::function<void()> openOilsRegister;
        std::function<void(const QString &moduleKey)> openModuleRegister;
        std::function<void(const P4VHygieneOverviewModule &module)> openModuleEntry;
        std::function<void()> refresh;
    };

    static QString title() { return QString::fromUtf16(u"Hygiène"); }
    static QString completedTitle() { return QString::fromUtf16(u"Dernières tâches effectuées"); }
    static QString anomaliesTitle() { return QString::fromUtf16(u"Dernières anomalies"); }
    static QString completedEmptyText() { return QStringLiteral("Aucune tâche sans anomalie pour le moment."); }
    static QString anomaliesEmptyText() { return QStringLiteral("Aucune anomalie pour le moment."); }
    static QString refreshLabel() { return QStringLiteral("Actualiser"); }
    static constexpr int kMaxRows = 10;

    // The status tone's colour: "danger"/"alert" red, "warning"/"warn" orange, else green; and
    // that colour at 10 %.
    static QColor toneColor(const QString &statusTone);
    static QColor toneBg(const QString &statusTone);
    // The row action of an entry's module, none for a key outside the table.
    std::function<void()> activityAction(const QString &moduleKey) const;

    HygieneOverviewTab(P4VHygieneOverview overview, std::optional<P4VDashboardAlert> incidentAlert, Callbacks callbacks,
                       QWidget *parent = nullptr);

    // A new dashboard result: the page is drawn again from it.
    void setData(P4VHygieneOverview overview, std::optional<P4VDashboardAlert> incidentAlert);

    const P4VHygieneOverview &overview() const { return m_overview; }
    HaccpIncidentBanner *banner() const { return m_banner; }
    HaccpCards *cards() const { return m_cards; }
    QWidget *completedCard() const { return m_completedCard; }
    QWidget *anomaliesCard() const { return m_anomaliesCard; }
    CardHeaderAction *refreshAction() const { return m_refresh; }
    // True when the two activity cards stand one under the other (phone).
    bool stacked() const { return m_stacked; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *activityCard(const QString &title, const QList<P4VHygieneOverviewEntry> &entries, const QString &emptyText,
                          bool withRefresh);
    QWidget *activityRow(const P4VHygieneOverviewEntry &entry, QWidget *parent);

    P4VHygieneOverview m_overview;
    std::optional<P4VDashboardAlert> m_incidentAlert;
    Callbacks m_callbacks;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    HaccpIncidentBanner *m_banner = nullptr;
    HaccpCards *m_cards = nullptr;
    QWidget *m_completedCard = nullptr;
    QWidget *m_anomaliesCard = nullptr;
    CardHeaderAction *m_refresh = nullptr;
    bool m_stacked = false;
};
