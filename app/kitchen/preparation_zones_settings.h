#pragma once
// The "Zones" card of the business settings (`_PreparationZonesSettings`): the establishment's
// preparation zones, their creation, renaming and deletion by an administrator, and the zone
// this device shows in the kitchen; and the zone dialog (`_PreparationZoneDialog`).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "api/preparation_zone.h"
#include "core/site_dialog.h"

class P4VMobileApiClient;
class QVBoxLayout;
class SettingsSectionCard;
class SolidSiteBtn;

class PreparationZoneDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    // zone: none to create one; deleting: the zone is deleted. The list after a change goes to
    // result before the dialog closes with true.
    PreparationZoneDialog(std::shared_ptr<P4VMobileApiClient> client, std::optional<PreparationZone> zone, bool deleting,
                          std::shared_ptr<std::optional<QList<PreparationZone>>> result, QWidget *parent = nullptr);

    static constexpr int kMaxNameLength = 60;
    WhiteField *nameField() const { return m_name; }
    bool submitting() const { return m_submitting; }
    QString errorText() const { return m_error; }
    QCoro::Task<> submit();

private:
    static Options frame(const std::optional<PreparationZone> &zone, bool deleting, QWidget *body, QWidget *footer);
    void refresh();

    std::shared_ptr<P4VMobileApiClient> m_client;
    std::optional<PreparationZone> m_zone;
    bool m_deleting;
    std::shared_ptr<std::optional<QList<PreparationZone>>> m_result;
    WhiteField *m_name = nullptr;
    ModalAlertBanner *m_errorBanner = nullptr;
    SolidSiteBtn *m_submit = nullptr;
    bool m_submitting = false;
    QString m_error;
};

class PreparationZonesSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxZones = 10;

    PreparationZonesSettings(std::shared_ptr<P4VMobileApiClient> client, bool canManage,
                             std::function<void(const QList<PreparationZone> &zones)> onZonesChanged,
                             QWidget *parent = nullptr);

    const QList<PreparationZone> &zones() const { return m_zones; }
    bool loading() const { return m_loading; }
    std::int64_t shownDeviceZone() const { return m_shownDeviceZone; }
    QString errorText() const { return m_error; }
    SettingsSectionCard *card() const { return m_card; }

    // Loads the zones and the device's stored zone ("Réessayer" runs it again).
    QCoro::Task<> load();
    // The choice of "Zone de cet appareil".
    void assign(const QString &value);
    QCoro::Task<> openZoneDialog(std::optional<PreparationZone> zone, bool deleting);

private:
    void rebuild();
    QWidget *buildBody();

    std::shared_ptr<P4VMobileApiClient> m_client;
    bool m_canManage;
    std::function<void(const QList<PreparationZone> &)> m_onZonesChanged;
    QList<PreparationZone> m_zones;
    bool m_loading = true;
    std::int64_t m_shownDeviceZone = 0;
    QString m_error;
    QVBoxLayout *m_layout = nullptr;
    SettingsSectionCard *m_card = nullptr;
};
