/*
 * Reads one release out of the update feed's XML and decides whether it can be offered. The feed
 * is walked as a stream that keeps the enclosure and the forced time of the first item in the
 * first channel; the values are then checked one after another. Text that fails as XML or base64
 * throws DesktopFeedError, while a release that is merely unacceptable gives an empty result.
 */
#include "desktop/desktop_release.h"

#include <limits>

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Eighteen digits stay below the qint64 limit of about 9.2e18, so toLongLong cannot overflow on
// accepted text.
bool isDecimal(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,18}$"));
    return pattern.match(text).hasMatch();
}

// The forced time: the instant and the date and time as written, or none when it does not match.
std::optional<std::pair<QDateTime, QDateTime>> readForceInstallAt(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2})(Z|[+-][0-9]{2}:[0-9]{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDateTime instant = QDateTime::fromString(text, Qt::ISODate);
    // Reads the same text without its offset. For 2030-01-15T03:00:00+01:00 the instant becomes
    // 02:00:00 UTC, while the written time stays 03:00:00.
    const QDateTime written = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // The pattern checks only digits and separators; a month 13 passes it and is rejected here.
    if (!instant.isValid() || !written.isValid())
        return std::nullopt;
    return std::make_pair(instant.toUTC(), QDateTime(written.date(), written.time(), Qt::UTC));
}

} // namespace

std::optional<DesktopRelease> DesktopRelease::fromXml(const QString &text, int installedBuild, const QUrl &feed)
{
    QXmlStreamReader xml(text);
    // The root element is depth 1, so a channel counts only at 2, an item at 3 and its children at
    // 4. The root's own name is not checked.
    int depth = 0;
    bool channelSeen = false, itemSeen = false, enclosureSeen = false, forceSeen = false;
    bool inChannel = false, inItem = false;
    QXmlStreamAttributes enclosure;
    std::optional<QString> forceText;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const bool plain = xml.namespaceUri().isEmpty();
            // The Seen flags are never reset: a second channel, item or enclosure is ignored even
            // when the first one is later rejected.
            if (depth == 2 && !channelSeen && plain && xml.name() == u"channel") {
                channelSeen = inChannel = true;
            } else if (depth == 3 && inChannel && !itemSeen && plain && xml.name() == u"item") {
                itemSeen = inItem = true;
            } else if (depth == 4 && inItem && !enclosureSeen && plain && xml.name() == u"enclosure") {
                enclosureSeen = true;
                enclosure = xml.attributes();
            } else if (depth == 4 && inItem && !forceSeen && xml.name() == u"forceInstallAt"
                       && xml.namespaceUri() == QLatin1String(kDesktopUpdatesNamespace)) {
                forceSeen = true;
                // A child element inside this one raises a parser error, which ends the loop and
                // is thrown below.
                forceText = xml.readElementText().trimmed();
                --depth; // readElementText consumed the end of the element
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2)
                inChannel = false;
            if (depth == 3)
                inItem = false;
            --depth;
        }
    }
    if (xml.hasError())
        throw DesktopFeedError{QStringLiteral("XML : ") + xml.errorString()};
    if (!enclosureSeen)
        return std::nullopt;

    const QString version = enclosure.value(QLatin1String(kSparkleNamespace), QStringLiteral("version")).toString().trimmed();
    if (!isDecimal(version))
        return std::nullopt;
    const qint64 build = version.toLongLong();
    // The build must fit an int and be strictly newer: with 41 installed, 41 gives no offer and 42
    // goes on.
    if (build > std::numeric_limits<int>::max() || installedBuild >= build)
        return std::nullopt;

    DesktopRelease release;
    release.build = static_cast<int>(build);
    // A forced time that is present but malformed rejects the whole release; it is not offered
    // without its deadline.
    if (forceText) {
        const auto forced = readForceInstallAt(*forceText);
        if (!forced)
            return std::nullopt;
        release.forceInstallAt = forced->first;
        release.forceInstallShown = forced->second;
    }

    const QString url = enclosure.value(QStringLiteral("url")).toString();
    const QString length = enclosure.value(QStringLiteral("length")).toString();
    const QByteArray signatureText =
        enclosure.value(QLatin1String(kSparkleNamespace), QStringLiteral("edSignature")).toString().toLatin1();
    const QByteArray::FromBase64Result signature =
        QByteArray::fromBase64Encoding(signatureText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // A missing signature decodes to zero bytes and fails the size test below, so only malformed
    // base64 throws.
    if (!signature)
        throw DesktopFeedError{QStringLiteral("signature base64 illisible")};

    release.url = QUrl(url, QUrl::StrictMode);
    // A length that is not a plain number becomes 0, which the minimum of 1 then rejects.
    release.length = isDecimal(length) ? length.toLongLong() : 0;
    release.signature = signature.decoded;
    if (!p4vDesktopInstallerUrlAllowed(release.url, feed, release.build) || release.length < 1
        || release.length > kDesktopInstallerMaxLength || release.signature.size() != 64)
        return std::nullopt;
    return release;
}

bool p4vDesktopInstallerUrlAllowed(const QUrl &url, const QUrl &feed, int build)
{
    static const QRegularExpression pattern(
        QStringLiteral("^/downloads/desktop/PLATEVORA-windows-[0-9]+\\.[0-9]+\\.[0-9]+-[0-9]+\\.exe$"));
    if (!url.isValid() || !feed.isValid() || url.scheme().isEmpty())
        return false;
    // A missing port counts as 443 for https and as 80 otherwise, so an https address with an
    // explicit 443 matches a feed that names no port.
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    const int feedDefaultPort = feed.scheme() == QLatin1String("https") ? 443 : 80;
    // The encoded form keeps percent escapes visible, so an escaped path does not match the
    // pattern.
    const QString path = url.path(QUrl::FullyEncoded);
    // The pattern admits any build number; the suffix ties the name to this release. For build 42
    // a name ending in -42.exe passes and -142.exe does not, because the hyphen belongs to the
    // suffix.
    return url.scheme() == feed.scheme() && url.host().compare(feed.host(), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty() && url.port(defaultPort) == feed.port(feedDefaultPort) && url.userInfo().isEmpty()
        && !url.hasQuery() && !url.hasFragment() && pattern.match(path).hasMatch()
        && path.endsWith(QLatin1Char('-') + QString::number(build) + QStringLiteral(".exe"));
}

// Prints the fields as they stand, without a time zone conversion.
QString p4vFormatDesktopSchedule(const QDateTime &shown)
{
    return shown.toString(QStringLiteral("dd/MM/yyyy")) + QString::fromUtf16(u" à ") + shown.toString(QStringLiteral("HH:mm:ss"));
}
