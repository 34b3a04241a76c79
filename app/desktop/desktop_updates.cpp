/*
 * Polls a feed for a newer release, keeps the current offer and installs it by hand, after idle
 * time or at a forced time. refresh() reads the feed, replaces m_release, arms the forced timer
 * and tries an automatic install; install() downloads and verifies the file, counts down, then
 * asks the host over a method channel to restart. The network steps are coroutines: after a wait,
 * the checker may be destroyed or disposed, so they test a QPointer or m_disposed before touching
 * members. m_refreshing and m_installing keep a second run from starting. Failures travel as
 * exceptions and end as text in the debug log.
 */
#include "desktop/desktop_updates.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>

#include <sodium.h>

#include <QAbstractScrollArea>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTimer>

#include "desktop/desktop_print_relay.h"
#include "engine/method_channel.h"
#include "engine/signal_wait.h"

#ifndef P4V_DESKTOP_BUILD
#define P4V_DESKTOP_BUILD "0"
#endif
#ifndef P4V_UPDATE_HOST
#define P4V_UPDATE_HOST ""
#endif
#ifndef P4V_UPDATE_PUBLIC_KEY
#define P4V_UPDATE_PUBLIC_KEY ""
#endif

namespace p4v::desktop::detail {

// One signal for every step of a reply: its head, a piece of body, its end.
class ReplyPulse : public QObject {
    Q_OBJECT
public:
    // The pulse is a child of the reply, so it dies with it, and nextPiece can find the one
    // waitForHead made instead of connecting another.
    explicit ReplyPulse(QNetworkReply *reply) : QObject(reply)
    {
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyPulse::pulse);
        connect(reply, &QNetworkReply::readyRead, this, &ReplyPulse::pulse);
        connect(reply, &QNetworkReply::finished, this, &ReplyPulse::pulse);
    }
Q_SIGNALS:
    void pulse();
};

} // namespace p4v::desktop::detail

#include "desktop_updates.moc"

using p4v::desktop::detail::ReplyPulse;

