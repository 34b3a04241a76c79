/*
 * Loads pictures by URL: from memory, then from a disk copy that is still fresh, then from the
 * network, with an old disk copy as the last resort. Requests for the same URL share one Job in
 * m_jobs, which gathers the waiters and decodes the bytes for the sizes they asked. File reading
 * and decoding run on m_pool; workers get copies and hand results back by a queued call, so they
 * do not touch m_jobs, m_ready or m_memory. Answers pass through finishLater and flushReady after
 * load has returned, except those the destructor gives. fetch and naturalSize wrap load for
 * coroutines.
 */
#include "core/image_loader.h"

#include "engine/signal_wait.h"

#include <algorithm>
#include <coroutine>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr int kTransferTimeoutMs = 20000;
// What the network layer may hold for one reply before we read it.
constexpr qint64 kReadBufferBytes = 256 * 1024;

// Turns a size with a zero or negative side, such as 0×200, into the invalid QSize(), so that such
// requests share one cache key and one decode.
QSize normalSize(QSize size)
{
    return size.width() > 0 && size.height() > 0 ? size : QSize();
}

// Expects a size from normalSize. Each side is cut to the cap separately; an invalid size means
// the cap alone limits the decode.
QSize decodeBound(QSize decodeSize)
{
    const QSize cap(P4VImageLoader::kMaxSide, P4VImageLoader::kMaxSide);
    return decodeSize.isValid() ? decodeSize.boundedTo(cap) : cap;
}

// The size is part of the key because one URL can be held at several sizes: 300×100 ends in
// "300x100", no requested size in "-1x-1".
QString memoryKey(const QString &url, QSize decodeSize)
{
    return url + QChar(0x1F) + QString::number(decodeSize.width()) + u'x' + QString::number(decodeSize.height());
}

// Matches what diskFileName produces: 32 hash bytes as 64 lower-case hex digits. Pruning relies on
// it to leave foreign files in the folder alone.
bool isDiskFileName(const QString &name)
{
    if (name.size() != 64)
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

// Oldest entries go first until the folder fits in limit.
void pruneDisk(const QString &folder, qint64 limit)
{
    // QDir::Time lists the newest first, so Reversed puts the oldest at the front.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo &file : files) {
        if (isDiskFileName(file.fileName()))
            total += file.size();
    }
    for (const QFileInfo &file : files) {
        if (total <= limit)
            break;
        if (!isDiskFileName(file.fileName()))
            continue;
        // With a limit of 100 and files of 60, 50 and 30 from old to new, the total of 140 drops
        // to 80 after the first removal and the loop stops. A file that cannot be removed still
        // counts, so the next one is tried.
        if (QFile::remove(file.filePath()))
            total -= file.size();
    }
}

void writeDiskEntry(const QString &path, const QByteArray &bytes, qint64 limit)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.path()))
        return;
    // QSaveFile replaces the target at commit, so a failed or partial write leaves an earlier
    // entry intact and a reader does not meet half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(bytes) != bytes.size() || !file.commit())
        return;
    pruneDisk(info.path(), limit);
}

QByteArray readDiskEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > P4VImageLoader::kMaxBytes)
        return {};
    // The read is bounded as well, since the file can grow after the size check. The extra byte
    // tells a file at the limit from one beyond it.
    QByteArray bytes = file.read(P4VImageLoader::kMaxBytes + 1);
    if (bytes.size() > P4VImageLoader::kMaxBytes)
        return {};
    return bytes;
}

using Decoded = std::vector<std::pair<QSize, P4VLoadedImage>>;

// Failed decodes stay in the list as empty images. answerDecoded needs that: a size missing from
// the list means it was not tried yet, not that it failed.
Decoded decodeAll(const QByteArray &bytes, const std::vector<QSize> &sizes)
{
    Decoded out;
    for (const QSize &size : sizes)
        out.emplace_back(size, P4VImageLoader::decode(bytes, size));
    return out;
}

bool anyDecoded(const Decoded &decoded)
{
    return std::any_of(decoded.begin(), decoded.end(), [](const auto &entry) { return entry.second.ok(); });
}

bool isSuccessStatus(const QVariant &status)
{
    return status.isValid() && status.toInt() >= 200 && status.toInt() < 300;
}

