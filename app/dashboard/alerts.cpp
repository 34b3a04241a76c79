/*
 * Builds the notices at the top of the dashboard: alert lines, the update notice, the grid of loss
 * alerts, the settings prompt and the start banners. The lines share one outlined frame around a
 * rich text label, and are tapped either through links in the text or through a tap area wrapped
 * around the frame. A start banner lays out its own texts and close button, hides itself when
 * dismissed and then tells the server. P4VDashboardSetupBanners creates and removes two such
 * banners as the prompts change, and places those not yet dismissed side by side or stacked.
 */
#include "dashboard/alerts.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/asset_images.h"
#include "core/cards.h"
#include "core/comparison_badge.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/page_title.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"
#include "dashboard/card_kit_rules.h"
#include "dashboard/dashboard_rules.h"

namespace {

bool compact()
{
    return dashboardUsesPhoneFontSizes(nullptr);
}

// The size is chosen when a widget is built and then stored in it, so existing lines keep theirs
// until they are built again.
double sized(double compactValue, double otherValue)
{
    return compact() ? compactValue : otherValue;
}

QString colorCss(const QColor &color)
{
    // Gives the form #AARRGGBB, such as #ff000000 for opaque black, so the alpha is carried into
    // the link's style.
    return color.name(QColor::HexArgb);
}

// A piece of server text as rich text: escaped, line breaks kept.
QString escaped(const QString &text)
{
    QString html = text.toHtmlEscaped();
    // Comes after the escaping, which would otherwise turn the inserted tag into visible text.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return html;
}

QString link(const QString &target, const QString &text, const QColor &color)
{
    // The arg overload with several strings fills all the places in one pass, so a "%1" inside the
    // server's text stays as it is.
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
        .arg(target, colorCss(color), escaped(text));
}

// The frame of an alert or prompt line: icon, gap, content.
DashboardOutlinedBox *lineFrame(const QColor &tone, const P4VGlyph &icon, QWidget *content, QWidget *trailing = nullptr)
{
    auto *box = new DashboardOutlinedBox(tone, sized(8, 10));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(p4vScaledMargins(sized(10, 12), sized(7, 9), sized(10, 12), sized(7, 9)));
    row->setSpacing(p4vScaledPx(sized(6, 8)));
    auto *glyph = new P4VIcon(icon, sized(18, 22), tone);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    // The content takes all the spare width, which pushes the trailing widget to the right edge.
    row->addWidget(content, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    return box;
}

DashboardButton *makeCloseButton(const QColor &color, std::function<void()> onTap)
{
    DashboardButton::Look look;
    look.circle = true;
    look.minHeight = 30;
    look.iconSize = 18;
    look.foreground = color;
    look.border = Qt::transparent;
    auto *button = new DashboardButton(QString(), p4vOutlineIcon(P4VIcons::close), look, std::move(onTap));
    // The button has an icon and no text, so this name is what a screen reader can announce.
    button->setAccessibleName(QStringLiteral("Fermer"));
    button->setToolTip(QStringLiteral("Fermer"));
    return button;
}

} // namespace

// ---- Rich text and frames -----------------------------------------------------------------------

DashboardRichText::DashboardRichText(double size, QColor color, QWidget *parent) : QLabel(parent), m_size(size)
{
    // Fixed to rich text so that Qt does not guess the format from the content, which would show
    // the escapes of a plain piece literally.
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    restyle();
}

// Takes finished HTML and shows it unchanged; escaping the server's text is up to the caller,
// through escaped or link.
void DashboardRichText::setPieces(const QString &html)
{
    setText(html);
}

// The font is computed for this widget, so it is set again when the label gets a parent and when
// it is polished, not only in the constructor.
void DashboardRichText::restyle()
{
    setFont(p4vFont(m_size, 400, this));
}

void DashboardRichText::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // Limited to the change of parent, because setFont itself comes back through this method as a
    // font change.
    if (event->type() == QEvent::ParentChange)
        restyle();
}

bool DashboardRichText::event(QEvent *event)
{
    if (event->type() == QEvent::Polish)
        restyle();
    return QLabel::event(event);
}

