#pragma once
// Camera: a capture dialog over QtMultimedia, built only when a picture is asked for.

#include "engine/plugins.h"

namespace p4v::runner {

class QtCameraPlugin final : public engine::CameraPlugin {
public:
    QStringList availableCameras() override;
    QCoro::Task<std::optional<QByteArray>> takePicture(QWidget *parent) override;
};

} // namespace p4v::runner
