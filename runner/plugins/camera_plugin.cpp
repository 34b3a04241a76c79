/*
 * Runs cameras as numbered units, each joining a device, a still capture and a preview widget in
 * one session. createCamera picks the format and returns the id the other calls take. The listener
 * should be set before initializeCamera starts the device, because the first-frame event is
 * reported once and lost if nobody listens. takePicture turns the capture's signals into one file
 * path or exception. dispose destroys the unit, which also ends a picture still awaited. The
 * preview may be deleted by the unit or by the widget it was placed in.
 */
#include "camera_plugin.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QCoroSignal>
#include <QDir>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QTemporaryDir>
#include <QUuid>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include "engine/latch.h"
#include "engine/signal_wait.h"

namespace p4v::runner {

using engine::CameraEvent;
using engine::CameraException;

// One camera: its session, its capture and its preview. The preview is made at once: the session
// only produces frames with an output, and its first frame is the camera's initialised event.
class QtCameraPlugin::Unit : public QObject {
public:
    Unit(const QCameraDevice &device, const QCameraFormat &format)
    {
        m_camera = new QCamera(device, this);
        // A null format leaves both the camera and the capture on their defaults.
        if (!format.isNull())
            m_camera->setCameraFormat(format);
        m_capture = new QImageCapture(this);
        m_capture->setFileFormat(QImageCapture::JPEG);
        m_capture->setQuality(QImageCapture::VeryHighQuality);
        if (!format.isNull())
            m_capture->setResolution(format.resolution());
        // Has no parent yet, so the unit must delete it unless buildPreview gives it one.
        m_preview = new QVideoWidget;
        m_preview->setAspectRatioMode(Qt::KeepAspectRatio);
        m_session.setCamera(m_camera);
        m_session.setImageCapture(m_capture);
        m_session.setVideoOutput(m_preview.data());
        m_firstFrame = connect(m_preview->videoSink(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            // The event carries the frame's size, so a frame without one cannot serve. The
            // disconnect below makes the event happen once.
            if (!frame.isValid() || frame.size().isEmpty())
                return;
            disconnect(m_firstFrame);
            report(CameraEvent{CameraEvent::Kind::initialized, frame.size(), {}});
        });
        connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
            if (error != QCamera::NoError)
                report(CameraEvent{CameraEvent::Kind::error, {}, text});
        });
    }

    ~Unit() override
    {
        // Cleared first, so errors raised while stopping reach nobody. The session is then emptied
        // before its parts go: camera and capture are children of this object and are deleted
        // after m_session.
        m_listener = nullptr;
        m_camera->stop();
        m_session.setVideoOutput(nullptr);
        m_session.setImageCapture(nullptr);
        m_session.setCamera(nullptr);
        // A preview still in a dialog goes with it; one never shown goes here.
        if (m_preview && !m_preview->parent())
            delete m_preview.data();
    }

    QCamera *camera() const { return m_camera; }
    QImageCapture *capture() const { return m_capture; }
    QVideoWidget *preview() const { return m_preview; }
    void setListener(std::function<void(const CameraEvent &)> listener) { m_listener = std::move(listener); }

private:
    void report(const CameraEvent &event)
    {
        // A copy: the listener may replace itself.
        const auto listener = m_listener;
        if (listener)
            listener(event);
    }

    QMediaCaptureSession m_session;
    QCamera *m_camera = nullptr;
    QImageCapture *m_capture = nullptr;
    // Turns null when a parent widget deletes the preview, which the destructor and buildPreview
    // both test.
    QPointer<QVideoWidget> m_preview;
    QMetaObject::Connection m_firstFrame;
    std::function<void(const CameraEvent &)> m_listener;
};

QtCameraPlugin::QtCameraPlugin() = default;
// Defined here because the unique_ptr members need Unit and QTemporaryDir as complete types to
// delete them.
QtCameraPlugin::~QtCameraPlugin() = default;

