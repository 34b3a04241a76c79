// The media library's two makers, looked up by the host at the first sound or camera list.
#include "plugins/camera_plugin.h"
#include "plugins/media_plugins.h"
#include "qt_audio_backend.h"

extern "C" Q_DECL_EXPORT p4v::engine::CameraPlugin *p4v_create_camera_plugin()
{
    return new p4v::runner::QtCameraPlugin;
}

extern "C" Q_DECL_EXPORT p4v::runner::AudioBackend *p4v_create_audio_backend()
{
    return new p4v::runner::QtAudioBackend;
}
