#pragma once
// The seven platform services the application reaches through the host. The host registers
// Qt implementations; tests register fakes.

#include <functional>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace p4v::engine {

class CameraPlugin {
public:
    virtual ~CameraPlugin() = default;
    virtual QStringList availableCameras() = 0;
    // Opens the device's capture dialog over parent; JPEG bytes, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QByteArray>> takePicture(QWidget *parent) = 0;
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
    double accuracy = 0;
    double heading = -1;
    double speed = -1;
};

class GeolocationPlugin {
public:
    virtual ~GeolocationPlugin() = default;
    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<std::optional<GeoPosition>> currentPosition() = 0;
    // Calls back on every position change until unsubscribed; returns a subscription id.
    virtual int subscribe(std::function<void(const GeoPosition &)> onPosition) = 0;
    virtual void unsubscribe(int id) = 0;
};

class UrlLauncherPlugin {
public:
    virtual ~UrlLauncherPlugin() = default;
    // True when the address was handed to the system (not a proof that it opened).
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
    virtual bool canLaunch(const QUrl &url) const = 0;
};

class WebViewHandle {
public:
    virtual ~WebViewHandle() = default;
    virtual QWidget *widget() = 0;
    virtual void load(const QUrl &url) = 0;
    virtual void addJavaScriptChannel(const QString &name, std::function<void(const QString &message)> onMessage) = 0;
    virtual void runJavaScript(const QString &script) = 0;
    virtual void setOnLoadFinished(std::function<void(bool ok)> onFinished) = 0;
};

class WebViewPlugin {
public:
    virtual ~WebViewPlugin() = default;
    // The web engine loads only when a view is first created.
    virtual std::unique_ptr<WebViewHandle> createView(QWidget *parent) = 0;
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
