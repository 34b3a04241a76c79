/*
 * Turns the catalogue's photo addresses into a queue of distinct sources and feeds it to a loader
 * a few at a time. setImages rebuilds the queue, the view's next paint releases it, and each
 * finished load calls back into loadPendingImages to start the next. Sources stay in m_requested
 * after they load, so a later list queues only what is new.
 */
#include "orders/catalog_image_preloader.h"

#include <algorithm>

#include <QEvent>
#include <QWidget>

#include "core/image_loader.h"

namespace {

void warmShared(const P4VArticlePhotoSource &source, QObject *context, std::function<void()> done)
{
    P4VImageLoader::shared().load(source.url, source.decodeBox(), context,
                                  [done = std::move(done)](const P4VLoadedImage &) { done(); });
}

} // namespace

CatalogImagePreloader::CatalogImagePreloader(QWidget *view, Warm warm)
    : QObject(view), m_view(view), m_warm(warm ? std::move(warm) : Warm(warmShared))
{
    setObjectName(QStringLiteral("catalogImagePreloader"));
    if (view)
        view->installEventFilter(this);
}

void CatalogImagePreloader::setImages(int decodeSize, const QStringList &imageUrls)
{
    // m_given lets the first call through even when it brings the default values, size 0 and an
    // empty list.
    if (m_given && decodeSize == m_decodeSize && imageUrls == m_urls)
        return;
    m_given = true;
    m_decodeSize = decodeSize;
    m_urls = imageUrls;
    updateQueue();
}

void CatalogImagePreloader::updateQueue()
{
    std::vector<P4VArticlePhotoSource> sources;
    QSet<P4VArticlePhotoSource> wanted;
    for (const QString &url : std::as_const(m_urls)) {
        const std::optional<P4VArticlePhotoSource> source = p4vArticleCardPhotoProvider(url, m_decodeSize);
        if (!source || wanted.contains(*source))
            continue;
        wanted.insert(*source);
        sources.push_back(*source);
    }
    // Products that left the list are forgotten: they are queued again if they come back.
    std::erase_if(m_pending, [&wanted](const P4VArticlePhotoSource &source) { return !wanted.contains(source); });
    for (auto it = m_requested.begin(); it != m_requested.end();) {
        if (wanted.contains(*it))
            ++it;
        else
            it = m_requested.erase(it);
    }
    for (const P4VArticlePhotoSource &source : sources) {
        if (m_requested.contains(source))
            continue;
        m_requested.insert(source);
        m_pending.push_back(source);
    }
    if (m_pending.empty() || m_scheduled)
        return;
    m_scheduled = true;
    // The pass runs once the panel has been drawn: the page's first frame is never held up.
    if (m_view)
        m_view->update();
}

bool CatalogImagePreloader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Paint && m_scheduled) {
        m_scheduled = false;
        // Queued, so the loads start from the event loop after this paint has been handled, not
        // inside it.
        QMetaObject::invokeMethod(this, &CatalogImagePreloader::loadPendingImages, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void CatalogImagePreloader::loadPendingImages()
{
    while (m_view && m_active < kMaxActive && !m_pending.empty()) {
        const P4VArticlePhotoSource source = m_pending.front();
        // Taken off the queue and counted before m_warm runs: done may be called at once and
        // re-enter this method, which must not find the same source again or a count that is too
        // low.
        m_pending.erase(m_pending.begin());
        ++m_active;
        // A load may finish after the preloader is destroyed; the guarded pointer then turns the
        // callback into a no-op.
        QPointer<CatalogImagePreloader> self(this);
        m_warm(source, this, [self] {
            if (!self)
                return;
            self->m_active = std::max(0, self->m_active - 1);
            self->loadPendingImages();
        });
    }
}
