#pragma once
// What this device knows about printing: its print settings and the print profile built from
// them, its print channel, opening print pages in the external browser, and the print modes
// the server handles itself.

#include <optional>

#include <boost/json/object.hpp>
#include <QCoroTask>
#include <QString>

namespace p4v::engine {
class SecureStoragePlugin;
class UrlLauncherPlugin;
} // namespace p4v::engine

// The device's print settings: one JSON object in the preferences, except the cloud-print
// credentials (…expedy_uid, …expedy_sid, …expedy_token), which live in the secure store.
class P4VDevicePrintSettingsStore {
public:
    static constexpr const char *kPreferenceKey = "p4v_print_settings_device_v1";
    static constexpr const char *kSecretsKey = "p4v_print_settings_device_secrets_v1";

    // The host's secure store; without one installed here, the session storage's is used.
    static void setSecureStorage(p4v::engine::SecureStoragePlugin *storage);
    static p4v::engine::SecureStoragePlugin *secureStorage();

    static bool isSecretKey(const QString &key);
    // Whether the device has settings at all (the business settings seed them only once).
    static bool hasSettings();
    // The settings with their credentials; an empty map when none or unreadable. Credentials
    // still found in the preferences are moved to the secure store.
    static QCoro::Task<boost::json::object> load();
    // Replaces the settings. False when credentials had to be dropped because no secure store
    // could keep them.
    static QCoro::Task<bool> save(boost::json::object settings);
};

// The print profile of one kind ("receipt", "preparation", "haccp") from the device settings;
// none when the device has no settings or the kind prints like nothing ("same" for the receipt).
std::optional<boost::json::object> p4vDevicePrintProfile(const boost::json::object &settings, const QString &kind);

// The print channel (1, 2 or 3) kept per device; nothing in the application writes it.
class P4VPrintChannelStorage {
public:
    static constexpr const char *kPreferenceKey = "p4v_mobile_print_channel_v1";
    static int load();
};

// The URL launcher that opens print pages outside the program; the entry installs the host's
// plug-in, tests a fake.
void p4vSetPrintUrlLauncher(p4v::engine::UrlLauncherPlugin *launcher);
p4v::engine::UrlLauncherPlugin *p4vPrintUrlLauncher();

// Opens an http(s) print page in the external browser. Fails with a P4VApiException.
QCoro::Task<> p4vOpenPrintUrlOnDevice(QString url);
// The print modes other than "directory" and "ip": open the page, or nothing when the server's
// agent or a cloud service prints.
QCoro::Task<> p4vHandlePrintPayloadForMobile(QString message, QString mode, QString url);

class QWidget;
// The outcome of a ticket print: "Ticket imprimé", or the warning after the sentence that the
// ticket went to the printers that could be reached.
void p4vShowTicketPrintNotice(QWidget *context, const std::optional<QString> &warning);
