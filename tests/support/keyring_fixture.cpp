/*
 * Runs a real gnome-keyring-daemon on a private D-Bus bus for the test process. The bus starts
 * first, because its address goes into the daemon's environment and into the control connection;
 * the daemon then gets its password on standard input and is polled until its login keyring is
 * usable. Only after that is the process's own environment pointed at the bus. Locking, unlocking
 * and clearing all go through the control connection, and failures come back as false or null with
 * a reason in the caller's string.
 */
#include "support/keyring_fixture.h"

#include <sys/prctl.h>

#include <csignal>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kLoginPath = QStringLiteral("/org/freedesktop/secrets/collection/login");
// Handed to the daemon at start and sent again by unlock(), so both must use the same bytes.
const QByteArray kLoginPassword = "p4v-test-login";

// gnome-keyring's own secret transfer: (session, parameters, value, content type).
struct SecretValue {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The field order fixes the D-Bus signature, here (oayays), and the reading operator below must
// follow the same order. Both are used only after start() has registered the type.
QDBusArgument &operator<<(QDBusArgument &argument, const SecretValue &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SecretValue &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(SecretValue)

namespace p4v::test {

namespace {

// The helper processes end with the test program, even when it crashes.
void endWithThisProcess(QProcess &process)
{
    // Runs in the child between fork and exec, so it has to be set before the process is started.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // Asks politely first and kills after two seconds, so a daemon that hangs costs a bounded wait
    // instead of blocking the test program's exit.
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

// Lets callers pass a null error when they do not need the reason.
void fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
}

QDBusMessage call(const QDBusConnection &connection, const QString &path, const QString &interface,
                  const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
    message.setArguments(arguments);
    // Blocks for up to five seconds. A failure or timeout comes back as an error message, so
    // callers check the reply's type.
    return connection.call(message, QDBus::Block, 5000);
}

QVariant property(const QDBusConnection &connection, const QString &path, const QString &interface, const QString &name)
{
    const QDBusMessage reply = call(connection, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps the value in a D-Bus variant, which is unwrapped here; an invalid QVariant stands
    // for a failed read.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QList<QDBusObjectPath> objectPaths(const QVariant &value)
{
    QList<QDBusObjectPath> paths;
    // The array may arrive still marshalled or already converted, so both forms are read. An
    // invalid value, from a failed property read, gives an empty list.
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> paths;
    else
        paths = value.value<QList<QDBusObjectPath>>();
    return paths;
}

} // namespace

// ---- PrivateSessionBus -------------------------------------------------------------------------

PrivateSessionBus::~PrivateSessionBus()
{
    stop(m_daemon);
}

bool PrivateSessionBus::start(QString *error)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        fail(error, QStringLiteral("dbus-daemon is not installed (scripts/setup installs dbus-daemon)"));
        return false;
    }
    if (!m_folder.isValid() || !QDir(m_folder.path()).mkpath(QStringLiteral("services"))) {
        fail(error, QStringLiteral("no temporary folder for the bus"));
        return false;
    }
    const QString config = m_folder.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(error, QStringLiteral("cannot write %1").arg(config));
        return false;
    }
    // With a folder of /tmp/x the bus listens in /tmp/x and looks for services in /tmp/x/services.
    // The daemon picks the socket's name itself, which is why the address has to be read back from
    // it.
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(m_folder.path(), m_folder.filePath(QStringLiteral("services")))
                   .toUtf8());
    // Closing flushes the text to disk before the daemon reads it.
    file.close();

    endWithThisProcess(m_daemon);
    // Without forking, the daemon stays the direct child that stop() can end. It prints its
    // address on standard output, descriptor 1.
    m_daemon.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--nosyslog"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000)) {
        fail(error, QStringLiteral("dbus-daemon did not start: %1").arg(m_daemon.errorString()));
        return false;
    }
    QDeadlineTimer deadline(5000);
    // Waits in slices of 100 ms for a whole line, so a daemon that exits early is noticed well
    // before the five seconds are over.
    while (!m_daemon.canReadLine() && !deadline.hasExpired() && m_daemon.state() == QProcess::Running)
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    if (m_address.isEmpty()) {
        fail(error, QStringLiteral("dbus-daemon gave no address: %1").arg(QString::fromLocal8Bit(m_daemon.readAllStandardError())));
        stop(m_daemon);
        return false;
    }
    return true;
}

