/*
 * Keeps one process-wide list of collector functions; listing the licences calls them and joins
 * their entries, with nothing cached between two listings.
 */
#include "entry/app_licenses.h"

#include <QDir>
#include <QFile>

namespace {

QList<P4VLicenseRegistry::Collector> &collectors()
{
    // Built on first use, so registration works even during static initialisation.
    static QList<P4VLicenseRegistry::Collector> list;
    return list;
}

} // namespace

void P4VLicenseRegistry::addLicense(Collector collector)
{
    if (collector)
        collectors().append(std::move(collector));
}

QList<P4VLicenseEntry> P4VLicenseRegistry::licenses()
{
    QList<P4VLicenseEntry> all;
    for (const Collector &collector : std::as_const(collectors()))
        all += collector();
    return all;
}

void P4VLicenseRegistry::reset()
{
    collectors().clear();
}

P4VLicenseRegistry::Collector p4vIconFontLicense(const QString &assetsPath)
{
    const QString path = QDir(assetsPath).filePath(QStringLiteral("licenses/tabler-icons.txt"));
    // The path is captured by value because the collector runs later.
    return [path]() -> QList<P4VLicenseEntry> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return {P4VLicenseEntry{{QStringLiteral("tabler_icons")}, QString::fromUtf8(file.readAll())}};
    };
}