namespace {

constexpr qint64 kFeedLimit = 65536;
// Also the most nextPiece reads at once, so a single piece never holds more than 1 MiB.
constexpr qint64 kFlushEvery = 1048576;
const char *const kChannel = "platevora/desktop_updates";

QString argumentValue(const QStringList &arguments, const QString &prefix)
{
    // The last match wins: with the prefix given twice, first with a and then with b, the result
    // is b. Without a match it is empty.
    QString value;
    for (const QString &argument : arguments) {
        if (argument.startsWith(prefix))
            value = argument.mid(prefix.size());
    }
    return value;
}

QByteArray decodeKey(const QString &text)
{
    // Surrounding blanks are dropped, but a stray character inside makes decoding fail. Failure
    // and a wrong decoded length both give an empty array, which p4vVerifyDesktopInstaller refuses
    // by its size.
    const QByteArray::FromBase64Result key =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return key && key.decoded.size() == crypto_sign_PUBLICKEYBYTES ? key.decoded : QByteArray();
}

// A reply owned by the coroutine that reads it; the network manager (and with it the reply) may
// go first when the checker ends.
class ReplyPtr {
public:
    explicit ReplyPtr(QNetworkReply *reply) : m_reply(reply) {}
    ~ReplyPtr()
    {
        // Leaving the scope early, by exception or co_return, also stops the transfer. The pointer
        // is null when the manager has already destroyed the reply.
        if (m_reply) {
            m_reply->abort();
            m_reply->deleteLater();
        }
    }
    ReplyPtr(const ReplyPtr &) = delete;
    ReplyPtr &operator=(const ReplyPtr &) = delete;
    QNetworkReply *get() const { return m_reply; }
    QNetworkReply *operator->() const { return m_reply; }

private:
    QPointer<QNetworkReply> m_reply;
};

QNetworkRequest plainRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // A redirect is not followed: it arrives as an ordinary 3xx status, which the callers do not
    // accept as 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}

// Waits until the reply has its head (or ended); false when the limit passed first.
QCoro::Task<bool> waitForHead(QNetworkReply *reply, std::chrono::milliseconds limit)
{
    // The reply can be destroyed during the wait, so each turn tests the guard before touching it.
    // The limit starts again with each pulse: it bounds the silence between signals, not the whole
    // wait.
    QPointer<QNetworkReply> guard(reply);
    auto *pulse = new ReplyPulse(reply);
    while (guard && !guard->isFinished() && !guard->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        const auto fired = co_await p4v::engine::waitForSignal(pulse, &ReplyPulse::pulse, limit);
        if (!fired)
            co_return false;
    }
    // True also covers a reply that ended without a status, such as a refused connection; the
    // caller has to look at the error or status itself.
    co_return bool(guard);
}

// The next piece of body: empty at the end; none when the limit passed first.
QCoro::Task<std::optional<QByteArray>> nextPiece(QNetworkReply *reply, std::chrono::milliseconds limit)
{
    QPointer<QNetworkReply> guard(reply);
    // Buffered bytes are tested before the end, so a reply that has finished with data left is
    // still drained piece by piece. Only a finished reply with nothing left gives the empty piece
    // that means the end.
    while (guard && guard->bytesAvailable() == 0 && !guard->isFinished()) {
        auto *pulse = guard->findChild<ReplyPulse *>();
        if (!pulse)
            pulse = new ReplyPulse(guard);
        const auto fired = co_await p4v::engine::waitForSignal(pulse, &ReplyPulse::pulse, limit);
        if (!fired)
            co_return std::nullopt;
    }
    if (!guard)
        co_return std::nullopt;
    QByteArray piece = guard->read(kFlushEvery);
    co_return piece;
}

[[noreturn]] void fail(const QString &message)
{
    throw DesktopFeedError{message};
}

// The private download folder, made 0700 and refused when it is not a real folder of ours.
QString prepareFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("dossier de téléchargement indisponible"));
    struct stat info {};
    const QByteArray native = QFile::encodeName(folder);
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test. Type
    // and owner are checked before chmod touches the path.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        fail(QStringLiteral("dossier de téléchargement refusé"));
    ::chmod(native.constData(), 0700);
    return folder;
}

// The text of a failure for the debug log.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DesktopFeedError &error) {
        return error.message;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

// The checker went mid-download: nothing of the attempt stays.
void abandonDownload(int fd, const QString &target)
{
    // prepareInstaller sets its descriptor to -1 once closed, so this works both during the
    // download and during the later signature check.
    if (fd >= 0)
        ::close(fd);
    QFile::remove(target);
}

