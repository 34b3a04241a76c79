#pragma once
// Map tiles from a tile server: a bounded memory cache of decoded tiles, the network's disk cache
// under it, at most a few downloads at a time (the newest asks first, old asks are dropped) and
// decoding on worker threads. Failed tiles are asked again only after a pause.

#include <chrono>
#include <optional>

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

class QNetworkAccessManager;
class QNetworkReply;

class P4VTileCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxInFlight = 6;
    static constexpr int kMaxQueued = 96;
    static constexpr qint64 kMaxTileBytes = 4 * 1024 * 1024;
    static constexpr int kMemoryLimitKiB = 96 * 1024;
    static constexpr qint64 kDiskLimitBytes = 200LL * 1024 * 1024;
    static constexpr std::chrono::seconds kRetryPause{30};

    // No disk cache until setDiskCacheFolder.
    explicit P4VTileCache(QObject *parent = nullptr);
    ~P4VTileCache() override;

    // The program's tiles, on disk under <user cache folder>/map_tiles.
    static P4VTileCache &shared();
    void setDiskCacheFolder(const QString &folder);

    // The decoded tile of the address when it is in memory (a null image otherwise); asks for
    // nothing.
    QImage cached(const QString &url);
    // Asks for the tile unless it is in memory, on its way or failed a moment ago.
    void request(const QString &url);
    // Forgets the decoded tiles and the failures (tests, a style change).
    void clearMemory();

    int inFlight() const { return m_inFlight.size(); }
    int queued() const { return m_queue.size(); }

    // The address a tile is known by: the access token left out, so that neither the memory nor
    // the disk cache ever holds it.
    static QString cacheKey(const QString &url);

Q_SIGNALS:
    // A tile was decoded and can be drawn (key: cacheKey of its address).
    void tileReady(const QString &key);

private:
    void pump();
    void start(const QString &url);
    void finished(const QString &url, QNetworkReply *reply);
    void failed(const QString &key);

    QNetworkAccessManager *m_network;
    QThreadPool m_pool;
    QCache<QString, QImage> m_memory;
    QList<QString> m_queue;          // addresses, the newest first
    QHash<QString, QNetworkReply *> m_inFlight; // by key
    QSet<QString> m_decoding;        // keys
    QHash<QString, QDateTime> m_failedAt;
};
