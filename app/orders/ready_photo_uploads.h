#pragma once
// The ready photo of a marketplace order taken from the orders list or the dashboard: the photo,
// its upload, and the order it comes back as, spread to the shell's lists. One per shell (its
// child); while an upload runs, the shell refuses to restart the program for an update.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "desktop/desktop_photo_picker.h"

struct Order;
class HomeShell;
class P4VMobileApiClient;

class P4VReadyPhotoUploads : public QObject {
    Q_OBJECT
public:
    // Where the photo comes from; throws p4v::engine::CameraException for a failure of the
    // camera. None: no photo.
    using PhotoSource = std::function<QCoro::Task<std::optional<QString>>(
        QWidget *context, P4VImageSource source, int imageQuality, std::optional<double> maxWidth)>;

    static constexpr int kImageQuality = 85;
    static constexpr double kMaxWidth = 1600;

    // The shell's uploads, made on first use.
    static P4VReadyPhotoUploads &of(HomeShell &shell);

    static QString savedText() { return QString::fromUtf16(u"Photo prête enregistrée."); }
    static QString galleryFallbackText() { return QString::fromUtf16(u"Caméra non disponible ici, ouverture de la galerie."); }
    static QString uploadFailedText() { return QStringLiteral("Upload photo impossible."); }
    // "image/png" for a file whose name ends with ".png" (any case), else "image/jpeg".
    static QString mimeTypeFor(const QString &path);
    // Which photo of the order a file is sent as.
    enum class Kind { ready, delivery };
    // Reads the photo's file and sends it as the order's ready (or delivery) photo; the updated order.
    static QCoro::Task<Order> sendPhoto(std::shared_ptr<P4VMobileApiClient> client, std::int64_t orderId, QString path);
    static QCoro::Task<Order> sendPhoto(std::shared_ptr<P4VMobileApiClient> client, std::int64_t orderId, QString path,
                                        Kind kind);
    // What a failed photo tells: toGallery when this machine's camera cannot be used (the gallery
    // opens next), else the notice's text.
    struct Failure {
        bool toGallery = false;
        QString text;
    };
    static Failure failureOf(std::exception_ptr error, P4VImageSource source);

    // What a screen does around a photo taken for an order.
    struct PhotoSteps {
        PhotoSource pick;
        std::shared_ptr<P4VMobileApiClient> client;
        Kind kind = Kind::ready;
        // The picker's parent; nothing more runs once it is gone.
        QPointer<QWidget> context;
        // True once a photo was picked, false at the end (only when it was true).
        std::function<void(bool busy)> setBusy;
        // The order the server answered.
        std::function<void(const Order &answer)> stored;
        std::function<void(const QString &text)> notice;
        QString savedText;
    };
    // Picks the order's photo from source and sends it, telling every outcome; when the camera
    // cannot be used here, says so and starts again from the gallery.
    static QCoro::Task<> takeOrderPhoto(PhotoSteps steps, std::int64_t orderId, P4VImageSource source);

    // The photo source; by default the camera dialog and the file selector of the shell's host.
    PhotoSource pickPhoto;

    bool isUploading(std::int64_t orderId) const { return m_uploading.contains(orderId); }
    const QSet<std::int64_t> &uploading() const { return m_uploading; }

    // Takes the order's ready photo from source and sends it. Does nothing for an order without
    // id or one whose photo is already on its way; every outcome is told in a notice.
    QCoro::Task<> uploadOrderReadyPhotoFromOrders(Order order, P4VImageSource source);

Q_SIGNALS:
    // An upload started or ended.
    void uploadingChanged();

private:
    explicit P4VReadyPhotoUploads(HomeShell &shell);
    void notice(const QString &text);

    HomeShell *m_shell;
    QSet<std::int64_t> m_uploading;
};
