#pragma once
// A picture from a web address in a widget: fitted into its box, clipped to rounded corners or
// a circle, with a placeholder while it loads and a fallback (an asset picture or a painter)
// when there is no address or the load fails. Loads go through P4VImageLoader.

#include <functional>

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class P4VImageLoader;
class QPainter;

enum class P4VImageFit {
    cover,   // fills the box, the longer side cropped
    contain, // inside the box, aspect ratio kept
    fill,    // stretched to the box
};

// Draws the picture into box with the fit; the caller sets any clip.
void p4vPaintImage(QPainter &painter, const QRectF &box, const QImage &image, P4VImageFit fit);

class P4VNetworkImage : public QWidget {
    Q_OBJECT
    // Read-only, for observers that only see the widget tree.
    Q_PROPERTY(bool pictureShown READ pictureShown)
public:
    enum class State { loading, loaded, failed };
    using Painter = std::function<void(QPainter &, const QRectF &)>;

    // loader: nullptr for the program's shared loader.
    explicit P4VNetworkImage(QWidget *parent = nullptr, P4VImageLoader *loader = nullptr);

    // The picture at url (an absolute http or https address), decoded to fit inside decodeSize
    // pixels (empty: its own size within the loader's cap). An empty or refused address, like a
    // failed load, shows the fallback. A picture in the memory cache shows at once.
    void setUrl(const QString &url, QSize decodeSize = QSize());
    QString url() const { return m_url; }
    // A picture already in memory (a photo just chosen); a null image shows the fallback.
    void setImage(const QImage &image);

    void setFit(P4VImageFit fit);
    // Corner radius in logical pixels (0: square corners); ignored for a circle.
    void setCornerRadius(double radius);
    double cornerRadius() const { return m_radius; }
    void setCircle(bool circle);
    // The fallback: a painter when set, else the asset picture drawn like the network one.
    void setFallbackAsset(const QString &name);
    void setFallbackPainter(Painter painter);
    // Drawn while loading (nothing by default).
    void setPlaceholderPainter(Painter painter);

    State state() const { return m_state; }
    const QImage &image() const { return m_image; }
    // The picture's own size in pixels, before decode scaling (invalid until loaded).
    QSize naturalSize() const { return m_naturalSize; }
    bool showsFallback() const { return m_state == State::failed; }
    bool pictureShown() const { return m_state == State::loaded; }

Q_SIGNALS:
    // Outcomes that arrive after setUrl returned.
    void loaded();
    void failed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintClipped(QPainter &painter, const QRectF &box, const QImage &image) const;

    P4VImageLoader *m_loader;
    QString m_url;
    quint64 m_generation = 0;
    State m_state = State::failed;
    QImage m_image;
    QSize m_naturalSize;
    P4VImageFit m_fit = P4VImageFit::cover;
    double m_radius = 0;
    bool m_circle = false;
    QString m_fallbackAsset;
    Painter m_fallbackPainter;
    Painter m_placeholderPainter;
};
