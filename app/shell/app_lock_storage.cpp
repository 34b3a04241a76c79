/*
 * Keeps the lock flag in the application's default QSettings under one key, so it outlives the
 * process; isLocked reads what setLocked wrote.
 */
#include "shell/app_lock_storage.h"

#include <QSettings>
#include <QString>
#include <QVariant>

bool P4VAppLockStorage::isLocked()
{
    const QVariant stored = QSettings().value(QString::fromLatin1(kPreferenceKey));
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // QSettings files give text back: only a stored "true" counts.
    return stored.toString() == QLatin1String("true");
}

void P4VAppLockStorage::setLocked(bool value)
{
    QSettings settings;
    settings.setValue(QString::fromLatin1(kPreferenceKey), value);
    // Writes the flag out now instead of at a later event-loop pass.
    settings.sync();
}
