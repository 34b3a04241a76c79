#pragma once
// Pictures fetched from web addresses, for every picture of the program: one download per
// address however many ask for it, a memory cache keyed by address and decode size, a disk cache
// under the user's cache folder, and limits on what a server can make the program read, follow
// or allocate.
//
// Rules of a load:
// - only http and https addresses with a host; anything else (file:, data:, …) fails at once;
// - redirects: followed one checked request per hop, at most kMaxRedirects, each to http or https
//   and never from https down to http;
// - at most kMaxBytes read (a larger Content-Length is refused before the body, a body that
//   grows past it is cut off at once);
// - decoded to fit inside the decode size (never enlarged) and inside kMaxSide on each side;
//   a picture that declares more than kMaxDeclaredPixels, or whose decoding would allocate more
//   than kDecodeAllocationMiB, fails; only raster formats (PNG, JPEG, GIF, WebP, BMP) are read;
// - a fresh disk entry (younger than kDiskFreshDays) answers without the network; an older one
//   is fetched again and still answers when the network fails.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCache>
#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QThreadPool>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One answer: the decoded picture (null on failure) and its own size before decode scaling.
struct P4VLoadedImage {
    QImage image;
    QSize naturalSize;
    bool ok() const { return !image.isNull(); }
};

class P4VImageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;
    static constexpr int kMaxRedirects = 3;
    static constexpr int kMaxSide = 4096;
    static constexpr qint64 kMaxDeclaredPixels = 100'000'000;
    static constexpr int kDecodeAllocationMiB = 128;
    static constexpr int kDiskFreshDays = 7;
    static constexpr qint64 kDefaultMemoryLimit = 64 * 1024 * 1024;
    static constexpr qint64 kDefaultDiskLimit = 128 * 1024 * 1024;

    using Callback = std::function<void(const P4VLoadedImage &)>;

    // A loader with no disk cache until setDiskCacheFolder is called.
    explicit P4VImageLoader(QObject *parent = nullptr);
    // Answers every waiting caller with a failure.
    ~P4VImageLoader() override;

    // The program's loader, its disk cache in <user cache folder>/images.
    static P4VImageLoader &shared();

    // Starts or joins the load of url, decoded to fit inside decodeSize pixels (an empty size:
    // the picture's own size, within kMaxSide). done runs once, later on the event loop, even
    // for a cached picture or a refused address; with a context it does not run once the
    // context is gone.
    void load(const QString &url, QSize decodeSize, QObject *context, Callback done);
    // The same as an awaitable.
    QCoro::Task<P4VLoadedImage> fetch(QString url, QSize decodeSize);
    // The picture's own size in pixels once it decoded; none for a blank address, a failed load,
    // or when neither came within the limit (the load goes on for whoever else waits).
    QCoro::Task<std::optional<QSizeF>> naturalSize(QString url, std::chrono::milliseconds limit);
    // The memory cache's answer, when it has one (no network, no disk).
    std::optional<P4VLoadedImage> cached(const QString &url, QSize decodeSize);

    // Empty: no disk cache.
    void setDiskCacheFolder(const QString &folder);
    QString diskCacheFolder() const { return m_diskFolder; }
    void setDiskCacheLimit(qint64 bytes) { m_diskLimit = bytes; }
    void setMemoryCacheLimit(qint64 bytes);
    void clearMemoryCache();
    // Downloads under way (tests).
    int pendingDownloads() const;

    // The rules, for callers and tests.
    static bool isAllowedAddress(const QUrl &url);
    static bool isAllowedRedirect(const QUrl &from, const QUrl &to);
    // A disk entry written at `written` still answers without the network at `now`.
    static bool isDiskEntryFresh(const QDateTime &written, const QDateTime &now);
    // Decodes the first frame of a picture under the limits above (safe from any thread).
    static P4VLoadedImage decode(const QByteArray &bytes, QSize decodeSize);
    // The disk cache's file name of an address (a hash; no part of the address).
    static QString diskFileName(const QString &url);

private:
    struct Waiter {
        QSize decodeSize;
        bool hasContext = false;
        QPointer<QObject> context;
        Callback done;
    };
    struct Job {
        QString url;
        QUrl current; // the address now being fetched, after redirects
        std::vector<Waiter> waiters;
        QPointer<QNetworkReply> reply;
        QByteArray bytes;
        bool haveBytes = false;
        bool writeToDisk = false; // bytes came from the network and may be stored
        bool working = false;     // a disk read or decode is under way
        bool triedStale = false;
        bool tooLarge = false;
        int redirects = 0;
        qint64 discarded = 0;
    };

    Job *findJob(const QString &url);
    void finishLater(Waiter waiter, P4VLoadedImage result);
    void flushReady();
    void startJob(Job &job);
    void readFromDisk(Job &job, bool stale);
    void startNetwork(Job &job);
    void startRequest(Job &job);
    void onReadyRead(const QString &url, QNetworkReply *reply);
    void onNetworkFinished(const QString &url, QNetworkReply *reply);
    void networkFailed(Job &job);
    void decodeRound(Job &job);
    static std::vector<QSize> waitingSizes(const Job &job);
    void answerDecoded(Job &job, const std::vector<std::pair<QSize, P4VLoadedImage>> &decoded);
    void failJob(const QString &url);
    void remember(const QString &url, QSize decodeSize, const P4VLoadedImage &image);
    QString diskPath(const QString &url) const;

    QNetworkAccessManager *m_network = nullptr;
    QThreadPool m_pool;
    QCache<QString, P4VLoadedImage> m_memory;
    std::map<QString, std::unique_ptr<Job>> m_jobs;
    std::vector<std::pair<Waiter, P4VLoadedImage>> m_ready;
    bool m_flushQueued = false;
    QString m_diskFolder;
    qint64 m_diskLimit = kDefaultDiskLimit;
};
