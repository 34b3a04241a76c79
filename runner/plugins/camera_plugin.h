#pragma once
// Cameras over QtMultimedia: one capture session per camera, its live preview in a QVideoWidget,
// pictures written into the program's private temporary folder. Nothing of QtMultimedia's
// camera side starts before the first camera is listed.

#include <chrono>
#include <map>
#include <memory>

#include <QList>
#include <QSize>

#include "engine/plugins.h"

class QTemporaryDir;

namespace p4v::runner {

class QtCameraPlugin final : public engine::CameraPlugin {
public:
    QtCameraPlugin();
    ~QtCameraPlugin() override;

    QCoro::Task<QList<engine::CameraDescription>> availableCameras() override;
    QCoro::Task<int> createCamera(engine::CameraDescription camera, engine::CameraResolutionPreset preset) override;
    void setEventListener(int cameraId, std::function<void(const engine::CameraEvent &)> listener) override;
    QCoro::Task<> initializeCamera(int cameraId) override;
    QWidget *buildPreview(int cameraId, QWidget *parent) override;
    QCoro::Task<QString> takePicture(int cameraId) override;
    QCoro::Task<> dispose(int cameraId) override;

    // The format a preset opens among a device's formats (resolution and highest frame rate of
    // each): the largest resolution within the preset's bounds, the faster one among equals;
    // when none fits, the smallest. -1 for no usable format.
    static int chooseFormat(const QList<QSize> &resolutions, const QList<float> &frameRates,
                            engine::CameraResolutionPreset preset);

    // A capture the backend never answers fails after this long.
    std::chrono::milliseconds captureLimit{15000};

private:
    class Unit;
    Unit *find(int cameraId) const;
    QString privateFolder();

    std::map<int, std::unique_ptr<Unit>> m_cameras;
    int m_nextId = 1;
    std::unique_ptr<QTemporaryDir> m_folder;
};

} // namespace p4v::runner
