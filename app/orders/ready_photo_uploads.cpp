/*
 * Takes or picks a photo for an order, uploads it and hands the updated order back to the shell.
 * One object per shell holds the ids of the orders being uploaded; that set blocks a second upload
 * for the same order and feeds the shell's restart check. The photo flow itself works only through
 * the callbacks in PhotoSteps and checks after its waits that the context widget still exists.
 */
#include "orders/ready_photo_uploads.h"

#include <memory>
#include <stdexcept>

#include <QFile>
#include <QPointer>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "api/order.h"
#include "core/notice.h"
#include "engine/plugins.h"
#include "shell/home_shell.h"

// Finds the shell's existing object or creates it on first use. The shell is its parent and
// deletes it, so the reference must not be kept beyond the shell.
P4VReadyPhotoUploads &P4VReadyPhotoUploads::of(HomeShell &shell)
{
    if (auto *found = shell.findChild<P4VReadyPhotoUploads *>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    return *new P4VReadyPhotoUploads(shell);
}

P4VReadyPhotoUploads::P4VReadyPhotoUploads(HomeShell &shell) : QObject(&shell), m_shell(&shell)
{
    setObjectName(QStringLiteral("readyPhotoUploads"));
    // The host's registry outlives every shell.
    const p4v::engine::PluginRegistry *plugins = &shell.plugins();
    pickPhoto = [plugins](QWidget *context, P4VImageSource source, int imageQuality, std::optional<double> maxWidth) {
        return p4vPickPhoto(context, *plugins, source, imageQuality, maxWidth);
    };
    // The check answers true only while no upload is running.
    shell.setRestartCheck(this, [this] { return m_uploading.isEmpty(); });
}

// Only the extension is looked at, in either case: "A.PNG" gives image/png, and anything else is
// sent as JPEG.
QString P4VReadyPhotoUploads::mimeTypeFor(const QString &path)
{
    return path.toLower().endsWith(QLatin1String(".png")) ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

QCoro::Task<Order> P4VReadyPhotoUploads::sendPhoto(std::shared_ptr<P4VMobileApiClient> client, std::int64_t orderId,
                                                   QString path)
{
    return sendPhoto(std::move(client), orderId, std::move(path), Kind::ready);
}

QCoro::Task<Order> P4VReadyPhotoUploads::sendPhoto(std::shared_ptr<P4VMobileApiClient> client, std::int64_t orderId,
                                                   QString path, Kind kind)
{
    // The file is read whole and closed before the upload starts. An unreadable file throws, which
    // takeOrderPhoto turns into the general failure text.
    QByteArray bytes;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the photo cannot be read");
        bytes = file.readAll();
    }
    const QString mimeType = mimeTypeFor(path);
    QCoro::Task<Order> sending = kind == Kind::delivery ? client->uploadOrderDeliveryPhoto(orderId, bytes, mimeType)
                                                        : client->uploadOrderReadyPhoto(orderId, bytes, mimeType);
    Order updated = co_await sending;
    co_return updated;
}

// Rethrows the stored exception to sort it by type. A camera error whose message mentions "camera"
// or "unavailable" asks for the gallery instead, with no text of its own, but only if the source
// was the camera. The same message from the gallery is shown as an error.
P4VReadyPhotoUploads::Failure P4VReadyPhotoUploads::failureOf(std::exception_ptr error, P4VImageSource source)
{
    try {
        std::rethrow_exception(error);
    } catch (const p4v::engine::CameraException &camera) {
        const QString lower = camera.message.toLower();
        if (source == P4VImageSource::camera
            && (lower.contains(QLatin1String("camera")) || lower.contains(QLatin1String("unavailable"))))
            return Failure{true, QString()};
        return Failure{false, QStringLiteral("Erreur photo: ") + camera.message};
    } catch (const P4VApiException &api) {
        return Failure{false, api.message};
    } catch (...) {
        return Failure{false, uploadFailedText()};
    }
}

void P4VReadyPhotoUploads::notice(const QString &text)
{
    P4VSnackBar snackBar;
    snackBar.text = text;
    p4vShowNoticeFromSnackBar(m_shell, snackBar);
}

QCoro::Task<> P4VReadyPhotoUploads::takeOrderPhoto(PhotoSteps steps, std::int64_t orderId, P4VImageSource source)
{
    const QPointer<QWidget> context = steps.context;
    // Records whether setBusy(true) was called, so the busy state is cleared after success or
    // failure but not when picking failed before any upload.
    bool busy = false;
    Failure failure;
    try {
        std::optional<QString> photo;
        if (steps.pick) {
            const std::optional<double> maxWidth = kMaxWidth;
            QCoro::Task<std::optional<QString>> picking = steps.pick(context, source, kImageQuality, maxWidth);
            photo = co_await picking;
        }
        // A cancelled pick ends here silently, before anything is marked busy.
        if (!context || !photo || photo->isEmpty())
            co_return;
        busy = true;
        steps.setBusy(true);
        QCoro::Task<Order> sending = sendPhoto(steps.client, orderId, *photo, steps.kind);
        const Order answer = co_await sending;
        if (!context)
            co_return;
        steps.stored(answer);
        if (!context)
            co_return;
        steps.notice(steps.savedText);
    } catch (...) {
        // C++ does not allow co_await inside a catch block, so the failure is only stored here and
        // the gallery retry happens after it.
        failure = failureOf(std::current_exception(), source);
    }
    if (!context)
        co_return;
    if (busy)
        steps.setBusy(false);
    if (!failure.text.isEmpty())
        steps.notice(failure.text);
    if (failure.toGallery) {
        steps.notice(galleryFallbackText());
        // This recurses at most once, because failureOf never asks for the gallery when the source
        // already is the gallery.
        co_await takeOrderPhoto(steps, orderId, P4VImageSource::gallery);
    }
}

QCoro::Task<> P4VReadyPhotoUploads::uploadOrderReadyPhotoFromOrders(Order order, P4VImageSource source)
{
    const std::int64_t id = order.id;
    // Orders without a positive id are ignored, as is one whose upload is already running.
    if (id <= 0 || m_uploading.contains(id))
        co_return;
    // Gone with the shell: nothing is told or kept after that.
    PhotoSteps steps;
    steps.pick = pickPhoto;
    steps.client = m_shell->sharedClient();
    steps.context = m_shell;
    // The id joins m_uploading once a photo has been chosen and leaves it when the attempt ends;
    // listeners are told both times.
    steps.setBusy = [this, id](bool busy) {
        if (busy)
            m_uploading.insert(id);
        else
            m_uploading.remove(id);
        Q_EMIT uploadingChanged();
    };
    steps.stored = [this](const Order &answer) { m_shell->onOrderUpdated(answer); };
    steps.notice = [this](const QString &text) { notice(text); };
    steps.savedText = savedText();
    co_await takeOrderPhoto(std::move(steps), id, source);
}