DashboardOutlinedBox::DashboardOutlinedBox(const QColor &border, double radius, QWidget *parent)
    : QWidget(parent), m_border(border), m_radius(radius)
{
    // The fill colour is read from the theme at paint time, so a repaint is enough to follow a
    // theme change. The border keeps the colour it was built with.
    p4vOnThemeChanged(this, [this] { update(); });
}

void DashboardOutlinedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = p4vScaled(1.5);
    const double radius = p4vScaled(m_radius);
    QPainterPath shape;
    // Inset by half the border because the stroke is centred on the path: at scale 1 a 1.5 px line
    // needs 0.75 px on each side to stay inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
    painter.fillPath(shape, p4vTheme().surface);
    painter.strokePath(shape, QPen(m_border, border));
}

// ---- Alert lines --------------------------------------------------------------------------------

QWidget *dashboardAlertLine(const P4VDashboardAlert &alert, std::function<void(const P4VDashboardAlert &)> onAlertTap)
{
    const QColor tone = dashboardToneColor(alert.tone);
    const DashboardAlertLine line = dashboardAlertLine(alert);
    const QColor ink = p4vTheme().onSurface;
    auto *text = new DashboardRichText(sized(13, 18), ink);
    text->setObjectName(QStringLiteral("dashboardAlertText"));
    QString html;
    if (line.combined) {
        QStringList words;
        for (const DashboardAlertPiece &piece : line.pieces)
            words << (piece.tapAction.isEmpty() ? escaped(piece.text) : link(piece.tapAction, piece.text, ink));
        // Combined pieces are separate phrases and get a space between them. The pieces of a
        // single alert are joined as they come, so "a" and "b" give "a b" here and "ab" in the
        // other branch.
        html = words.join(QLatin1Char(' '));
        text->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        // The alert and the callback are captured by value, since the label lives on after this
        // function returns. The clicked action is turned back into the matching alert before it is
        // handed over.
        QObject::connect(text, &QLabel::linkActivated, text, [alert, onAlertTap](const QString &action) {
            if (onAlertTap)
                onAlertTap(dashboardAlertForPiece(alert, action));
        });
    } else {
        for (const DashboardAlertPiece &piece : line.pieces)
            html += piece.emphasis ? QStringLiteral("<span>") + escaped(piece.text) + QStringLiteral("</span>") : escaped(piece.text);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        // Lets clicks pass through the label to the tap area around the frame.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    text->setPieces(html);
    QWidget *frame = lineFrame(tone, dashboardIcon(alert.icon), text);
    frame->setObjectName(QStringLiteral("dashboardAlertLine"));
    if (!line.tappable)
        return frame;
    auto *area = new DashboardTapArea(frame, sized(8, 10), [alert, onAlertTap] {
        if (onAlertTap)
            onAlertTap(alert);
    });
    area->setObjectName(QStringLiteral("dashboardAlertTap"));
    return area;
}

// Reuses the alert line by filling in an alert with a fixed tone and icon. The line gets no
// callback of its own, and the tap is added around it only if there is something to open.
QWidget *dashboardAppUpdateBanner(const P4VAppUpdate &update, std::function<void()> onOpen)
{
    P4VDashboardAlert alert;
    alert.tone = QStringLiteral("success");
    alert.icon = QStringLiteral("download");
    alert.text = update.message;
    QWidget *line = dashboardAlertLine(alert, {});
    if (!onOpen)
        return line;
    auto *area = new DashboardTapArea(line, sized(8, 10), std::move(onOpen));
    area->setAccessibleName(update.message);
    area->setObjectName(QStringLiteral("dashboardAppUpdate"));
    return area;
}

// ---- Loss alerts --------------------------------------------------------------------------------

QWidget *dashboardLossAlertsGrid(const QList<P4VDashboardLossAlert> &alerts, double width, bool phone,
                                 std::function<void()> onOpenLosses)
{
    QList<QWidget *> cards;
    const DashboardSizeClass sizeClass = dashboardSizeClass(nullptr);
    for (const P4VDashboardLossAlert &alert : alerts) {
        const QColor tone = dashboardToneColor(alert.tone);
        auto *content = new QWidget();
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(p4vScaledPx(8));
        row->addWidget(new P4VIcon(dashboardIcon(alert.icon), dashboardLossIconSize(alert.icon, compact()), tone), 0,
                       Qt::AlignVCenter);
        DashboardText::Style style;
        style.size = dashboardPick(sizeClass, 12.0, 13.0, 15.0);
        style.tone = DashboardText::Tone::onSurfaceVariant;
        style.maxLines = 0;
        auto *label = new DashboardText(alert.label, style);
        row->addWidget(label, 1);
        const QString badge = dashboardLossBadgeText(alert);
        // An alert without badge text gets no badge at all, rather than an empty pill beside its
        // label.
        if (!badge.isEmpty())
            row->addWidget(ComparisonBadge::trend(nullptr, badge, tone), 0, Qt::AlignVCenter);
        P4VCard *card = dashboardCardShell(content, nullptr,
                                           QMarginsF(sized(10, 14), sized(13, 15), sized(10, 14), sized(13, 15)));
        // Copied for each card rather than moved, since all the cards share the same callback and
        // a move would leave it only to the first.
        auto *area = new DashboardTapArea(card, sized(13, 16), onOpenLosses);
        area->setObjectName(QStringLiteral("dashboardLossAlert"));
        cards << area;
    }
    DashboardRows *grid = dashboardCardGrid(cards, true, dashboardLossGridColumns(int(alerts.size()), width, phone));
    grid->setObjectName(QStringLiteral("dashboardLossAlerts"));
    return grid;
}

// ---- Settings prompt ------------------------------------------------------------------------------

QWidget *dashboardSettingsPromptLine(std::function<void()> onOpenBusinessSettings, std::function<void()> onOpenTablePlan,
                                     std::function<void()> onOpenHygiene, std::function<void()> onDismiss)
{
    const QColor green = QColor::fromRgba(kDashboardGreen);
    auto *text = new DashboardRichText(sized(13, 18), green);
    text->setObjectName(QStringLiteral("dashboardSettingsPrompt"));
    text->setPieces(QStringLiteral("Configurez ") + link(QStringLiteral("settings"), QStringLiteral("les paramètres de votre entreprise"), green)
                    + QStringLiteral(" mais aussi ") + link(QStringLiteral("tables"), QStringLiteral("vos tables"), green)
                    + QStringLiteral(" ou encore ") + link(QStringLiteral("haccp"), QStringLiteral("vos équipements HACCP"), green)
                    + QStringLiteral("."));
    text->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QObject::connect(text, &QLabel::linkActivated, text,
                     [onOpenBusinessSettings, onOpenTablePlan, onOpenHygiene](const QString &target) {
                         // Any target other than the first two opens the hygiene page, so a fourth
                         // link would need its own case here.
                         const std::function<void()> &open = target == QLatin1String("settings") ? onOpenBusinessSettings
                                                             : target == QLatin1String("tables") ? onOpenTablePlan
                                                                                                   : onOpenHygiene;
                         if (open)
                             open();
                     });
    DashboardButton *close = makeCloseButton(green, std::move(onDismiss));
    QWidget *frame = lineFrame(green, p4vOutlineIcon(0xE05F), text, close);
    frame->setObjectName(QStringLiteral("dashboardSettingsPromptLine"));
    return frame;
}

// ---- Start banners ------------------------------------------------------------------------------

P4VConnectRestaurantsBanner::Options p4vConnectRestaurantsBannerOptions()
{
    P4VConnectRestaurantsBanner::Options options;
    options.title = QStringLiteral("Connectez vos restaurants");
    options.description = QStringLiteral(
        "Intégrez vos commandes Uber Eats et Deliveroo à vos outils, indiquez quand une commande est prête, mettez en pause "
        "vos restaurants et protégez vous des fraudeurs...");
    options.imageAsset = QStringLiteral("assets/images/uber-deliveroo-start.png");
    options.accentColor = QColor::fromRgba(kDashboardGreen);
    return options;
}

P4VConnectRestaurantsBanner::P4VConnectRestaurantsBanner(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("connectRestaurantsBanner"));
    m_texts = new QWidget(this);
    auto *column = new QVBoxLayout(m_texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(4));
    m_title = new PageTitle(m_options.title);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(m_title);
    DashboardText::Style style;
    style.size = 15;
    style.tone = DashboardText::Tone::custom;
    style.maxLines = 0;
    style.alignment = Qt::AlignLeft | Qt::AlignTop;
    m_description = new DashboardText(m_options.description, style);
    column->addWidget(m_description);
    // Clicks on the texts fall through to the banner, whose mouseReleaseEvent handles the tap for
    // the whole surface.
    m_texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_options.dismissible) {
        QPointer<P4VConnectRestaurantsBanner> self(this);
        // Invalid on a dark or light page: the theme's text colour when painted.
        m_close = makeCloseButton(m_options.onLightSurface ? p4vInk() : QColor(), [self] {
            // The task is not awaited. It hides the banner before its first suspension, so the
            // click takes effect at once.
            if (self)
                self->dismiss();
        });
        // The button is in no layout; place gives it its position.
        m_close->setParent(this);
    }
    if (m_options.onTap)
        setCursor(Qt::PointingHandCursor);
    // The title and description must exist by now, as their colours are set here for the first
    // time.
    restyleTexts();
    p4vOnThemeChanged(this, [this] {
        restyleTexts();
        update();
    });
}

