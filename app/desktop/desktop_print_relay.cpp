/*
 * Keeps one agent connected to the relay. run() repeats attempt(), which gets a proof through the
 * HTTP client, lists the printers, opens a RelaySocket and sends agent_hello; handleFrames() then
 * takes queued frames one by one until the socket ends. print() checks a job against a journal
 * kept in QSettings, spools it and answers with job_ack. close() can run while a coroutine is
 * suspended, so m_closed is read again after waits such as the proof request and the printer
 * listing. m_registered and m_socket describe the current connection, and endAttempt() resets
 * them.
 */
#include "desktop/desktop_print_relay.h"

#include <deque>
#include <stdexcept>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QWebSocket>
#include <sodium.h>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/readers.h"
#include "engine/signal_wait.h"

namespace p4v::desktop {

// One connection to the relay: text frames queued in arrival order until the loop reads them,
// protocol pings, and a signal at every change the loop may wait for.
class RelaySocket : public QObject {
    Q_OBJECT
public:
    explicit RelaySocket(std::chrono::milliseconds pingInterval)
        : m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
        , m_pinger(new QTimer(this))
    {
        m_pinger->setInterval(pingInterval);
        connect(m_socket, &QWebSocket::connected, this, &RelaySocket::changed);
        // Several frames can arrive while the loop is suspended in a print, hence the queue. The
        // signal carries no data: whoever wakes on it looks at the state again.
        connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            m_frames.push_back(text);
            Q_EMIT changed();
        });
        // A failure may report an error, a disconnection or both, so both lead to end(), which
        // acts once.
        connect(m_socket, &QWebSocket::disconnected, this, &RelaySocket::end);
        connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &RelaySocket::end);
        connect(m_socket, &QWebSocket::pong, this, [this] { m_awaitingPong = false; });
        // A peer that leaves a ping unanswered until the next one is gone.
        connect(m_pinger, &QTimer::timeout, this, [this] {
            // The exchange marks a ping as pending and tells whether one already was. With a 25000
            // ms interval, a ping sent at 25 s and still unanswered at 50 s aborts the socket,
            // which wakes the loop through end().
            if (std::exchange(m_awaitingPong, true))
                m_socket->abort();
            else
                m_socket->ping();
        });
    }

    void open(const QUrl &address) { m_socket->open(address); }
    bool isOpen() const { return m_socket->state() == QAbstractSocket::ConnectedState; }
    bool ended() const { return m_ended; }
    bool hasFrame() const { return !m_frames.empty(); }
    QString errorString() const { return m_socket->errorString(); }
    void startPinging() { m_pinger->start(); }

    // Empty only when nothing is queued. handleFrames() calls it after waiting for a frame or the
    // end, so there an empty answer means that the connection is over.
    std::optional<QString> takeFrame()
    {
        if (m_frames.empty())
            return std::nullopt;
        QString frame = std::move(m_frames.front());
        m_frames.pop_front();
        return frame;
    }

    // Frames for a socket that is not open are dropped.
    void send(const boost::json::object &frame)
    {
        if (isOpen())
            m_socket->sendTextMessage(QString::fromStdString(boost::json::serialize(frame)));
    }

    void close()
    {
        // Without its timer, no missed pong can abort the socket during the closing handshake. The
        // end is recorded later, when the socket reports its disconnection.
        m_pinger->stop();
        m_socket->close();
    }

    // Leaves for good; the object goes once control is back in the event loop.
    void dispose()
    {
        m_pinger->stop();
        // Disconnected before the abort, so that the abort cannot reach end() and wake a waiter on
        // an object that is going away.
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
    }

Q_SIGNALS:
    void changed();

private:
    void end()
    {
        m_pinger->stop();
        // The flag is set before the signal: a coroutine resumed directly by changed() must
        // already see ended() as true.
        if (std::exchange(m_ended, true))
            return;
        Q_EMIT changed();
    }

    QWebSocket *m_socket;
    QTimer *m_pinger;
    std::deque<QString> m_frames;
    bool m_awaitingPong = false;
    // Never goes back to false, so one RelaySocket serves a single connection.
    bool m_ended = false;
};