QProcessEnvironment PrivateSessionBus::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return environment;
}

// ---- RealKeyring -------------------------------------------------------------------------------

RealKeyring::~RealKeyring()
{
    // The connection goes before the keyring daemon. The bus is a member and is destroyed after
    // this body, so it outlasts both.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    stop(m_daemon);
}

RealKeyring *RealKeyring::forThisProcess(QString *error)
{
    static RealKeyring *keyring = nullptr;
    static QString failure;
    if (keyring)
        return keyring;
    // A failed start is remembered: later calls report the same reason at once instead of waiting
    // through another attempt.
    if (!failure.isEmpty()) {
        fail(error, failure);
        return nullptr;
    }
    // Owned here until the start succeeds, so a half-started keyring is destroyed along with
    // whatever processes it had launched.
    auto started = std::unique_ptr<RealKeyring>(new RealKeyring);
    if (!started->start(&failure)) {
        fail(error, failure);
        return nullptr;
    }
    keyring = started.release();
    // Stopped while the application still runs, before D-Bus is torn down.
    qAddPostRoutine([] {
        delete keyring;
        keyring = nullptr;
        // A reason that is not empty makes later calls return null rather than start a second
        // keyring during shutdown.
        failure = QStringLiteral("the keyring was stopped with the application");
    });
    // The keyring library finds the keyring through these.
    qputenv("DBUS_SESSION_BUS_ADDRESS", keyring->m_bus.address().toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    return keyring;
}

bool RealKeyring::start(QString *error)
{
    // Needed before unlock() can send a SecretValue over D-Bus.
    qDBusRegisterMetaType<SecretValue>();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (program.isEmpty()) {
        fail(error, QStringLiteral("gnome-keyring-daemon is not installed (scripts/setup installs gnome-keyring)"));
        return false;
    }
    if (!m_bus.start(error))
        return false;
    if (!m_home.isValid()) {
        fail(error, QStringLiteral("no temporary home folder for the keyring"));
        return false;
    }
    QProcessEnvironment environment = m_bus.environment();
    const std::pair<const char *, const char *> folders[] = {
        {"HOME", "home"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"},
        {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "runtime"},
    };
    // HOME becomes the folder "home" inside the temporary folder, XDG_DATA_HOME becomes "data",
    // and so on, which keeps the user's own keyrings out of reach.
    for (const auto &[variable, name] : folders) {
        const QString path = m_home.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        // Owner-only access, as the XDG rules require of the runtime folder.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QString::fromLatin1(variable), path);
    }
    // No display: an unlock prompt can only fail. No other keyring's sockets either.
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK"})
        environment.remove(QString::fromLatin1(variable));

    m_daemon.setProcessEnvironment(environment);
    endWithThisProcess(m_daemon);
    m_daemon.start(program, {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                             QStringLiteral("--unlock")});
    if (!m_daemon.waitForStarted(5000)) {
        fail(error, QStringLiteral("gnome-keyring-daemon did not start: %1").arg(m_daemon.errorString()));
        return false;
    }
    // The login keyring's password, as a login manager hands it over.
    m_daemon.write(kLoginPassword);
    m_daemon.waitForBytesWritten(2000);
    // No newline follows the password; the end of input marks where it stops.
    m_daemon.closeWriteChannel();

    m_connectionName = QStringLiteral("p4v-keyring-control");
    // A named connection to an explicit address. The shared session bus would follow the process's
    // environment, which forThisProcess() changes only after this method has succeeded.
    QDBusConnection connection = QDBusConnection::connectToBus(m_bus.address(), m_connectionName);
    if (!connection.isConnected()) {
        fail(error, QStringLiteral("cannot reach the private bus: %1").arg(connection.lastError().message()));
        return false;
    }
    // Ready once the login keyring is there, unlocked, as the default collection.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // Checked on each round so that a daemon that died is reported with its own error output
        // instead of as a timeout.
        if (m_daemon.state() != QProcess::Running) {
            fail(error, QStringLiteral("gnome-keyring-daemon ended: %1")
                            .arg(QString::fromLocal8Bit(m_daemon.readAllStandardError()).trimmed()));
            return false;
        }
        const QDBusMessage alias = call(connection, kServicePath, kServiceInterface, QStringLiteral("ReadAlias"),
                                        {QStringLiteral("default")});
        // Until the daemon has taken its name and made the keyring, the call fails or names
        // another path; both just mean another round.
        const bool isDefault = alias.type() == QDBusMessage::ReplyMessage && !alias.arguments().isEmpty()
            && alias.arguments().constFirst().value<QDBusObjectPath>().path() == kLoginPath;
        // The lock state is asked for only once the alias points at the login keyring.
        if (isDefault && !isLocked())
            return true;
        QThread::msleep(50);
    }
    fail(error, QStringLiteral("gnome-keyring-daemon gave no unlocked login keyring within 10 s: %1")
                    .arg(QString::fromLocal8Bit(m_daemon.readAllStandardError()).trimmed()));
    return false;
}

bool RealKeyring::isLocked()
{
    const QVariant locked = property(QDBusConnection(m_connectionName), kLoginPath, kCollectionInterface,
                                     QStringLiteral("Locked"));
    // A state that cannot be read counts as locked, so start() keeps polling and unlock() does not
    // report success by mistake.
    return !locked.isValid() || locked.toBool();
}

QStringList RealKeyring::items()
{
    QStringList paths;
    for (const QDBusObjectPath &path : objectPaths(property(QDBusConnection(m_connectionName), kLoginPath,
                                                            kCollectionInterface, QStringLiteral("Items"))))
        paths << path.path();
    return paths;
}

bool RealKeyring::lock(QString *error)
{
    const QDBusMessage reply = call(QDBusConnection(m_connectionName), kServicePath, kServiceInterface,
                                    QStringLiteral("Lock"),
                                    {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLoginPath)})});
    // The reply alone does not prove the lock took effect, so the property is read again.
    if (reply.type() != QDBusMessage::ReplyMessage || !isLocked()) {
        fail(error, QStringLiteral("the login keyring did not lock: %1").arg(reply.errorMessage()));
        return false;
    }
    return true;
}

