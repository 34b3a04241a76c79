#pragma once
// Small widgets of the ordering-site page: the tone box of the payment notices and of the
// domain card, the site's logo box, the review stars, the red delete button of an hour slot and
// the white box around the QR code.

#include <optional>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include "core/buttons.h"
#include "settings/site_command_rules.h"

class P4VNetworkImage;
class QLabel;

namespace settings::site {

QColor toneColor(SiteTone tone);

// A full-width box of a tone: text in the tone's colour over the same colour at 10 % opacity,
// radius 8, a 1.5 px border when bordered. Plain text, wrapping.
class SiteToneBox : public QWidget {
    Q_OBJECT
public:
    explicit SiteToneBox(bool bordered, QWidget *parent = nullptr);
    void setMessage(const QString &text, SiteTone tone);
    QString message() const;
    SiteTone tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_bordered;
    SiteTone m_tone = SiteTone::warning;
    QLabel *m_label = nullptr;
};

// The 92 × 92 logo box: the picked picture, else the site's logo fitted inside, else (no address,
// or a failed load) the vendor's placeholder picture.
class SiteLogoBox : public P4VPaintedButton {
    Q_OBJECT
public:
    SiteLogoBox(std::function<void()> onTap, QWidget *parent = nullptr);
    void showLogo(const std::optional<QByteArray> &picked, const QString &url, const QString &placeholderUrl);
    bool showsPickedLogo() const { return !m_picked.isNull(); }
    QString shownUrl() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    P4VNetworkImage *m_network = nullptr;
    QImage m_picked;
    QString m_placeholder;
    QString m_requested;
};

// Five 16 px stars 2 px apart in orange, filled up to the rating (limited to 1..5).
class SiteReviewStars : public QWidget {
    Q_OBJECT
public:
    explicit SiteReviewStars(int rating, QWidget *parent = nullptr);
    int rating() const { return m_rating; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_rating;
};

// The 32 × 32 red delete button of an hour slot.
class SiteDeleteButton : public P4VPaintedButton {
    Q_OBJECT
public:
    SiteDeleteButton(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A box of a fixed colour with a radius, holding one child centred (the QR code's white box).
class SiteColorBox : public QWidget {
    Q_OBJECT
public:
    SiteColorBox(QWidget *child, double side, double radius, const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
    QColor m_color;
};

} // namespace settings::site