namespace {

// Texts thrown while connecting or reading frames stop at run(), which drops them; those used in
// print() reach the relay as the job_ack message.
const char16_t kInvalidProof[] = u"Autorisation du relais invalide.";
const char16_t kRefused[] = u"Autorisation du relais refusée.";
const char16_t kTimedOut[] = u"Relais hors délai.";
const char16_t kUnreadableFrame[] = u"Trame du relais illisible.";
const char16_t kDeviceIdUnavailable[] = u"Identifiant d’impression indisponible.";
const char16_t kInvalidData[] = u"Données d’impression invalides.";
const char16_t kJournalUnavailable[] = u"Journal d’impression indisponible.";
const char16_t kRelayClosed[] = u"Le relais est fermé.";
const char16_t kCheckQueue[] = u"Vérifiez la file de l’imprimante avant de relancer.";
const char16_t kPrintFailed[] = u"Impression impossible.";

// Shared by the whole process and copied by the relay's constructor, so a change affects only the
// relays built afterwards.
std::optional<QUrl> &addressOverride()
{
    static std::optional<QUrl> address;
    return address;
}

// Disposal replaces a plain delete because the owning coroutine may be running inside one of this
// socket's own signals when it lets go.
struct SocketDisposal {
    void operator()(RelaySocket *socket) const { socket->dispose(); }
};

bool isType(const boost::json::object &frame, std::string_view type)
{
    // A missing type, or one that is not a string, matches nothing, so handleFrames() passes over
    // such a frame without an error.
    const boost::json::value *value = frame.if_contains("type");
    return value && value->is_string() && value->get_string() == type;
}

QString keyText(const char *key)
{
    return QString::fromLatin1(key);
}

boost::json::object readJournal(QSettings &preferences, const QString &key)
{
    const QByteArray text = preferences.value(key).toString().toUtf8();
    boost::system::error_code error;
    boost::json::value value = boost::json::parse(boost::json::string_view(text.constData(), size_t(text.size())), error);
    // Absent, unparsable or non-object text gives an empty journal instead of a failure.
    if (error || !value.is_object())
        return {};
    return std::move(value.as_object());
}

// False when the store reports a failure.
bool storeText(QSettings &preferences, const QString &key, const QString &text)
{
    preferences.setValue(key, text);
    // setValue alone may leave the text in memory; sync writes it out, so that the status read
    // next covers this write.
    preferences.sync();
    return preferences.status() == QSettings::NoError;
}

// Keeps first-recorded order; a new job makes room by dropping the oldest entries.
void recordJob(boost::json::object &journal, const QString &jobId, const char *state)
{
    const std::string id = jobId.toStdString();
    // A known id is overwritten in place, so going from "printing" to "printed" drops nothing and
    // keeps its rank.
    if (!journal.contains(id) && journal.size() >= size_t(DesktopPrintRelay::kJournalLimit)) {
        // Boost.JSON's erase moves the last entry into the gap: rebuild to keep the order.
        boost::json::object kept;
        // With 512 entries and a limit of 512, drop is 1: the 511 newest are kept and the new job
        // brings the count back to 512.
        const size_t drop = journal.size() - size_t(DesktopPrintRelay::kJournalLimit) + 1;
        size_t index = 0;
        for (const auto &entry : journal) {
            if (index++ >= drop)
                kept.emplace(entry.key(), entry.value());
        }
        journal = std::move(kept);
    }
    journal[id] = state;
}

boost::json::array textArray(const QStringList &texts)
{
    boost::json::array array;
    for (const QString &text : texts)
        array.push_back(P4VMobileApiClient::jsonText(text));
    return array;
}

} // namespace

} // namespace p4v::desktop

using namespace p4v::desktop;

bool p4vIsLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

