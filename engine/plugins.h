#pragma once
// The seven platform services the application reaches through the host. The host registers
// Qt implementations; tests register fakes.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class QWidget;

namespace p4v::engine {

// A camera device as the system lists it.
struct CameraDescription {
    QByteArray id; // the system's own device id
    QString name;  // what the device calls itself
};

// The resolution a camera is opened at: very high takes the largest format up to 1920 × 1080,
// high the largest up to 1280 × 720.
enum class CameraResolutionPreset { high, veryHigh };

// What a camera reports after it was started: the size of its first frame, or the failure that
// stopped it.
struct CameraEvent {
    enum class Kind { initialized, error };
    Kind kind = Kind::initialized;
    QSize previewSize;
    QString error;
};

// A camera step that failed (listing, creating, starting, capturing).
struct CameraException : std::runtime_error {
    explicit CameraException(QString text = {}) : std::runtime_error(text.toStdString()), message(std::move(text)) {}
    QString message;
};

// Cameras are made one per dialog and released with it; every step may throw CameraException.
class CameraPlugin {
public:
    virtual ~CameraPlugin() = default;
    virtual QCoro::Task<QList<CameraDescription>> availableCameras() = 0;
    // The new camera's id, without sound; nothing runs until initializeCamera.
    virtual QCoro::Task<int> createCamera(CameraDescription camera, CameraResolutionPreset preset) = 0;
    // The one listener of the camera's events (an empty function stops listening).
    virtual void setEventListener(int cameraId, std::function<void(const CameraEvent &event)> listener) = 0;
    // Starts the camera; its first frame then comes as an initialized event.
    virtual QCoro::Task<> initializeCamera(int cameraId) = 0;
    // The live preview, owned by parent; nullptr for an unknown camera.
    virtual QWidget *buildPreview(int cameraId, QWidget *parent) = 0;
    // Writes a picture into the program's private temporary folder and answers its path.
    virtual QCoro::Task<QString> takePicture(int cameraId) = 0;
    virtual QCoro::Task<> dispose(int cameraId) = 0;
};

struct FileFilter {
    QString label;          // "Images"
    QStringList extensions; // {"png", "jpg"}
};

class FileSelectorPlugin {
public:
    virtual ~FileSelectorPlugin() = default;
    virtual QCoro::Task<std::optional<QString>> openFile(QWidget *parent, QString title, QList<FileFilter> filters) = 0;
    virtual QCoro::Task<std::optional<QString>> saveFile(QWidget *parent, QString title, QString suggestedName,
                                                         QList<FileFilter> filters) = 0;
};

// Thrown when the operating system's secure store cannot be reached.
// A std::exception, so callers that guard a step with catch (const std::exception &) see it too.
struct SecureStorageUnavailable : std::runtime_error {
    explicit SecureStorageUnavailable(QString text = {}) : std::runtime_error(text.toStdString()), message(std::move(text)) {}
    QString message;
};

class SecureStoragePlugin {
public:
    virtual ~SecureStoragePlugin() = default;
    // Nothing when the key is absent or no store answers.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Throw SecureStorageUnavailable when the value could not be kept.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

class FullScreenPlugin {
public:
    virtual ~FullScreenPlugin() = default;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
};

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
    double accuracy = 0; // metres
    double heading = -1; // degrees; -1: unknown
    double speed = -1;   // metres per second; -1: unknown
};

// What the person allowed this program to do with the position.
enum class LocationPermission { denied, deniedForever, whileInUse, always };

// A failed geolocation step (no position source, refused access, a source that broke).
struct GeolocationException : std::runtime_error {
    explicit GeolocationException(QString text = {}) : std::runtime_error(text.toStdString()), message(std::move(text)) {}
    QString message;
};

class GeolocationPlugin {
public:
    virtual ~GeolocationPlugin() = default;
    // Whether the machine's location service is on (a source exists and is not closed).
    virtual QCoro::Task<bool> isLocationServiceEnabled() = 0;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    // Asks again for access; the answer after asking.
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // The position now, at the best accuracy the source gives; throws GeolocationException when
    // none comes.
    virtual QCoro::Task<GeoPosition> currentPosition() = 0;
    // Calls onPosition for every new position at least distanceFilterMetres from the last one
    // delivered (the first always), and onError once when the source fails; returns a
    // subscription id. The callbacks never run after unsubscribe. Throws GeolocationException
    // when no stream can be had.
    virtual int subscribe(double distanceFilterMetres, std::function<void(const GeoPosition &)> onPosition,
                          std::function<void(const QString &error)> onError) = 0;
    virtual void unsubscribe(int id) = 0;
};

class UrlLauncherPlugin {
public:
    virtual ~UrlLauncherPlugin() = default;
    // True when the address was handed to the system (not a proof that it opened).
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
    virtual bool canLaunch(const QUrl &url) const = 0;
};

// One embedded web view and its page. Only http and https addresses ever load.
class WebViewHandle {
public:
    virtual ~WebViewHandle() = default;
    virtual QWidget *widget() = 0;
    virtual void load(const QUrl &url) = 0;
    // The address shown now (never log it: it may hold a token).
    virtual QUrl url() const = 0;
    // Asked for every http(s) navigation, of the page and of its frames, before it starts;
    // false refuses it. Without a rule every http(s) navigation goes ahead.
    virtual void setNavigationRule(std::function<bool(const QUrl &url, bool mainFrame)> rule) = 0;
    // window.<name>.postMessage(text), offered to documents of `origin` (scheme, host, port)
    // only: checked at every navigation and again for every message.
    virtual void addJavaScriptChannel(const QString &name, const QUrl &origin,
                                      std::function<void(const QString &message)> onMessage) = 0;
    virtual void runJavaScript(const QString &script) = 0;
    virtual void runJavaScript(const QString &script, std::function<void(const QVariant &result)> onResult) = 0;
    // The script's result as text (a number in its shortest decimal form); none when it gave no
    // value, failed, or the page went first.
    virtual void runJavaScriptReturningResult(const QString &script,
                                              std::function<void(std::optional<QString> result)> onResult) = 0;
    virtual void setOnLoadFinished(std::function<void(bool ok)> onFinished) = 0;