void P4VConnectRestaurantsBanner::restyleTexts()
{
    m_title->setStyle(P4VTextStyle{16, 400, textColor()});
    // Starts from the current style and changes the colour alone, so the size and alignment set in
    // the constructor are kept.
    DashboardText::Style style = m_description->style();
    style.color = p4vWithOpacity(textColor(), m_options.onLightSurface ? 0.70 : 0.58);
    m_description->setStyle(style);
}

QColor P4VConnectRestaurantsBanner::textColor() const
{
    // On a light surface the ink is used whatever the theme, so the texts stay readable when the
    // rest of the page turns dark.
    return m_options.onLightSurface ? p4vInk() : p4vTheme().onSurface;
}

void P4VConnectRestaurantsBanner::tap()
{
    if (m_options.onTap) {
        // Works on a copy, so the closure survives even if the callback leads to this banner being
        // deleted.
        const auto onTap = m_options.onTap;
        onTap();
    }
}

// Hides the banner first and informs the server afterwards, so a slow or failed request does not
// hold it on screen. The flag is set before the signal because listeners may measure again, and
// both heightForWidth and shownBanners depend on it.
QCoro::Task<> P4VConnectRestaurantsBanner::dismiss()
{
    QPointer<P4VConnectRestaurantsBanner> self(this);
    m_dismissed = true;
    hide();
    updateGeometry();
    Q_EMIT dismissedChanged();
    // A slot connected to the signal may have deleted the banner.
    if (!self)
        co_return;
    // Copied into the coroutine's frame, so the callback stays alive during the await even if the
    // banner does not. Nothing after the await touches a member.
    const auto onDismiss = m_options.onDismiss;
    if (!onDismiss)
        co_return;
    try {
        co_await onDismiss();
    } catch (...) {
        // Closed for good on this page, whatever the server said.
    }
}

