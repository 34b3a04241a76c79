#pragma once
// One release offered by the update feed, and the rules that read and accept it. No widgets.

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

inline constexpr qint64 kDesktopInstallerMaxLength = 167772160; // 160 MiB
inline constexpr const char *kDesktopFeedPath = "/downloads/desktop/windows-v2.xml";
inline constexpr const char *kSparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";
inline constexpr const char *kDesktopUpdatesNamespace = "urn:platevora:desktop-updates:1";

// A feed or XML text that cannot be read at all (the refresh fails and nothing changes).
struct DesktopFeedError {
    QString message;
};

struct DesktopRelease {
    int build = 0;
    std::optional<QDateTime> forceInstallAt;    // the instant, UTC
    std::optional<QDateTime> forceInstallShown; // the wall time as written in the feed, its offset ignored (a UTC QDateTime)
    QUrl url;
    QByteArray signature; // 64 bytes
    qint64 length = 0;

    // The newer release the feed offers, none when it offers nothing acceptable. Throws
    // DesktopFeedError for XML that does not parse or a signature that is not base64.
    static std::optional<DesktopRelease> fromXml(const QString &text, int installedBuild, const QUrl &feed);

    // Releases count as the same offer when their build and forced time are equal.
    bool sameOffer(const DesktopRelease &other) const
    {
        return build == other.build && forceInstallAt == other.forceInstallAt;
    }
};

// The installer address rule: the feed's scheme, host and port, no user information, query or
// fragment, and a file name of the release's own build.
bool p4vDesktopInstallerUrlAllowed(const QUrl &url, const QUrl &feed, int build);

// "15/01/2030 à 03:00:00".
QString p4vFormatDesktopSchedule(const QDateTime &shown);