    // The page's own scripts on or off (the program's channel scripts run apart from them).
    virtual void setJavaScriptEnabled(bool enabled) = 0;
    // What shows where the page paints nothing, and before its first paint.
    virtual void setBackgroundColor(const QColor &color) = 0;
    // The steps of each load of the page or of a frame: started, then succeeded, stopped or failed;
    // a failure the server answered with an HTTP error carries that status. The engine reports
    // no failure of a page's other resources (pictures, styles).
    struct LoadingEvent {
        enum class Status { started, succeeded, stopped, failed };
        QUrl url;
        Status status = Status::started;
        int httpStatus = 0; // the HTTP error status, 0 for none
        QString errorText;  // the engine's description of a failure, empty otherwise
    };
    virtual void setOnLoadingChanged(std::function<void(const LoadingEvent &event)> onChanged) = 0;
    // A page asked for a new window (a link with a target, window.open) to an http(s) address; the
    // view opens none itself. Without a handler the request is dropped.
    virtual void setOnNewWindowRequested(std::function<void(const QUrl &url)> onRequested) = 0;
};

class WebViewPlugin {
public:
    virtual ~WebViewPlugin() = default;
    // The web engine loads only when a view is first created. storageFolder: where the view keeps
    // its browser data (cookies, storage, cache) from one run to the next; empty: nothing is kept.
    virtual std::unique_ptr<WebViewHandle> createView(QWidget *parent, const QString &storageFolder) = 0;
};

// Not owning: the host keeps the plug-ins alive for the life of the application.
class PluginRegistry {
public:
    CameraPlugin *camera = nullptr;
    FileSelectorPlugin *fileSelector = nullptr;
    SecureStoragePlugin *secureStorage = nullptr;
    FullScreenPlugin *fullScreen = nullptr;
    GeolocationPlugin *geolocation = nullptr;
    UrlLauncherPlugin *urlLauncher = nullptr;
    WebViewPlugin *webView = nullptr;
};

} // namespace p4v::engine
