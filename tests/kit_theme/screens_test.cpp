// Renders the palette, both themes and the notices into screens/kit-*.png for review.
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/kit_paint.h"
#include "core/notice.h"
#include "core/theme.h"
#include "support/widget_helpers.h"

namespace {

// The palette is copied, changed and set again, since QWidget::palette() can't be modified in
// place. With no parent the label is owned by nobody until a layout installed on a widget adopts
// it.
QLabel *text(const QString &value, double size, int weight, const QColor &color, QWidget *parent = nullptr)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(p4vFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A surface card with a soft shadow, painted the way the kit's cards look.
class GalleryCard : public QWidget {
public:
    explicit GalleryCard(const P4VTheme &theme) : m_theme(theme)
    {
        // These margins add to those of the layout placed on the card, because a layout works
        // inside its widget's contents rectangle. In the gallery the left inset is 16 + 26 = 42
        // logical pixels.
        setContentsMargins(p4vScaledMargins(16));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The box is inset because painting is clipped to the widget and the shadow needs room
        // around it. The bottom gets 10 and the top 6, as the shadow is shifted down by 4.
        const QRectF box = QRectF(rect()).adjusted(p4vScaled(8), p4vScaled(6), -p4vScaled(8), -p4vScaled(10));
        const double radius = p4vScaled(m_theme.cardRadius);
        // The dark theme has no shadow. In the light one it is painted before the surface, which
        // then covers its middle.
        if (!m_theme.isDark())
            p4vPaintSoftShadow(painter, box, radius, p4vWithOpacity(p4vInk(), 0.08), QPointF(0, p4vScaled(4)), p4vScaled(14));
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, m_theme.surface);
    }

private:
    // A copy, so the card can still paint after the theme in gallery() has gone out of scope.
    P4VTheme m_theme;
};

// A round chip of a colour with its name under it.
class ColorChip : public QWidget {
public:
    ColorChip(const QString &name, const QColor &color, const P4VTheme &theme) : m_name(name), m_color(color), m_theme(theme)
    {
        // The height must hold what paintEvent stacks up, in logical pixels: circle from 2 to 36,
        // name from 40 to 56, colour code from 56 to 70, out of 80.
        setFixedSize(p4vScaledSize(92, 80));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double d = p4vScaled(34);
        const QRectF circle((width() - d) / 2, p4vScaled(2), d, d);
        painter.setPen(QPen(m_theme.outline, p4vScaled(1)));
        painter.setBrush(m_color);
        painter.drawEllipse(circle);
        painter.setPen(m_theme.onSurface);
        painter.setFont(p4vFont(12, 400));
        painter.drawText(QRectF(0, circle.bottom() + p4vScaled(4), width(), p4vScaled(16)), Qt::AlignHCenter, m_name);
        painter.setPen(m_theme.onSurfaceVariant);
        painter.setFont(p4vFont(10, 400));
        // The code is alpha, red, green and blue, padded with zeros to eight digits: opaque white
        // reads #FFFFFFFF. Keeping the alpha tells a translucent colour from an opaque one.
        painter.drawText(QRectF(0, circle.bottom() + p4vScaled(20), width(), p4vScaled(14)), Qt::AlignHCenter,
                         QStringLiteral("#%1").arg(m_color.rgba(), 8, 16, QLatin1Char('0')).toUpper());
    }

private:
    QString m_name;
    QColor m_color;
    P4VTheme m_theme;
};

// A tinted pill: the text in the colour on the colour at 10 %.
class Badge : public QLabel {
public:
    Badge(const QString &value, const QColor &color) : QLabel(value), m_color(color)
    {
        setTextFormat(Qt::PlainText);
        setFont(p4vFont(13, 500));
        // The margins are part of the label's size hint, so they make the pill larger than its
        // text.
        setContentsMargins(p4vScaledMargins(10, 4, 10, 4));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, color);
        setPalette(palette);
        // A fixed policy keeps the pill at its size hint; the row would otherwise be free to
        // stretch it.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        // A radius of half the height turns both ends into half circles.
        pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(pill, p4vBadgeBackground(m_color));
        // The base class opens its own painter on this widget, and two can't be active on it at
        // once. It runs last so that the text lands on top of the pill.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QColor m_color;
};

// The host of one notice, sized like the bottom of a window.
QWidget *noticeHost(const QString &message, P4VNoticeTone tone, bool compact, QSize size)
{
    // The host has no parent yet; the grid layout that receives it hands it to the page.
    auto *host = new QWidget;
    host->setFixedSize(size);
    // Built directly and not through p4vShowNotice, which keeps one notice at a time, so that
    // several can stand side by side. The compact flag and the 1200 × 800 screen size are given
    // here and not taken from the small host.
    auto *notice = new P4VNotice(host, message, tone, compact, QSizeF(1200, 800));
    // A new notice starts at its hidden offset, so it has to be moved to its resting place to be
    // seen.
    notice->slideTo(QPointF(0, 0));
    return host;
}

// Builds the whole page for one brightness from a theme of its own, without touching the shared
// theme controller. The caller owns the returned widget, which owns the rest.
QWidget *gallery(P4VBrightness brightness)
{
    const P4VTheme theme = buildP4VTheme(brightness);
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(theme.palette());
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(p4vScaledMargins(24));
    column->setSpacing(p4vScaledPx(8));
    column->addWidget(text(theme.isDark() ? QStringLiteral("Thème sombre") : QStringLiteral("Thème clair"), 24, 500,
                           theme.primary));
    column->addWidget(text(QStringLiteral("Palette de la marque, rôles du thème, couleurs nommées et notices"), 14, 400,
                           theme.onSurfaceVariant));

    auto *card = new GalleryCard(theme);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(p4vScaledMargins(26, 20, 26, 24));
    inside->setSpacing(p4vScaledPx(10));
    inside->addWidget(text(QStringLiteral("Palette"), 17, 500, theme.primary));
    auto *brand = new QHBoxLayout;
    // The chips are wider than their circles, so they need no extra gap.
    brand->setSpacing(0);
    const std::pair<const char *, QRgb> roles[] = {
        {"Encre", kP4VInkRgb},          {"Encre 60 %", kP4VMutedInkRgb},    {"Succès", kP4VSuccessRgb},
        {"Attention", kP4VWarningRgb},  {"Danger", kP4VDangerRgb},          {"Fond clair", kP4VLightBackgroundRgb},
        {"Surface sombre", kP4VDarkSurfaceRgb}, {"Blanc", kP4VWhiteRgb},    {"Gris champ", kP4VFieldGreyRgb},
    };
    // QColor::fromRgba keeps the alpha; the QColor constructor that takes a QRgb would drop it and
    // show a translucent entry as opaque.
    for (const auto &[name, rgb] : roles)
        brand->addWidget(new ColorChip(QString::fromUtf8(name), QColor::fromRgba(rgb), theme));
    brand->addStretch();
    inside->addLayout(brand);

    inside->addSpacing(p4vScaledPx(14));
    inside->addWidget(text(QStringLiteral("Rôles du thème"), 17, 500, theme.primary));
    auto *themeRoles = new QHBoxLayout;
    themeRoles->setSpacing(0);
    const std::pair<const char *, QColor> themeColors[] = {
        {"Fond", theme.background},          {"Surface", theme.surface},   {"Primaire", theme.primary},
        {"Texte discret", theme.onSurfaceVariant}, {"Conteneur", theme.primaryContainer},
        {"Séparateur", theme.divider},       {"Erreur", theme.error},      {"Secondaire", theme.secondary},
    };
    for (const auto &[name, color] : themeColors)
        themeRoles->addWidget(new ColorChip(QString::fromUtf8(name), color, theme));
    themeRoles->addStretch();
    inside->addLayout(themeRoles);

    inside->addSpacing(p4vScaledPx(14));
    inside->addWidget(text(QStringLiteral("Couleurs nommées"), 17, 500, theme.primary));
    std::vector<P4VColorOption> options;
    for (const P4VNamedColor &c : p4vNamedColors())
        options.push_back({c.key, c.label, c.color});
    // This palette gets a callback that does nothing and the next one gets none; otherwise they
    // differ just in the key they start with.
    auto *swatches = new P4VColorPalette(QStringLiteral("menthe"), options, [](const QString &) {});
    swatches->setFixedWidth(p4vScaledPx(360));
    inside->addWidget(swatches);
    auto *dark = new P4VColorPalette(QStringLiteral("bordeaux"), options);
    dark->setFixedWidth(p4vScaledPx(360));
    inside->addWidget(dark);

    auto *badges = new QHBoxLayout;
    badges->setSpacing(p4vScaledPx(8));
    badges->addWidget(new Badge(QStringLiteral("Caisse ouverte"), p4vSuccessGreen()));
    badges->addWidget(new Badge(QStringLiteral("En attente"), p4vWarningOrange()));
    badges->addWidget(new Badge(QStringLiteral("Caisse fermée"), p4vDangerRed()));
    // The label shows the key itself, while its colour is what p4vColorFromKey makes of it.
    badges->addWidget(new Badge(QStringLiteral("var(--bleu-royal-bg)"), p4vColorFromKey(QStringLiteral("var(--bleu-royal-bg)"))));
    badges->addStretch();
    inside->addLayout(badges);
    inside->addWidget(text(QStringLiteral("Texte courant en Outfit 14 px, poids 400 — Commande n° 1042 prête à servir."), 14,
                           400, theme.primary));
    inside->addWidget(text(QStringLiteral("Texte discret pour les indications secondaires."), 14, 400, theme.onSurfaceVariant));
    column->addWidget(card);

    column->addWidget(text(QStringLiteral("Notices"), 17, 500, theme.primary));
    auto *notices = new QGridLayout;
    notices->setSpacing(p4vScaledPx(6));
    notices->addWidget(noticeHost(QStringLiteral("Produit ajouté"), P4VNoticeTone::success, false, p4vScaledSize(380, 56)), 0, 0);
    notices->addWidget(noticeHost(QStringLiteral("Commande en attente de validation"), P4VNoticeTone::warning, false,
                                  p4vScaledSize(380, 56)), 0, 1);
    notices->addWidget(noticeHost(QStringLiteral("Mise à jour impossible"), P4VNoticeTone::danger, false, p4vScaledSize(380, 56)),
                       0, 2);
    // The compact bar spans the three columns above it. Its 1160 logical pixels fit the page: 1240
    // less two margins of 24 leaves 1192.
    notices->addWidget(noticeHost(QStringLiteral("Ticket imprimé"), P4VNoticeTone::success, true, p4vScaledSize(1160, 60)), 1,
                       0, 1, 3);
    column->addLayout(notices);
    // Spare height goes below the notices instead of spreading the rows apart.
    column->addStretch();
    return page;
}

class KitScreens : public ::testing::TestWithParam<P4VBrightness> {
protected:
    void SetUp() override
    {
        // Fonts are loaded before a test creates its widgets, and slideMs must be 0 before
        // noticeHost() calls slideTo, or the picture could catch a notice on its way.
        p4vLoadAppFonts(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        saved = p4vNoticeTimings();
        p4vNoticeTimings().slideMs = 0;
    }
    void TearDown() override { p4vNoticeTimings() = saved; }
    P4VNoticeTimings saved;
};

TEST_P(KitScreens, ThemeAndNotices)
{
    // Stops here if the fonts are not loaded, as the picture would be drawn with another font.
    ASSERT_TRUE(p4vAppFontsLoaded());
    std::unique_ptr<QWidget> page(gallery(GetParam()));
    page->resize(p4vScaledSize(1240, 760));
    page->show();
    // Lets the pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    const QString name = GetParam() == P4VBrightness::dark ? QStringLiteral("kit-theme-dark") : QStringLiteral("kit-theme-light");
    // Checks that a picture was saved, not what it looks like; that is left to whoever opens it.
    EXPECT_FALSE(p4v::test::saveScreenshot(page.get(), name).isEmpty());
}

TEST_P(KitScreens, NoticeOverAWindow)
{
    // The shared controller is switched just long enough to copy the theme, then put back so that
    // later tests find the brightness they expect.
    const P4VBrightness before = p4vThemeController().brightness();
    p4vThemeController().setBrightness(GetParam());
    const P4VTheme theme = p4vTheme();
    p4vThemeController().setBrightness(before);
    QWidget window;
    window.setAutoFillBackground(true);
    window.setPalette(theme.palette());
    window.resize(1380, 920);
    auto *label = text(QStringLiteral("Commandes en cours"), 22, 500, theme.primary, &window);
    label->move(p4vScaledPx(24), p4vScaledPx(24));
    window.show();
    p4vShowNotice(&window, QStringLiteral("Commande n° 1042 enregistrée"));
    // The notice starts out hidden and moves in a later frame, so the picture has to wait until it
    // is at rest.
    ASSERT_TRUE(p4v::test::waitFor([] { return p4vCurrentNotice() && p4vCurrentNotice()->offset() == QPointF(0, 0); }, 500));
    const QString name = GetParam() == P4VBrightness::dark ? QStringLiteral("kit-notice-window-dark")
                                                           : QStringLiteral("kit-notice-window-light");
    EXPECT_FALSE(p4v::test::saveScreenshot(&window, name).isEmpty());
    // The window is local to this test, so its notice is dismissed before the window goes.
    p4vDismissNotice();
}

// Runs both tests once per brightness, which gives four pictures with names of their own.
INSTANTIATE_TEST_SUITE_P(Themes, KitScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace
