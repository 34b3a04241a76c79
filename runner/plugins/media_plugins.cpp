/*
 * Forwards camera and sound calls to objects made by a library that is loaded at run time. Each
 * wrapper's load() resolves a factory symbol through MediaLibrary and keeps what the factory
 * makes. Calls that can come first, such as listing cameras or playing a sound, go through load();
 * the others use only an object that already exists. Without one, they fall back to an empty list,
 * an exception, a false answer or nothing at all.
 */
#include "media_plugins.h"

namespace p4v::runner {

namespace {

QCoro::Task<QList<engine::CameraDescription>> noCameras()
{
    QList<engine::CameraDescription> none;
    co_return none;
}

template <typename T> QCoro::Task<T> cameraUnavailable()
{
    throw engine::CameraException(QStringLiteral("camera unavailable"));
    // Not reached, but co_return is what makes this a coroutine: the exception is kept in the task
    // and appears when it is awaited, rather than at the call.
    co_return T();
}

QCoro::Task<> cameraUnavailable()
{
    throw engine::CameraException(QStringLiteral("camera unavailable"));
    co_return;
}

QCoro::Task<> nothingToDo()
{
    co_return;
}

} // namespace

MediaLibrary::MediaLibrary(QString path) : m_library(std::move(path)) {}

QFunctionPointer MediaLibrary::resolve(const char *symbol)
{
    // The first failure is final and covers every symbol: if one factory cannot be resolved, later
    // requests for the other answer null too, and the warning is logged once.
    if (m_failed)
        return nullptr;
    QFunctionPointer function = m_library.resolve(symbol);
    if (!function) {
        m_failed = true;
        qWarning("platevora: sounds and cameras unavailable: %s", qPrintable(m_library.errorString()));
    }
    return function;
}

LazyCameraPlugin::LazyCameraPlugin(std::shared_ptr<MediaLibrary> library) : m_library(std::move(library)) {}

LazyCameraPlugin::~LazyCameraPlugin() = default;

engine::CameraPlugin *LazyCameraPlugin::load()
{
    // The exchange sets the flag while testing it, so the factory is tried once and a null result
    // stays null.
    if (!std::exchange(m_tried, true))
        if (auto create = reinterpret_cast<CreateCameraPluginFunction>(m_library->resolve(kCreateCameraPluginSymbol)))
            m_plugin.reset(create());
    return m_plugin.get();
}

QCoro::Task<QList<engine::CameraDescription>> LazyCameraPlugin::availableCameras()
{
    engine::CameraPlugin *plugin = load();
    // The plugin's own task is passed on without awaiting it. This method is no coroutine, so the
    // library loads during the call itself.
    return plugin ? plugin->availableCameras() : noCameras();
}

QCoro::Task<int> LazyCameraPlugin::createCamera(engine::CameraDescription camera, engine::CameraResolutionPreset preset)
{
    engine::CameraPlugin *plugin = load();
    return plugin ? plugin->createCamera(std::move(camera), preset) : cameraUnavailable<int>();
}

// A camera id exists only once the library made it: before that there is nothing to reach.
void LazyCameraPlugin::setEventListener(int cameraId, std::function<void(const engine::CameraEvent &)> listener)
{
    if (m_plugin)
        m_plugin->setEventListener(cameraId, std::move(listener));
}

QCoro::Task<> LazyCameraPlugin::initializeCamera(int cameraId)
{
    // Uses m_plugin rather than load(): a valid id can only come from an earlier createCamera, so
    // loading the library here would gain nothing.
    return m_plugin ? m_plugin->initializeCamera(cameraId) : cameraUnavailable();
}

QWidget *LazyCameraPlugin::buildPreview(int cameraId, QWidget *parent)
{
    return m_plugin ? m_plugin->buildPreview(cameraId, parent) : nullptr;
}

QCoro::Task<QString> LazyCameraPlugin::takePicture(int cameraId)
{
    return m_plugin ? m_plugin->takePicture(cameraId) : cameraUnavailable<QString>();
}

QCoro::Task<> LazyCameraPlugin::dispose(int cameraId)
{
    // With no plugin there is no camera to release, so this completes normally instead of
    // throwing.
    return m_plugin ? m_plugin->dispose(cameraId) : nothingToDo();
}

LazyAudioBackend::LazyAudioBackend(std::shared_ptr<MediaLibrary> library) : m_library(std::move(library)) {}

LazyAudioBackend::~LazyAudioBackend() = default;

AudioBackend *LazyAudioBackend::load()
{
    if (!std::exchange(m_tried, true))
        if (auto create = reinterpret_cast<CreateAudioBackendFunction>(m_library->resolve(kCreateAudioBackendSymbol)))
            m_backend.reset(create());
    return m_backend.get();
}

void LazyAudioBackend::playFile(const QString &path, std::function<void(bool started)> done)
{
    // Without a backend, `done` is called before playFile returns; callers must be ready for that.
    if (AudioBackend *backend = load())
        backend->playFile(path, std::move(done));
    else
        done(false);
}

void LazyAudioBackend::stopFile()
{
    if (m_backend)
        m_backend->stopFile();
}

bool LazyAudioBackend::playMemory(const QByteArray &wav)
{
    AudioBackend *backend = load();
    return backend && backend->playMemory(wav);
}

void LazyAudioBackend::stopMemory()
{
    if (m_backend)
        m_backend->stopMemory();
}

} // namespace p4v::runner