QString randomFileName()
{
    // Two 64-bit random numbers, each padded to 16 hexadecimal digits, give a name with 32 digits.
    return QStringLiteral("setup-%1%2.exe")
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // write may take less than asked: if 4096 of 10000 bytes go through, the next turn starts
        // at byte 4096 with 5904 left. A call interrupted by a signal is simply repeated.
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

// ---- settings and pure rules ----------------------------------------------------------------------

QDateTime p4vHttpDate(const QByteArray &header)
{
    const QString text = QString::fromLatin1(header).trimmed();
    // The preferred form ("Sun, 06 Nov 1994 08:49:37 GMT"), else any RFC 2822 date.
    QDateTime date = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    // The quoted GMT is matched as plain text and sets no time zone, so the parsed date and time
    // are wrapped again as UTC. Without that they would be read as local time and shift the clock
    // offset by the zone.
    if (date.isValid())
        return QDateTime(date.date(), date.time(), Qt::UTC);
    date = QDateTime::fromString(text, Qt::RFC2822Date);
    return date.isValid() ? date.toUTC() : QDateTime();
}

DesktopUpdateSettings DesktopUpdateSettings::fromBuild()
{
    DesktopUpdateSettings settings;
    const QString build = QStringLiteral(P4V_DESKTOP_BUILD).trimmed();
    bool ok = false;
    const int number = build.toInt(&ok);
    // A build that is not a number becomes 0, and refresh() does nothing below 1.
    settings.installedBuild = ok ? number : 0;
    const QString host = QStringLiteral(P4V_UPDATE_HOST).trimmed();
    if (!host.isEmpty()) {
        settings.feed.setScheme(QStringLiteral("https"));
        settings.feed.setHost(host);
        settings.feed.setPath(QLatin1String(kDesktopFeedPath));
    }
    settings.publicKey = decodeKey(QStringLiteral(P4V_UPDATE_PUBLIC_KEY));
    return settings;
}

DesktopUpdateSettings DesktopUpdateSettings::fromArguments(const QStringList &arguments)
{
    DesktopUpdateSettings settings = fromBuild();
    // The arguments can replace the feed only with a loopback address that carries no user info,
    // query or fragment. The key argument is read only along with such a feed; if it does not
    // decode, the built-in key stays.
    const QUrl feed(argumentValue(arguments, QStringLiteral("--update-feed-url=")), QUrl::StrictMode);
    if (feed.isValid() && (feed.scheme() == QLatin1String("http") || feed.scheme() == QLatin1String("https"))
        && p4vIsLoopbackHost(feed.host()) && feed.userInfo().isEmpty() && !feed.hasQuery() && !feed.hasFragment()) {
        settings.feed = feed;
        const QByteArray key = decodeKey(argumentValue(arguments, QStringLiteral("--update-public-key=")));
        if (!key.isEmpty())
            settings.publicKey = key;
    }
    return settings;
}

DesktopAutoInstall p4vDesktopAutoInstall(const DesktopAutoInstallInputs &in)
{
    // Decides from the inputs alone, without touching the checker. A release is required, and
    // after a failed install nothing starts until retryNotBefore has passed.
    if (in.disposed || in.installing || !in.release || (in.retryNotBefore.isValid() && in.now < in.retryNotBefore))
        return DesktopAutoInstall::none;
    // A release with a forced time never takes the idle path below. The comparison uses server
    // time: with an offset of +120000 ms and a forced time of 12:00:00, it turns true when the
    // local clock reads 11:58:00.
    if (in.release->forceInstallAt)
        return in.now.addMSecs(in.serverClockOffsetMs) >= *in.release->forceInstallAt ? DesktopAutoInstall::forced
                                                                                       : DesktopAutoInstall::none;
    // A gate that was not asked counts as closed.
    if (in.idleFor >= in.idleLimit && in.gate.value_or(false))
        return DesktopAutoInstall::idle;
    return DesktopAutoInstall::none;
}

bool p4vVerifyDesktopInstaller(const QString &path, const QByteArray &signature, const QByteArray &publicKey)
{
    // Both lengths are checked first because libsodium reads a fixed number of bytes from each
    // pointer. sodium_init returns 1 when already initialised, so only a negative result is a
    // failure.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0)
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool valid = false;
    // The checks run on the open descriptor, so they describe the very file that is mapped. An
    // empty file is refused here, as a mapping of length zero is not possible.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        void *bytes = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (bytes != MAP_FAILED) {
            valid = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                                static_cast<const unsigned char *>(bytes),
                                                static_cast<unsigned long long>(info.st_size),
                                                reinterpret_cast<const unsigned char *>(publicKey.constData()))
                == 0;
            ::munmap(bytes, static_cast<size_t>(info.st_size));
        }
    }
    ::close(fd);
    return valid;
}

// ---- the checker -----------------------------------------------------------------------------------

