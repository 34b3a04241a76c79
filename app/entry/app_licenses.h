#pragma once
// The licences of the third-party parts the program ships (the icon art, the font), listed in the
// program's about screen. A text is read only when the licences are first listed.

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

struct P4VLicenseEntry {
    QStringList packages;
    QString text; // line breaks kept
};

class P4VLicenseRegistry {
public:
    using Collector = std::function<QList<P4VLicenseEntry>()>;

    static void addLicense(Collector collector);
    // Runs every collector once, in registration order.
    static QList<P4VLicenseEntry> licenses();
    static void reset(); // tests
};

// The licence of the icon art as an entry whose text is read from
// <assetsPath>/licenses/tabler-icons.txt when listed (empty entry list when the file is missing).
P4VLicenseRegistry::Collector p4vIconFontLicense(const QString &assetsPath);
