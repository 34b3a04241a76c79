#pragma once
// DesktopPrintRelay: makes this computer one of the establishment's print agents. It gets a relay
// proof from the server, keeps a WebSocket to the server's print relay, announces this computer's
// printers and spools the raw jobs addressed to it. A journal of job ids in the preferences makes
// every job print at most once here, even when the server delivers it again after a reconnection.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <boost/json/object.hpp>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "api/order_endpoints_types.h"
#include "api/print_channel.h"
#include "desktop/desktop_print_spool.h"

class P4VMobileApiClient;
class QSettings;
class QTimer;

namespace p4v::desktop {
class RelaySocket;
}

// Waits of the relay; members so that tests shorten them.
struct DesktopPrintRelayLimits {
    std::chrono::milliseconds connect{8000};    // until the socket is open
    std::chrono::milliseconds retry{15000};     // after an attempt ended
    std::chrono::milliseconds ping{25000};      // protocol ping; no pong by the next one drops the socket
    std::chrono::milliseconds inventory{30000}; // printer list while registered
};

// "localhost" or a loopback address: the only hosts the command line may point these services at.
bool p4vIsLoopbackHost(const QString &host);

class DesktopPrintRelay : public QObject,
                          public P4VPrintRelay,
                          public P4VPrintRelayInventory,
                          public std::enable_shared_from_this<DesktopPrintRelay> {
    Q_OBJECT
public:
    static constexpr const char *kDeviceIdKey = "p4v_desktop_print_device_v1";
    static constexpr const char *kJournalKeyPrefix = "p4v_printed_relay_jobs_";
    static constexpr int kJournalLimit = 512;
    static constexpr int kMaxJobBytes = 524288;
    static constexpr int kMaxFrameLength = 1048576;

    // Nothing starts until run. printers: the spooler (CUPS unless a test gives another).
    DesktopPrintRelay(std::shared_ptr<P4VMobileApiClient> client, int companyId,
                      std::shared_ptr<PrinterBackend> printers = nullptr);
    ~DesktopPrintRelay() override;

    // The relay address chosen with --print-relay-url=… for this run of the program: a ws:// or
    // wss:// address on a loopback host, else none. Never stored.
    static std::optional<QUrl> addressFromArguments(const QStringList &arguments);
    static void setAddressOverride(std::optional<QUrl> address);

    // The connection loop; completes when the agent stops. Fails only when the device id cannot
    // be had.
    QCoro::Task<> run();
    // Stops for good: the loop ends at its next step and never reconnects.
    void close() override;
    // {agent_id, label "Cet ordinateur", printers}; announces a changed list on a registered connection.
    QCoro::Task<boost::json::object> localPrinterInventory() override;
    // The same, for the inventory timer: the result and any failure are dropped.
    QCoro::Task<> refreshInventory();

    int companyId() const { return m_companyId; }
    bool closed() const { return m_closed; }
    bool registered() const { return m_registered; }
    QString agentId() const { return m_agentId; }
    QStringList announcedPrinters() const { return m_announcedPrinters; }

    // "desktop-<company>-<device id>".
    static QString agentIdFor(int companyId, const QString &deviceId);
    // The stored id when it is 32 lower-case hex digits, else a new random one, stored.
    static QString deviceId(QSettings &preferences);

    // wss://<host of the client's base URL>/print-relay/ws, or the program's override.
    QUrl address;
    DesktopPrintRelayLimits limits;
    // The device preferences; tests give a store of their own.
    std::function<std::unique_ptr<QSettings>()> openPreferences;

private:
    // The device id, worked out once per agent (a failure too).
    QString installationId();
    QCoro::Task<> attempt(QString deviceId);
    QCoro::Task<> handleFrames(p4v::desktop::RelaySocket *socket);
    QCoro::Task<> print(p4v::desktop::RelaySocket *socket, boost::json::object job);
    void endAttempt(p4v::desktop::RelaySocket *socket);
    void stopInventoryTimer();

    std::shared_ptr<P4VMobileApiClient> m_client;
    int m_companyId;
    std::shared_ptr<PrinterBackend> m_printers;
    QPointer<p4v::desktop::RelaySocket> m_socket;
    QTimer *m_inventoryTimer = nullptr;
    bool m_closed = false;
    bool m_registered = false;
    QString m_agentId;
    QStringList m_announcedPrinters;
    std::optional<QString> m_installationId;
    std::optional<QString> m_installationError;
};