// Resumes the awaiting coroutine with the loader's answer; the awaiter lives in the coroutine
// frame, which stays put while it waits.
class ImageAwaiter {
public:
    ImageAwaiter(P4VImageLoader *loader, QString url, QSize decodeSize)
        : m_loader(loader), m_url(std::move(url)), m_decodeSize(decodeSize)
    {
    }

    // A memory hit lets the coroutine go on without being suspended.
    bool await_ready()
    {
        if (auto hit = m_loader->cached(m_url, m_decodeSize)) {
            m_result = std::move(*hit);
            return true;
        }
        return false;
    }

    // No context is passed, so the callback runs even when the loader is destroyed first;
    // otherwise the coroutine would stay suspended. load does not answer before it returns, so the
    // resume comes after the suspension is complete.
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_loader->load(m_url, m_decodeSize, nullptr, [this, handle](const P4VLoadedImage &result) {
            // Must be stored before the resume, which reads it in await_resume and may end the
            // frame holding this awaiter.
            m_result = result;
            handle.resume();
        });
    }

    P4VLoadedImage await_resume() { return std::move(m_result); }

private:
    P4VImageLoader *m_loader;
    QString m_url;
    QSize m_decodeSize;
    P4VLoadedImage m_result;
};

} // namespace

// ---- Rules -------------------------------------------------------------------------------------

bool P4VImageLoader::isAllowedAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // QUrl keeps the scheme in lower case, so plain comparisons are enough.
    const QString scheme = url.scheme();
    return scheme == u"http" || scheme == u"https";
}

bool P4VImageLoader::isAllowedRedirect(const QUrl &from, const QUrl &to)
{
    if (!isAllowedAddress(to))
        return false;
    // Staying on http or moving up to https is accepted; leaving https is not.
    return !(from.scheme() == u"https" && to.scheme() != u"https");
}

bool P4VImageLoader::isDiskEntryFresh(const QDateTime &written, const QDateTime &now)
{
    if (!written.isValid() || !now.isValid())
        return false;
    // A file dated in the future has a negative age and counts as old. The product is computed in
    // 64 bits because 30 days, for example, are 2,592,000,000 ms, more than an int holds.
    const qint64 age = written.msecsTo(now);
    return age >= 0 && age < qint64(kDiskFreshDays) * 24 * 3600 * 1000;
}