// With a 1280x720 bound and the formats 640x480, 1920x1080, 1280x720 at 30 and 1280x720 at 60,
// index 0 is kept first, 1 is passed over as too large, 2 wins by area and 3 by rate, so 3 is
// returned. If only 3840x2160 and 2560x1440 exist, the latter is chosen. On a full tie the earlier
// index stays.
int QtCameraPlugin::chooseFormat(const QList<QSize> &resolutions, const QList<float> &frameRates,
                                 engine::CameraResolutionPreset preset)
{
    const QSize bound = preset == engine::CameraResolutionPreset::veryHigh ? QSize(1920, 1080) : QSize(1280, 720);
    // Each side is compared separately: 720x1280 does not fit 1280x720 although the areas are
    // equal.
    const auto fits = [&](const QSize &size) { return size.width() <= bound.width() && size.height() <= bound.height(); };
    const auto area = [](const QSize &size) { return qint64(size.width()) * size.height(); };
    // A missing rate counts as 0, so the lists may differ in length.
    const auto rate = [&](qsizetype i) { return i < frameRates.size() ? frameRates[i] : 0.0f; };
    int best = -1;
    for (qsizetype i = 0; i < resolutions.size(); ++i) {
        const QSize size = resolutions[i];
        if (size.isEmpty())
            continue;
        if (best < 0) {
            best = int(i);
            continue;
        }
        const QSize kept = resolutions[best];
        bool better;
        if (fits(size) != fits(kept))
            better = fits(size);
        else if (area(size) != area(kept))
            better = fits(size) ? area(size) > area(kept) : area(size) < area(kept);
        else
            better = rate(i) > rate(best);
        if (better)
            best = int(i);
    }
    return best;
}

// The pointer is borrowed and valid only until dispose removes the camera.
QtCameraPlugin::Unit *QtCameraPlugin::find(int cameraId) const
{
    const auto found = m_cameras.find(cameraId);
    return found == m_cameras.end() ? nullptr : found->second.get();
}

QString QtCameraPlugin::privateFolder()
{
    // Tried only once: after a failure the invalid object stays, and later calls return an empty
    // path too.
    if (!m_folder) {
        // Made readable by this user only; removed with the plug-in when the program ends.
        m_folder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("platevora-camera-XXXXXX")));
    }
    return m_folder->isValid() ? m_folder->path() : QString();
}

QCoro::Task<QList<engine::CameraDescription>> QtCameraPlugin::availableCameras()
{
    QList<engine::CameraDescription> cameras;
    for (const QCameraDevice &device : QMediaDevices::videoInputs())
        cameras.append(engine::CameraDescription{device.id(), device.description()});
    co_return cameras;
}

QCoro::Task<int> QtCameraPlugin::createCamera(engine::CameraDescription camera, engine::CameraResolutionPreset preset)
{
    QCameraDevice device;
    // Devices are listed afresh, since the camera may have been unplugged after availableCameras
    // named it.
    for (const QCameraDevice &candidate : QMediaDevices::videoInputs()) {
        if (candidate.id() == camera.id)
            device = candidate;
    }
    if (device.isNull())
        throw CameraException(QStringLiteral("camera gone"));
    const QList<QCameraFormat> formats = device.videoFormats();
    QList<QSize> resolutions;
    QList<float> rates;
    // Both lists keep the order of formats, so the chosen index can be used on formats directly.
    for (const QCameraFormat &format : formats) {
        resolutions.append(format.resolution());
        rates.append(format.maxFrameRate());
    }
    const int chosen = chooseFormat(resolutions, rates, preset);
    auto unit = std::make_unique<Unit>(device, chosen < 0 ? QCameraFormat() : formats[chosen]);
    if (!unit->camera()->isAvailable())
        throw CameraException(QStringLiteral("camera unavailable"));
    // Taken only after the checks passed, so a failed creation uses up no id. Counting upwards
    // keeps a stale id from reaching a newer camera.
    const int id = m_nextId++;
    m_cameras.emplace(id, std::move(unit));
    co_return id;
}

