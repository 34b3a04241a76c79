#pragma once
// Sounds and cameras: QtMultimedia, PulseAudio and their codecs live in their own library in
// data/, loaded by the first sound or the first camera list rather than with the program.

#include <memory>

#include <QLibrary>

#include "audio_backend.h"
#include "engine/plugins.h"

namespace p4v::runner {

// Exported by the media library.
using CreateCameraPluginFunction = engine::CameraPlugin *(*)();
using CreateAudioBackendFunction = AudioBackend *(*)();
inline constexpr const char *kCreateCameraPluginSymbol = "p4v_create_camera_plugin";
inline constexpr const char *kCreateAudioBackendSymbol = "p4v_create_audio_backend";

// The media library, opened once by whichever of the two asks first.
class MediaLibrary {
public:
    explicit MediaLibrary(QString path);
    // Null when the library or the symbol cannot be loaded.
    QFunctionPointer resolve(const char *symbol);

private:
    QLibrary m_library;
    bool m_failed = false;
};

class LazyCameraPlugin final : public engine::CameraPlugin {
public:
    explicit LazyCameraPlugin(std::shared_ptr<MediaLibrary> library);
    ~LazyCameraPlugin() override;

    // Without the library: no camera, and a camera cannot be made.
    QCoro::Task<QList<engine::CameraDescription>> availableCameras() override;
    QCoro::Task<int> createCamera(engine::CameraDescription camera, engine::CameraResolutionPreset preset) override;
    void setEventListener(int cameraId, std::function<void(const engine::CameraEvent &)> listener) override;
    QCoro::Task<> initializeCamera(int cameraId) override;
    QWidget *buildPreview(int cameraId, QWidget *parent) override;
    QCoro::Task<QString> takePicture(int cameraId) override;
    QCoro::Task<> dispose(int cameraId) override;

private:
    engine::CameraPlugin *load();

    std::shared_ptr<MediaLibrary> m_library;
    std::unique_ptr<engine::CameraPlugin> m_plugin;
    bool m_tried = false;
};

class LazyAudioBackend final : public AudioBackend {
public:
    explicit LazyAudioBackend(std::shared_ptr<MediaLibrary> library);
    ~LazyAudioBackend() override;

    // Without the library no sound starts; stopping never loads it.
    void playFile(const QString &path, std::function<void(bool started)> done) override;
    void stopFile() override;
    bool playMemory(const QByteArray &wav) override;
    void stopMemory() override;

private:
    AudioBackend *load();

    std::shared_ptr<MediaLibrary> m_library;
    std::unique_ptr<AudioBackend> m_backend;
    bool m_tried = false;
};

} // namespace p4v::runner
