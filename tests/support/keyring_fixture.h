#pragma once
// A D-Bus session bus of the test's own, and the desktop's real keyring daemon on it.

#include <memory>

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace p4v::test {

// dbus-daemon with a configuration of its own: it starts no service on demand (its service folder
// is empty), so nothing installed on the machine appears on it; only what a test starts is there.
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // False with the reason when the bus cannot be started.
    bool start(QString *error);
    QString address() const { return m_address; }
    // This process's environment pointed at the bus.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

// gnome-keyring-daemon serving the Secret Service on a private bus, in fresh HOME and XDG folders,
// its login keyring (the default collection) created and unlocked with a password read from
// standard input, as a desktop login does.
class RealKeyring {
public:
    ~RealKeyring();

    // The keyring of this process, started at the first call and the same afterwards: the keyring
    // library binds to the first session bus it reaches, so this points the process's session bus
    // (and its desktop, for the library's choice of backend) at it before anything uses one.
    // Nullptr with the reason when it cannot start.
    static RealKeyring *forThisProcess(QString *error);

    // Back to an unlocked login keyring holding nothing.
    bool reset(QString *error);
    // Locks the login keyring: using it then needs an unlock prompt, which nobody answers here.
    bool lock(QString *error);
    bool isLocked();
    // The items of the login keyring (their D-Bus paths); empty when it cannot be read.
    QStringList items();
    // Every item's secret as text, in the order of items().
    QStringList secrets();

    const PrivateSessionBus &bus() const { return m_bus; }

private:
    RealKeyring() = default;
    bool start(QString *error);
    bool unlock(QString *error);

    PrivateSessionBus m_bus;
    QTemporaryDir m_home;
    QProcess m_daemon;
    QString m_connectionName;
};

} // namespace p4v::test
