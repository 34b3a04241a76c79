/*
 * Gets the path of a picture from the camera dialog or the file dialog, and shrinks a chosen file
 * to the size limits. pickWithCamera shows the camera dialog when asked to, and goes on to
 * pickFile if the user would rather choose a file; pickImage goes there directly. pickFile passes
 * the choice through p4vFitPickedImage, which returns the original path or that of a smaller copy
 * in a temporary folder shared by the whole process. An empty result covers both a cancelled
 * choice and a file that could not be prepared.
 */
#include "desktop/desktop_photo_picker.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/signal_wait.h"
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QTemporaryDir>
#include <QUuid>

#include "api/pending_attempt.h"
#include "core/dialogs.h"
#include "core/notice.h"

namespace {

// Made readable by this user only; removed when the program ends.
QString privateFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    // Created on first use and then shared. If creation fails, the invalid folder is kept, so
    // later calls also return an empty path.
    if (!folder)
        folder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("platevora-images-XXXXXX")));
    return folder->isValid() ? folder->path() : QString();
}

std::optional<double> usableLimit(std::optional<double> limit)
{
    // Zero, negative, infinite and NaN limits all count as no limit; the negated comparison is
    // what catches NaN.
    if (!limit || !(*limit > 0) || !std::isfinite(*limit))
        return std::nullopt;
    return limit;
}

QCoro::Task<std::optional<QString>> pickFile(QPointer<QWidget> context, p4v::engine::FileSelectorPlugin *selector,
                                             std::optional<double> maxWidth, std::optional<double> maxHeight,
                                             int imageQuality)
{
    if (!selector || !context)
        co_return std::nullopt;
    QList<p4v::engine::FileFilter> filters;
    filters.append(p4v::engine::FileFilter{QStringLiteral("Images"), {"jpg", "jpeg", "png", "webp", "bmp", "gif"}});
    QCoro::Task<std::optional<QString>> opening = selector->openFile(context, DesktopPhotoPicker::fileDialogTitle(), filters);
    const std::optional<QString> chosen = co_await opening;
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    std::optional<QString> fitted = p4vFitPickedImage(*chosen, maxWidth, maxHeight, imageQuality);
    // The context is checked again because its widget may have been destroyed while the file
    // dialog was open.
    if (!fitted && context)
        p4vShowNotice(context, DesktopPhotoPicker::unreadableImageText(), P4VNoticeTone::danger);
    co_return fitted;
}

} // namespace

// Shrinks to fit both limits with one factor, the smaller of the two, and does not enlarge. For
// 4000x3000 with limits 1600 and 1000 the factors are 0.4 and 0.333, giving 1333x1000.
QSize p4vPickedImageSize(const QSize &size, std::optional<double> maxWidth, std::optional<double> maxHeight)
{
    if (size.isEmpty())
        return size;
    double factor = 1.0;
    if (const auto width = usableLimit(maxWidth); width && size.width() > *width)
        factor = std::min(factor, *width / size.width());
    if (const auto height = usableLimit(maxHeight); height && size.height() > *height)
        factor = std::min(factor, *height / size.height());
    if (factor >= 1.0)
        return size;
    // The small addition keeps a product that rounding left just under a whole number, such as
    // 999.9999999999, from losing a pixel. The lower bound of 1 keeps thin images: 5000x2 limited
    // to width 1000 would otherwise get height 0.
    return QSize(std::max(1, int(std::floor(size.width() * factor + 1e-9))),
                 std::max(1, int(std::floor(size.height() * factor + 1e-9))));
}

std::optional<QString> p4vFitPickedImage(const QString &path, std::optional<double> maxWidth,
                                         std::optional<double> maxHeight, int imageQuality)
{
    QImageReader reader(path);
    // Must be set before reading: the stored orientation is then applied, so the limits are
    // compared with the upright width and height.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const QSize target = p4vPickedImageSize(image.size(), maxWidth, maxHeight);
    // An image within the limits is returned as its original file, without a copy, and
    // imageQuality has no effect on it.
    if (target == image.size())
        return path;

    const QString folder = privateFolder();
    if (folder.isEmpty())
        return std::nullopt;
    // The same kind of file when it can be written, else PNG (which keeps transparency).
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format == "jpeg")
        format = "jpg";
    // GIF can be chosen in the file dialog but is not listed here, so a shrunk GIF is written as
    // PNG.
    static const QList<QByteArray> kept{"jpg", "png", "webp", "bmp"};
    if (!kept.contains(format) || !QImageWriter::supportedImageFormats().contains(format))
        format = "png";
    // A fresh name for each copy, so paths returned earlier are not overwritten.
    const QString written = QDir(folder).filePath(QStringLiteral("image-%1.%2")
                                                      .arg(QUuid::createUuid().toString(QUuid::Id128), QString::fromLatin1(format)));
    // The target already has the right proportions; keeping the ratio again could change a side by
    // a pixel through rounding.
    const QImage scaled = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImageWriter writer(written, format);
    writer.setQuality(std::clamp(imageQuality, 0, 100));
    if (!writer.write(scaled)) {
        // A failed write may leave a partial file behind.
        QFile::remove(written);
        return std::nullopt;
    }
    return written;
}