DesktopPrintRelay::DesktopPrintRelay(std::shared_ptr<P4VMobileApiClient> client, int companyId,
                                     std::shared_ptr<PrinterBackend> printers)
    : m_client(std::move(client))
    , m_companyId(companyId)
    , m_printers(printers ? std::move(printers) : std::make_shared<CupsPrinterBackend>())
{
    if (addressOverride()) {
        address = *addressOverride();
    } else {
        // Only the host of the API's address: its port and path belong to the HTTP API.
        address.setScheme(QStringLiteral("wss"));
        address.setHost(QUrl(m_client->baseUrl()).host());
        address.setPath(QStringLiteral("/print-relay/ws"));
    }
    openPreferences = [] { return std::make_unique<QSettings>(); };
}

DesktopPrintRelay::~DesktopPrintRelay() = default;

std::optional<QUrl> DesktopPrintRelay::addressFromArguments(const QStringList &arguments)
{
    // An unacceptable value is skipped, not fatal: the first one that passes all the checks wins.
    for (const QString &value : p4vCommandLineValues(arguments, QStringLiteral("--print-relay-url"))) {
        const QUrl url(p4vTrim(value), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // A test or demo relay on this computer only: jobs from elsewhere would print here.
        if (url.isValid() && (scheme == QLatin1String("ws") || scheme == QLatin1String("wss"))
            && p4vIsLoopbackHost(url.host()) && url.userInfo().isEmpty())
            return url;
    }
    return std::nullopt;
}

void DesktopPrintRelay::setAddressOverride(std::optional<QUrl> address)
{
    addressOverride() = std::move(address);
}

QString DesktopPrintRelay::agentIdFor(int companyId, const QString &deviceId)
{
    // Company 7 gives "desktop-7-" followed by the device id. attempt() compares the server's
    // agent_id with this exact text, so the format must stay the same on both sides.
    return QStringLiteral("desktop-") + QString::number(companyId) + QLatin1Char('-') + deviceId;
}

QString DesktopPrintRelay::deviceId(QSettings &preferences)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{32}$"));
    const QString key = keyText(kDeviceIdKey);
    const QString stored = preferences.value(key).toString();
    if (pattern.match(stored).hasMatch())
        return stored;
    // sodium_init answers 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw DesktopPrintStateError(QString::fromUtf16(kDeviceIdUnavailable));
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    // 16 bytes become 32 lower-case hex digits, which is the form the pattern accepts at the next
    // start.
    const QString id = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
    // An id that could not be stored is not used: the next start would draw another one and appear
    // as a different agent.
    if (!storeText(preferences, key, id))
        throw DesktopPrintStateError(QString::fromUtf16(kDeviceIdUnavailable));
    return id;
}

QString DesktopPrintRelay::installationId()
{
    if (m_installationId)
        return *m_installationId;
    if (m_installationError)
        throw DesktopPrintStateError(*m_installationError);
    try {
        const std::unique_ptr<QSettings> preferences = openPreferences();
        m_installationId = deviceId(*preferences);
        return *m_installationId;
    } catch (const DesktopPrintStateError &error) {
        // Later calls throw this same message without opening the store again. Other exception
        // types are not remembered, so after one of them the next call tries afresh.
        m_installationError = error.message;
        throw;
    }
}

void DesktopPrintRelay::close()
{
    // Set before the socket is closed, so that the loop woken by the closing finds it. While a
    // connection is still opening, or during the retry pause, m_socket is null and the flag alone
    // stops the agent once that wait is over.
    m_closed = true;
    stopInventoryTimer();
    if (m_socket)
        m_socket->close();
}

void DesktopPrintRelay::stopInventoryTimer()
{
    // The member is cleared first and a missing timer is accepted, so callers need not know
    // whether one is running.
    if (QTimer *timer = std::exchange(m_inventoryTimer, nullptr)) {
        timer->stop();
        timer->disconnect();
        timer->deleteLater();
    }
}

