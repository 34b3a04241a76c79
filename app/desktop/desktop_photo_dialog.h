#pragma once
// The camera dialog "Prendre une photo": a live preview of the computer's camera, a capture
// button and a way out to an image file. Shown as the content of a blurred dialog route; closes
// the route with a DesktopPhotoResult, or with nothing when dismissed.

#include <chrono>
#include <optional>

#include <QMetaType>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "core/site_dialog.h"
#include "engine/plugins.h"

class OutlineSiteBtn;
class P4VPendingAttempt;
class QLabel;
class SolidSiteBtn;

// What the dialog closes with: a captured file, or the wish to pick a file instead.
struct DesktopPhotoResult {
    bool fromGallery = false;
    std::optional<QString> photo;
};
Q_DECLARE_METATYPE(DesktopPhotoResult)

struct DesktopPhotoLimits {
    // How long a started camera has to show its first frame.
    std::chrono::milliseconds cameraStart{8000};
};

class DesktopPhotoDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Prendre une photo"); }
    static QString noCameraText() { return QString::fromUtf16(u"Aucune caméra détectée."); }
    static QString unavailableText() { return QString::fromUtf16(u"Caméra indisponible. Vérifiez qu’elle est connectée et autorisée."); }
    static QString captureFailedText() { return QString::fromUtf16(u"Impossible de prendre la photo. Réessayez."); }
    static QString galleryLabel() { return QStringLiteral("Choisir un fichier"); }
    static QString captureLabel() { return QStringLiteral("Prendre la photo"); }
    static QString capturingLabel() { return QString::fromUtf16(u"Capture…"); }

    // camera: the host's camera (null: the camera is unavailable).
    DesktopPhotoDialog(p4v::engine::CameraPlugin *camera, bool highResolution, DesktopPhotoLimits limits = {},
                       QWidget *parent = nullptr);
    // Releases the camera made for the dialog, without waiting.
    ~DesktopPhotoDialog() override;

    bool highResolution() const { return m_highResolution; }
    std::optional<int> cameraId() const { return m_cameraId; }
    std::optional<QSize> previewSize() const { return m_previewSize; }
    std::optional<QString> error() const { return m_error; }
    bool capturing() const { return m_capturing; }
    // The camera's preview once shown, else null.
    QWidget *preview() const { return m_preview; }
    SolidSiteBtn *captureButton() const { return m_captureButton; }
    OutlineSiteBtn *galleryButton() const { return m_galleryButton; }

    // Starts the camera (run once when the dialog opens).
    QCoro::Task<> initializeWindows();
    // Takes a picture and closes with it; on failure shows the retry text and stays.
    QCoro::Task<> takePicture();

private:
    class PreviewFrame;
    struct Parts;
    static Parts makeParts();
    DesktopPhotoDialog(Parts parts, p4v::engine::CameraPlugin *camera, bool highResolution, DesktopPhotoLimits limits,
                       QWidget *parent);
    void refresh();
    void chooseFile();
    void closeWith(const DesktopPhotoResult &result);
    bool isOpen() const;

    p4v::engine::CameraPlugin *m_camera;
    bool m_highResolution;
    DesktopPhotoLimits m_limits;
    std::optional<int> m_cameraId;
    std::optional<QSize> m_previewSize;
    std::optional<QString> m_error;
    bool m_capturing = false;
    bool m_started = false;
    // The camera start being waited for, ended early when the dialog goes.
    QPointer<P4VPendingAttempt> m_startWait;

    PreviewFrame *m_previewFrame = nullptr;
    QPointer<QWidget> m_preview;
    QLabel *m_errorLabel = nullptr;
    OutlineSiteBtn *m_galleryButton = nullptr;
    SolidSiteBtn *m_captureButton = nullptr;
};