QString P4VImageLoader::diskFileName(const QString &url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Runs on pool threads and uses no loader state. An empty result stands for every refusal or
// failure; otherwise the image comes with the upright size it had before scaling.
P4VLoadedImage P4VImageLoader::decode(const QByteArray &bytes, QSize decodeSize)
{
    if (bytes.isEmpty() || bytes.size() > kMaxBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kDecodeAllocationMiB);
    // Vector formats can pull in other files; pictures from the network are raster only.
    static const QList<QByteArray> rasterFormats{"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    if (!rasterFormats.contains(reader.format().toLower()))
        return {};

    const QSize bound = decodeBound(normalSize(decodeSize));
    QSize natural = reader.size();
    // The flag is one bit that quarter turns in both directions carry, so it tells whether width
    // and height swap.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (natural.isValid()) {
        // Checked on the size in the header, before pixels are decoded; multiplied in 64 bits so
        // that large sides do not overflow.
        if (qint64(natural.width()) * natural.height() > kMaxDeclaredPixels)
            return {};
        // Example: stored as 4000×3000 with a quarter turn and bound to 600×800, the natural size
        // becomes 3000×4000 and the scaled size 600×800. The reader is then given 800×600, which
        // it turns into 600×800.
        if (turned)
            natural.transpose();
        if (natural.width() > bound.width() || natural.height() > bound.height()) {
            // The reader scales before it turns the picture upright.
            QSize scaled = natural.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            if (turned)
                scaled.transpose();
            // A long thin picture can round to nothing: 10000×1 within 100×100 gives a height of
            // 0, which expandedTo raises to 1.
            reader.setScaledSize(scaled);
        }
    }
    QImage image = reader.read(); // the first frame of an animation
    if (image.isNull())
        return {};
    // The format did not tell its size in advance, so the picture was decoded in full. Its size
    // has to be noted before the scaling below replaces the image.
    if (!natural.isValid()) {
        natural = image.size();
        if (image.width() > bound.width() || image.height() > bound.height())
            image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return {std::move(image), natural};
}

// ---- Loader ------------------------------------------------------------------------------------

P4VImageLoader::P4VImageLoader(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    // Replies are released by the deleteLater in onNetworkFinished.
    m_network->setAutoDeleteReplies(false);
    // Half the cores, between one and three: 2 cores give 1 thread, 8 cores give 3.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 3));
    m_memory.setMaxCost(kDefaultMemoryLimit);
}

P4VImageLoader::~P4VImageLoader()
{
    // Workers use this to post their results, so they must end before the members go.
    m_pool.waitForDone();
    std::vector<std::pair<Waiter, P4VLoadedImage>> answers = std::exchange(m_ready, {});
    for (auto &[url, job] : m_jobs) {
        if (job->reply) {
            // abort() emits finished; still connected, that would run onNetworkFinished and change
            // m_jobs during this loop.
            disconnect(job->reply, nullptr, this, nullptr);
            job->reply->abort();
        }
        for (Waiter &waiter : job->waiters)
            answers.emplace_back(std::move(waiter), P4VLoadedImage{});
    }
    m_jobs.clear();
    // Open requests get an empty image and finished ones their result, called directly because a
    // queued flush would no longer arrive. The list is local, so a callback does not disturb the
    // iteration.
    for (auto &[waiter, result] : answers) {
        if (!waiter.hasContext || waiter.context)
            waiter.done(result);
    }
}

P4VImageLoader &P4VImageLoader::shared()
{
    // Lives as long as the program.
    static P4VImageLoader *loader = [] {
        auto *made = new P4VImageLoader();
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (!cache.isEmpty())
            made->setDiskCacheFolder(cache + QStringLiteral("/images"));
        return made;
    }();
    return *loader;
}

void P4VImageLoader::setDiskCacheFolder(const QString &folder)
{
    m_diskFolder = folder;
}

void P4VImageLoader::setMemoryCacheLimit(qint64 bytes)
{
    // The limit counts image bytes, as given in remember. Lowering it evicts entries at once.
    m_memory.setMaxCost(bytes);
}

void P4VImageLoader::clearMemoryCache()
{
    m_memory.clear();
}

int P4VImageLoader::pendingDownloads() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(), [](const auto &entry) { return !entry.second->reply.isNull(); }));
}

// An empty path means there is no disk cache; startJob, networkFailed and decodeRound test for it.
QString P4VImageLoader::diskPath(const QString &url) const
{
    if (m_diskFolder.isEmpty())
        return {};
    return m_diskFolder + u'/' + diskFileName(url);
}

std::optional<P4VLoadedImage> P4VImageLoader::cached(const QString &url, QSize decodeSize)
{
    // Returned as a copy, because the cache owns the object and may drop it at the next insert.
    if (const P4VLoadedImage *hit = m_memory.object(memoryKey(url, normalSize(decodeSize))))
        return *hit;
    return std::nullopt;
}

// Expects a size that went through normalSize, or cached would not find the entry. Failures are
// not kept, so a later load tries again.
void P4VImageLoader::remember(const QString &url, QSize decodeSize, const P4VLoadedImage &image)
{
    if (image.ok())
        m_memory.insert(memoryKey(url, decodeSize), new P4VLoadedImage(image), std::max<qsizetype>(1, image.image.sizeInBytes()));
}

P4VImageLoader::Job *P4VImageLoader::findJob(const QString &url)
{
    const auto found = m_jobs.find(url);
    return found == m_jobs.end() ? nullptr : found->second.get();
}

// done is not called from inside load, even for a refused address or a memory hit. A caller can
// therefore finish its own setup after the call.
void P4VImageLoader::load(const QString &url, QSize decodeSize, QObject *context, Callback done)
{
    Waiter waiter{normalSize(decodeSize), context != nullptr, context, std::move(done)};
    if (!isAllowedAddress(QUrl(url))) {
        finishLater(std::move(waiter), {});
        return;
    }
    if (auto hit = cached(url, waiter.decodeSize)) {
        finishLater(std::move(waiter), std::move(*hit));
        return;
    }
    // Joins the running job instead of fetching twice. A waiter added while a worker is decoding
    // stays in the list, and answerDecoded starts another round for its size.
    if (Job *job = findJob(url)) {
        job->waiters.push_back(std::move(waiter));
        // The bytes are here already: decode for this size too.
        if (job->haveBytes && !job->working)
            decodeRound(*job);
        return;
    }
    auto made = std::make_unique<Job>();
    made->url = url;
    made->waiters.push_back(std::move(waiter));
    Job &job = *made;
    // The job must be in the map before it starts, as later steps look it up by URL. The reference
    // stays valid because the map owns a pointer, not the Job itself.
    m_jobs.emplace(url, std::move(made));
    startJob(job);
}