QCoro::Task<> DesktopPrintRelay::run()
{
    // Outside the try block on purpose: without a device id there is nothing to retry, and the
    // error goes to whoever awaits run().
    const QString device = installationId();
    while (!m_closed) {
        bool stop = false;
        try {
            co_await attempt(device);
        } catch (const P4VApiException &error) {
            // An expired session or missing rights: no new proof will be granted to this agent.
            stop = error.statusCode == 401 || error.statusCode == 403;
        } catch (...) {
        }
        if (stop || m_closed)
            break;
        // Placed after the handlers because co_await is not allowed inside a catch block. An
        // attempt that ended normally, as when the relay hangs up, waits here too.
        co_await QCoro::sleepFor(limits.retry);
    }
    stopInventoryTimer();
    m_registered = false;
}

QCoro::Task<> DesktopPrintRelay::attempt(QString deviceId)
{
    boost::json::object request;
    request["action"] = "relay_connect";
    request["device_id"] = P4VMobileApiClient::jsonText(deviceId);
    // This local copy keeps the client alive while the coroutine is suspended, whatever happens to
    // the member.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const boost::json::object proof = co_await client->companyPrinters(std::move(request));
    if (m_closed)
        co_return;
    m_agentId = p4vString(p4vMember(proof, "agent_id"));
    // The proof must name the very agent computed here and must not be empty. m_agentId is later
    // compared with the hello_ack and with every job.
    if (m_agentId != agentIdFor(m_companyId, deviceId) || p4vString(p4vMember(proof, "proof")).isEmpty())
        throw DesktopPrintStateError(QString::fromUtf16(kInvalidProof));

    const std::shared_ptr<PrinterBackend> printers = m_printers;
    m_announcedPrinters = co_await printers->listDesktopPrinters();
    if (m_closed)
        co_return;

    // Declared before attemptEnd, so destroyed after it: endAttempt() still receives a live
    // socket, which is disposed of next.
    const std::unique_ptr<RelaySocket, SocketDisposal> socket(new RelaySocket(limits.ping));
    RelaySocket *connection = socket.get();
    connection->open(address);
    const QDeadlineTimer deadline(limits.connect);
    bool timedOut = false;
    // A wake-up does not prove that the socket is open, so the state is checked again and only the
    // time left is waited: a signal after 3000 of the 8000 ms leaves 5000.
    while (!connection->isOpen() && !connection->ended() && !timedOut) {
        const auto remaining = std::chrono::milliseconds(deadline.remainingTime());
        const auto changed = co_await p4v::engine::waitForSignal(connection, &RelaySocket::changed, remaining);
        timedOut = !changed;
    }
    if (m_closed)
        co_return;
    if (!connection->isOpen())
        throw DesktopPrintStateError(timedOut ? QString::fromUtf16(kTimedOut) : connection->errorString());

    // Whatever ends this connection leaves the agent unregistered and without socket.
    struct AttemptEnd {
        DesktopPrintRelay *relay;
        RelaySocket *socket;
        ~AttemptEnd() { relay->endAttempt(socket); }
    } attemptEnd{this, connection};
    // Published only once open. The agent is not registered yet: jobs and inventory announcements
    // wait for the hello_ack.
    m_socket = connection;
    connection->startPinging();
    boost::json::object hello;
    hello["type"] = "agent_hello";
    hello["agent_id"] = P4VMobileApiClient::jsonText(m_agentId);
    hello["expires_at"] = p4vMember(proof, "expires_at");
    hello["proof"] = p4vMember(proof, "proof");
    hello["label"] = P4VMobileApiClient::jsonText(QHostInfo::localHostName());
    hello["platform"] = "windows";
    hello["printers"] = textArray(m_announcedPrinters);
    connection->send(hello);
    co_await handleFrames(connection);
}

void DesktopPrintRelay::endAttempt(RelaySocket *socket)
{
    stopInventoryTimer();
    m_registered = false;
    if (m_socket == socket)
        m_socket = nullptr;
    socket->close();
}

