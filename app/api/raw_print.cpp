/*
 * Sends raw bytes to a printer on the local network over TCP without blocking the thread.
 * p4vSendRawPrintJob checks its arguments, then connects, writes and closes the sending side, each
 * step with its own time limit. The steps are coroutines that suspend while the socket is busy.
 * Inside, failures travel as SocketError or NoAnswer; the job turns both into a P4VApiException
 * with a French text.
 */
#include "api/raw_print.h"

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QSocketNotifier>

#include "api/api_exception.h"
#include "engine/signal_wait.h"

namespace {

using namespace std::chrono_literals;

const QString kNoAnswer = QStringLiteral("L’imprimante ne répond pas.");

// Owns the descriptor: the connection is released on every path.
class SocketHandle {
public:
    explicit SocketHandle(int fd) : m_fd(fd) {}
    ~SocketHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    SocketHandle(const SocketHandle &) = delete;
    SocketHandle &operator=(const SocketHandle &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Carries an errno value, or 0 when the connection was not made in time.
struct SocketError {
    int code;
};

// The printer accepted the connection but did not take or acknowledge the data in time.
struct NoAnswer {};

// remainingTime gives -1 for a deadline that never expires, which would come out as 0 here, so the
// limits must be finite.
std::chrono::milliseconds remaining(const QDeadlineTimer &deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

// True when the descriptor became writable before the deadline.
QCoro::Task<bool> waitWritable(int fd, QDeadlineTimer deadline)
{
    if (deadline.hasExpired())
        co_return false;
    // Lives in the coroutine's frame, so it keeps watching during the wait and is gone once the
    // wait ends.
    QSocketNotifier notifier(fd, QSocketNotifier::Write);
    notifier.setEnabled(true);
    const std::chrono::milliseconds limit = remaining(deadline);
    const auto fired = co_await p4v::engine::waitForSignal(&notifier, &QSocketNotifier::activated, limit);
    co_return fired.has_value();
}

// Reading SO_ERROR also clears it, so a non-zero result must be used at once. If the query itself
// fails, its errno is returned instead.
int pendingError(int fd)
{
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

// Bytes the printer has not acknowledged yet.
int unacknowledged(int fd)
{
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
}

QCoro::Task<> connectTo(int fd, std::uint32_t ipv4, int port, std::chrono::milliseconds limit)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Already in network byte order, unlike the port, which is converted above.
    address.sin_addr.s_addr = ipv4;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0)
        co_return;
    // On a non-blocking socket this code means the connection is under way; any other is a real
    // failure.
    if (errno != EINPROGRESS)
        throw SocketError{errno};
    // A connection not made in time carries no error code.
    if (!co_await waitWritable(fd, QDeadlineTimer(limit)))
        throw SocketError{0};
    // A failed connection also makes the socket writable, so only this check tells success from
    // refusal.
    if (const int error = pendingError(fd))
        throw SocketError{error};
}

// Takes the bytes by value so that they outlive each suspension.
QCoro::Task<> writeAll(int fd, QByteArray bytes, std::chrono::milliseconds limit)
{
    // One deadline for the whole job: a slow printer does not gain time with each part it accepts.
    const QDeadlineTimer deadline(limit);
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error code instead of a
        // SIGPIPE that could end the process.
        const ssize_t sent = ::send(fd, bytes.constData() + offset, static_cast<size_t>(bytes.size() - offset),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            // send may take only a part: if 4096 of 10000 bytes go out, the next round starts at
            // offset 4096.
            offset += sent;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw SocketError{errno};
        // The send buffer is full; wait for room, then try the same offset again.
        if (!co_await waitWritable(fd, deadline))
            throw NoAnswer{};
    }
}

// Ends the sending side and waits until the printer acknowledged every byte.
QCoro::Task<> closeSending(int fd, std::chrono::milliseconds limit)
{
    // Bytes already queued are still delivered, followed by the end of the stream.
    if (::shutdown(fd, SHUT_WR) != 0)
        throw SocketError{errno};
    const QDeadlineTimer deadline(limit);
    while (unacknowledged(fd) > 0) {
        // Checked before the deadline, so a broken connection is reported with its own cause.
        if (const int error = pendingError(fd))
            throw SocketError{error};
        if (deadline.hasExpired())
            throw NoAnswer{};
        // Acknowledgements are polled every 15 ms; with 6 ms left, the pause is 6 ms.
        co_await QCoro::sleepFor(std::min(remaining(deadline), std::chrono::milliseconds(15)));
    }
    // Catches an error that arrived after the loop's last check.
    if (const int error = pendingError(fd))
        throw SocketError{error};
}

} // namespace

// One policy for the whole process, returned by reference so that callers can change it.
P4VRawPrintPolicy &p4vRawPrintPolicy()
{
    static P4VRawPrintPolicy policy;
    return policy;
}

bool p4vIsPrintableAddress(const QString &ip, const P4VRawPrintPolicy &policy, std::uint32_t *ipv4)
{
    // inet_pton takes dotted quads only: no host names, no short or octal forms, no IPv6.
    // A NUL would cut the text short and let "192.168.1.5\0…" pass as the address before it.
    const QString text = ip.trimmed();
    if (text.contains(QChar(u'\0')))
        return false;
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.toLatin1().constData(), &parsed) != 1)
        return false;
    const std::uint32_t host = ntohl(parsed.s_addr);
    const unsigned a = host >> 24;
    const unsigned b = (host >> 16) & 0xFF;
    const bool accepted = a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168)
        || (a == 169 && b == 254) || (policy.allowLoopback && a == 127);
    // Written only on acceptance and in network order, as connectTo expects it.
    if (accepted && ipv4)
        *ipv4 = parsed.s_addr;
    return accepted;
}