QCoro::Task<P4VLoadedImage> P4VImageLoader::fetch(QString url, QSize decodeSize)
{
    ImageAwaiter awaiter(this, std::move(url), decodeSize);
    P4VLoadedImage result = co_await awaiter;
    co_return result;
}

namespace {

// Ends the wait of one size request: its outcome, or the limit.
class SizeWait : public QObject {
    Q_OBJECT
public:
    std::optional<QSizeF> size;
    void finish(std::optional<QSizeF> found)
    {
        // Stored before the signal, since the waiting coroutine reads size once it wakes.
        size = found;
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};

} // namespace

// Gives nullopt for a blank address, a failed load or no answer within the limit. Running out of
// time does not stop the download, whose picture can still reach the caches. A 4000×3000 picture
// is decoded at 256×192 here but reported as 4000×3000.
QCoro::Task<std::optional<QSizeF>> P4VImageLoader::naturalSize(QString url, std::chrono::milliseconds limit)
{
    const QString address = url.trimmed();
    if (address.isEmpty())
        co_return std::nullopt;
    // The receiver lives in this frame: an answer after the limit reaches nothing.
    auto wait = std::make_unique<SizeWait>();
    bool answered = false;
    SizeWait *receiver = wait.get();
    // A small decode: only the size is wanted, and the picture's own size comes with any decode.
    load(address, QSize(256, 256), receiver, [receiver, &answered](const P4VLoadedImage &loaded) {
        answered = true;
        std::optional<QSizeF> found;
        if (loaded.ok()) {
            const QSize natural = loaded.naturalSize.isValid() ? loaded.naturalSize : loaded.image.size();
            if (natural.width() > 0 && natural.height() > 0)
                found = QSizeF(natural);
        }
        receiver->finish(found);
    });
    if (!answered)
        co_await p4v::engine::waitForSignal(receiver, &SizeWait::finished, limit);
    const std::optional<QSizeF> size = receiver->size;
    co_return size;
}

void P4VImageLoader::finishLater(Waiter waiter, P4VLoadedImage result)
{
    m_ready.emplace_back(std::move(waiter), std::move(result));
    // One queued flush serves every answer added before it runs.
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(this, [this] { flushReady(); }, Qt::QueuedConnection);
}

void P4VImageLoader::flushReady()
{
    // Flag and list are reset before the callbacks run: a callback that calls load again fills a
    // new list and queues a new flush, leaving the loop's vector untouched.
    m_flushQueued = false;
    std::vector<std::pair<Waiter, P4VLoadedImage>> ready = std::exchange(m_ready, {});
    for (auto &[waiter, result] : ready) {
        // hasContext separates a waiter that had no context from one whose context has died;
        // context is null in both cases. Testing right before the call also covers a context
        // destroyed by an earlier callback.
        if (!waiter.hasContext || waiter.context)
            waiter.done(result);
    }
}

void P4VImageLoader::failJob(const QString &url)
{
    const auto found = m_jobs.find(url);
    if (found == m_jobs.end())
        return;
    // The job is kept alive while it is erased, because url may refer to the string inside it.
    // Once it is out of the map, a new load of the URL starts afresh.
    std::unique_ptr<Job> job = std::move(found->second);
    m_jobs.erase(found);
    for (Waiter &waiter : job->waiters)
        finishLater(std::move(waiter), {});
}

void P4VImageLoader::startJob(Job &job)
{
    const QString path = diskPath(job.url);
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        // An expired copy is passed over here but left in place, as networkFailed may still need
        // it.
        if (info.isFile() && isDiskEntryFresh(info.lastModified(), QDateTime::currentDateTime())) {
            readFromDisk(job, false);
            return;
        }
    }
    startNetwork(job);
}