QCoro::Task<> DesktopPrintRelay::handleFrames(RelaySocket *socket)
{
    for (;;) {
        // Queued frames come before the end: those received just before a disconnection are still
        // handled.
        while (!socket->hasFrame() && !socket->ended())
            co_await p4v::engine::waitForSignal(socket, &RelaySocket::changed);
        if (m_closed)
            co_return;
        const std::optional<QString> text = socket->takeFrame();
        if (!text)
            co_return; // the stream ended
        // The length counts UTF-16 units, not bytes. An oversized frame is skipped and the
        // connection goes on, whereas unreadable JSON ends the attempt.
        if (text->size() > kMaxFrameLength)
            continue;
        const QByteArray bytes = text->toUtf8();
        boost::system::error_code error;
        const boost::json::value value
            = boost::json::parse(boost::json::string_view(bytes.constData(), size_t(bytes.size())), error);
        if (error)
            throw DesktopPrintStateError(QString::fromUtf16(kUnreadableFrame));
        const boost::json::object &frame = asMapStatic(value);

        if (isType(frame, "hello_ack")) {
            const boost::json::value &ok = p4vMember(frame, "ok");
            // Only a JSON true counts as acceptance; a number or a string does not.
            if (!(ok.is_bool() && ok.get_bool()) || p4vString(p4vMember(frame, "agent_id")) != m_agentId)
                throw DesktopPrintStateError(QString::fromUtf16(kRefused));
            m_registered = true;
            // A repeated hello_ack replaces the timer, so that two never run side by side.
            stopInventoryTimer();
            m_inventoryTimer = new QTimer(this);
            m_inventoryTimer->setInterval(limits.inventory);
            // The timer holds only a weak reference and does not prolong the relay's life. Once
            // locked, the shared pointer is passed as a parameter, because parameters live in the
            // coroutine's frame while the captures of a temporary lambda would be gone after the
            // first suspension. The relay must be owned by a shared_ptr, or no refresh ever runs.
            connect(m_inventoryTimer, &QTimer::timeout, this, [weak = weak_from_this()] {
                if (std::shared_ptr<DesktopPrintRelay> self = weak.lock())
                    [](std::shared_ptr<DesktopPrintRelay> relay) -> QCoro::Task<> {
                        co_await relay->refreshInventory();
                    }(std::move(self));
            });
            m_inventoryTimer->start();
        } else if (isType(frame, "ping")) {
            // This JSON ping belongs to the relay's own messages and is separate from the
            // WebSocket pings of RelaySocket.
            boost::json::object pong;
            pong["type"] = "pong";
            socket->send(pong);
        } else if (isType(frame, "print_job") && m_registered) {
            boost::json::object job = p4vMap(p4vMember(frame, "job"));
            // Awaited, so jobs print one at a time in arrival order; frames that arrive meanwhile,
            // pings included, stay queued.
            co_await print(socket, std::move(job));
        }
    }
}