bool RealKeyring::unlock(QString *error)
{
    // With the password, as the login manager does: the Secret Service's own unlock would prompt.
    const QDBusConnection connection(m_connectionName);
    // A plain session carries secrets unencrypted, so its input is just an empty string. The reply
    // holds the output value and then the session's path, hence the check for two arguments and
    // the use of index 1.
    const QDBusMessage opened = call(connection, kServicePath, kServiceInterface, QStringLiteral("OpenSession"),
                                     {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2) {
        fail(error, QStringLiteral("no keyring session: %1").arg(opened.errorMessage()));
        return false;
    }
    const QDBusObjectPath session = opened.arguments().at(1).value<QDBusObjectPath>();
    const SecretValue password{session, {}, kLoginPassword, QStringLiteral("text/plain")};
    // Names the session the secret belongs to, so it must be sent while that session is open.
    const QDBusMessage reply = call(connection, kServicePath,
                                    QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                    QStringLiteral("UnlockWithMasterPassword"),
                                    {QVariant::fromValue(QDBusObjectPath(kLoginPath)), QVariant::fromValue(password)});
    // Closed whether or not the unlock worked, and before the result is checked, so the early
    // return leaves no session open. Its own reply is not needed.
    call(connection, session.path(), QStringLiteral("org.freedesktop.Secret.Session"), QStringLiteral("Close"));
    if (reply.type() != QDBusMessage::ReplyMessage || isLocked()) {
        fail(error, QStringLiteral("the login keyring did not unlock: %1").arg(reply.errorMessage()));
        return false;
    }
    return true;
}

bool RealKeyring::reset(QString *error)
{
    // Must come first: deleting from a locked keyring would call for a prompt.
    if (isLocked() && !unlock(error))
        return false;
    const QDBusConnection connection(m_connectionName);
    // The loop runs over a list of paths fetched beforehand, so deleting items does not disturb
    // it.
    for (const QString &item : items()) {
        const QDBusMessage reply = call(connection, item, QStringLiteral("org.freedesktop.Secret.Item"),
                                        QStringLiteral("Delete"));
        if (reply.type() != QDBusMessage::ReplyMessage) {
            fail(error, QStringLiteral("cannot delete %1: %2").arg(item, reply.errorMessage()));
            return false;
        }
    }
    // Read afresh, because a reply to Delete does not by itself show that the item is gone.
    if (!items().isEmpty()) {
        fail(error, QStringLiteral("the login keyring still holds items"));
        return false;
    }
    return true;
}

} // namespace p4v::test
