#pragma once
// `DesktopUpdates`: the one self-update checker of the program. It reads the signed update feed
// every 15 s, offers a newer build to the update card, and installs it at the feed's forced time,
// after 5 minutes without activity when the attached shell's gate is open, or on "Installer":
// download into a private folder, check size and Ed25519 signature, hand the file to the host
// program, count down, restart.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include "desktop/desktop_release.h"

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;
namespace p4v::engine {
class BinaryMessenger;
}

// What the checker trusts, fixed when the program is built; the command line may point it at a
// local test server for this run only.
struct DesktopUpdateSettings {
    int installedBuild = 0;   // below 1: the checker is off
    QUrl feed;                // https://<vendor host>/downloads/desktop/windows-v2.xml
    QByteArray publicKey;     // 32 bytes of Ed25519 public key

    static DesktopUpdateSettings fromBuild();
    // The build's settings, with --update-feed-url=… (an http(s) address on a loopback host) and
    // --update-public-key=… (base64, only together with such a feed) applied. Never stored.
    static DesktopUpdateSettings fromArguments(const QStringList &arguments);
};

// Why an automatic install starts.
enum class DesktopAutoInstall { none, forced, idle };

// The automatic install decision, a pure function of "now".
struct DesktopAutoInstallInputs {
    bool disposed = false;
    bool installing = false;
    const DesktopRelease *release = nullptr;
    QDateTime now;            // this computer's clock
    qint64 serverClockOffsetMs = 0;
    QDateTime retryNotBefore;
    std::chrono::milliseconds idleFor{0};
    std::chrono::milliseconds idleLimit{300000};
    std::optional<bool> gate; // none: no shell attached
};
DesktopAutoInstall p4vDesktopAutoInstall(const DesktopAutoInstallInputs &inputs);

// An HTTP date header as an instant; invalid when it cannot be read.
QDateTime p4vHttpDate(const QByteArray &header);

// Checks the Ed25519 signature of the whole file (memory-mapped) under the public key.
bool p4vVerifyDesktopInstaller(const QString &path, const QByteArray &signature, const QByteArray &publicKey);

class DesktopUpdates : public QObject {
    Q_OBJECT
public:
    static inline const QString kBusyText = QString::fromUtf16(u"Une opération est en cours. Réessaie une fois terminée.");
    static inline const QString kFailedText =
        QString::fromUtf16(u"La mise à jour n’a pas pu être installée. Une nouvelle tentative sera faite.");

    DesktopUpdates(DesktopUpdateSettings settings, p4v::engine::BinaryMessenger *messenger, QObject *parent = nullptr);
    ~DesktopUpdates() override;

    // Time limits, members so tests shorten them.
    std::chrono::milliseconds pollInterval{15000};
    std::chrono::milliseconds connectTimeout{8000};
    std::chrono::milliseconds bodyTimeout{30000};
    std::chrono::milliseconds idleLimit{300000};
    std::chrono::milliseconds retryDelay{60000};
    std::chrono::milliseconds countdownStep{1000};
    std::chrono::milliseconds restartWait{30000};
    // Clocks: the wall clock for forced times and retries, a monotonic one for idleness.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    std::function<std::chrono::steady_clock::time_point()> monotonicNow = [] { return std::chrono::steady_clock::now(); };
    // Where installers are downloaded (created 0700): <AppLocalDataLocation>/updates.
    QString downloadFolder;
    // The name of each attempt's file; a fresh random one unless a test says otherwise.
    std::function<QString()> newFileName;

    const DesktopUpdateSettings &settings() const { return m_settings; }

    void start();
    void recordActivity();
    // The home shell's gate and dashboard answer; detach forgets them when home is the attached one.
    void attachHome(QObject *home, std::function<bool()> installGate, std::function<bool()> dashboardInFront);
    void detachHome(QObject *home);
    QObject *home() const { return m_home; }
    void installManually();
    void dispose();

    // The dashboard's card, its place on screen read when an install starts.
    void setDashboardCard(QWidget *card) { m_dashboardCard = card; }
    QWidget *dashboardCard() const { return m_dashboardCard; }

    // Read by the card and the overlay.
    const std::optional<DesktopRelease> &release() const { return m_release; }
    bool installing() const { return m_installing; }
    bool progressOnDashboard() const { return m_progressOnDashboard; }
    std::optional<double> progress() const { return m_progress; }
    std::optional<int> countdown() const { return m_countdown; }
    std::optional<QString> error() const { return m_error; }
    bool refreshing() const { return m_refreshing; }
    bool disposed() const { return m_disposed; }
    qint64 serverClockOffsetMs() const { return m_serverClockOffsetMs; }
    QDateTime retryNotBefore() const { return m_retryNotBefore; }
    bool forcedInstallTimerActive() const;

    QCoro::Task<> refresh();
    void installAutomatically();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> install(DesktopRelease release);
    // The verified installer's path, handed to the host; throws DesktopFeedError on failure.
    QCoro::Task<QString> prepareInstaller(DesktopRelease release);
    QCoro::Task<> callHost(QString method, std::optional<QString> path);
    bool computeProgressOnDashboard() const;
    void setProgress(std::optional<double> progress);
    void armForcedInstallTimer();
    void notify() { Q_EMIT changed(); }

    DesktopUpdateSettings m_settings;
    p4v::engine::BinaryMessenger *m_messenger;
    QNetworkAccessManager *m_http = nullptr;
    QPointer<QObject> m_home;
    std::function<bool()> m_installGate;
    std::function<bool()> m_dashboardInFront;
    QPointer<QWidget> m_dashboardCard;
    std::optional<DesktopRelease> m_release;
    class QTimer *m_pollTimer = nullptr;
    class QTimer *m_forcedInstallTimer = nullptr;
    bool m_refreshing = false;
    bool m_disposed = false;
    bool m_installing = false;
    bool m_progressOnDashboard = false;
    std::optional<double> m_progress;
    std::optional<int> m_countdown;
    std::optional<QString> m_error;
    std::chrono::steady_clock::time_point m_lastActivity;
    QDateTime m_retryNotBefore;
    qint64 m_serverClockOffsetMs = 0;
};
