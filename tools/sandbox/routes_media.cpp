// Pictures: establishment logos, user avatars and product photos, files of the fixture folder's
// "media" folder served under the server's picture path "/shared_restaurants/". The fixtures give
// them as relative addresses ("/shared_restaurants/images/logos/bastille.png").
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

constexpr const char *picturePath = "/shared_restaurants/";
constexpr qint64 maxPictureBytes = 8 * 1024 * 1024;

QByteArray pictureType(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("webp"))
        return "image/webp";
    if (suffix == QLatin1String("gif"))
        return "image/gif";
    return {};
}

// The picture file that relative (the address after picturePath) names inside dataDir/media, or
// nothing. Only plain names are taken ("..", ".", empty parts and backslashes are refused), and
// the canonical file must lie inside the canonical media folder, so neither a path nor a link
// leads out of it.
QString pictureFile(const QString &dataDir, const QString &relative)
{
    if (relative.contains(QLatin1Char('\\')) || relative.contains(QChar(0)))
        return {};
    for (const QString &part : relative.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    if (pictureType(relative).isEmpty())
        return {};
    const QString media = QFileInfo(fixturePath(dataDir, QStringLiteral("media"))).canonicalFilePath();
    const QFileInfo file(QDir(media).filePath(relative));
    const QString canonical = file.canonicalFilePath();
    if (media.isEmpty() || canonical.isEmpty() || !canonical.startsWith(media + QLatin1Char('/')) || !file.isFile())
        return {};
    return canonical;
}

void sendPicture(const RouteCall &call, const QString &name, const QByteArray &bytes)
{
    call.reply->send(pictureResponse(pictureType(name), bytes));
}

// A picture the program sent, else a file of the media folder.
void servePicture(SandboxServer &server, const RouteCall &call)
{
    const QString relative = call.param(QStringLiteral("picture"));
    if (const QByteArray *uploaded = server.restaurant().uploadedPicture(relative))
        return sendPicture(call, relative, *uploaded);
    const QString path = pictureFile(server.restaurant().dataDir(), relative);
    QFile file(path);
    if (path.isEmpty() || file.size() > maxPictureBytes || !file.open(QIODevice::ReadOnly))
        return call.reply->send(notFound(QStringLiteral("Image introuvable.")));
    sendPicture(call, path, file.readAll());
}

// Every relative picture address of the fixtures names a picture of the media folder.
void checkPictures(const QString &dir, const Restaurant &next)
{
    auto check = [&dir](const QString &address, const QString &where) {
        if (!namesServedPicture(dir, address))
            fixtureFail(QStringLiteral("%1: picture %2 is not a file of media/ under %3").arg(where, address, QLatin1String(picturePath)));
    };
    for (const Establishment &est : next.establishments())
        check(est.logoUrl, QStringLiteral("company.json: establishment %1: \"logo_url\"").arg(est.id));
    for (const User &user : next.users())
        check(user.avatarUrl, QStringLiteral("users.json: user %1: \"avatar_url\"").arg(user.id));
    for (const Rayon &rayon : next.rayons())
        check(rayon.imageUrl, QStringLiteral("catalogue.json: rayon %1: \"image_url\"").arg(rayon.id));
    for (const Article &article : next.articles())
        check(article.imageUrl, QStringLiteral("catalogue.json: article %1: \"image_url\"").arg(article.id));
    for (const Establishment &est : next.establishments())
        for (const StoredOrder *order : next.ordersOf(est.id))
            check(textOf(member(order->json, "logo_url")), QStringLiteral("orders.json: order %1: \"logo_url\"").arg(order->id));
}

} // namespace

bool namesServedPicture(const QString &dataDir, const QString &address)
{
    if (!address.startsWith(QLatin1Char('/')) || address.startsWith(QLatin1String("//")))
        return true;
    return address.startsWith(QLatin1String(picturePath))
        && !pictureFile(dataDir, address.mid(qsizetype(qstrlen(picturePath)))).isEmpty();
}

void registerMediaRoutes(RouteTable &routes, SandboxServer &server)
{
    routes.add("GET", QLatin1String(picturePath) + QStringLiteral("{picture*}"), RouteAccess::Open,
               [&server](const RouteCall &call) { servePicture(server, call); });
    server.addFixtures([](const QString &dir, const Restaurant &next) {
        checkPictures(dir, next);
        return std::function<void()>();
    });
}

} // namespace p4v::sandbox
