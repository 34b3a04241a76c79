/*
 * Runs a dialog that starts a camera, previews it, and closes its route with a captured file or
 * the wish to choose one. The constructor queues initializeWindows, which creates the first camera
 * listed and waits for its first event; takePicture does nothing until that has given a preview
 * size. Both coroutines record their outcome in members and call refresh, which turns that state
 * into what the widgets show. The dialog may be destroyed while either is suspended, so each
 * checks a QPointer to it after waiting, before touching members again.
 */
#include "desktop/desktop_photo_dialog.h"

#include <memory>

#include "engine/signal_wait.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "api/pending_attempt.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/kit_paint.h"
#include "core/site_dialog.h"
#include "core/theme.h"

using p4v::engine::CameraEvent;
using p4v::engine::CameraPlugin;
using p4v::engine::CameraResolutionPreset;

namespace {

// Release is fire-and-forget: its failure is ignored and nothing waits for it.
QCoro::Task<> releaseCamera(CameraPlugin *camera, int cameraId)
{
    // The arguments are copied into the coroutine's frame, so this can finish after the dialog
    // that called it is gone.
    try {
        QCoro::Task<> release = camera->dispose(cameraId);
        co_await release;
    } catch (...) {
    }
}

} // namespace

// The 16:9 frame: the live preview centred at the camera's own aspect ratio, a spinner while
// the camera starts, nothing once it failed.
class DesktopPhotoDialog::PreviewFrame : public QWidget {
public:
    explicit PreviewFrame(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(p4vScaledSize(640, 360));
        m_spin = p4vSpinnerClock(this, 1000, [this](double phase) {
            m_phase = phase;
            update();
        });
    }

    void setSpinning(bool spinning)
    {
        // refresh calls this on every state change; returning early keeps a running spinner from
        // being started again.
        if (spinning == m_spinning)
            return;
        m_spinning = spinning;
        if (spinning)
            m_spin->start();
        else
            m_spin->stop();
        update();
    }
    bool spinning() const { return m_spinning; }

    void setPreview(QWidget *preview, QSize cameraSize)
    {
        m_preview = preview;
        // The size must be stored before placePreview, which does nothing while it is empty.
        m_cameraSize = cameraSize;
        placePreview();
        if (m_preview)
            m_preview->show();
    }

protected:
    void resizeEvent(QResizeEvent *) override { placePreview(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), p4vScaled(12), p4vScaled(12));
        painter.fillPath(shape, p4vFieldGrey());
        if (m_spinning) {
            const double s = p4vScaled(28);
            const QRectF box(width() / 2.0 - s / 2, height() / 2.0 - s / 2, s, s);
            p4vPaintSpinner(painter, box, p4vInk(), p4vScaled(3), m_phase);
        }
    }

private:
    void placePreview()
    {
        if (!m_preview || m_cameraSize.isEmpty())
            return;
        // A 640x480 camera in a 640x360 frame is fitted to 480x360 and placed 80 pixels from the
        // left, leaving the grey visible on both sides.
        const QSize fitted = m_cameraSize.scaled(size(), Qt::KeepAspectRatio);
        m_preview->setGeometry(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted));
    }

    QVariantAnimation *m_spin = nullptr;
    double m_phase = 0;
    bool m_spinning = false;
    // Becomes null by itself if the preview widget is destroyed first, so a later resize does not
    // reach a dead widget.
    QPointer<QWidget> m_preview;
    QSize m_cameraSize;
};

// The widgets made before the dialog itself exists, carried from makeParts to the private
// constructor.
struct DesktopPhotoDialog::Parts {
    QWidget *body = nullptr;
    PreviewFrame *previewFrame = nullptr;
    QLabel *errorLabel = nullptr;
    QWidget *footer = nullptr;
    OutlineSiteBtn *galleryButton = nullptr;
    SolidSiteBtn *captureButton = nullptr;
};

