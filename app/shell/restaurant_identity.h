#pragma once
// The establishment's identity line (logo, name, second line) and its logo, which turns into a
// circle when the picture is a round emblem. The decision is made once per URL and kept in a
// small program-wide cache; the pictures come through the shared image loader.

#include <memory>

#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>

#include "core/network_image.h"

class QLabel;

// True for a roughly square picture that is plain backdrop outside its inscribed circle and
// differs from the backdrop just inside it.
bool p4vHasRoundSilhouette(const QImage &image);

// The picture size logos and avatars are decoded at: enough for their boxes at any pixel ratio,
// and one memory cache entry shared by the logo and its shape measurement.
inline constexpr int kP4VFramePictureDecodeSide = 256;

// The measured shape of one URL: pending, then round or not (a failure answers not round).
class P4VLogoShape : public QObject {
    Q_OBJECT
public:
    explicit P4VLogoShape(const QString &url);
    bool done() const { return m_done; }
    bool round() const { return m_round; }

Q_SIGNALS:
    void finished(bool round);

private:
    void measure(const QImage &image);
    bool m_done = false;
    bool m_round = false;
};

// The program-wide shape cache: insertion order, at most 64 URLs, the oldest removed first.
class P4VLogoShapeCache {
public:
    static constexpr int kCapacity = 64;
    // The stored answer of the URL, or a new measurement stored for it.
    static std::shared_ptr<P4VLogoShape> shapeFor(const QString &url);
    static bool contains(const QString &url);
    static int size();
    static void clear();
};

// `_SidebarRestaurantLogo`: the picture covering its box, corners 20 when round, else 12; the
// placeholder when it fails to load.
class SidebarRestaurantLogo : public P4VNetworkImage {
    Q_OBJECT
public:
    explicit SidebarRestaurantLogo(QString logoUrl, QWidget *parent = nullptr);
    QString logoUrl() const { return url(); }
    bool showsPlaceholder() const { return showsFallback(); }

private:
    std::shared_ptr<P4VLogoShape> m_shape;
};

// The dashed frame with the store icon shown without a logo.
class RestaurantLogoPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit RestaurantLogoPlaceholder(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
void p4vPaintLogoPlaceholder(class QPainter &painter, const QRectF &box);

// `_SidebarRestaurantIdentity`: a 40 × 40 logo box, then the name and an optional second line.
class SidebarRestaurantIdentity : public QWidget {
    Q_OBJECT
public:
    SidebarRestaurantIdentity(const QString &name, const QString &subtitle, const QString &logoUrl,
                              QWidget *parent = nullptr);
    QLabel *nameLabel() const { return m_name; }
    QLabel *subtitleLabel() const { return m_subtitle; } // nullptr without subtitle
    SidebarRestaurantLogo *logo() const { return m_logo; } // nullptr without logo URL

private:
    QLabel *m_name = nullptr;
    QLabel *m_subtitle = nullptr;
    SidebarRestaurantLogo *m_logo = nullptr;
};
