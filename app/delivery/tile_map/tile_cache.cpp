/*
 * Fetches map tiles, decodes them and keeps them in memory, telling listeners when one can be
 * drawn. An address passes from request to the waiting queue, then to a download, a decode on a
 * worker thread and finally the memory cache, after which tileReady is emitted. Except in the
 * queue, a tile is known by its address without the token, and the in-flight, decoding, memory and
 * failure tables together keep it from being fetched twice. These tables are touched only on the
 * object's own thread; workers get copies of the bytes and post their result back, so no lock is
 * needed.
 */
#include "delivery/tile_map/tile_cache.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include "core/image_loader.h"

namespace {

// Must match the query parameter name used in the tile address template, or the token would stay
// in keys and cache files.
const QString kTokenKey = QStringLiteral("access_token");

// Addresses that differ only in their token come out equal, so tiles already stored are still
// found after the token changes.
QUrl withoutToken(QUrl url)
{
    if (!url.hasQuery())
        return url;
    QUrlQuery query(url);
    if (!query.hasQueryItem(kTokenKey))
        return url;
    query.removeAllQueryItems(kTokenKey);
    url.setQuery(query);
    return url;
}

// The network's disk cache, keyed and labelled by addresses without the token: the files under
// the cache folder never hold it.
class TokenFreeDiskCache : public QNetworkDiskCache {
public:
    using QNetworkDiskCache::QNetworkDiskCache;

    QNetworkCacheMetaData metaData(const QUrl &url) override
    {
        QNetworkCacheMetaData data = QNetworkDiskCache::metaData(withoutToken(url));
        // The caller gets back the address it asked about, although the entry is stored under the
        // bare one.
        if (data.isValid())
            data.setUrl(url);
        return data;
    }
    void updateMetaData(const QNetworkCacheMetaData &metaData) override
    {
        QNetworkCacheMetaData bare = metaData;
        bare.setUrl(withoutToken(metaData.url()));
        QNetworkDiskCache::updateMetaData(bare);
    }
    QIODevice *data(const QUrl &url) override { return QNetworkDiskCache::data(withoutToken(url)); }
    bool remove(const QUrl &url) override { return QNetworkDiskCache::remove(withoutToken(url)); }
    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override
    {
        QNetworkCacheMetaData bare = metaData;
        bare.setUrl(withoutToken(metaData.url()));
        return QNetworkDiskCache::prepare(bare);
    }
};

} // namespace

P4VTileCache::P4VTileCache(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_pool.setMaxThreadCount(2);
    m_memory.setMaxCost(kMemoryLimitKiB);
}

