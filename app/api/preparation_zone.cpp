#include "api/preparation_zone.h"

#include <QSettings>

#include "api/mobile_api_client.h"
#include "api/record_fields.h"
#include "core/readers.h"

PreparationZone PreparationZone::fromApiJson(const boost::json::object &json)
{
    PreparationZone zone;
    zone.id = p4v::fields::integer(json, {"id"});
    zone.name = p4v::fields::text(json, {"name"});
    return zone;
}

QList<PreparationZone> p4vPreparationZonesFromReply(const boost::json::object &reply)
{
    QList<PreparationZone> zones;
    const boost::json::value *items = reply.if_contains("zones");
    if (!items)
        return zones;
    for (const boost::json::object &item : p4vMapList(*items)) {
        PreparationZone zone = PreparationZone::fromApiJson(item);
        if (zone.id > 0 && !zone.name.isEmpty())
            zones.append(std::move(zone));
    }
    return zones;
}

QCoro::Task<QList<PreparationZone>> P4VMobileApiClient::preparationZones()
{
    const auto result = co_await request(QStringLiteral("GET"), QStringLiteral("/settings.php?action=preparation_zones"));
    co_return p4vPreparationZonesFromReply(asMap(result.data));
}

QString PreparationZonesClient::preferenceKey(int entreprise)
{
    return QStringLiteral("p4v_preparation_zone_") + QString::number(entreprise);
}

std::int64_t PreparationZonesClient::devicePreparationZone(const P4VMobileApiClient &client)
{
    return devicePreparationZone(client.entreprise());
}

std::int64_t PreparationZonesClient::devicePreparationZone(int entreprise)
{
    const QVariant value = QSettings().value(preferenceKey(entreprise));
    if (!value.isValid())
        return 0;
    bool ok = false;
    const qlonglong zone = value.toLongLong(&ok);
    return ok ? zone : 0;
}

void PreparationZonesClient::setDevicePreparationZone(int entreprise, std::int64_t zone)
{
    QSettings settings;
    if (zone > 0)
        settings.setValue(preferenceKey(entreprise), static_cast<qlonglong>(zone));
    else
        settings.remove(preferenceKey(entreprise));
    settings.sync();
}
