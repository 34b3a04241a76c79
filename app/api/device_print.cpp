/*
 * Keeps the device's print settings, builds print profiles from them and opens print pages through
 * a launcher plug-in. The settings travel as one flat JSON object: save splits it into a
 * preferences part and a credentials part, and load merges the two again. Both rely on
 * splitSecrets, so they agree on where a key belongs. The secure store and the launcher are
 * process-wide pointers that are looked up when needed, so they have to be installed before the
 * first use. Failures to open a page reach the caller as a P4VApiException with a French message.
 */
#include "api/device_print.h"

#include "core/notice.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <QSettings>
#include <QUrl>

#include "api/api_exception.h"
#include "api/mobile_session.h"
#include "core/readers.h"
#include "engine/plugins.h"
#include "api/print_channel.h"

namespace {

// Returns a reference to the pointer, so the setter assigns through it. The plug-in is not owned
// here and must outlive its use.
p4v::engine::SecureStoragePlugin *&installedStorage()
{
    static p4v::engine::SecureStoragePlugin *storage = nullptr;
    return storage;
}

p4v::engine::UrlLauncherPlugin *&installedLauncher()
{
    static p4v::engine::UrlLauncherPlugin *launcher = nullptr;
    return launcher;
}

// Text that does not parse and JSON that is not an object, such as "[1,2]", both give an empty
// object, so callers cannot tell them from "{}".
boost::json::object parseObject(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    boost::system::error_code error;
    const boost::json::value value = boost::json::parse(boost::json::string_view(bytes.constData(), bytes.size()), error);
    if (error || !value.is_object())
        return {};
    return value.get_object();
}

QString jsonString(const boost::json::object &object)
{
    const std::string text = boost::json::serialize(object);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const boost::json::value &field(const boost::json::object &object, const QString &key)
{
    static const boost::json::value null;
    const QByteArray name = key.toUtf8();
    const auto *found = object.if_contains(boost::json::string_view(name.constData(), name.size()));
    return found ? *found : null;
}

// The view borrows the bytes: the array has to stay alive and unchanged while the view is in use,
// which is why callers keep it in a named variable.
boost::json::string_view keyView(const QByteArray &bytes)
{
    return boost::json::string_view(bytes.constData(), bytes.size());
}

void writePreference(const boost::json::object &plain)
{
    // sync writes the change out at once instead of leaving it to a later pass of the event loop.
    // Pass only the plain half from splitSecrets, since whatever is given here lands in the
    // preferences.
    QSettings settings;
    settings.setValue(QString::fromLatin1(P4VDevicePrintSettingsStore::kPreferenceKey), jsonString(plain));
    settings.sync();
}

// Splits the settings into what the preferences may hold and the credentials.
std::pair<boost::json::object, boost::json::object> splitSecrets(const boost::json::object &settings)
{
    boost::json::object plain;
    boost::json::object secrets;
    for (const auto &entry : settings) {
        // The key is decoded only for the test and stored under its original bytes.
        // "impression_expedy_token" goes to the secrets, "impression_ip_host" to the plain part.
        const QString key = QString::fromUtf8(entry.key().data(), static_cast<qsizetype>(entry.key().size()));
        (P4VDevicePrintSettingsStore::isSecretKey(key) ? secrets : plain).insert_or_assign(entry.key(), entry.value());
    }
    return {std::move(plain), std::move(secrets)};
}

} // namespace

// ---- Settings ------------------------------------------------------------------------------

void P4VDevicePrintSettingsStore::setSecureStorage(p4v::engine::SecureStoragePlugin *storage)
{
    installedStorage() = storage;
}

p4v::engine::SecureStoragePlugin *P4VDevicePrintSettingsStore::secureStorage()
{
    // Chosen anew at each call, so a store installed later takes over and installing null returns
    // to the session's store.
    return installedStorage() ? installedStorage() : P4VMobileSessionStorage::secureStorage();
}

bool P4VDevicePrintSettingsStore::isSecretKey(const QString &key)
{
    // Prefix and suffix together cover the receipt's "impression_expedy_uid" as well as a kind's
    // "impression_preparation_expedy_uid"; a bare "expedy_uid" is not a secret key. A new
    // credential field must be added to these suffixes, or it will be written to the preferences.
    if (!key.startsWith(QLatin1String("impression_")))
        return false;
    return key.endsWith(QLatin1String("expedy_uid")) || key.endsWith(QLatin1String("expedy_sid"))
        || key.endsWith(QLatin1String("expedy_token"));
}

bool P4VDevicePrintSettingsStore::hasSettings()
{
    // Tests presence only: an unreadable value still counts as settings here, although load
    // returns an empty object for it.
    return QSettings().contains(QString::fromLatin1(kPreferenceKey));
}

QCoro::Task<boost::json::object> P4VDevicePrintSettingsStore::load()
{
    const QVariant stored = QSettings().value(QString::fromLatin1(kPreferenceKey));
    if (!stored.isValid())
        co_return boost::json::object();
    boost::json::object settings = parseObject(stored.toString());
    if (settings.empty())
        co_return settings;

    auto [plain, leftInPreferences] = splitSecrets(settings);
    boost::json::object secrets;
    auto *storage = secureStorage();
    if (storage) {
        const std::optional<QString> text = co_await storage->read(QString::fromLatin1(kSecretsKey));
        if (text)
            secrets = parseObject(*text);
    }
    if (!leftInPreferences.empty()) {
        // Settings written before the credentials moved: keep using them, and move them once a
        // secure store takes them.
        for (const auto &entry : leftInPreferences) {
            // The secure store's copy wins; the one left in the preferences only fills a gap.
            if (!secrets.contains(entry.key()))
                secrets.insert_or_assign(entry.key(), entry.value());
        }
        if (storage) {
            bool moved = false;
            try {
                // The secure write comes before the preferences are stripped. If the store is
                // unavailable, moved stays false, the preferences keep the credentials, and the
                // next load tries again. In the opposite order a failed write would lose them.
                co_await storage->write(QString::fromLatin1(kSecretsKey), jsonString(secrets));
                moved = true;
            } catch (const p4v::engine::SecureStorageUnavailable &) {
            }
            if (moved)
                writePreference(plain);
        }
    }
    // The stored order of the keys is kept; credentials fill in their own keys.
    for (const auto &entry : secrets)
        settings.insert_or_assign(entry.key(), entry.value());
    co_return settings;
}

QCoro::Task<bool> P4VDevicePrintSettingsStore::save(boost::json::object settings)
{
    auto [plain, secrets] = splitSecrets(settings);
    bool kept = true;
    auto *storage = secureStorage();
    const QString secretsKey = QString::fromLatin1(kSecretsKey);
    // Settings without credentials also remove the stored ones, because load would otherwise merge
    // the old ones back in.
    if (secrets.empty()) {
        if (storage) {
            try {
                co_await storage->remove(secretsKey);
            } catch (const p4v::engine::SecureStorageUnavailable &) {
            }
        }
    } else if (!storage) {
        // The credentials are dropped, but the other settings are still written below, and the
        // caller learns of it from the false result.
        kept = false;
    } else {
        try {
            co_await storage->write(secretsKey, jsonString(secrets));
        } catch (const p4v::engine::SecureStorageUnavailable &) {
            kept = false;
        }
    }
    // Only the plain half is written, even when the secure store refused the rest, so credentials
    // never fall back into the preferences.
    writePreference(plain);
    co_return kept;
}

// ---- Profile -------------------------------------------------------------------------------

std::optional<boost::json::object> p4vDevicePrintProfile(const boost::json::object &settings, const QString &kind)
{
    if (settings.empty())
        return std::nullopt;
    // The receipt's mode has its own key, "print_mode", and falls back to "default". Another kind
    // reads a key such as "impression_haccp_mode" and falls back to "same", so a kind that was
    // never configured follows the receipt.
    const bool receipt = kind == QLatin1String("receipt");
    const QString mode = receipt
        ? p4vString(field(settings, QStringLiteral("print_mode")), QStringLiteral("default"))
        : p4vString(field(settings, QStringLiteral("impression_") + kind + QStringLiteral("_mode")),
                    QStringLiteral("same"));
    if (mode == QLatin1String("same")) {
        if (receipt)
            return std::nullopt;
        // Recurses once at most, since the receipt itself returns above. For "haccp" on "same"
        // with a receipt on "ip", the host comes from "impression_ip_host".
        return p4vDevicePrintProfile(settings, QStringLiteral("receipt"));
    }
    // The receipt's keys carry no kind: "ip_host" becomes "impression_ip_host" for it and
    // "impression_preparation_ip_host" for the preparation.
    const QString prefix = receipt ? QStringLiteral("impression_") : QStringLiteral("impression_") + kind + QLatin1Char('_');
    boost::json::object profile;
    const QByteArray modeBytes = mode.toUtf8();
    profile["method"] = boost::json::string(keyView(modeBytes));
    // Every other mode yields a profile with just its method and no "printers" key.
    if (mode != QLatin1String("ip") && mode != QLatin1String("expedy"))
        return profile;

    // The lambda returns by value, so the profile holds copies and does not depend on settings. A
    // missing key is copied as null, and the member is still present.
    const auto copied = [&](const char *suffix) { return field(settings, prefix + QLatin1String(suffix)); };
    boost::json::object own;
    if (mode == QLatin1String("ip")) {
        own["host"] = copied("ip_host");
        own["port"] = copied("ip_port");
        own["paper_width"] = copied("ip_paper_width");
    } else {
        own["uid"] = copied("expedy_uid");
        own["sid"] = copied("expedy_sid");
        own["token"] = copied("expedy_token");
    }
    boost::json::array printers;
    printers.push_back(std::move(own));
    // The additional printers follow the kind's own printer and are copied unchanged. A
    // preparation on "same" has already returned with the receipt's profile and does not get here.
    if (kind == QLatin1String("preparation")) {
        const auto &more = field(settings, QStringLiteral("impression_preparation_additional_printers"));
        if (more.is_array()) {
            for (const auto &item : more.get_array())
                printers.push_back(item);
        }
    }
    profile["printers"] = std::move(printers);
    return profile;
}

// ---- Print channel -------------------------------------------------------------------------

int P4VPrintChannelStorage::load()
{
    const QVariant stored = QSettings().value(QString::fromLatin1(kPreferenceKey));
    if (!stored.isValid())
        return 1;
    // A missing value or one that is not a number means channel 1; other numbers go through the
    // normaliser.
    bool ok = false;
    const qlonglong channel = stored.toLongLong(&ok);
    return p4vNormalizePrintChannel(ok ? channel : 1);
}

// ---- Print pages ---------------------------------------------------------------------------

void p4vSetPrintUrlLauncher(p4v::engine::UrlLauncherPlugin *launcher)
{
    installedLauncher() = launcher;
}

p4v::engine::UrlLauncherPlugin *p4vPrintUrlLauncher()
{
    return installedLauncher();
}

// The address is taken by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<> p4vOpenPrintUrlOnDevice(QString url)
{
    const QString text = p4vTrim(url);
    if (text.isEmpty())
        throw P4VApiException(QStringLiteral("URL d'impression manquante."));
    // Only web pages leave the program: an address of another kind could start any application.
    const QUrl link(text, QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    if (!link.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || link.host().isEmpty())
        throw P4VApiException(QStringLiteral("URL d'impression invalide."));
    auto *launcher = installedLauncher();
    bool opened = false;
    // No launcher, a launcher that throws and one that answers false all end in the same error
    // below.
    if (launcher) {
        try {
            opened = co_await launcher->launch(link);
        } catch (const std::exception &) {
            opened = false;
        }
    }
    if (!opened)
        throw P4VApiException(QStringLiteral("Impossible d'ouvrir la fenêtre d'impression."));
}

QCoro::Task<> p4vHandlePrintPayloadForMobile(QString message, QString mode, QString url)
{
    const QString key = p4vNormalizeModeKey(mode);
    const QString link = p4vTrim(url);
    // These modes need a page, so an empty link is passed on and fails there with the
    // missing-address message.
    if (key == QLatin1String("default") || key == QLatin1String("escpos")) {
        co_await p4vOpenPrintUrlOnDevice(link);
        co_return;
    }
    if (key == QLatin1String("agent") || key == QLatin1String("expedy"))
        co_return;
    // For any remaining mode the page is optional: without a link the given message becomes the
    // error, with one the page is opened.
    if (link.isEmpty())
        throw P4VApiException(message);
    co_await p4vOpenPrintUrlOnDevice(link);
}

void p4vShowTicketPrintNotice(QWidget *context, const std::optional<QString> &warning)
{
    if (!warning) {
        p4vShowNotice(context, QStringLiteral("Ticket imprimé"), P4VNoticeTone::success);
        return;
    }
    p4vShowNotice(context, QStringLiteral("Ticket envoyé aux imprimantes disponibles.\n") + *warning,
                  P4VNoticeTone::warning);
}
