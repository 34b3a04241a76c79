#pragma once
// Warms the picture cache with the photos of every product of the order's catalogue, at the size
// the product cards decode them, so that a change of rayon or a search shows photos at once.
// Nothing starts before the panel's next paint, and at most three loads run at a time.

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include "core/article_photo.h"

class QWidget;

class CatalogImagePreloader : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxActive = 3;
    // Loads and decodes one source into the cache, then calls done once (also on failure). The
    // load is tied to context: once it is gone, done need not run.
    using Warm = std::function<void(const P4VArticlePhotoSource &source, QObject *context, std::function<void()> done)>;

    // view: the panel whose paint releases the loads (the preloader lives as its child).
    // warm: none for the program's shared picture loader.
    explicit CatalogImagePreloader(QWidget *view, Warm warm = {});

    // The panel's photos: nothing happens when the size and the list are the ones already given.
    void setImages(int decodeSize, const QStringList &imageUrls);

    int activeCount() const { return m_active; }
    int pendingCount() const { return int(m_pending.size()); }
    bool scheduled() const { return m_scheduled; }
    bool isRequested(const P4VArticlePhotoSource &source) const { return m_requested.contains(source); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateQueue();
    void loadPendingImages();

    QPointer<QWidget> m_view;
    Warm m_warm;
    int m_decodeSize = 0;
    QStringList m_urls;
    bool m_given = false;
    QSet<P4VArticlePhotoSource> m_requested;
    std::vector<P4VArticlePhotoSource> m_pending; // first in, first out, no duplicates
    int m_active = 0;
    bool m_scheduled = false;
};
