/*
 * Maps a picture name to a file in the program's image folder and keeps each decoded picture for
 * the life of the process, keyed by its full path.
 */
#include "core/asset_images.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include "core/icons.h"

QString p4vAssetImagePath(const QString &name)
{
    QString file = name.trimmed();
    for (const QString &prefix : {QStringLiteral("assets/images/"), QStringLiteral("images/")}) {
        if (file.startsWith(prefix)) {
            file = file.mid(prefix.size());
            // Only one prefix is removed; a second one leaves a slash, which the pattern refuses.
            break;
        }
    }
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    if (!plainName.match(file).hasMatch() || file.contains(QStringLiteral("..")))
        return {};
    return p4vIconRoot() + QStringLiteral("/images/") + file;
}

QImage p4vAssetImage(const QString &name)
{
    const QString path = p4vAssetImagePath(name);
    if (path.isEmpty())
        return {};
    static QMutex mutex;
    static QHash<QString, QImage> images;
    // Held during the decoding too, so two threads asking for the same picture do not both read
    // it.
    QMutexLocker lock(&mutex);
    const auto found = images.constFind(path);
    if (found != images.constEnd())
        return *found;
    QImage image(path);
    // A missing file is looked for again next time (the folder may be set later).
    if (!image.isNull())
        images.insert(path, image);
    return image;
}
