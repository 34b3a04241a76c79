/*
 * Reads the kitchen zones from a reply and keeps this device's choice in QSettings, under one key
 * per establishment. The stored id is not checked against the current zones when read;
 * deviceSelection does that once the list is known. An id of 0 stands for no choice throughout.
 */
#include "api/preparation_zone.h"

#include <boost/json/value.hpp>
#include <QSettings>

#include "api/mobile_api_client.h"
#include "core/readers.h"

QList<PreparationZone> PreparationZone::fromPayload(const boost::json::value &value)
{
    QList<PreparationZone> zones;
    for (const boost::json::object &item : p4vMapList(value)) {
        PreparationZone zone;
        zone.id = p4vInt(p4vMember(item, "id"));
        zone.name = p4vString(p4vMember(item, "name"));
        if (zone.id > 0 && !zone.name.isEmpty())
            zones.append(zone);
    }
    return zones;
}

// With zones 3 and 5, a stored 5 stays 5, while a stored 9 or 0 gives 3.
std::int64_t PreparationZone::deviceSelection(const QList<PreparationZone> &zones, std::int64_t storedId)
{
    for (const PreparationZone &zone : zones) {
        if (zone.id == storedId)
            return storedId;
    }
    return zones.isEmpty() ? 0 : zones.first().id;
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
    // A stored value that does not convert to a number counts as no choice.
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
    // Writes the change out now instead of at a later moment chosen by QSettings.
    settings.sync();
}

bool PreparationZonesClient::assignDevicePreparationZone(const P4VMobileApiClient &client, std::int64_t zone)
{
    QSettings settings;
    settings.setValue(preferenceKey(client.entreprise()), static_cast<qlonglong>(zone));
    settings.sync();
    // Asked after sync, so that a failed write shows in the status.
    return settings.status() == QSettings::NoError;
}
