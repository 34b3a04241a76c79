#pragma once
// The catalogue's article photos: the size they are decoded at, the source a photo address gives
// (none for the server's stock product picture), the photo view with its placeholder, and the
// card body that puts a photo above a name, a price and a stock pill. The order page's product
// cards, its image preloader and the catalogue screens share them, so that one decoded picture
// serves them all.

#include <optional>

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QSize>
#include <QString>
#include <QWidget>

class P4VImageLoader;
class P4VNetworkImage;
class QPainter;

// ceil(logical size × the device pixel ratio held to 1..3), at least 1.
int p4vArticlePhotoDecodeSizeFor(double devicePixelRatio, double logicalSize);
// The same for the window of the widget: our logical pixels are drawn 1.15 times larger, then at
// the screen's own ratio.
int p4vArticlePhotoDecodeSize(const QWidget *context, double logicalSize);

// A photo as the image cache keeps it: the normalised address and the square it is decoded to fit.
struct P4VArticlePhotoSource {
    QString url;
    int decodeSize = 1;
    QSize decodeBox() const { return {decodeSize, decodeSize}; }
    bool operator==(const P4VArticlePhotoSource &) const = default;
};
size_t qHash(const P4VArticlePhotoSource &source, size_t seed = 0);

// True when the address's path ends with the server's stock product picture (any case; host
// and query do not count).
bool p4vIsStockProductPicture(const QString &imageUrl);
// None for the stock picture and for an address that normalises to nothing.
std::optional<P4VArticlePhotoSource> p4vArticleCardPhotoProvider(const QString &imageUrl, int decodeSize);

// `_ArticlePhotoPlaceholder`: the picture of an article without a usable photo.
void p4vPaintArticlePhotoPlaceholder(QPainter &painter, const QRectF &box, bool dark);

// `_articleCardPhoto`: the photo drawn to cover its box, the placeholder without a source or on
// failure; a new address keeps the old picture until the new one is ready.
class ArticleCardPhoto : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString url READ url)
public:
    // loader: nullptr for the program's shared loader.
    ArticleCardPhoto(const QString &imageUrl, int decodeSize, QWidget *parent = nullptr, P4VImageLoader *loader = nullptr);

    // Nothing happens when the address and size give the source already shown.
    void setPhoto(const QString &imageUrl, int decodeSize);
    const std::optional<P4VArticlePhotoSource> &source() const { return m_source; }
    QString url() const { return m_source ? m_source->url : QString(); }
    // The placeholder is what shows now (no source, or the load failed).
    bool showsPlaceholder() const;
    P4VNetworkImage *image() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    P4VNetworkImage *m_image;
    std::optional<P4VArticlePhotoSource> m_source;
    QImage m_previous;
};

// The price and stock pill under the name.
struct P4VArticleCardDetails {
    QString priceText;
    QColor priceColor;
    QColor badgeBackground;
    QColor badgeTextColor;
    QString badgeText;
    bool operator==(const P4VArticleCardDetails &) const = default;
};

// `_ArticlePhotoCardContent`: the photo in a 16:9 box, the optional overlay over its top, then
// the caption (name on up to two lines, the price and the stock pill wrapped and centred).
class ArticlePhotoCardContent : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString title READ title)
public:
    struct Options {
        QWidget *photo = nullptr;   // owned by the body
        QWidget *overlay = nullptr; // owned by the body; none on the order page
        QString title;
        double titleSize = 14;
        QColor titleColor;
        QMarginsF captionPadding{6, 8, 6, 10};
        bool expandCaption = false; // the caption takes the height left under the photo
        bool scaleTitle = false;    // the title follows the desktop text scaler
        P4VArticleCardDetails details;
    };
    explicit ArticlePhotoCardContent(Options options, QWidget *parent = nullptr);

    QString title() const { return m_options.title; }
    const P4VArticleCardDetails &details() const { return m_options.details; }
    QWidget *photo() const { return m_options.photo; }
    // New texts and colours (the photo stays).
    void setCaption(const QString &title, const QColor &titleColor, const P4VArticleCardDetails &details);
    // The title's lines at a width (window pixels), as drawn.
    QStringList titleLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Caption;
    Caption caption(double width) const;
    QFont titleFont() const;

    Options m_options;
};