// Static because it runs before the base class is built. The body and footer get no parent here;
// they reach WhiteSiteDialog through frameOptions.
DesktopPhotoDialog::Parts DesktopPhotoDialog::makeParts()
{
    Parts parts;
    parts.body = new QWidget;
    auto *column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(10));
    parts.previewFrame = new PreviewFrame(parts.body);
    column->addWidget(parts.previewFrame, 0, Qt::AlignHCenter);
    parts.errorLabel = new QLabel(parts.body);
    parts.errorLabel->setTextFormat(Qt::PlainText);
    parts.errorLabel->setWordWrap(true);
    parts.errorLabel->setAlignment(Qt::AlignCenter);
    parts.errorLabel->setFont(p4vFont(14, kP4VRegularWeight));
    QPalette errorPalette = parts.errorLabel->palette();
    errorPalette.setColor(QPalette::WindowText, p4vDangerRed());
    parts.errorLabel->setPalette(errorPalette);
    parts.errorLabel->hide();
    column->addWidget(parts.errorLabel);

    parts.footer = new QWidget;
    auto *row = new QHBoxLayout(parts.footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(10));
    parts.galleryButton = new OutlineSiteBtn(galleryLabel(), p4vInk());
    row->addWidget(parts.galleryButton, 1);
    SolidSiteBtn::Options capture;
    capture.label = captureLabel();
    parts.captureButton = new SolidSiteBtn(capture);
    row->addWidget(parts.captureButton, 1);
    return parts;
}

namespace {
WhiteSiteDialog::Options frameOptions(QWidget *body, QWidget *footer)
{
    WhiteSiteDialog::Options options;
    options.title = DesktopPhotoDialog::title();
    options.child = body;
    options.footer = footer;
    options.liftFooter = false;
    return options;
}
} // namespace

// Delegates so that makeParts runs once and its result has a name: the base class needs the body
// and footer, and the members need the widgets inside them.
DesktopPhotoDialog::DesktopPhotoDialog(CameraPlugin *camera, bool highResolution, DesktopPhotoLimits limits, QWidget *parent)
    : DesktopPhotoDialog(makeParts(), camera, highResolution, limits, parent)
{
}

DesktopPhotoDialog::DesktopPhotoDialog(Parts parts, CameraPlugin *camera, bool highResolution, DesktopPhotoLimits limits,
                                       QWidget *parent)
    : WhiteSiteDialog(frameOptions(parts.body, parts.footer), parent), m_camera(camera), m_highResolution(highResolution),
      m_limits(limits), m_previewFrame(parts.previewFrame), m_errorLabel(parts.errorLabel),
      m_galleryButton(parts.galleryButton), m_captureButton(parts.captureButton)
{
    m_galleryButton->setOnTap([this] { chooseFile(); });
    refresh();
    // The camera starts once the dialog is on its route.
    QTimer::singleShot(0, this, [this] {
        if (!m_started)
            initializeWindows();
    });
}

DesktopPhotoDialog::~DesktopPhotoDialog()
{
    if (m_startWait)
        m_startWait->end();
    // m_cameraId is set only when creation finished while the dialog lived; a camera created later
    // is released by initializeWindows instead.
    if (m_cameraId && m_camera)
        releaseCamera(m_camera, *m_cameraId);
}

bool DesktopPhotoDialog::isOpen() const
{
    const P4VDialogRoute *route = P4VDialogRoute::of(this);
    // A dialog without a route counts as open, so takePicture still returns it to its idle state.
    return !route || !route->isFinished();
}

void DesktopPhotoDialog::refresh()
{
    const bool previewShown = m_previewSize && m_previewSize->width() > 0 && m_previewSize->height() > 0;
    // The preview is built once, on the first refresh that has both a camera and a usable size;
    // later calls find m_preview set and leave it alone.
    if (previewShown && !m_preview && m_camera && m_cameraId) {
        m_preview = m_camera->buildPreview(*m_cameraId, m_previewFrame);
        m_previewFrame->setPreview(m_preview, *m_previewSize);
    }
    // The spinner stands for "still starting": either a preview or an error stops it. After a
    // failed capture the preview stays, with the error line below.
    m_previewFrame->setSpinning(!previewShown && !m_error);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    const bool canCapture = m_previewSize && !m_capturing;
    m_captureButton->setLabel(m_capturing ? capturingLabel() : captureLabel());
    // The action is removed while a capture runs and put back by the refresh that follows a
    // failure.
    if (canCapture)
        m_captureButton->setOnTapAction([this] { takePicture(); });
    else
        m_captureButton->setOnTapAction({});
    // The body's height changes with the error line.
    updateGeometry();
}

void DesktopPhotoDialog::chooseFile()
{
    // Keeps the route from closing with the file wish while a picture is on its way.
    if (m_capturing)
        return;
    closeWith(DesktopPhotoResult{true, std::nullopt});
}

void DesktopPhotoDialog::closeWith(const DesktopPhotoResult &result)
{
    if (P4VDialogRoute *route = P4VDialogRoute::of(this))
        route->pop(QVariant::fromValue(result));
}