int P4VConnectRestaurantsBanner::heightForWidth(int width) const
{
    if (m_dismissed)
        return 0;
    // Takes off 10 px of padding on each side and 100 px kept free at the right: at scale 1, a 600
    // px banner leaves 480 for the texts. place repeats this sum and must match it, or the texts
    // would not fit the height reported here. The lower bound of 1 covers banners narrower than
    // that.
    const int textWidth = std::max(1, width - p4vScaledPx(10) * 2 - p4vScaledPx(100));
    const int texts = m_texts->layout()->totalHeightForWidth(textWidth);
    return texts + p4vScaledPx(15) * 2;
}

QSize P4VConnectRestaurantsBanner::sizeHint() const
{
    // 600 px stands in until the widget has a width, since the height depends on how the texts
    // wrap.
    const int width = this->width() > 0 ? this->width() : p4vScaledPx(600);
    return {width, heightForWidth(width)};
}

void P4VConnectRestaurantsBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void P4VConnectRestaurantsBanner::place()
{
    const int padH = p4vScaledPx(10);
    const int padV = p4vScaledPx(15);
    const int textWidth = std::max(1, width() - padH * 2 - p4vScaledPx(100));
    // The height follows from the text width, so the texts wrap within the space that
    // heightForWidth counted.
    m_texts->setGeometry(padH, padV, textWidth, m_texts->layout()->totalHeightForWidth(textWidth));
    if (m_close) {
        const int side = p4vScaledPx(30);
        // Its top-right corner 12 px above and 6 px right of the content area's top-right corner.
        const int right = width() - padH + p4vScaledPx(6);
        // At scale 1 in a 600 px banner, the right side falls at 600 - 10 + 6 = 596, so the button
        // covers x from 566 to 596 and starts at y = 3.
        m_close->setGeometry(right - side, padV - p4vScaledPx(12), side, side);
        m_close->raise();
    }
}