QCoro::Task<> DesktopPrintRelay::print(RelaySocket *arrivedOn, boost::json::object job)
{
    static const QRegularExpression jobIdPattern(QStringLiteral("^JOB-[0-9]+-[A-F0-9]+$"));
    const QString jobId = p4vString(p4vMember(job, "job_id"));
    // Case matters: JOB-12-A0F matches, JOB-12-a0f does not.
    if (!jobIdPattern.match(jobId).hasMatch() || p4vString(p4vMember(job, "agent_id")) != m_agentId
        || p4vString(p4vMember(job, "enterprise_id")) != QString::number(m_companyId))
        co_return; // not this agent's: no answer at all

    // If the connection drops while spooling, the acknowledgement is lost, but the journal
    // remembers the outcome: a job that printed and is delivered again is answered "printed"
    // without a second print.
    QPointer<RelaySocket> socket(arrivedOn);
    const auto acknowledge = [&socket, &jobId](const char *status, const QString &message) {
        if (!socket)
            return;
        boost::json::object ack;
        ack["type"] = "job_ack";
        ack["job_id"] = P4VMobileApiClient::jsonText(jobId);
        ack["status"] = status;
        ack["message"] = P4VMobileApiClient::jsonText(message);
        socket->send(ack);
    };

    const QString journalKey = keyText(kJournalKeyPrefix) + QString::number(m_companyId);
    const std::unique_ptr<QSettings> preferences = openPreferences();
    boost::json::object journal = readJournal(*preferences, journalKey);
    if (const boost::json::value *state = journal.if_contains(jobId.toStdString())) {
        // Already handed to the spooler once on this computer: never again.
        if (state->is_string() && state->get_string() == "printed")
            acknowledge("printed", QString());
        else
            acknowledge("failed", QString::fromUtf16(kCheckQueue));
        co_return;
    }
    if (m_closed) {
        acknowledge("failed", QString::fromUtf16(kCheckQueue));
        co_return;
    }

    const char *status = "printed";
    QString message;
    try {
        const QString protocol = p4vString(p4vMember(job, "protocol"));
        const auto decoded = QByteArray::fromBase64Encoding(p4vString(p4vMember(job, "raw_base64")).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        // One invalid character rejects the whole text. This error goes to the general handler
        // below and is answered with kPrintFailed.
        if (!decoded)
            throw std::runtime_error("raw_base64");
        const QByteArray bytes = *decoded;
        const QString printer = p4vString(p4vMember(job, "printer"));
        const bool knownProtocol = protocol == QLatin1String("escpos") || protocol == QLatin1String("tspl")
                                   || protocol == QLatin1String("zpl");
        // The limit applies to the decoded bytes: 524288 of them take 699052 base64 characters,
        // which still fit in a frame of 1048576.
        if (!knownProtocol || bytes.isEmpty() || bytes.size() > kMaxJobBytes)
            throw DesktopPrintStateError(QString::fromUtf16(kInvalidData));
        // Recorded before the first byte goes out: a crash during spooling cannot print it twice.
        recordJob(journal, jobId, "printing");
        // If the entry cannot be stored, nothing is spooled: without it, a second delivery after a
        // restart would print again.
        if (!storeText(*preferences, journalKey, QString::fromStdString(boost::json::serialize(journal))))
            throw DesktopPrintStateError(QString::fromUtf16(kJournalUnavailable));
        if (m_closed)
            throw DesktopPrintStateError(QString::fromUtf16(kRelayClosed));
        const std::shared_ptr<PrinterBackend> printers = m_printers;
        // "printed" means that this call completed without an exception.
        co_await printers->spoolDesktopPrint(printer, bytes);
    } catch (const DesktopPrintStateError &error) {
        status = "failed";
        message = error.message;
    } catch (...) {
        status = "failed";
        message = QString::fromUtf16(kPrintFailed);
    }
    // A failure is recorded as well, because some bytes may already have gone out. If this second
    // write fails, the stored entry stays at "printing", which still prevents another print.
    recordJob(journal, jobId, status);
    storeText(*preferences, journalKey, QString::fromStdString(boost::json::serialize(journal)));
    acknowledge(status, message);
}

QCoro::Task<boost::json::object> DesktopPrintRelay::localPrinterInventory()
{
    // Worked out first, so a missing device id fails the call before the printers are queried.
    const QString agent = agentIdFor(m_companyId, installationId());
    const std::shared_ptr<PrinterBackend> printers = m_printers;
    const QStringList names = co_await printers->listDesktopPrinters();
    // The lists are compared in order, so the same printers in another order are announced again.
    // Without a registered connection nothing is sent, but the caller still gets the names.
    if (!m_closed && m_registered && m_socket && names != m_announcedPrinters) {
        m_announcedPrinters = names;
        boost::json::object frame;
        frame["type"] = "printer_inventory";
        frame["printers"] = textArray(names);
        m_socket->send(frame);
    }
    boost::json::object inventory;
    inventory["agent_id"] = P4VMobileApiClient::jsonText(agent);
    inventory["label"] = "Cet ordinateur";
    inventory["printers"] = textArray(names);
    co_return inventory;
}

QCoro::Task<> DesktopPrintRelay::refreshInventory()
{
    // The timer's coroutine has no one to receive an exception. A failed listing leaves the
    // announced list as it was, and the next tick tries again.
    try {
        co_await localPrinterInventory();
    } catch (...) {
    }
}

#include "desktop_print_relay.moc"