void P4VImageLoader::readFromDisk(Job &job, bool stale)
{
    // A snapshot: waiters that join after this point are not part of the worker's round.
    const std::vector<QSize> sizes = waitingSizes(job);
    job.working = true;
    const QString url = job.url;
    const QString path = diskPath(url);
    m_pool.start([this, url, path, sizes, stale] {
        const QByteArray bytes = readDiskEntry(path);
        Decoded decoded = decodeAll(bytes, sizes);
        QMetaObject::invokeMethod(
            this,
            [this, url, path, bytes, decoded = std::move(decoded), stale] {
                // Looked up again because the worker holds the URL, not the job.
                Job *job = findJob(url);
                if (!job)
                    return;
                job->working = false;
                if (!anyDecoded(decoded)) {
                    QFile::remove(path); // unreadable: fetch it again
                    // A stale copy is read after the network has already failed, so nothing is
                    // left to try. An unreadable fresh one still has the network.
                    if (stale)
                        failJob(url);
                    else
                        startNetwork(*job);
                    return;
                }
                job->bytes = bytes;
                job->haveBytes = true;
                // Writing the bytes back would renew the file's date and make an old copy pass as
                // fresh.
                job->writeToDisk = false;
                answerDecoded(*job, decoded);
            },
            Qt::QueuedConnection);
    });
}

void P4VImageLoader::startNetwork(Job &job)
{
    job.current = QUrl(job.url);
    job.redirects = 0;
    startRequest(job);
}

// Runs again for every redirect hop, so the counters of the hop before are cleared.
void P4VImageLoader::startRequest(Job &job)
{
    job.bytes.clear();
    job.tooLarge = false;
    job.discarded = 0;
    QNetworkRequest request(job.current);
    // Redirects are followed here, one checked request per hop.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setRawHeader("Accept", "image/png,image/jpeg,image/webp,image/gif,image/*;q=0.8");
    QNetworkReply *reply = m_network->get(request);
    reply->setReadBufferSize(kReadBufferBytes);
    // The handlers compare against this pointer and ignore signals from a reply the job no longer
    // uses.
    job.reply = reply;
    const QString url = job.url;

    connect(reply, &QNetworkReply::metaDataChanged, this, [this, url, reply] {
        Job *job = findJob(url);
        if (!job || job->reply != reply)
            return;
        // Only a picture's head counts (not a redirect's, nor an interim one).
        if (!isSuccessStatus(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)))
            return;
        // Refuses an oversized body by its declared length. A body without a length, or with a
        // wrong one, is caught while reading in onReadyRead.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxBytes) {
            // Must be set before abort(), whose finished signal leads to onNetworkFinished and
            // reads the flag. The job may be gone afterwards, so it is not used again.
            job->tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, url, reply] { onReadyRead(url, reply); });
    connect(reply, &QNetworkReply::finished, this, [this, url, reply] { onNetworkFinished(url, reply); });
}

void P4VImageLoader::onReadyRead(const QString &url, QNetworkReply *reply)
{
    Job *job = findJob(url);
    if (!job || job->reply != reply || job->tooLarge)
        return;
    if (!isSuccessStatus(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute))) {
        // An error page: dropped, and cut off when it goes on too long.
        job->discarded += reply->readAll().size();
        if (job->discarded > kMaxBytes) {
            job->tooLarge = true;
            reply->abort();
        }
        return;
    }
    // Never more than one byte past the limit.
    const QByteArray chunk = reply->read(kMaxBytes + 1 - job->bytes.size());
    job->bytes += chunk;
    // A body of exactly kMaxBytes passes; the one byte more that the read allows reveals a longer
    // one.
    if (job->bytes.size() > kMaxBytes) {
        job->tooLarge = true;
        job->bytes.clear();
        reply->abort();
    }
}