QString p4vRawPrintSocketErrorText(int errorCode, const QString &ip, int port)
{
    switch (errorCode) {
    case 1:
    case 13:
        return QStringLiteral("Accès au réseau local refusé.");
    case 50:
    case 100:
    case 51:
    case 101:
    case 64:
    case 112:
    case 65:
    case 113:
        return QStringLiteral("Imprimante inaccessible sur le réseau local.");
    case 54:
    case 104:
        return QStringLiteral("Connexion interrompue par l’imprimante.");
    case 60:
    case 110:
        return QStringLiteral("Délai de connexion dépassé.");
    case 61:
    case 111:
        return QStringLiteral("Connexion refusée sur le port ") + QString::number(port) + QLatin1Char('.');
    // Also receives code 0, so a connection that ran out of time in connectTo gets this text with
    // address and port.
    default:
        return QStringLiteral("Connexion impossible à l’adresse ") + ip + QStringLiteral(" sur le port ")
            + QString::number(port) + QLatin1Char('.');
    }
}

QCoro::Task<> p4vSendRawPrintJob(QString ip, std::int64_t wantedPort, QByteArray bytes)
{
    // Copied, so a change to the shared policy does not affect a job already running.
    const P4VRawPrintPolicy policy = p4vRawPrintPolicy();
    std::uint32_t address = 0;
    if (!p4vIsPrintableAddress(ip, policy, &address))
        throw P4VApiException(QStringLiteral("Adresse IP locale invalide."));
    // Checked at full width, before the conversion to int and the 16-bit port.
    if (wantedPort < 1 || wantedPort > 65535)
        throw P4VApiException(QStringLiteral("Port d’impression invalide."));
    const int port = static_cast<int>(wantedPort);
    if (bytes.isEmpty())
        throw P4VApiException(QStringLiteral("Contenu du ticket indisponible."));

    // Non-blocking, because the waits rely on EINPROGRESS and EAGAIN; close-on-exec keeps the
    // descriptor out of programs started meanwhile.
    SocketHandle socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    try {
        // Tested inside the try so that a failed socket call gets the same translation to text;
        // the handle ignores a negative descriptor.
        if (socket.fd() < 0)
            throw SocketError{errno};
        co_await connectTo(socket.fd(), address, port, policy.connectLimit);
        co_await writeAll(socket.fd(), std::move(bytes), policy.flushLimit);
        // The job succeeds only after this step, since writeAll returns once the system has taken
        // the bytes, not the printer.
        co_await closeSending(socket.fd(), policy.closeLimit);
    } catch (const SocketError &error) {
        throw P4VApiException(p4vRawPrintSocketErrorText(error.code, ip, port));
    } catch (const NoAnswer &) {
        throw P4VApiException(kNoAnswer);
    }
}