void P4VConnectRestaurantsBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double border = p4vScaled(1.5);
    const double radius = p4vScaled(8);
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    // On a light surface nothing is filled, and the page behind shows through inside the border.
    if (!m_options.onLightSurface)
        painter.fillPath(shape, p4vTheme().surface);
    const QImage picture = p4vAssetImage(m_options.imageAsset);
    if (!picture.isNull() && picture.height() > 0) {
        // Fitted to the height, against the right edge.
        const double h = box.height();
        // Keeps the picture's proportions: one of 400 by 200 in a box 80 high is drawn 160 wide.
        // Its width is not limited, so on a narrow banner it can reach under the texts.
        const double w = picture.width() * h / picture.height();
        painter.save();
        // Cuts the picture's corners to the rounded outline. The save and restore around it keep
        // the clip from trimming the border drawn next.
        painter.setClipPath(shape);
        painter.drawImage(QRectF(box.right() - w, box.top(), w, h), picture);
        painter.restore();
    }
    // Drawn last so that the picture does not cover the line.
    painter.strokePath(shape, QPen(m_options.accentColor, border));
}

void P4VConnectRestaurantsBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the banner cancels the tap, as it does for an ordinary button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

P4VDashboardSetupBanners::P4VDashboardSetupBanners(std::function<void()> onCreateLockCode, std::function<void()> onAddInventory,
                                                   std::function<QCoro::Task<>(QString key)> onDismissPrompt, QWidget *parent)
    : QWidget(parent), m_onCreateLockCode(std::move(onCreateLockCode)), m_onAddInventory(std::move(onAddInventory)),
      m_onDismissPrompt(std::move(onDismissPrompt))
{
    setObjectName(QStringLiteral("dashboardSetupBanners"));
}

// Brings the two banners in line with the prompts and may be called repeatedly. A banner is
// created when its prompt turns on and removed when it turns off. One that was dismissed still
// exists while its prompt stays on, so another call does not bring it back.
void P4VDashboardSetupBanners::setPrompts(const P4VStartPrompts &prompts)
{
    const auto make = [this](const QString &title, const QString &description, const QString &image, QRgb accent,
                             std::function<void()> onTap, const QString &key) {
        P4VConnectRestaurantsBanner::Options options;
        options.title = title;
        options.description = description;
        options.imageAsset = image;
        options.accentColor = QColor::fromRgba(accent);
        options.onTap = std::move(onTap);
        // Copied to a local so that the banner's callback captures the function itself and not
        // this container.
        const auto dismissPrompt = m_onDismissPrompt;
        if (dismissPrompt)
            options.onDismiss = [dismissPrompt, key]() { return dismissPrompt(key); };
        auto *banner = new P4VConnectRestaurantsBanner(std::move(options), this);
        connect(banner, &P4VConnectRestaurantsBanner::dismissedChanged, this, &P4VDashboardSetupBanners::dismissedChanged);
        // A child created after its parent is already on screen stays hidden until it is shown
        // explicitly.
        banner->show();
        return banner;
    };
    if (prompts.lock && !m_lock) {
        m_lock = make(QStringLiteral("Créez un code de vérouillage"),
                      QStringLiteral("Dès que vous êtes inactif, plutôt que de vous reconnecter, saisissez simplement votre "
                                     "code de vérouillage."),
                      QStringLiteral("assets/images/pin-start.png"), kDashboardOrange, m_onCreateLockCode,
                      QStringLiteral("dashboard-lock-code"));
    } else if (!prompts.lock && m_lock) {
        // Deletion waits for the event loop, because this call may come from one of the banner's
        // own handlers. Clearing the pointer right away takes it out of banners() at once.
        m_lock->deleteLater();
        m_lock = nullptr;
    }
    if (prompts.inventory && !m_inventory) {
        m_inventory = make(QStringLiteral("Ajoutez votre inventaire"),
                           QStringLiteral("Créez vos rayons, vos articles, vos options pour commencez à encaisser vos clients."),
                           QStringLiteral("assets/images/inventaire-start.png"), kDashboardRed, m_onAddInventory,
                           QStringLiteral("dashboard-inventory"));
    } else if (!prompts.inventory && m_inventory) {
        m_inventory->deleteLater();
        m_inventory = nullptr;
    }
    updateGeometry();
    // Placed directly as well, because the new hint may leave this widget's size unchanged, and
    // then no resize event would follow.
    place();
}

