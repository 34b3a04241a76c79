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
    shell.setRestartCheck(this, [this] { return m_uploading.isEmpty(); });
}

QString P4VReadyPhotoUploads::mimeTypeFor(const QString &path)
{
    return path.toLower().endsWith(QLatin1String(".png")) ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

void P4VReadyPhotoUploads::notice(const QString &text)
{
    P4VSnackBar snackBar;
    snackBar.text = text;
    p4vShowNoticeFromSnackBar(m_shell, snackBar);
}

QCoro::Task<> P4VReadyPhotoUploads::uploadOrderReadyPhotoFromOrders(Order order, P4VImageSource source)
{
    const std::int64_t id = order.id;
    if (id <= 0 || m_uploading.contains(id))
        co_return;
    // Gone with the shell: nothing is told or kept after that.
    QPointer<P4VReadyPhotoUploads> self(this);
    const PhotoSource pick = pickPhoto;
    const std::shared_ptr<P4VMobileApiClient> client = m_shell->sharedClient();
    QWidget *context = m_shell;
    bool added = false;
    bool toGallery = false;
    QString failure;
    try {
        std::optional<QString> photo;
        if (pick) {
            const std::optional<double> maxWidth = kMaxWidth;
            QCoro::Task<std::optional<QString>> picking = pick(context, source, kImageQuality, maxWidth);
            photo = co_await picking;
        }
        if (!self)
            co_return;
        if (photo && !photo->isEmpty()) {
            m_uploading.insert(id);
            added = true;
            Q_EMIT uploadingChanged();
            QFile file(*photo);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("the photo cannot be read");
            const QByteArray bytes = file.readAll();
            const QString mimeType = mimeTypeFor(*photo);
            QCoro::Task<Order> sending = client->uploadOrderReadyPhoto(id, bytes, mimeType);
            const Order updated = co_await sending;
            if (self) {
                m_shell->onOrderUpdated(updated);
                notice(savedText());
            }
        }
    } catch (const p4v::engine::CameraException &error) {
        const QString lower = error.message.toLower();
        if (source == P4VImageSource::camera
            && (lower.contains(QLatin1String("camera")) || lower.contains(QLatin1String("unavailable"))))
            toGallery = true;
        else
            failure = QStringLiteral("Erreur photo: ") + error.message;
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = uploadFailedText();
    }
    if (!self)
        co_return;
    if (added) {
        m_uploading.remove(id);
        Q_EMIT uploadingChanged();
    }
    if (!failure.isEmpty())
        notice(failure);
    if (toGallery) {
        notice(galleryFallbackText());
        // The id was never added: the gallery attempt goes ahead.
        co_await uploadOrderReadyPhotoFromOrders(std::move(order), P4VImageSource::gallery);
    }
}