QCoro::Task<> DesktopPhotoDialog::initializeWindows()
{
    if (m_started)
        co_return;
    // Set before the first wait, so a second call returns at once. It is not reset, so a failed
    // start is not retried in this dialog.
    m_started = true;
    QPointer<DesktopPhotoDialog> self(this);
    // The camera, limit and preset are copied into locals because members cannot be read once the
    // dialog is gone.
    CameraPlugin *camera = m_camera;
    const std::chrono::milliseconds limit = m_limits.cameraStart;
    const CameraResolutionPreset preset = m_highResolution ? CameraResolutionPreset::veryHigh : CameraResolutionPreset::high;
    if (!camera) {
        m_error = unavailableText();
        refresh();
        co_return;
    }

    bool failed = false;
    std::optional<int> created;
    try {
        QCoro::Task<QList<p4v::engine::CameraDescription>> listing = camera->availableCameras();
        const QList<p4v::engine::CameraDescription> cameras = co_await listing;
        if (!self)
            co_return;
        if (cameras.isEmpty()) {
            m_error = noCameraText();
            refresh();
            co_return;
        }
        QCoro::Task<int> creating = camera->createCamera(cameras.first(), preset);
        const int id = co_await creating;
        // The camera now exists but the destructor ran before its id was stored, so it has to be
        // released here or it would stay held.
        if (!self) {
            releaseCamera(camera, id);
            co_return;
        }
        m_cameraId = id;
        created = id;
    } catch (...) {
        failed = true;
    }
    // Reached with a failure only when listing or creating threw; an empty list has already
    // returned with its own text.
    if (failed || !created) {
        if (self) {
            m_error = unavailableText();
            refresh();
        }
        co_return;
    }

    // The first initialised event, at most `limit` after the start; the wait's receiver lives
    // in this frame.
    auto wait = std::make_shared<P4VPendingAttempt>();
    // Lets the destructor end this wait. The member must be cleared before the coroutine finishes
    // normally, as is done below.
    m_startWait = wait.get();
    std::optional<CameraEvent> event;
    const int id = *created;
    QPointer<P4VPendingAttempt> waitGuard(wait.get());
    // The listener writes into this coroutine's frame by reference, so it checks the guard before
    // touching event. Only the first event counts: it ends the wait, and later ones are dropped.
    // It is installed before initializeCamera so that an event sent during that call is not
    // missed.
    camera->setEventListener(id, [waitGuard, &event](const CameraEvent &reported) {
        if (!waitGuard || waitGuard->hasEnded())
            return;
        event = reported;
        waitGuard->end();
    });
    try {
        QCoro::Task<> starting = camera->initializeCamera(id);
        co_await starting;
        // The event may have come during initializeCamera. The signal would not be sent again, and
        // waiting for it would use up the whole limit.
        if (!wait->hasEnded())
            co_await p4v::engine::waitForSignal(wait.get(), &P4VPendingAttempt::ended, limit);
    } catch (...) {
        failed = true;
    }
    // Stop listening in every case (a released camera ignores it).
    camera->setEventListener(id, {});
    // The id was stored in m_cameraId, so the destructor has already dealt with the camera.
    if (!self)
        co_return;
    m_startWait = nullptr;
    // A time-out leaves event empty, and a first event of another kind is a failure too. In these
    // cases the camera stays created until the dialog is destroyed.
    if (failed || !event || event->kind != CameraEvent::Kind::initialized) {
        m_error = unavailableText();
    } else {
        // Having a size is what makes refresh build the preview and enable the capture button.
        m_previewSize = event->previewSize;
    }
    refresh();
}

QCoro::Task<> DesktopPhotoDialog::takePicture()
{
    if (!m_camera || !m_cameraId || !m_previewSize || m_capturing)
        co_return;
    QPointer<DesktopPhotoDialog> self(this);
    CameraPlugin *camera = m_camera;
    const int id = *m_cameraId;
    // Set before waiting, so a second call during the shot returns at the check above.
    m_capturing = true;
    m_error.reset();
    refresh();

    // Stays empty when the capture throws, which is how failure is told from success below.
    std::optional<QString> picture;
    try {
        QCoro::Task<QString> shot = camera->takePicture(id);
        picture = co_await shot;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (picture) {
        // The user may have dismissed the dialog during the shot; the picture is then dropped.
        if (isOpen())
            closeWith(DesktopPhotoResult{false, picture});
    } else {
        m_error = captureFailedText();
    }
    // Once the route has finished, the button is left in its capturing state and nothing is
    // refreshed.
    if (isOpen()) {
        m_capturing = false;
        refresh();
    }
}