DesktopPhotoPicker::DesktopPhotoPicker(const p4v::engine::PluginRegistry &plugins)
    : m_camera(plugins.camera), m_fileSelector(plugins.fileSelector)
{
}

bool DesktopPhotoPicker::highResolutionFor(std::optional<double> maxWidth, std::optional<double> maxHeight)
{
    // A width limit of 1600 alone asks for high resolution; exactly 1280 does not, nor does any
    // call that also has a height limit.
    return maxWidth && *maxWidth > 1280 && !maxHeight;
}

QCoro::Task<std::optional<QString>> DesktopPhotoPicker::pickImage(QWidget *context, std::optional<double> maxWidth,
                                                                  std::optional<double> maxHeight, int imageQuality)
{
    QPointer<QWidget> guard(context);
    p4v::engine::FileSelectorPlugin *selector = m_fileSelector;
    QCoro::Task<std::optional<QString>> picking = pickFile(guard, selector, maxWidth, maxHeight, imageQuality);
    std::optional<QString> picked = co_await picking;
    co_return picked;
}

QCoro::Task<std::optional<QString>> DesktopPhotoPicker::pickWithCamera(QWidget *context, int imageQuality,
                                                                       P4VImageSource source,
                                                                       std::optional<double> maxWidth,
                                                                       std::optional<double> maxHeight)
{
    // Everything the steps need is copied first: the picker may go while they wait.
    QPointer<QWidget> guard(context);
    p4v::engine::CameraPlugin *camera = m_camera;
    p4v::engine::FileSelectorPlugin *selector = m_fileSelector;
    const DesktopPhotoLimits dialogLimits = limits;
    const std::chrono::milliseconds fadeLimit = closingFadeLimit;

    if (source == P4VImageSource::camera) {
        const bool high = highResolutionFor(maxWidth, maxHeight);
        P4VDialogBuilder builder = [camera, high, dialogLimits]() -> QWidget * {
            return new DesktopPhotoDialog(camera, high, dialogLimits);
        };
        const P4VBlurDialogOptions options;
        P4VDialogRoute *route = p4vPushBlurDialog(context, builder, options);
        // Without a route there is no dialog whose result could be awaited, so this counts as
        // nothing picked.
        if (!route)
            co_return std::nullopt;
        QPointer<P4VDialogRoute> routeGuard(route);
        // The fade's end is the route's deletion; its receiver lives in this frame.
        auto faded = std::make_shared<P4VPendingAttempt>();
        // Connected before the result is awaited, so a route deleted in the meantime is still
        // recorded as faded.
        QObject::connect(route, &QObject::destroyed, faded.get(), &P4VPendingAttempt::end);
        QCoro::Task<QVariant> dialog = p4vRouteResult(route);
        const QVariant value = co_await dialog;
        // Holds the next step, such as opening the file dialog, until the closing dialog has
        // disappeared, but no longer than fadeLimit. If the route is already gone there is nothing
        // to wait for.
        if (routeGuard && !faded->hasEnded())
            co_await p4v::engine::waitForSignal(faded.get(), &P4VPendingAttempt::ended, fadeLimit);
        const std::optional<DesktopPhotoResult> result = p4vVariantResult<DesktopPhotoResult>(value);
        // A dismissed dialog gives no DesktopPhotoResult, which ends the pick without opening the
        // file dialog.
        if (!result)
            co_return std::nullopt;
        // A captured photo is returned as it is: for the camera, the limits only chose the
        // resolution and the picture is not shrunk here.
        if (!result->fromGallery) {
            std::optional<QString> photo = result->photo;
            co_return photo;
        }
    }
    // Reached for sources other than the camera and when the user left the camera dialog to choose
    // a file.
    QCoro::Task<std::optional<QString>> picking = pickFile(guard, selector, maxWidth, maxHeight, imageQuality);
    std::optional<QString> picked = co_await picking;
    co_return picked;
}

QCoro::Task<std::optional<QString>> p4vPickPhoto(QWidget *context, const p4v::engine::PluginRegistry &plugins,
                                                 P4VImageSource source, int imageQuality,
                                                 std::optional<double> maxWidth)
{
    // As this is a coroutine, the exception reaches the caller when the returned task is awaited,
    // not at the call itself.
    if (source == P4VImageSource::camera && !plugins.camera)
        throw p4v::engine::CameraException(QStringLiteral("camera unavailable"));
    // Lives in this coroutine's frame until the pick is over, and uses the picker's default time
    // limits.
    DesktopPhotoPicker picker(plugins);
    const std::optional<double> noHeight;
    QCoro::Task<std::optional<QString>> picking = picker.pickWithCamera(context, imageQuality, source, maxWidth, noHeight);
    std::optional<QString> picked = co_await picking;
    co_return picked;
}