DesktopUpdates::DesktopUpdates(DesktopUpdateSettings settings, p4v::engine::BinaryMessenger *messenger, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_messenger(messenger),
      m_retryNotBefore(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
    m_http = new QNetworkAccessManager(this);
    m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Idle time counts from construction until the first recordActivity(). The epoch in
    // m_retryNotBefore means no retry delay is pending.
    m_lastActivity = monotonicNow();
    downloadFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/updates");
    newFileName = randomFileName;
}

DesktopUpdates::~DesktopUpdates() { dispose(); }

bool DesktopUpdates::forcedInstallTimerActive() const { return m_forcedInstallTimer && m_forcedInstallTimer->isActive(); }

void DesktopUpdates::start()
{
    // The timer doubles as the started flag, so a second call does nothing.
    if (m_pollTimer || m_disposed)
        return;
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(pollInterval);
    connect(m_pollTimer, &QTimer::timeout, this, [this] {
        // Installing comes first: install() sets m_installing before its first wait, so the
        // refresh that follows returns at once if an install has begun.
        installAutomatically();
        refresh();
    });
    refresh();
    m_pollTimer->start();
}

void DesktopUpdates::recordActivity() { m_lastActivity = monotonicNow(); }

void DesktopUpdates::attachHome(QObject *home, std::function<bool()> installGate, std::function<bool()> dashboardInFront)
{
    m_home = home;
    m_installGate = std::move(installGate);
    m_dashboardInFront = std::move(dashboardInFront);
}

void DesktopUpdates::detachHome(QObject *home)
{
    // Only the home now attached can detach. If a second shell attached in the meantime, the late
    // detach of the first leaves the newer callbacks in place.
    if (m_home != home)
        return;
    m_home = nullptr;
    m_installGate = nullptr;
    m_dashboardInFront = nullptr;
}

void DesktopUpdates::installManually()
{
    // A release with a forced time cannot be started by hand; the timer and the poll take care of
    // it.
    if (!m_release || m_release->forceInstallAt || m_installing || m_disposed)
        return;
    // Without a home there is no gate to ask, which counts as closed. The refusal is shown as an
    // error, and the offer stays for another try.
    const bool gateOpen = m_home && m_installGate && m_installGate();
    if (!gateOpen) {
        m_error = kBusyText;
        notify();
        return;
    }
    install(*m_release);
}

void DesktopUpdates::dispose()
{
    if (m_disposed)
        return;
    // Set before the aborts, because abort() emits finished, which can wake a waiting coroutine;
    // it must already find the checker disposed.
    m_disposed = true;
    delete m_pollTimer;
    m_pollTimer = nullptr;
    delete m_forcedInstallTimer;
    m_forcedInstallTimer = nullptr;
    // Requests under way fail.
    for (QNetworkReply *reply : m_http->findChildren<QNetworkReply *>())
        reply->abort();
}

void DesktopUpdates::installAutomatically()
{
    DesktopAutoInstallInputs in;
    in.disposed = m_disposed;
    in.installing = m_installing;
    in.release = m_release ? &*m_release : nullptr;
    in.now = now();
    in.serverClockOffsetMs = m_serverClockOffsetMs;
    in.retryNotBefore = m_retryNotBefore;
    in.idleFor = std::chrono::duration_cast<std::chrono::milliseconds>(monotonicNow() - m_lastActivity);
    in.idleLimit = idleLimit;
    // The gate is asked only when everything else says idle.
    if (m_release && !m_release->forceInstallAt && in.idleFor >= idleLimit && m_home && m_installGate)
        in.gate = m_installGate();
    // Any answer but none implies a release, so the dereference holds. The forced case ignores the
    // gate altogether.
    if (p4vDesktopAutoInstall(in) != DesktopAutoInstall::none)
        install(*m_release);
}

QCoro::Task<> DesktopUpdates::refresh()
{
    // The poll can fire while a slow feed is still being read; that call is dropped, not queued.
    if (m_refreshing || m_installing || m_disposed)
        co_return;
    if (m_settings.installedBuild < 1 || !m_settings.feed.isValid() || m_settings.feed.isEmpty())
        co_return;
    QPointer<DesktopUpdates> self(this);
    m_refreshing = true;
    std::optional<QString> failure;
    std::optional<DesktopRelease> fresh;
    QByteArray dateHeader;
    bool read = false;
    try {
        QNetworkRequest request = plainRequest(m_settings.feed);
        request.setRawHeader("cache-control", "no-cache");
        ReplyPtr reply(m_http->get(request));
        const std::chrono::milliseconds limit = connectTimeout;
        const bool head = co_await waitForHead(reply.get(), limit);
        if (!self)
            co_return;
        if (!head)
            fail(QStringLiteral("délai dépassé"));
        // A status of 0 with an error means the connection itself failed. An HTTP error such as
        // 404 has a status and goes on to the loop, where its body is dropped.
        if (reply->error() != QNetworkReply::NoError
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0)
            fail(reply->errorString());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QByteArray body;
        bool tooLarge = false;
        for (;;) {
            std::optional<QByteArray> piece = co_await nextPiece(reply.get(), limit);
            if (!self)
                co_return;
            if (!piece)
                fail(QStringLiteral("délai dépassé"));
            if (piece->isEmpty())
                break;
            if (status != 200)
                continue; // read and dropped
            // Checked before appending, so the body stays within 65536 bytes: 60000 held plus a
            // piece of 6000 stops the loop. The read flag then stays false and the current offer
            // is kept.
            if (body.size() + piece->size() > kFeedLimit) {
                tooLarge = true;
                break;
            }
            body += *piece;
        }
        if (reply->error() != QNetworkReply::NoError && status == 200)
            fail(reply->errorString());
        if (status == 200 && !tooLarge) {
            // Stateless makes a sequence cut off at the end of the body count as an error instead
            // of being held for a next call.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder(body);
            if (decoder.hasError())
                fail(QStringLiteral("UTF-8 invalide"));
            fresh = DesktopRelease::fromXml(text, m_settings.installedBuild, m_settings.feed);
            dateHeader = reply->rawHeader("date");
            // Set even when fresh is empty: a feed that was read and offers nothing withdraws the
            // earlier offer, while a failed read leaves it alone.
            read = true;
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so one failed read does not block later polls.
    m_refreshing = false;
    if (failure) {
        qDebug().noquote() << QString::fromUtf16(u"Vérification de la version du logiciel : ") + *failure;
        co_return;
    }
    if (!read || m_disposed || m_installing)
        co_return;
    // A date the server wrote badly leaves the offset as it was: it must not block every update.
    if (!dateHeader.isEmpty()) {
        const QDateTime serverNow = p4vHttpDate(dateHeader);
        // Server minus local time: a server at 12:02:00 against a local 12:00:00 gives +120000 ms,
        // which is later added to now().
        if (serverNow.isValid())
            m_serverClockOffsetMs = now().msecsTo(serverNow);
    }
    const bool same = (!fresh && !m_release) || (fresh && m_release && fresh->sameOffer(*m_release));
    // The same offer read again keeps its error text and retry delay, so polling cannot cut the
    // pause after a failed install short. A changed offer starts clean.
    if (!same) {
        m_error.reset();
        m_retryNotBefore = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    }
    // The offer must be stored before the next calls, which all read it. The timer is not armed
    // for a forced time already past; the direct attempt after it covers that case.
    m_release = fresh;
    notify();
    armForcedInstallTimer();
    installAutomatically();
}

void DesktopUpdates::armForcedInstallTimer()
{
    // Replaces the earlier timer, so a changed or withdrawn forced time leaves no old one running.
    delete m_forcedInstallTimer;
    m_forcedInstallTimer = nullptr;
    if (!m_release || !m_release->forceInstallAt)
        return;
    const qint64 left = now().addMSecs(m_serverClockOffsetMs).msecsTo(*m_release->forceInstallAt);
    if (left <= 0)
        return;
    m_forcedInstallTimer = new QTimer(this);
    m_forcedInstallTimer->setSingleShot(true);
    // QTimer takes int milliseconds: a far time re-arms on the way.
    const qint64 step = std::min<qint64>(left, 24LL * 3600 * 1000);
    m_forcedInstallTimer->setInterval(static_cast<int>(step));
    connect(m_forcedInstallTimer, &QTimer::timeout, this, [this, step, left] {
        if (step < left)
            armForcedInstallTimer();
        else
            installAutomatically();
    });
    m_forcedInstallTimer->start();
}

// True only when the card is visible and the nearest scroll area around it is at its top, where
// the card can be seen. A card outside any scroll area gives false.
bool DesktopUpdates::computeProgressOnDashboard() const
{
    if (!m_dashboardInFront || !m_dashboardInFront() || !m_dashboardCard || !m_dashboardCard->isVisible())
        return false;
    for (QWidget *up = m_dashboardCard->parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QAbstractScrollArea *>(up))
            return scroll->verticalScrollBar()->value() <= 0;
    }
    return false;
}

void DesktopUpdates::setProgress(std::optional<double> progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    notify();
}

QCoro::Task<> DesktopUpdates::install(DesktopRelease release)
{
    if (m_installing || m_disposed)
        co_return;
    QPointer<DesktopUpdates> self(this);
    // Taken once, before m_installing is set and listeners are told, so the first notification
    // already carries the answer for this install.
    m_progressOnDashboard = computeProgressOnDashboard();
    m_installing = true;
    m_error.reset();
    m_progress.reset();
    m_countdown.reset();
    notify();

    std::optional<QString> failure;
    QString path;
    try {
        QCoro::Task<QString> prepared = prepareInstaller(release);
        path = co_await prepared;
        if (!self || m_disposed)
            co_return;
        m_progress = 1.0;
        // The download stops at 0.95, so the bar is filled here and the countdown goes from 10 to
        // 1, with one notification and one countdownStep each.
        for (int n = 10; n >= 1; --n) {
            m_countdown = n;
            notify();
            const std::chrono::milliseconds step = countdownStep;
            co_await QCoro::sleepFor(step);
            if (!self || m_disposed)
                co_return;
        }
        QCoro::Task<> restart = callHost(QStringLiteral("restart"), std::nullopt);
        co_await restart;
        if (!self || m_disposed)
            co_return;
        const std::chrono::milliseconds wait = restartWait;
        co_await QCoro::sleepFor(wait);
        if (!self || m_disposed)
            co_return;
        // A successful restart should end this process. If it is still running after restartWait,
        // that counts as a failure and takes the same path as an exception.
        fail(QString::fromUtf16(u"Le redémarrage ne s’est pas lancé."));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self || m_disposed)
        co_return;
    qDebug().noquote() << QString::fromUtf16(u"Mise à jour du logiciel : ") + failure.value_or(QString());
    // Tells the host to drop what it was given, whichever step failed. An error of the cancel call
    // itself is ignored so that the clean-up below still runs.
    try {
        QCoro::Task<> cancel = callHost(QStringLiteral("cancel"), std::nullopt);
        co_await cancel;
    } catch (...) {
    }
    // The path is empty when prepareInstaller failed, as it has then removed its own file.
    if (!path.isEmpty())
        QFile::remove(path);
    if (!self || m_disposed)
        co_return;
    m_installing = false;
    m_progress.reset();
    m_countdown.reset();
    m_error = kFailedText;
    // The delay holds back only automatic installs, forced ones included; installManually() does
    // not look at it.
    m_retryNotBefore = now().addMSecs(retryDelay.count());
    notify();
}

QCoro::Task<> DesktopUpdates::callHost(QString method, std::optional<QString> path)
{
    if (!m_messenger)
        fail(QStringLiteral("aucun canal hôte"));
    // Held by the coroutine frame, so the channel lives until the reply has arrived.
    auto channel = std::make_shared<p4v::engine::MethodChannel>(m_messenger, QString::fromLatin1(kChannel));
    std::string name = method.toStdString();
    p4v::engine::EncodableValue argument;
    if (path)
        argument = p4v::engine::EncodableValue(*path);
    QCoro::Task<p4v::engine::MethodReply> call = channel->invokeMethod(std::move(name), std::move(argument));
    const p4v::engine::MethodReply reply = co_await call;
    if (reply.kind == p4v::engine::ReplyKind::Error)
        fail(QString::fromStdString(reply.errorCode) + QStringLiteral(" : ") + QString::fromStdString(reply.errorMessage));
    // A reply that is neither success nor error is treated as a failure too, so the caller never
    // goes on without the host's consent.
    if (reply.kind != p4v::engine::ReplyKind::Success)
        fail(QStringLiteral("le canal ") + QLatin1String(kChannel) + QStringLiteral(" ne répond pas à ") + method);
}

// Returns the path of a verified installer the host has accepted, or throws after removing the
// file. An empty path means the checker was destroyed meanwhile, and install() stops on its own
// test.
QCoro::Task<QString> DesktopUpdates::prepareInstaller(DesktopRelease release)
{
    QPointer<DesktopUpdates> self(this);
    const QString folder = prepareFolder(downloadFolder);
    const QString target = QDir(folder).filePath(newFileName());
    const QByteArray native = QFile::encodeName(target);
    // A fresh name each attempt, never through a link planted in its place.
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(QStringLiteral("fichier de téléchargement indisponible"));
    std::optional<QString> failure;
    try {
        ReplyPtr reply(m_http->get(plainRequest(release.url)));
        const std::chrono::milliseconds headLimit = connectTimeout;
        const bool head = co_await waitForHead(reply.get(), headLimit);
        if (!self) {
            abandonDownload(fd, target);
            co_return QString();
        }
        if (!head || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            fail(QString::fromUtf16(u"Téléchargement indisponible."));
        qint64 total = 0, sinceFlush = 0;
        const std::chrono::milliseconds pieceLimit = bodyTimeout;
        for (;;) {
            std::optional<QByteArray> piece = co_await nextPiece(reply.get(), pieceLimit);
            if (!self) {
                abandonDownload(fd, target);
                co_return QString();
            }
            if (m_disposed)
                fail(QStringLiteral("arrêté"));
            if (!piece)
                fail(QStringLiteral("délai dépassé"));
            if (piece->isEmpty())
                break;
            total += piece->size();
            // Checked before writing, so the file never grows past the announced length. It also
            // keeps the division below from meeting a zero length, since the first piece would
            // already exceed it.
            if (total > release.length)
                fail(QStringLiteral("Taille du fichier invalide."));
            if (!writeAll(fd, *piece))
                fail(QStringLiteral("écriture impossible"));
            sinceFlush += piece->size();
            // Writing out about every 1 MiB spreads the disk work over the download instead of
            // leaving it all to the final fsync.
            if (sinceFlush >= kFlushEvery) {
                ::fdatasync(fd);
                sinceFlush = 0;
            }
            // Half of the file gives 0.475 and all of it 0.95; the rest is left for the check and
            // the handover.
            setProgress(double(total) / double(release.length) * 0.95);
        }
        if (reply->error() != QNetworkReply::NoError)
            fail(reply->errorString());
        if (::fsync(fd) != 0)
            fail(QStringLiteral("écriture impossible"));
        ::close(fd);
        // Marks the descriptor as closed, so neither abandonDownload nor the end of this method
        // closes it twice.
        fd = -1;
        // Too many bytes were refused in the loop, so only a short file can fail here.
        if (total != release.length)
            fail(QString::fromUtf16(u"Téléchargement incomplet."));

        // The check reads the whole file in a worker: the interface keeps running.
        const QByteArray signature = release.signature;
        const QByteArray key = m_settings.publicKey;
        // The worker gets copies and never touches the checker, which may be destroyed while the
        // check runs.
        QFuture<bool> check = QtConcurrent::run([target, signature, key] { return p4vVerifyDesktopInstaller(target, signature, key); });
        const bool valid = co_await check;
        if (!self) {
            abandonDownload(fd, target);
            co_return QString();
        }
        if (!valid)
            fail(QStringLiteral("Signature de mise à jour invalide."));
        // The host learns the path only after the signature has been accepted.
        QCoro::Task<> handed = callHost(QStringLiteral("prepareInstaller"), target);
        co_await handed;
        if (!self) {
            abandonDownload(fd, target);
            co_return QString();
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (fd >= 0)
        ::close(fd);
    // Runs after the catch block, with the descriptor closed, so each failure removes the file and
    // passes on its text as one DesktopFeedError. On success the file stays, and install() removes
    // it if a later step fails.
    if (failure) {
        QFile::remove(target);
        fail(*failure);
    }
    co_return target;
}