P4VTileCache::~P4VTileCache()
{
    // Decodes still running post to this object; they must end before it does.
    m_pool.clear();
    m_pool.waitForDone();
    for (QNetworkReply *reply : std::as_const(m_inFlight)) {
        // Disconnect first: abort emits finished at once, which would otherwise run this object's
        // handler, and start further downloads, during its destruction.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

P4VTileCache &P4VTileCache::shared()
{
    // Owned by the application; the QPointer turns null when that is deleted, so a new application
    // gets a new cache.
    static QPointer<P4VTileCache> instance;
    if (!instance) {
        instance = new P4VTileCache(QCoreApplication::instance());
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (!base.isEmpty())
            instance->setDiskCacheFolder(QDir(base).filePath(QStringLiteral("platevora/map_tiles")));
    }
    return *instance;
}

void P4VTileCache::setDiskCacheFolder(const QString &folder)
{
    if (folder.isEmpty()) {
        m_network->setCache(nullptr);
        return;
    }
    // The network manager takes ownership of the cache passed to setCache, so nothing here deletes
    // it.
    auto *cache = new TokenFreeDiskCache(m_network);
    cache->setCacheDirectory(folder);
    cache->setMaximumCacheSize(kDiskLimitBytes);
    m_network->setCache(cache);
}

QString P4VTileCache::cacheKey(const QString &url)
{
    return withoutToken(QUrl(url)).toString(QUrl::FullyEncoded);
}

QImage P4VTileCache::cached(const QString &url)
{
    if (const QImage *image = m_memory.object(cacheKey(url)))
        return *image;
    return {};
}

void P4VTileCache::request(const QString &url)
{
    const QString key = cacheKey(url);
    if (m_memory.contains(key) || m_inFlight.contains(key) || m_decoding.contains(key))
        return;
    // A tile that failed 10 seconds ago is refused without being queued; once kRetryPause has
    // passed, its record is dropped and it may be tried again.
    if (const auto failure = m_failedAt.constFind(key); failure != m_failedAt.constEnd()) {
        if (failure->secsTo(QDateTime::currentDateTimeUtc()) < kRetryPause.count())
            return;
        m_failedAt.erase(failure);
    }
    // Asking again moves a waiting address to the front. Beyond kMaxQueued the oldest asks fall
    // off the end without being marked as failed, so they can be requested again straight away.
    m_queue.removeOne(url);
    m_queue.prepend(url);
    while (m_queue.size() > kMaxQueued)
        m_queue.removeLast();
    pump();
}

// Downloads, decodes and waiting asks are left alone, so their tiles may still enter the memory
// cache afterwards.
void P4VTileCache::clearMemory()
{
    m_memory.clear();
    m_failedAt.clear();
}

void P4VTileCache::pump()
{
    // start may return without starting anything, so the loop goes by the real number in flight
    // instead of counting its own calls.
    while (m_inFlight.size() < kMaxInFlight && !m_queue.isEmpty())
        start(m_queue.takeFirst());
}

void P4VTileCache::start(const QString &url)
{
    // Checked again because the queue holds full addresses: two with different tokens share one
    // key, and the first may have been served while the second waited.
    const QString key = cacheKey(url);
    if (m_inFlight.contains(key) || m_decoding.contains(key) || m_memory.contains(key))
        return;
    QNetworkRequest request{QUrl(url)};
    // A copy on disk is used even when it is stale; the network is asked only when there is none.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = m_network->get(request);
    m_inFlight.insert(key, reply);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        // The total is -1 when the server does not announce it, so the received count is tested
        // too. Aborting leads to finished with an error, which records the failure.
        if (received > kMaxTileBytes || total > kMaxTileBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, url, reply] { finished(url, reply); });
}

void P4VTileCache::finished(const QString &url, QNetworkReply *reply)
{
    const QString key = cacheKey(url);
    // Frees the download slot before pump runs, on the failure path as well; otherwise waiting
    // tiles would stall.
    m_inFlight.remove(key);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    if (status < 200 || status > 299 || bytes.isEmpty() || bytes.size() > kMaxTileBytes) {
        failed(key);
        pump();
        return;
    }
    // Marks the tile as busy between download and memory, so a repaint in that time does not fetch
    // it again.
    m_decoding.insert(key);
    m_pool.start([this, key, bytes] {
        // Decoding and the conversion to the format QPainter draws fastest both happen on the
        // worker, off the interface thread.
        P4VLoadedImage decoded = P4VImageLoader::decode(bytes, QSize(1024, 1024));
        QImage image = decoded.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QMetaObject::invokeMethod(
            this,
            [this, key, image = std::move(image)] {
                // Runs back on the cache's own thread, where the tables may be changed.
                m_decoding.remove(key);
                if (image.isNull()) {
                    failed(key);
                } else {
                    // The cost is in KiB, at least 1. A 512 by 512 tile takes 4 bytes a pixel, so
                    // 1024 KiB, and 96 such tiles fill the limit. The cache owns the image and
                    // deletes it on eviction.
                    m_memory.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
                    Q_EMIT tileReady(key);
                }
            },
            Qt::QueuedConnection);
    });
    pump();
}

void P4VTileCache::failed(const QString &key)
{
    m_failedAt.insert(key, QDateTime::currentDateTimeUtc());
}