QList<P4VConnectRestaurantsBanner *> P4VDashboardSetupBanners::banners() const
{
    QList<P4VConnectRestaurantsBanner *> list;
    // This order decides the placing: the lock code banner comes first, at the left or on top.
    for (P4VConnectRestaurantsBanner *banner : {m_lock.data(), m_inventory.data()}) {
        if (banner)
            list << banner;
    }
    return list;
}

QList<P4VConnectRestaurantsBanner *> P4VDashboardSetupBanners::shownBanners() const
{
    QList<P4VConnectRestaurantsBanner *> list;
    for (P4VConnectRestaurantsBanner *banner : banners()) {
        // Asks for the dismissed flag rather than the visibility, which would also be false for
        // every banner while the page itself is hidden.
        if (!banner->dismissed())
            list << banner;
    }
    return list;
}

int P4VDashboardSetupBanners::heightForWidth(int width) const
{
    const QList<P4VConnectRestaurantsBanner *> shown = shownBanners();
    // With no banner left the area gives up its height completely.
    if (shown.isEmpty())
        return 0;
    const int gap = p4vScaledPx(10);
    // Two columns need two banners and more than 768 logical pixels; one banner alone takes the
    // full width. place applies the same test, and the two must agree or the banners would not fit
    // the height given here.
    if (shown.size() == 2 && p4vLogical(width) > 768) {
        const int half = (width - gap) / 2;
        // Both take the height of the taller one, so that their edges line up.
        return std::max(shown[0]->heightForWidth(half), shown[1]->heightForWidth(half));
    }
    int total = 0;
    for (P4VConnectRestaurantsBanner *banner : shown)
        total += banner->heightForWidth(width);
    // Gaps go between banners only: two of 80 and 100 px with a 10 px gap make 190.
    return total + gap * (int(shown.size()) - 1);
}

QSize P4VDashboardSetupBanners::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : p4vScaledPx(600);
    return {width, heightForWidth(width)};
}

void P4VDashboardSetupBanners::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool P4VDashboardSetupBanners::event(QEvent *event)
{
    // This widget has no layout, so Qt sends it this event when a banner is hidden or its size
    // hint changes. Handling it is what closes the space left by a dismissed banner.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void P4VDashboardSetupBanners::place()
{
    const QList<P4VConnectRestaurantsBanner *> shown = shownBanners();
    const int gap = p4vScaledPx(10);
    if (shown.size() == 2 && p4vLogical(width()) > 768) {
        const int half = (width() - gap) / 2;
        const int h = std::max(shown[0]->heightForWidth(half), shown[1]->heightForWidth(half));
        shown[0]->setGeometry(0, 0, half, h);
        // Measured from the right edge, so an odd pixel goes into the gap: a width of 1011 with a
        // 10 px gap gives two halves of 500 and starts the second at 511.
        shown[1]->setGeometry(width() - half, 0, half, h);
        return;
    }
    // Stacks the banners from the top, each at full width and with the height it asks for at that
    // width.
    int y = 0;
    for (P4VConnectRestaurantsBanner *banner : shown) {
        const int h = banner->heightForWidth(width());
        banner->setGeometry(0, y, width(), h);
        y += h + gap;
    }
}
