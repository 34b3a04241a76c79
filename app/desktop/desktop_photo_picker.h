#pragma once
// The photo source of every screen that asks for a photo: the camera dialog, or an image file
// brought within the caller's size limits.

#include <optional>

#include <QSize>
#include <QString>

#include <QCoroTask>

#include "desktop/desktop_photo_dialog.h"
#include "engine/plugins.h"

class QWidget;

enum class P4VImageSource { camera, gallery };

// The size a picked image is brought to: scaled down, never up, to fit within the limits that
// are given (a limit that is not above 0 counts as none), keeping its proportions.
QSize p4vPickedImageSize(const QSize &size, std::optional<double> maxWidth, std::optional<double> maxHeight);

// The file a picked image is answered as: the file itself when it already fits, else a scaled
// copy re-encoded at imageQuality (0–100) in the program's private temporary folder. None
// when the file is not a readable image or the copy cannot be written.
std::optional<QString> p4vFitPickedImage(const QString &path, std::optional<double> maxWidth,
                                         std::optional<double> maxHeight, int imageQuality);

class DesktopPhotoPicker {
public:
    static QString fileDialogTitle() { return QStringLiteral("Choisir un fichier"); }
    static QString unreadableImageText() { return QString::fromUtf16(u"Impossible de préparer cette image."); }

    // The registry stays the host's; its camera and file selector are taken as they are now.
    explicit DesktopPhotoPicker(const p4v::engine::PluginRegistry &plugins);

    // Camera: the camera dialog (high resolution for a width above 1280 with no height); the
    // captured file is answered as the camera wrote it. "Choisir un fichier" in the dialog, and
    // any other source, go to the file selector with the caller's limits.
    QCoro::Task<std::optional<QString>> pickWithCamera(QWidget *context, int imageQuality, P4VImageSource source,
                                                       std::optional<double> maxWidth, std::optional<double> maxHeight);
    // The file selector's image, brought within the limits.
    QCoro::Task<std::optional<QString>> pickImage(QWidget *context, std::optional<double> maxWidth,
                                                  std::optional<double> maxHeight, int imageQuality);

    static bool highResolutionFor(std::optional<double> maxWidth, std::optional<double> maxHeight);

    DesktopPhotoLimits limits;
    // Longest wait for the dialog's closing fade before the file selector opens anyway.
    std::chrono::milliseconds closingFadeLimit{2000};

private:
    p4v::engine::CameraPlugin *m_camera = nullptr;
    p4v::engine::FileSelectorPlugin *m_fileSelector = nullptr;
};

// The photo of the screens that ask for one: the camera dialog for the camera source (a file may
// be chosen from it instead), the file selector otherwise, within maxWidth and at imageQuality.
// Without a camera on this machine the camera source throws the CameraException "camera
// unavailable", so that the caller can offer the gallery. None when the person gave up.
QCoro::Task<std::optional<QString>> p4vPickPhoto(QWidget *context, const p4v::engine::PluginRegistry &plugins,
                                                 P4VImageSource source, int imageQuality,
                                                 std::optional<double> maxWidth);
