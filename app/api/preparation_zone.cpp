#include "api/preparation_zone.h"

#include <QSettings>

#include "api/mobile_api_client.h"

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
