#pragma once
// In-memory stand-ins of the host's platform plug-ins.

#include <functional>

#include <QList>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

// Relative: the support library itself does not link the engine (the interface is header-only).
#include "../../engine/plugins.h"
#include "support/coro.h"

namespace p4v::test {

// The operating system's secure store, kept in memory. With setAvailable(false) it behaves as a
// system where no keyring answers: reads find nothing, writes and removals throw
// SecureStorageUnavailable, and what it held is kept for when it answers again.
class FakeSecureStorage : public p4v::engine::SecureStoragePlugin {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    void setAvailable(bool available) { m_available = available; }
    bool isAvailable() const { return m_available; }

    // Direct access for assertions and set-up.
    QMap<QString, QString> values;
    int writeCount = 0;
    // Set: every read waits until it opens (a keyring that answers late).
    Gate *readGate = nullptr;

private:
    bool m_available = true;
};

// The system's URL launcher, recording what it was asked to open. accepts, when set, decides
// what launch answers (true otherwise).
class FakeUrlLauncher : public p4v::engine::UrlLauncherPlugin {
public:
    QCoro::Task<bool> launch(QUrl url) override;
    bool canLaunch(const QUrl &) const override { return true; }

    QList<QUrl> opened;
    std::function<bool(const QUrl &)> accepts;
};

// A door a fake's step waits behind until the test opens it.
class FakeGate : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return m_open; }
    void open();
    void close() { m_open = false; }
    // Returns at once when open.
    QCoro::Task<> pass();
Q_SIGNALS:
    void opened();

private:
    bool m_open = true;
};

// A camera whose every step a test sets: the devices listed, failures, whether it reports its
// first frame, the picture's file. By default one device whose first 1280 × 720 frame comes on
// the loop's next turn, and a capture answering pictureFile.
class FakeCamera : public p4v::engine::CameraPlugin {
public:
    FakeCamera();

    QCoro::Task<QList<p4v::engine::CameraDescription>> availableCameras() override;
    QCoro::Task<int> createCamera(p4v::engine::CameraDescription camera, p4v::engine::CameraResolutionPreset preset) override;
    void setEventListener(int cameraId, std::function<void(const p4v::engine::CameraEvent &)> listener) override;
    QCoro::Task<> initializeCamera(int cameraId) override;
    QWidget *buildPreview(int cameraId, QWidget *parent) override;
    QCoro::Task<QString> takePicture(int cameraId) override;
    QCoro::Task<> dispose(int cameraId) override;

    // Set-up.
    QList<p4v::engine::CameraDescription> devices;
    bool failListing = false;
    bool failCreate = false;
    bool failStart = false;
    bool reportsFrames = true;        // false: never initialised
    bool reportsError = false;        // an error event in place of the first frame
    QSize frameSize{1280, 720};
    QString pictureFile;              // empty: the capture fails
    FakeGate createGate;              // close() to hold createCamera until open()
    FakeGate pictureGate;             // same for takePicture

    // What happened.
    QList<p4v::engine::CameraResolutionPreset> createdPresets;
    QList<int> created;
    QList<int> started;
    QList<int> disposed;
    int pictureRequests = 0;
    bool isListening(int cameraId) const { return m_listeners.contains(cameraId); }
    // Cameras created and not yet disposed.
    QList<int> live() const;

private:
    QMap<int, std::function<void(const p4v::engine::CameraEvent &)>> m_listeners;
    int m_nextId = 1;
    QObject m_context; // frames still queued when the camera goes are dropped
};

// A file selector answering what the test sets, recording each call.
class FakeFileSelector : public p4v::engine::FileSelectorPlugin {
public:
    QCoro::Task<std::optional<QString>> openFile(QWidget *parent, QString title, QList<p4v::engine::FileFilter> filters) override;
    QCoro::Task<std::optional<QString>> saveFile(QWidget *parent, QString title, QString suggestedName,
                                                 QList<p4v::engine::FileFilter> filters) override;

    std::optional<QString> answer;
    std::function<void()> onOpen; // runs as the selector opens
    Gate *gate = nullptr;         // when set, openFile answers once it opens
    struct Call {
        QString title;
        QList<p4v::engine::FileFilter> filters;
    };
    QList<Call> openCalls;
    QList<Call> saveCalls;
};

// The machine's location service as a test sets it: on or off, the permission it reports and the
// one a request brings, the current position (or a failure), and a stream the test feeds. Every
// call is counted.
class FakeGeolocation : public p4v::engine::GeolocationPlugin {
public:
    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<p4v::engine::LocationPermission> checkPermission() override;
    QCoro::Task<p4v::engine::LocationPermission> requestPermission() override;
    QCoro::Task<p4v::engine::GeoPosition> currentPosition() override;
    int subscribe(double distanceFilterMetres, std::function<void(const p4v::engine::GeoPosition &)> onPosition,
                  std::function<void(const QString &error)> onError) override;
    void unsubscribe(int id) override;

    // Set-up.
    bool serviceOn = true;
    p4v::engine::LocationPermission permission = p4v::engine::LocationPermission::whileInUse;
    // What a request answers (and then reports from then on).
    p4v::engine::LocationPermission afterRequest = p4v::engine::LocationPermission::whileInUse;
    std::optional<p4v::engine::GeoPosition> position = p4v::engine::GeoPosition{48.8566, 2.3522, 12, 90, 3.5};
    bool failSubscribe = false;
    FakeGate positionGate; // close() to hold currentPosition until open()

    // The stream: what the test reports to every live subscriber.
    void report(const p4v::engine::GeoPosition &at);
    void failStream(const QString &error = QStringLiteral("stream error"));
    int liveSubscriptions() const { return int(m_subscribers.size()); }

    // What happened.
    int serviceChecks = 0;
    int permissionChecks = 0;
    int permissionRequests = 0;
    int positionReads = 0;
    int subscriptions = 0;
    QList<double> distanceFilters;

private:
    struct Subscriber {
        std::function<void(const p4v::engine::GeoPosition &)> onPosition;
        std::function<void(const QString &)> onError;
    };
    QMap<int, Subscriber> m_subscribers;
    int m_nextId = 1;
};

} // namespace p4v::test