void P4VImageLoader::onNetworkFinished(const QString &url, QNetworkReply *reply)
{
    reply->deleteLater();
    Job *job = findJob(url);
    if (!job || job->reply != reply)
        return;
    if (!job->tooLarge && reply->error() == QNetworkReply::NoError)
        onReadyRead(url, reply); // whatever is still buffered
    // Cleared before the next step, so the job no longer counts as a pending download unless
    // startRequest sets a new reply.
    job->reply = nullptr;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!job->tooLarge && reply->error() == QNetworkReply::NoError && status.toInt() >= 300 && status.toInt() < 400
        && !location.isEmpty()) {
        // The target may be relative: from /a/b.png, a location of c.png leads to /a/c.png.
        const QUrl target = job->current.resolved(location);
        // With a limit of 3, three hops are followed and the fourth is not. A refused hop falls
        // through to the check below, where its 3xx status counts as a failure.
        if (++job->redirects <= kMaxRedirects && isAllowedRedirect(job->current, target)) {
            job->current = target;
            startRequest(*job);
            return;
        }
    }
    const bool ok = !job->tooLarge && reply->error() == QNetworkReply::NoError && isSuccessStatus(status)
        && !job->bytes.isEmpty();
    if (!ok) {
        job->bytes.clear();
        networkFailed(*job);
        return;
    }
    job->haveBytes = true;
    // A no-store reply is kept off the disk, yet its decoded image still enters the memory cache.
    job->writeToDisk = !reply->rawHeader("Cache-Control").toLower().contains("no-store");
    decodeRound(*job);
}

void P4VImageLoader::networkFailed(Job &job)
{
    // An old disk copy is better than nothing.
    const QString path = diskPath(job.url);
    if (!job.triedStale && !path.isEmpty() && QFileInfo(path).isFile()) {
        // Allows one attempt, so a copy that fails to decode and cannot be deleted does not bring
        // the job back here.
        job.triedStale = true;
        readFromDisk(job, true);
        return;
    }
    failJob(job.url);
}

// Needs the complete bytes in job.bytes. The worker gets its own copies, including the disk limit,
// because the job and the loader's members belong to the loader's thread.
void P4VImageLoader::decodeRound(Job &job)
{
    const std::vector<QSize> sizes = waitingSizes(job);
    job.working = true;
    const QString url = job.url;
    const QByteArray bytes = job.bytes;
    const QString path = job.writeToDisk ? diskPath(url) : QString();
    const qint64 diskLimit = m_diskLimit;
    // Cleared after the path is taken, so a further round for late sizes does not write the file
    // again.
    job.writeToDisk = false;
    m_pool.start([this, url, bytes, sizes, path, diskLimit] {
        Decoded decoded = decodeAll(bytes, sizes);
        // Only what decodes is kept on disk.
        if (!path.isEmpty() && anyDecoded(decoded))
            writeDiskEntry(path, bytes, diskLimit);
        QMetaObject::invokeMethod(
            this,
            [this, url, decoded = std::move(decoded)] {
                Job *job = findJob(url);
                if (!job)
                    return;
                job->working = false;
                answerDecoded(*job, decoded);
            },
            Qt::QueuedConnection);
    });
}

// Waiters asking 100×100, 100×100 and 200×200 yield two sizes, hence two decodes.
std::vector<QSize> P4VImageLoader::waitingSizes(const Job &job)
{
    std::vector<QSize> sizes;
    for (const Waiter &waiter : job.waiters) {
        if (std::find(sizes.begin(), sizes.end(), waiter.decodeSize) == sizes.end())
            sizes.push_back(waiter.decodeSize);
    }
    return sizes;
}

// If a 200×200 request joined while 100×100 was being decoded, the first waiter is answered here
// and the second gets a new round on the same bytes. The job may be erased on return, so callers
// must not use it afterwards.
void P4VImageLoader::answerDecoded(Job &job, const std::vector<std::pair<QSize, P4VLoadedImage>> &decoded)
{
    std::vector<Waiter> waiting = std::exchange(job.waiters, {});
    for (Waiter &waiter : waiting) {
        const auto entry = std::find_if(decoded.begin(), decoded.end(),
                                        [&](const auto &e) { return e.first == waiter.decodeSize; });
        if (entry == decoded.end()) {
            job.waiters.push_back(std::move(waiter)); // asked while the others were decoding
            continue;
        }
        remember(job.url, entry->first, entry->second);
        // A failed decode is delivered too, as an empty image, so the waiter is not left hanging.
        finishLater(std::move(waiter), entry->second);
    }
    if (!job.waiters.empty()) {
        decodeRound(job);
        return;
    }
    // Copied first, because erasing by job.url would pass a key that is destroyed along with the
    // job.
    const QString url = job.url;
    m_jobs.erase(url); // job is gone from here on
}

#include "image_loader.moc"