void QtCameraPlugin::setEventListener(int cameraId, std::function<void(const CameraEvent &)> listener)
{
    if (Unit *unit = find(cameraId))
        unit->setListener(std::move(listener));
}

QCoro::Task<> QtCameraPlugin::initializeCamera(int cameraId)
{
    Unit *unit = find(cameraId);
    if (!unit)
        throw CameraException(QStringLiteral("unknown camera"));
    unit->camera()->start();
    // Catches only errors already known when start() returns; later ones go to the listener.
    // Completion does not mean that frames flow, which the initialized event tells.
    if (unit->camera()->error() != QCamera::NoError)
        throw CameraException(unit->camera()->errorString());
    co_return;
}

QWidget *QtCameraPlugin::buildPreview(int cameraId, QWidget *parent)
{
    Unit *unit = find(cameraId);
    if (!unit || !unit->preview())
        return nullptr;
    // Hands ownership to the parent, if one is given. Once that parent has deleted the preview,
    // later calls return null.
    unit->preview()->setParent(parent);
    return unit->preview();
}

QCoro::Task<QString> QtCameraPlugin::takePicture(int cameraId)
{
    Unit *unit = find(cameraId);
    if (!unit)
        throw CameraException(QStringLiteral("unknown camera"));
    const QString folder = privateFolder();
    if (folder.isEmpty())
        throw CameraException(QStringLiteral("no temporary folder"));
    const QString path = QDir(folder).filePath(QStringLiteral("photo-%1.jpg").arg(QUuid::createUuid().toString(QUuid::Id128)));

    // The answer's receiver lives in this frame: nothing reaches a finished wait.
    engine::Latch latch;
    // These locals are captured by reference below; they live in the coroutine frame and so
    // survive the wait.
    int request = -1;
    bool answered = false;
    QString saved;
    QString failure;
    QImageCapture *capture = unit->capture();
    QObject::connect(capture, &QImageCapture::imageSaved, &latch, [&](int id, const QString &fileName) {
        // The capture object is shared by overlapping calls, so answers to other requests are
        // ignored.
        if (id != request || answered)
            return;
        answered = true;
        saved = fileName;
        latch.open();
    });
    QObject::connect(capture, &QImageCapture::errorOccurred, &latch, [&](int id, QImageCapture::Error, const QString &text) {
        // An id of -1 names no particular request and is accepted as well: while waiting for 7, an
        // error for 6 is ignored but one for -1 fails this picture.
        if ((id != request && id != -1) || answered)
            return;
        answered = true;
        failure = text.isEmpty() ? QStringLiteral("capture failed") : text;
        latch.open();
    });
    // dispose deletes the capture together with its unit; without this, the wait would run until
    // captureLimit.
    QObject::connect(capture, &QObject::destroyed, &latch, [&] {
        if (answered)
            return;
        answered = true;
        failure = QStringLiteral("camera released");
        latch.open();
    });
    request = capture->captureToFile(path);
    if (request < 0)
        throw CameraException(capture->errorString().isEmpty() ? QStringLiteral("not ready") : capture->errorString());
    // An answer that has already arrived needs no wait. After the wait neither unit nor capture
    // may be used, as dispose can have deleted them meanwhile.
    if (!answered)
        co_await engine::waitForSignal(&latch, &engine::Latch::opened, captureLimit);
    // Still unanswered means the limit ran out, 15000 ms unless captureLimit was changed.
    if (!answered)
        throw CameraException(QStringLiteral("capture timed out"));
    if (!failure.isEmpty())
        throw CameraException(failure);
    // Named first: g++ 12 destroys a ?: temporary of a co_return twice.
    QString written = saved.isEmpty() ? path : saved;
    co_return written;
}

QCoro::Task<> QtCameraPlugin::dispose(int cameraId)
{
    // An unknown id is ignored, so disposing twice is harmless.
    m_cameras.erase(cameraId);
    co_return;
}

} // namespace p4v::runner
