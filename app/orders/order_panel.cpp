/*
 * Builds and updates the order page's cart panel from small self-painting widgets: header, alerts,
 * swipeable rows, amounts and four action buttons. OrderPanel's constructor lays out an empty
 * frame; refresh() then fills it from the page's order and cart lines and has to be called after a
 * change, since nothing here connects to the page's signals. refresh() compares text keys and row
 * models with what was last drawn and rebuilds the parts that differ. Taps and swipes go to the
 * page or a registered dialog through handlers holding the page by QPointer, and their effect
 * shows at the next refresh().
 */
#include "orders/order_panel.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/article_image.h"
#include "core/display_scale.h"
#include "core/page_title.h"
#include "core/readers.h"
#include "core/theme.h"
#include "orders/clamped_text.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_page_dialogs.h"
#include "orders/rules/order_vocabulary.h"
#include "orders/rules/preparation_timing.h"

namespace {

// Side padding shared by the header, the alerts, the rows, the amounts and the button line, in
// logical units; using one value keeps their edges aligned.
constexpr double kSide = 10;
constexpr int kSlideBackMs = 200;
// A swipe released past this share of the row's width asks.
constexpr double kAskThreshold = 0.4;
// The default product picture of the vendor's site (the app logo stands in when it does not load).
const QString kDefaultProductPicture = QStringLiteral("/shared_restaurants/images/product.png");

// Layouts take whole pixels, so the scaled value is rounded to the nearest one, halves away from
// zero: a scaled 12.5 gives 13. Painting code calls p4vScaled directly and keeps the fraction.
int px(double logical)
{
    return int(std::lround(p4vScaled(logical)));
}

// Colour of the less prominent texts. A theme that leaves onSurfaceVariant unset holds an invalid
// QColor there, so the main text colour takes its place.
QColor secondaryColor()
{
    const P4VTheme &theme = p4vTheme();
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

// The screen's text scale, with or without the desktop reduction of 2.
QFont textFont(const QWidget *context, double size, int weight, bool reduced)
{
    return p4vFontWith(desktopTextScaler(context, reduced ? 2 : 0), size, weight);
}

// Shared way to make a text with a line limit. Callers pass 1 for amounts, 2 for titles and
// options of compact rows, and 0 for notes and for rows that are not compact. Parameters of the
// style that are not set here keep their defaults; the parent owns the result.
P4VClampedText *clamped(const QString &text, const QFont &font, const QColor &color, int maxLines, QWidget *parent,
                        Qt::Alignment alignment = Qt::AlignLeft)
{
    P4VClampedText::Style style;
    style.font = font;
    style.color = color;
    style.maxLines = maxLines;
    style.alignment = alignment;
    return new P4VClampedText(text, style, parent);
}

// The surface of a row: opaque, so a swipe shows the band only where the row has moved away.
class RowSurface : public QWidget {
public:
    RowSurface(bool selected, QWidget *parent) : QWidget(parent), m_selected(selected) {}

protected:
    // The opaque fill has to come first: it hides the red band that SwipeToAskRow paints
    // underneath, and the 10 % tint of a selected row needs a solid ground. The rule takes the
    // last pixels of the height, at least 1 px even at a small scale; for a height of 80 and a
    // scale of 1 it covers 79 to 80.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const P4VTheme &theme = p4vTheme();
        painter.fillRect(rect(), theme.surface);
        if (m_selected)
            painter.fillRect(rect(), p4vWithOpacity(theme.onSurface, 0.10));
        painter.fillRect(QRectF(0, height() - std::max(1.0, p4vScaled(1)), width(), std::max(1.0, p4vScaled(1))),
                         theme.outline);
    }

private:
    bool m_selected;
};

// The dark tile behind an article picture: ink, 1 px outline border, radius 12.
class ImageTile : public QWidget {
public:
    ImageTile(const QString &asset, const QString &url, double side, QWidget *parent) : QWidget(parent)
    {
        // setFixedSize resizes the tile at once, so rect() below is already the final size, as it
        // is for the TileBorder added afterwards.
        setFixedSize(p4vScaledSize(side, side));
        // The size passed along is twice the tile's side in pixels: a tile of 60 at a scale of 1
        // passes 120 x 120.
        m_image = p4vArticleImage(asset, url, P4VImageFit::cover, QSize(px(side) * 2, px(side) * 2), this);
        m_image->setCornerRadius(12);
        m_image->setGeometry(rect());
        // Without this the picture would take the press, and a tap or swipe starting on it would
        // depend on how the image widget treats mouse events.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Qt paints a parent before its children, so this ink shows wherever the picture leaves
        // the tile uncovered, for instance before it has loaded.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = p4vScaled(12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vInk());
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    void resizeEvent(QResizeEvent *) override { m_image->setGeometry(rect()); }

private:
    P4VNetworkImage *m_image;
};

// A frame painted over a child: the tile's border sits above its picture.
class TileBorder : public QWidget {
public:
    explicit TileBorder(QWidget *parent) : QWidget(parent)
    {
        // The frame covers the whole tile, so it must let the mouse through to the row. Its
        // geometry is taken once, which is enough because the tile has a fixed size; the parent
        // must not be null.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = p4vScaled(12);
        const double line = std::max(1.0, p4vScaled(1));
        painter.setPen(QPen(p4vTheme().outline, line));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle is moved in by half a line on each side;
        // otherwise the outer half of the stroke would be cut at the widget's edge. With a line of
        // 1 the path runs 0.5 px inside.
        painter.drawRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), radius, radius);
    }
};

// The order of creation matters here: later siblings are stacked on top, so the border made after
// the tile's picture lies over it. The tile owns the border and deletes it with itself.
QWidget *articleTile(const QString &asset, const QString &url, double side, QWidget *parent)
{
    auto *tile = new ImageTile(asset, url, side, parent);
    new TileBorder(tile);
    return tile;
}

// One painted icon.
class IconView : public QWidget {
public:
    IconView(char32_t icon, double size, const QColor &color, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_size(size), m_color(color)
    {
        setFixedSize(p4vScaledSize(size, size));
        // Lets a press on the icon reach the widget behind it, so a swipe can also start there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(m_icon), p4vScaled(m_size), m_color);
    }

private:
    char32_t m_icon;
    double m_size;
    QColor m_color;
};

// The customer's number of orders: a rounded pill in the outline colour.
class CountPill : public QWidget {
public:
    CountPill(std::int64_t count, QWidget *parent) : QWidget(parent), m_text(QString::number(count))
    {
        setAccessibleName(m_text);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font12());
        // The width adds up what paintEvent draws: 8 of padding, the number, a gap of 4, the icon
        // of 14, and 8 of padding again. With a number 7 wide at a scale of 1 the pill is 41 wide,
        // the number starts at 8 and the icon runs from 19 to 33. A change on one side needs the
        // same change on the other.
        return {int(std::ceil(metrics.horizontalAdvance(m_text) + p4vScaled(14 + 4 + 16))), px(22)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const P4VTheme &theme = p4vTheme();
        const QRectF box(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.outline);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const QFont font = font12();
        const QFontMetricsF metrics(font);
        const double textWidth = metrics.horizontalAdvance(m_text);
        double x = p4vScaled(8);
        painter.setFont(font);
        painter.setPen(theme.onSurface);
        // The box is one pixel wider than the measured text, which leaves room for rounding so the
        // last digit is not cut.
        painter.drawText(QRectF(x, 0, textWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
        x += textWidth + p4vScaled(4);
        p4vPaintIcon(painter, QRectF(x, (box.height() - p4vScaled(14)) / 2, p4vScaled(14), p4vScaled(14)),
                     p4vOutlineIcon(P4VOrderIcons::customer), p4vScaled(14), theme.onSurface);
    }

private:
    QFont font12() const { return p4vFont(12, kP4VRegularWeight, this); }
    QString m_text;
};

// A horizontal rule in the outline colour.
class OutlineRule : public QWidget {
public:
    explicit OutlineRule(QWidget *parent) : QWidget(parent)
    {
        // A small scale could round px(1) down to 0 and make the rule vanish, so at least one
        // pixel is kept.
        setFixedHeight(std::max(1, px(1)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), p4vTheme().outline);
    }
};

// The text shown instead of an empty cart, above its rule.
class EmptyCartText : public QWidget {
public:
    explicit EmptyCartText(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("orderCartEmpty"));
        // The column's spacing of 18 falls between the text and the rule, matching the top margin
        // of 18, so the text sits midway between the panel part above and its rule.
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, px(18), 0, 0);
        column->setSpacing(px(18));
        const QColor color = p4vIsDarkTheme() ? p4vWithOpacity(p4vWhite(), 0.6) : p4vMutedInk();
        column->addWidget(clamped(QStringLiteral("Aucun article dans le panier"), p4vFont(16, kP4VRegularWeight, parent),
                                  color, 0, this, Qt::AlignHCenter));
        column->addWidget(new OutlineRule(this));
    }
};

// A free coroutine with its parameters by value: they are kept in the coroutine's own frame, so
// the question can go on after the row that asked it has been deleted. A page that is already gone
// answers false, and the page is not touched again after the wait.
QCoro::Task<bool> askRemoveLine(QPointer<OrderLayoutLabPage> page, int index)
{
    if (!page)
        co_return false;
    const bool removed = co_await page->removeCartItem(index);
    co_return removed;
}

// Same pattern as askRemoveLine. The discount line is a copy owned by the coroutine, so it stays
// valid when a refresh replaces the order's list, and it can be moved into the page's call.
QCoro::Task<bool> askRemoveDiscount(QPointer<OrderLayoutLabPage> page, OrderDiscountLine line)
{
    if (!page)
        co_return false;
    const bool removed = co_await page->removeOrderDiscount(std::move(line));
    co_return removed;
}

} // namespace

// ---- Small buttons --------------------------------------------------------------------------------

CheckoutPanelIconButton::CheckoutPanelIconButton(char32_t icon, double iconSize, const QString &tooltip,
                                                 std::function<void()> onTap, double borderRadius, QWidget *parent)
    : P4VPaintedButton(parent), m_icon(icon), m_iconSize(iconSize), m_radius(borderRadius)
{
    setOnTap(std::move(onTap));
    setToolTip(p4vPlainToolTip(tooltip));
    setAccessibleName(tooltip);
    // Inside a constructor the call resolves to this class's own sizeHint, so the button is fixed
    // at 36 x 36 logical units even if a subclass overrides it.
    setFixedSize(sizeHint());
}

QSize CheckoutPanelIconButton::sizeHint() const
{
    return p4vScaledSize(36, 36);
}

void CheckoutPanelIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    const double line = std::max(1.0, p4vScaled(1));
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    const double radius = p4vScaled(m_radius);
    painter.setPen(QPen(theme.outline, line));
    // The pressed state is a tint of 8 % over a transparent ground, so the panel behind stays
    // visible. The icon below drops to 38 % opacity when the button has no action, while the
    // outline stays the same.
    painter.setBrush(isDown() ? p4vWithOpacity(theme.onSurface, 0.08) : QColor(Qt::transparent));
    painter.drawRoundedRect(box, radius, radius);
    const QColor ink = hasOnTap() ? theme.onSurface : p4vWithOpacity(theme.onSurface, 0.38);
    p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(m_icon), p4vScaled(m_iconSize), ink);
}

// ---- Header ---------------------------------------------------------------------------------------

CheckoutPanelHeader::CheckoutPanelHeader(QWidget *parent) : QWidget(parent)
{
    // The header supplies the padding, the minimum height and the bottom rule; a subclass adds its
    // widgets to the row layout, as CheckoutCartHeader does through row(). Spacing is 0, so each
    // gap has to be added by hand.
    setMinimumHeight(px(36));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(px(kSide), px(6), px(kSide), px(6));
    m_row->setSpacing(0);
}

void CheckoutPanelHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double line = std::max(1.0, p4vScaled(1));
    painter.fillRect(QRectF(0, height() - line, width(), line), p4vTheme().outline);
}

// Date, customer and plus button share one line. The date has the stretch and takes what the other
// two leave, the customer keeps its natural width up to the limit set in resizeEvent, and the
// button is created only when there is an action for it.
CheckoutCartHeader::CheckoutCartHeader(const Order &order, double fontSize, std::function<void()> onAddCustomItem,
                                       QWidget *parent)
    : CheckoutPanelHeader(parent), m_date(p4vDisplayOrderDateFull(order.createdAt)),
      m_customer(p4vCartHeaderCustomerLabel(order))
{
    setObjectName(QStringLiteral("orderCartHeader"));
    const P4VTheme &theme = p4vTheme();
    const QFont font = p4vFont(fontSize, kP4VRegularWeight, parent);
    P4VClampedText::Style one;
    one.font = font;
    one.color = theme.onSurface;
    one.maxLines = 1;
    // A single line without wrapping, so a long date or name is shortened instead of making the
    // header taller.
    one.wrap = false;
    auto *date = new P4VClampedText(m_date, one, this);
    date->setObjectName(QStringLiteral("orderCartDate"));
    // With the Ignored policy the date's own width does not count for the layout. A long date
    // therefore cannot widen the panel, and it gives way before the customer does.
    date->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row()->addWidget(date, 1, Qt::AlignVCenter);
    if (!m_customer.isEmpty()) {
        // At most 52 % of the header: the label cut first, the pill whole.
        auto *customer = new QWidget(this);
        customer->setObjectName(QStringLiteral("orderCartCustomer"));
        auto *line = new QHBoxLayout(customer);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(px(6));
        auto *label = new P4VClampedText(m_customer, one, customer);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        line->addWidget(label, 1, Qt::AlignVCenter);
        // The pill shows at least 1: an order whose count came as 0 still belongs to a customer
        // with this one order.
        line->addWidget(new CountPill(std::max<std::int64_t>(order.customerOrderCount, 1), customer), 0, Qt::AlignVCenter);
        row()->addSpacing(px(6));
        row()->addWidget(customer, 0, Qt::AlignVCenter);
        // Kept only when there is a customer, as resizeEvent needs the box to limit its width;
        // without a customer there is nothing to limit.
        m_customerBox = customer;
    }
    if (onAddCustomItem) {
        row()->addSpacing(px(6));
        m_add = new CheckoutPanelIconButton(P4VOrderIcons::plus, 18, QStringLiteral("Ajouter un article personnalisé"),
                                            std::move(onAddCustomItem), 12, this);
        row()->addWidget(m_add, 0, Qt::AlignVCenter);
    }
}

// The limit follows the current width, so it is set again at each resize: a header 410 px wide
// allows int(213.2) = 213 px for the label, the gap and the pill together.
void CheckoutCartHeader::resizeEvent(QResizeEvent *event)
{
    CheckoutPanelHeader::resizeEvent(event);
    // The customer takes at most 52 % of the header.
    if (m_customerBox)
        m_customerBox->setMaximumWidth(std::max(0, int(width() * 0.52)));
}

// ---- Alerts ---------------------------------------------------------------------------------------

OrderCartAlert::OrderCartAlert(char32_t icon, const QColor &color, const QColor &background, double sizeDelta,
                               const QString &text, double textSize, double lineHeight, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color), m_background(background)
{
    setObjectName(QStringLiteral("orderCartAlert"));
    setAccessibleName(text);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(px(kSide), px(8), px(kSide), px(8));
    line->setSpacing(px(6));
    // The icon does not go below 17: the phone panel passes a delta of -4, which gives 15 and is
    // raised to 17, while a delta of 0 gives 19. It is aligned to the top so that it stays beside
    // the first line of a longer text.
    line->addWidget(new IconView(icon, std::max(17.0, 19 + sizeDelta), color, this), 0, Qt::AlignTop);
    P4VClampedText::Style style;
    style.font = p4vFont(textSize, kP4VRegularWeight, parent);
    style.color = color;
    style.lineHeight = lineHeight;
    line->addWidget(new P4VClampedText(text, style, this), 1);
}

void OrderCartAlert::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

// One look for two messages, the order's note and the partial payment notice. The text is trimmed
// here, but an empty one would still make a banner, so the caller tests for that first. The text
// size is 14 plus the delta and stays at 12 or more.
OrderCartAlert *p4vBuildOrderNoteBanner(const QString &text, double iconSizeDelta, double textSizeDelta, QWidget *parent)
{
    const QColor orange = p4vWarningOrange();
    return new OrderCartAlert(P4VOrderIcons::note, orange, p4vBadgeBackground(orange), iconSizeDelta, p4vTrim(text),
                              std::max(12.0, 14 + textSizeDelta), 1.35, parent);
}

// Builds up to three alerts in a fixed order: note, partial payment, preparation. Without any of
// them the widget stays an empty column with no margins. The alerts are made once from the order
// given, so OrderPanel::refresh replaces the whole widget when one of them changes.
OrderCartAlerts::OrderCartAlerts(const Order &order, double sizeDelta, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("orderCartAlerts"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool phone = p4vIsPhone(parent);
    // On a phone the delta applies to the icons and not to the texts: with -4 the icon is reduced
    // to its minimum of 17, but the text stays at 14.
    const double t = phone ? 0 : sizeDelta;
    const double textSize = std::max(12.0, 14 + t);
    QColor color = secondaryColor();
    QColor background = p4vTheme().surfaceContainerHighest.isValid() ? p4vTheme().surfaceContainerHighest
                                                                     : p4vTheme().surface;
    // The state picks the colours of the preparation alert alone: 1 green, 2 orange, 3 red, and
    // any other value keeps the neutral colours set above. The two banners are orange whatever the
    // state.
    switch (p4vResolvePreparationState(order)) {
    case 1:
        color = p4vSuccessGreen();
        background = p4vBadgeBackground(color);
        break;
    case 2:
        color = p4vWarningOrange();
        background = p4vBadgeBackground(color);
        break;
    case 3:
        color = p4vDangerRed();
        background = p4vBadgeBackground(color);
        break;
    default:
        break;
    }
    if (!p4vTrim(order.note).isEmpty())
        m_alerts.append(p4vBuildOrderNoteBanner(order.note, sizeDelta, t, this));
    if (order.paymentStatus == 2)
        m_alerts.append(p4vBuildOrderNoteBanner(QString::fromUtf16(u"Commande partiellement payée"), sizeDelta, t, this));
    const QString preparation = p4vResolvePreparationAlertMessage(order);
    if (!preparation.isEmpty()) {
        // The words and the trailing time share one style here.
        QString text;
        const P4VTextStyle style{textSize, kP4VRegularWeight, color};
        for (const P4VTextSpan &span : p4vPreparationAlertSpans(preparation, style, style))
            text += span.text;
        m_alerts.append(new OrderCartAlert(P4VOrderIcons::preparationAlert, color, background, sizeDelta, text, textSize,
                                           0, this));
    }
    for (OrderCartAlert *alert : std::as_const(m_alerts))
        column->addWidget(alert);
}

// ---- Swipe ----------------------------------------------------------------------------------------

SwipeToAskRow::SwipeToAskRow(QWidget *parent) : QWidget(parent)
{
    // Used when a double tap is possible: it holds back the single tap until no second one can
    // follow. If the row has no single tap action, its timeout does nothing.
    m_tapTimer = new QTimer(this);
    m_tapTimer->setSingleShot(true);
    connect(m_tapTimer, &QTimer::timeout, this, [this] {
        if (m_onTap) {
            // The call runs on a copy, because the action may lead to setTaps replacing m_onTap,
            // which would destroy the function while it is running. The same is done in tapped().
            const auto onTap = m_onTap;
            onTap();
        }
    });
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSlideBackMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_offset = value.toDouble();
        placeContent();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The texts in a row can wrap, so its height depends on the width the layout gives it;
    // heightForWidth answers from the content.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The known heights belong to the earlier content and are dropped. After this the content must not
// change its height for a given width, since the cache would go on returning the old one;
// OrderPanel keeps to this by making a new row when the model differs.
void SwipeToAskRow::setContent(QWidget *content)
{
    m_content = content;
    m_heights.clear();
    m_content->setParent(this);
    placeContent();
}

void SwipeToAskRow::setTaps(std::function<void()> onTap, std::function<void()> onDoubleTap)
{
    m_onTap = std::move(onTap);
    m_onDoubleTap = std::move(onDoubleTap);
    setCursor(m_onTap || m_onDoubleTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize SwipeToAskRow::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QSize();
}

QSize SwipeToAskRow::minimumSizeHint() const
{
    return m_content ? m_content->minimumSizeHint() : QSize();
}

bool SwipeToAskRow::hasHeightForWidth() const
{
    return m_content && m_content->hasHeightForWidth();
}

// A layout may ask for the same width many times in one pass, and measuring wrapped text is slow,
// so the answers are kept per width. Once 17 widths are stored, the next unknown width empties the
// cache first, which bounds its size while a window is being resized. Without content the height
// is 0.
int SwipeToAskRow::heightForWidth(int width) const
{
    if (!m_content)
        return 0;
    const auto known = m_heights.constFind(width);
    if (known != m_heights.constEnd())
        return *known;
    if (m_heights.size() > 16)
        m_heights.clear();
    const int height = m_content->heightForWidth(width);
    m_heights.insert(width, height);
    return height;
}

// Moves the content sideways at full size rather than narrowing it, so its texts do not wrap again
// during a swipe. The repaint is for the band in the freed strip, which belongs to this widget and
// not to the content.
void SwipeToAskRow::placeContent()
{
    if (m_content)
        m_content->setGeometry(int(std::lround(m_offset)), 0, width(), height());
    update();
}

void SwipeToAskRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

// The band is painted over the full row, and the opaque content on top leaves just the freed strip
// visible. The icon is placed from the right edge: in a row 400 wide at a scale of 1 it runs from
// 363 to 385, so it comes into full view after a swipe of 37.
void SwipeToAskRow::paintEvent(QPaintEvent *)
{
    if (m_offset >= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = p4vDangerRed();
    painter.fillRect(rect(), p4vBadgeBackground(red));
    const double icon = p4vScaled(22);
    p4vPaintIcon(painter, QRectF(width() - p4vScaled(15) - icon, (height() - icon) / 2, icon, icon),
                 p4vOutlineIcon(P4VOrderIcons::remove), icon, red);
}

// While a question is open the press is ignored, so a second swipe cannot ask again; its release
// is then dropped because m_pressed is still false. Stopping the slide lets a new drag take over
// without the animation moving the row at the same time.
void SwipeToAskRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_asking) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressAt = event->position();
    m_slide->stop();
    event->accept();
}

// Qt delivers the second press of a double click as this event and not as a press. Handling it as
// one makes the second release reach tapped(), which is where double taps are recognised.
void SwipeToAskRow::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

void SwipeToAskRow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !m_ask)
        return;
    const double dx = event->position().x() - m_pressAt.x();
    // The drag distance separates a shaky tap from a swipe, and it counts only until the drag has
    // begun: with a distance of 10, a move of -6 does nothing, -12 shifts the row, and coming back
    // to -5 still follows the pointer. Only horizontal movement counts. A move of +12 also starts
    // a drag; the row stays at 0, but the release is no longer a tap.
    if (!m_dragging && std::abs(dx) < QApplication::startDragDistance())
        return;
    m_dragging = true;
    swipeTo(dx);
}

// A drag ends in release(), anything else is a tap if the pointer is still over the row. Letting
// go outside the row cancels the tap.
void SwipeToAskRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    event->accept();
    if (m_dragging) {
        m_dragging = false;
        release();
        return;
    }
    if (rect().contains(event->position().toPoint()))
        tapped();
}

// In a row 400 wide an offset of 30 becomes 0 and one of -500 becomes -400, so the content cannot
// move to the right or further out than its own width.
void SwipeToAskRow::swipeTo(double offset)
{
    // Only from the end towards the start.
    m_offset = std::clamp(offset, -double(width()), 0.0);
    placeContent();
}

// In a row 400 wide the limit is 160: released at -170 the row asks, at -150 it slides back. The
// test on the width matters because with a width of 0 an offset of 0 would already reach the
// limit.
void SwipeToAskRow::release()
{
    if (m_ask && width() > 0 && -m_offset >= kAskThreshold * width()) {
        askThenSlideBack();
        return;
    }
    slideBack();
}

// The content stays where it was released until the answer comes, then slides back. The caller
// does not await the task; QCoro starts it at once and it runs on by itself, so no exception may
// leave it: a failed question counts as a refusal.
QCoro::Task<> SwipeToAskRow::askThenSlideBack()
{
    // A refresh can delete the row while the question is open. The QPointer detects that after the
    // wait, before any member is touched again.
    QPointer<SwipeToAskRow> self(this);
    m_asking = true;
    // This copy lives in the coroutine's frame, so the function outlasts the row's own member if
    // the row is deleted during the wait.
    const Ask ask = m_ask;
    bool leave = false;
    try {
        leave = co_await ask();
    } catch (...) {
        leave = false;
    }
    if (!self)
        co_return;
    m_asking = false;
    // The row never leaves by itself: the order that comes back decides.
    Q_UNUSED(leave);
    slideBack();
}

// Starts from the current offset, so it also works from a slide that was interrupted. The duration
// is 200 ms for any distance, and a row already at 0 starts no animation.
void SwipeToAskRow::slideBack()
{
    m_slide->stop();
    if (m_offset == 0)
        return;
    m_slide->setStartValue(m_offset);
    m_slide->setEndValue(0.0);
    m_slide->start();
}

// Without a double tap action the single tap acts immediately. Otherwise the first tap starts the
// timer and the second decides: with an interval of 400 ms, taps 150 ms apart call the double tap
// action alone, while taps 600 ms apart call the single tap action twice, each time 400 ms late.
void SwipeToAskRow::tapped()
{
    if (!m_onDoubleTap) {
        if (m_onTap) {
            const auto onTap = m_onTap;
            onTap();
        }
        return;
    }
    if (m_tapTimer->isActive()) {
        m_tapTimer->stop();
        const auto onDoubleTap = m_onDoubleTap;
        onDoubleTap();
        return;
    }
    // A second tap may still come: the single tap waits for the double-click interval.
    m_tapTimer->start(QApplication::doubleClickInterval());
}

// ---- Cart rows ------------------------------------------------------------------------------------

OrderCartRow::OrderCartRow(const P4VCartRowModel &model, bool phone, bool compact, QWidget *parent)
    : SwipeToAskRow(parent), m_model(model), m_phone(phone), m_compact(compact)
{
    setObjectName(QStringLiteral("orderCartRow"));
    setAccessibleName(model.title);
    const P4VTheme &theme = p4vTheme();
    auto *surface = new RowSurface(model.selected, this);
    auto *row = new QHBoxLayout(surface);
    row->setContentsMargins(px(kSide), px(10), px(kSide), px(10));
    row->setSpacing(px(10));

    // A paid line: its picture at half opacity, every text at half its opacity and struck through.
    m_tile = articleTile(model.imageAsset, model.imageUrl, phone ? 55 : 60, surface);
    if (model.paid) {
        // The effect covers the tile together with its picture and border. setGraphicsEffect hands
        // it over to the tile, which deletes it.
        auto *faded = new QGraphicsOpacityEffect(m_tile);
        faded->setOpacity(0.5);
        m_tile->setGraphicsEffect(faded);
    }
    row->addWidget(m_tile, 0, Qt::AlignTop);

    // Applied to each text of the row, so a paid line looks the same throughout. Half of the
    // colour's own alpha is used and not a fixed 0.5, so a colour that is already translucent
    // stays fainter than a solid one: 1.0 becomes 0.5, and 0.6 becomes 0.3.
    const auto look = [&](QFont font, QColor color) {
        if (model.paid) {
            font.setStrikeOut(true);
            color = p4vWithOpacity(color, color.alphaF() * 0.5);
        }
        return std::make_pair(font, color);
    };
    auto *middle = new QVBoxLayout();
    middle->setSpacing(px(2));
    const int lines = compact ? 2 : 0;
    {
        const auto [font, color] = look(textFont(parent, 17, kP4VRegularWeight, false), theme.onSurface);
        auto *title = clamped(model.title, font, color, lines, surface);
        title->setObjectName(QStringLiteral("orderCartRowTitle"));
        m_texts.append(title);
        middle->addWidget(title);
    }
    for (const QString &option : model.options) {
        const auto [font, color] = look(textFont(parent, 14, kP4VRegularWeight, false), secondaryColor());
        auto *text = clamped(option, font, color, lines, surface);
        text->setObjectName(QStringLiteral("orderCartRowOption"));
        m_texts.append(text);
        middle->addWidget(text);
    }
    // The note passes 0 as its line limit even in a compact row, where title and options are held
    // to 2 lines. The underline sets it apart from the options above it.
    if (!model.note.isEmpty()) {
        QFont base = textFont(parent, phone ? 14 : 16, kP4VRegularWeight, false);
        base.setUnderline(true);
        const auto [font, color] = look(base, theme.onSurface);
        auto *note = clamped(model.note, font, color, 0, surface);
        note->setObjectName(QStringLiteral("orderCartRowNote"));
        m_texts.append(note);
        middle->addWidget(note);
    }
    // The stretch takes the spare height, so the texts stay at the top when the picture is taller
    // than they are. The right column does the same.
    middle->addStretch(1);
    row->addLayout(middle, 1);

    auto *right = new QVBoxLayout();
    right->setSpacing(px(2));
    auto *totalLine = new QHBoxLayout();
    totalLine->setSpacing(px(4));
    totalLine->addStretch(1);
    {
        const auto [font, color] = look(textFont(parent, phone ? 14 : 16, kP4VRegularWeight, true), secondaryColor());
        auto *total = clamped(model.total, font, color, 1, surface, Qt::AlignRight);
        total->setObjectName(QStringLiteral("orderCartRowTotal"));
        m_texts.append(total);
        totalLine->addWidget(total);
    }
    if (model.paid) {
        // The check does not go through look(), so it keeps its full green while the texts of the
        // paid line are faded.
        auto *check = new IconView(P4VOrderIcons::paidCheck, 15, p4vSuccessGreen(), surface);
        check->setAccessibleName(QString::fromUtf16(u"Réglé"));
        check->setObjectName(QStringLiteral("orderCartRowPaid"));
        m_check = check;
        totalLine->addWidget(check, 0, Qt::AlignVCenter);
    }
    right->addLayout(totalLine);
    if (!model.unit.isEmpty()) {
        const auto [font, color] = look(textFont(parent, phone ? 14 : 16, kP4VRegularWeight, true), secondaryColor());
        auto *unit = clamped(model.unit, font, color, 1, surface, Qt::AlignRight);
        unit->setObjectName(QStringLiteral("orderCartRowUnit"));
        m_texts.append(unit);
        right->addWidget(unit);
    }
    if (!model.discount.isEmpty()) {
        const auto [font, color] = look(textFont(parent, phone ? 14 : 16, kP4VRegularWeight, true), p4vDangerRed());
        auto *discount = clamped(model.discount, font, color, 1, surface, Qt::AlignRight);
        discount->setObjectName(QStringLiteral("orderCartRowDiscount"));
        m_texts.append(discount);
        right->addWidget(discount);
    }
    right->addStretch(1);
    // The amounts take the width they need and the middle column, which has the stretch, gets the
    // rest; this way long titles wrap or are cut before the prices are.
    row->addLayout(right, 0);
    setContent(surface);
}

void OrderCartRow::paintEvent(QPaintEvent *event)
{
    SwipeToAskRow::paintEvent(event);
}

OrderDiscountCartRow::OrderDiscountCartRow(const OrderDiscountLine &line, bool phone, QWidget *parent)
    : SwipeToAskRow(parent), m_line(line), m_phone(phone)
{
    // The discount's id is part of the object name, so a single discount row can be found among
    // its siblings.
    setObjectName(QStringLiteral("lab-cart-discount-") + QString::number(line.id));
    setAccessibleName(labelText());
    auto *surface = new RowSurface(false, this);
    auto *row = new QHBoxLayout(surface);
    row->setContentsMargins(px(kSide), px(10), px(kSide), px(10));
    row->setSpacing(px(10));
    row->addWidget(articleTile(kP4VAppLogoAsset, kDefaultProductPicture, phone ? 55 : 60, surface), 0, Qt::AlignVCenter);
    auto *label = clamped(labelText(), p4vFont(phone ? 17 : 19, kP4VRegularWeight, parent), p4vTheme().onSurface, 1,
                          surface);
    label->setObjectName(QStringLiteral("orderDiscountLabel"));
    row->addWidget(label, 1, Qt::AlignVCenter);
    // The minus sign is added here in front of the formatted amount, so the line's amount is
    // expected to be positive.
    auto *amount = clamped(u'-' + p4vMoneyText(line.amount), p4vFont(phone ? 14 : 16, kP4VRegularWeight, parent),
                           p4vDangerRed(), 1, surface, Qt::AlignRight);
    amount->setObjectName(QStringLiteral("orderDiscountAmount"));
    row->addWidget(amount, 0, Qt::AlignVCenter);
    setContent(surface);
}

// A label that is empty or made of blanks falls back to a general wording. The constructor already
// calls this, which works because m_line is set in the initialiser list.
QString OrderDiscountCartRow::labelText() const
{
    const QString label = p4vTrim(m_line.label);
    return label.isEmpty() ? QStringLiteral("Remise commande") : label;
}

void OrderDiscountCartRow::paintEvent(QPaintEvent *event)
{
    SwipeToAskRow::paintEvent(event);
}

// ---- Large buttons --------------------------------------------------------------------------------

OrderActionButton::OrderActionButton(const QString &label, const QColor &color, std::function<void()> onTap, bool phone,
                                     QWidget *parent)
    : P4VPaintedButton(parent), m_label(label), m_color(color), m_phone(phone)
{
    setOnTap(std::move(onTap));
    setAccessibleName(label);
    setText(label);
    // Without an action the button keeps its look: only the cursor says it does not react.
}

OrderActionButton::OrderActionButton(char32_t icon, const QColor &color, const QString &accessibleLabel,
                                     std::function<void()> onTap, bool phone, QWidget *parent)
    : P4VPaintedButton(parent), m_icon(icon), m_color(color), m_phone(phone)
{
    setOnTap(std::move(onTap));
    setAccessibleName(accessibleLabel);
    setToolTip(p4vPlainToolTip(accessibleLabel));
}

QSize OrderActionButton::sizeHint() const
{
    return p4vScaledSize(80, m_phone ? 34 : 44);
}

// The width may shrink to 36, less than the preferred 80, so four buttons fit in a narrow panel;
// the label is then shortened in paintEvent. The height is the same in both hints.
QSize OrderActionButton::minimumSizeHint() const
{
    return p4vScaledSize(36, m_phone ? 34 : 44);
}

void OrderActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = p4vScaled(1.5);
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const double radius = p4vScaled(8);
    painter.setPen(QPen(m_color, border));
    // The tint needs both a press and an action, so a button without an action does not respond
    // visibly when pressed.
    painter.setBrush(isDown() && hasOnTap() ? p4vWithOpacity(m_color, 0.10) : QColor(Qt::transparent));
    painter.drawRoundedRect(box, radius, radius);
    if (m_icon) {
        // Drawn as an order action: the thin form on desktop.
        const P4VGlyph glyph = TablerIcons::thinOrderAction(p4vOutlineIcon(m_icon)).value_or(p4vOutlineIcon(m_icon));
        p4vPaintIcon(painter, QRectF(rect()), glyph, p4vScaled(22), m_color);
        return;
    }
    const QFont font = textFont(this, m_phone ? 17 : 19, kP4VRegularWeight, true);
    painter.setFont(font);
    painter.setPen(m_color);
    // The text may use the inside of the frame less 8, which leaves about 4 free on each side when
    // it is cut. The maximum with 0 covers a button narrower than that margin.
    const QString shown = QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, std::max(0.0, box.width() - p4vScaled(8)));
    painter.drawText(box, Qt::AlignCenter, shown);
}

// ---- Quantity selector ----------------------------------------------------------------------------

QtyIconBtn::QtyIconBtn(char32_t icon, std::function<void()> onTap, const QColor &, double, QWidget *parent)
    : P4VPaintedButton(parent), m_icon(icon)
{
    setOnTap(std::move(onTap));
    // The spoken name follows from the icon: the minus icon reads "Moins", and any other icon
    // reads "Plus".
    setAccessibleName(icon == P4VOrderIcons::minus ? QStringLiteral("Moins") : QStringLiteral("Plus"));
    setFixedSize(sizeHint());
}

// An empty action greys the icon alone; frame and ground stay as they are. CartQuantitySelector
// can thus show a limit by passing no function for that side.
QColor QtyIconBtn::iconColor() const
{
    return hasOnTap() ? p4vInk() : p4vMutedInk();
}

QSize QtyIconBtn::sizeHint() const
{
    return p4vScaledSize(32, 32);
}

void QtyIconBtn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = p4vScaled(1.5);
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const double radius = p4vScaled(9);
    painter.setPen(QPen(p4vInk(), border));
    painter.setBrush(p4vFieldGrey());
    painter.drawRoundedRect(box, radius, radius);
    p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(m_icon), p4vScaled(15), iconColor());
}

// Shows the quantity it was given and does not count by itself: the buttons call the two
// functions, and the caller has to provide a selector with the new value.
CartQuantitySelector::CartQuantitySelector(std::int64_t quantity, std::function<void()> onDecrement,
                                           std::function<void()> onIncrement, QWidget *parent)
    : QWidget(parent), m_quantity(quantity)
{
    setObjectName(QStringLiteral("cartQuantitySelector"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(px(3), px(3), px(3), px(3));
    line->setSpacing(0);
    m_minus = new QtyIconBtn(P4VOrderIcons::minus, std::move(onDecrement), p4vInk(), 1.5, this);
    line->addWidget(m_minus);
    auto *count = clamped(QString::number(quantity), p4vFont(p4vIsPhone(parent) ? 15 : 17, kP4VRegularWeight, parent),
                          p4vInk(), 1, this, Qt::AlignHCenter);
    count->setObjectName(QStringLiteral("cartQuantity"));
    // A fixed width keeps the plus button in place when the count goes from 9 to 10. At a scale of
    // 1 the selector is 3 + 32 + 26 + 32 + 3 = 96 wide.
    count->setFixedWidth(px(26));
    line->addWidget(count, 0, Qt::AlignVCenter);
    m_plus = new QtyIconBtn(P4VOrderIcons::plus, std::move(onIncrement), p4vInk(), 1.5, this);
    line->addWidget(m_plus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CartQuantitySelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = p4vScaled(1.5);
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(p4vInk(), border));
    painter.setBrush(p4vWhite());
    painter.drawRoundedRect(box, p4vScaled(9), p4vScaled(9));
}

// ---- Amounts --------------------------------------------------------------------------------------

OrderRemainingPayment::OrderRemainingPayment(const Order &order, const QList<OrderLineItem> &items, double fontSize,
                                             QWidget *parent)
    : QWidget(parent), m_remaining(p4vOrderRemainingPayment(order, items))
{
    setObjectName(QStringLiteral("orderRemainingPayment"));
    // With no remaining amount to show, the widget stays but takes no height and has no layout. It
    // is still created because OrderPanel::refresh uses its presence to know that the tail has
    // been built.
    if (!m_remaining) {
        setFixedHeight(0);
        return;
    }
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(px(kSide), px(8), px(kSide), px(4));
    const QFont font = p4vFont(fontSize, kP4VRegularWeight, parent);
    line->addWidget(clamped(QStringLiteral("Reste à payer"), font, p4vTheme().onSurface, 1, this), 1);
    auto *amount = clamped(p4vMoneyText(*m_remaining), font, p4vTheme().onSurface, 1, this, Qt::AlignRight);
    amount->setObjectName(QStringLiteral("orderRemainingAmount"));
    line->addWidget(amount, 0);
}

PaymentPrintButton::PaymentPrintButton(std::function<void()> onPressed, QWidget *parent)
    : CheckoutPanelIconButton(P4VOrderIcons::print, 19, QStringLiteral("Imprimer ce paiement"), std::move(onPressed), 9,
                              parent)
{
    // An empty function disables the button instead of hiding it, so the payment labels stay
    // aligned while a print is running.
    setEnabled(hasOnTap());
}

// Labels and values are two multi-line texts and not one widget per row. They line up because both
// use the same font and line height and do not wrap; a line break inside a label or a value would
// shift the rows after it.
OrderTotalsBlock::OrderTotalsBlock(const QList<P4VTotalsRow> &rows, double fontSize, QWidget *parent)
    : QWidget(parent), m_rows(rows)
{
    setObjectName(QStringLiteral("orderTotals"));
    QStringList labels;
    QStringList values;
    for (const P4VTotalsRow &row : rows) {
        labels << row.label;
        values << row.value;
    }
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(px(kSide), px(6), px(kSide), px(6));
    P4VClampedText::Style style;
    style.font = p4vFont(fontSize, kP4VRegularWeight, parent);
    style.lineHeight = 1.6;
    style.wrap = false;
    style.color = secondaryColor();
    auto *left = new P4VClampedText(labels.join(u'\n'), style, this);
    left->setObjectName(QStringLiteral("orderTotalsLabels"));
    style.color = p4vTheme().onSurface;
    style.alignment = Qt::AlignRight;
    auto *right = new P4VClampedText(values.join(u'\n'), style, this);
    right->setObjectName(QStringLiteral("orderTotalsValues"));
    line->addWidget(left, 1);
    line->addWidget(right, 0);
}

// ---- Panel ----------------------------------------------------------------------------------------

namespace {

// The four buttons: one line from 360 wide, else two by two.
class PanelButtonsBox : public QWidget {
public:
    explicit PanelButtonsBox(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The box keeps the four pointers but does not delete earlier buttons; refreshButtons retires
    // those first. show() is needed because a child added to a visible parent stays hidden, and
    // updateGeometry() because the phone flag changes the height.
    void setButtons(std::array<OrderActionButton *, 4> buttons, bool phone)
    {
        m_buttons = buttons;
        m_phone = phone;
        for (OrderActionButton *button : m_buttons)
            button->show();
        place();
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // The layout rule works in logical units, so the pixel width is converted first. At a height
    // of 44 the box needs 44 on one line and 88 plus the gap on two. It must take the same
    // decision as place(), or the second line would fall outside the box.
    int heightForWidth(int width) const override
    {
        const double h = m_phone ? 34 : 44;
        const bool one = p4vPanelButtonsLayout(p4vLogical(width)).oneLine;
        return px(one ? h : 2 * h + kP4VOrderPageGap);
    }
    // Before the first layout the width can be very small, which would ask for two lines; the hint
    // is therefore measured at 360 or more, where one line is enough.
    QSize sizeHint() const override { return {px(360), heightForWidth(std::max(width(), px(360)))}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // Runs after each resize and each change of buttons. Before the first setButtons the array
    // holds null pointers and there is nothing to place.
    void place()
    {
        if (!m_buttons[0])
            return;
        const P4VPanelButtonsLayout layout = p4vPanelButtonsLayout(p4vLogical(width()));
        const double h = p4vScaled(m_phone ? 34 : 44);
        const double gap = p4vScaled(kP4VOrderPageGap);
        double x = 0;
        double y = 0;
        for (int i = 0; i < 4; ++i) {
            // In the two-line form the third button starts the second line, so the first two share
            // the upper one.
            if (!layout.oneLine && i == 2) {
                x = 0;
                y += h + gap;
            }
            const double w = p4vScaled(layout.widths[size_t(i)]);
            // Width is the difference of the two rounded edges, so rounding errors do not add up
            // along the line. With x = 10.4 and w = 50.3 the button runs from 10 to 61, 51 wide;
            // rounding the width alone would give 50 and end at 60.
            m_buttons[size_t(i)]->setGeometry(int(std::lround(x)), int(std::lround(y)),
                                              int(std::lround(x + w)) - int(std::lround(x)), int(std::lround(h)));
            x += w + gap;
        }
    }
    std::array<OrderActionButton *, 4> m_buttons{};
    bool m_phone = false;
};

} // namespace

// Creates the slots and leaves them empty; header, alerts, rows, tail and buttons appear with the
// first refresh(). The page is kept as a reference, so it has to outlive the panel's calls to
// refresh(). Slots keep each part in its place in the column while its content is replaced.
OrderPanel::OrderPanel(OrderLayoutLabPage &page, bool phone, QWidget *loyaltyBlock, QWidget *parent)
    : P4VCard(nullptr, parent), m_page(page), m_phone(phone)
{
    setObjectName(QStringLiteral("orderPanel"));
    auto *body = new QWidget(this);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, px(kSide));
    m_column->setSpacing(0);

    m_headerSlot = new QWidget(body);
    auto *headerColumn = new QVBoxLayout(m_headerSlot);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_headerSlot);
    m_alertsSlot = new QWidget(body);
    auto *alertsColumn = new QVBoxLayout(m_alertsSlot);
    alertsColumn->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_alertsSlot);

    // Made without a parent, because the owner depends on the form: the body on a phone, the
    // scroll area otherwise.
    m_cart = new QWidget();
    auto *cartColumn = new QVBoxLayout(m_cart);
    cartColumn->setContentsMargins(0, 0, 0, 0);
    cartColumn->setSpacing(0);
    auto *rows = new QWidget(m_cart);
    m_rowsColumn = new QVBoxLayout(rows);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(0);
    cartColumn->addWidget(rows);
    m_tail = new QWidget(m_cart);
    auto *tailColumn = new QVBoxLayout(m_tail);
    tailColumn->setContentsMargins(0, 0, 0, 0);
    tailColumn->setSpacing(0);
    cartColumn->addWidget(m_tail);
    // Takes the free height below the tail, so a short cart stays at the top of the scroll area
    // instead of spreading its rows.
    cartColumn->addStretch(1);
    if (phone) {
        // Laid out in full: the page's one list scrolls.
        m_cart->setParent(body);
        m_column->addWidget(m_cart);
    } else {
        m_scroll = new QScrollArea(body);
        m_scroll->setObjectName(QStringLiteral("orderCartScroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        // Lets the cart follow the width of the view; since the horizontal bar is off, the rows
        // have to wrap or shorten their texts to fit.
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        m_scroll->setWidget(m_cart);
        // Has to come after setWidget, which turns this property on for the widget it receives;
        // set before, it would be undone and the cart would cover the card's ground.
        m_cart->setAutoFillBackground(false);
        m_column->addWidget(m_scroll, 1);
    }
    // The block may be null when no loyalty area is registered. Setting a new parent hides a
    // widget, hence the show(), and makes the body its owner.
    if (loyaltyBlock) {
        loyaltyBlock->setParent(body);
        m_column->addWidget(loyaltyBlock);
        loyaltyBlock->show();
    }
    m_column->addSpacing(px(kSide));
    m_buttonsBox = new PanelButtonsBox(body);
    auto *buttonsRow = new QHBoxLayout();
    buttonsRow->setContentsMargins(px(kSide), 0, px(kSide), 0);
    buttonsRow->addWidget(m_buttonsBox);
    m_column->addLayout(buttonsRow);
    setChild(body);
    // The contents stay inside the rounded card.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Reads the layout and not m_rows, so the rows come in the order shown. The cast skips the
// discount rows and the empty-cart text, which share the same column.
QList<OrderCartRow *> OrderPanel::cartRows() const
{
    QList<OrderCartRow *> rows;
    for (int i = 0; i < m_rowsColumn->count(); ++i) {
        if (auto *row = qobject_cast<OrderCartRow *>(m_rowsColumn->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

QList<OrderDiscountCartRow *> OrderPanel::discountRows() const
{
    QList<OrderDiscountCartRow *> rows;
    for (int i = 0; i < m_rowsColumn->count(); ++i) {
        if (auto *row = qobject_cast<OrderDiscountCartRow *>(m_rowsColumn->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

namespace {

// Takes a widget out of the panel: out of its layout at once, deleted at the next turn.
void retire(QWidget *widget)
{
    if (!widget)
        return;
    if (QWidget *parent = widget->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}

// The separator is a control character that does not normally occur in text, so the borders
// between parts count: "1", "23" and "12", "3" give different keys, where plain joining would give
// 123 for both.
QString joined(const QStringList &parts)
{
    return parts.join(QChar(0x1F));
}

} // namespace

void OrderPanel::refresh()
{
    const Order &order = m_page.order();
    const QList<OrderLineItem> &items = m_page.cartItems();
    // Phone texts are 2 smaller: the header goes from 18 to 16 and the remaining amount from 16 to
    // 14.
    const double d = m_phone ? -2 : 0;
    QPointer<OrderLayoutLabPage> page(&m_page);
    const P4VOrderPageDialogs &dialogs = p4vOrderPageDialogs();
    // Each part is drawn again only when what it shows changed: a live copy or a tick then
    // touches the rows that changed and nothing else.
    const bool withCustomItem =
        order.id > 0 && m_page.inputs().canAddCustomItem && p4vCanEditCartItem(order) && dialogs.customItem;
    // The key has to hold everything the header shows or depends on; a value missing here would
    // leave an old header on screen. The theme is part of it because the texts take their colours
    // when they are built. The keys below follow the same rule.
    const QString headerKey = joined({order.createdAt, p4vCartHeaderCustomerLabel(order),
                                      QString::number(order.customerOrderCount), QString::number(withCustomItem),
                                      QString::number(int(p4vIsDarkTheme()))});
    if (!m_header || headerKey != m_headerKey) {
        retire(m_header);
        // Stays empty when no custom article can be added, and the header then has no plus button.
        std::function<void()> addCustom;
        if (withCustomItem)
            addCustom = [page] {
                if (page)
                    page->openCustomItem();
            };
        m_header = new CheckoutCartHeader(order, 18 + d, std::move(addCustom), m_headerSlot);
        m_headerSlot->layout()->addWidget(m_header);
        m_header->show();
        m_headerKey = headerKey;
    }
    const QString alertsKey = joined({order.note, QString::number(order.paymentStatus == 2),
                                      p4vResolvePreparationAlertMessage(order),
                                      QString::number(p4vResolvePreparationState(order)),
                                      QString::number(int(p4vIsDarkTheme()))});
    if (!m_alerts || alertsKey != m_alertsKey) {
        retire(m_alerts);
        m_alerts = new OrderCartAlerts(order, m_phone ? -4 : 0, m_alertsSlot);
        m_alertsSlot->layout()->addWidget(m_alerts);
        m_alerts->show();
        m_alertsKey = alertsKey;
    }

    refreshRows();

    // Remaining, totals and payment lines.
    const std::optional<double> remaining = p4vOrderRemainingPayment(order, items);
    const QList<P4VTotalsRow> totals = p4vOrderTotalsRows(order, items);
    // Part of the tail's key, so the start and the end of a print each rebuild the tail and switch
    // the print buttons off and on.
    const bool canPrintPayments = !m_page.printing() && dialogs.printPayment;
    QStringList tailParts{remaining ? p4vMoneyText(*remaining) : QStringLiteral("-"), QString::number(canPrintPayments),
                          QString::number(int(p4vIsDarkTheme()))};
    for (const P4VTotalsRow &row : totals)
        tailParts << row.label << row.value;
    for (const OrderPaymentLine &payment : order.paymentLines)
        tailParts << QString::number(payment.id) << payment.label << p4vMoneyText(payment.amount)
                  << QString::number(payment.isRefund);
    const QString tailKey = joined(tailParts);
    if (!m_remaining || tailKey != m_tailKey) {
        // The tail is replaced as a whole, since its widgets depend on one another for their
        // order. Widgets retired by an earlier refresh and not yet deleted may be found again;
        // retiring them twice does no harm.
        const QList<QWidget *> oldTail = m_tail->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *widget : oldTail)
            retire(widget);
        m_paymentRows.clear();
        m_remaining = new OrderRemainingPayment(order, items, 16 + d, m_tail);
        m_tail->layout()->addWidget(m_remaining);
        m_remaining->show();
        m_totals = new OrderTotalsBlock(totals, m_phone ? 14 : 16, m_tail);
        m_tail->layout()->addWidget(m_totals);
        m_totals->show();
        if (!order.paymentLines.isEmpty()) {
            auto *rule = new OutlineRule(m_tail);
            m_tail->layout()->addWidget(rule);
            rule->show();
            const QFont font = p4vFont(m_phone ? 14 : 16, kP4VRegularWeight, this);
            for (const OrderPaymentLine &payment : order.paymentLines) {
                auto *row = new QWidget(m_tail);
                row->setObjectName(QStringLiteral("orderPaymentRow"));
                auto *line = new QHBoxLayout(row);
                line->setContentsMargins(px(kSide), px(4), px(kSide), px(4));
                line->setSpacing(px(8));
                // A print button needs a payment that is not a refund and has an id above 0, as
                // printPayment finds the payment by it. Other lines begin directly with their
                // label.
                if (!payment.isRefund && payment.id > 0) {
                    std::function<void()> print;
                    if (canPrintPayments) {
                        // The id is copied, because the reference points into the order's list,
                        // which can be replaced before the button is tapped.
                        const std::int64_t id = payment.id;
                        print = [page, id] {
                            if (page)
                                p4vRunPageDialog(p4vOrderPageDialogs().printPayment, page, id);
                        };
                    }
                    line->addWidget(new PaymentPrintButton(std::move(print), row));
                }
                line->addWidget(clamped(payment.label, font, secondaryColor(), 1, row), 1);
                const QString amount = (payment.isRefund ? QStringLiteral("-") : QString()) + p4vMoneyText(payment.amount);
                line->addWidget(clamped(amount, font, secondaryColor(), 1, row, Qt::AlignRight), 0);
                m_tail->layout()->addWidget(row);
                row->show();
                m_paymentRows.append(row);
            }
        }
        m_tailKey = tailKey;
    }
    refreshButtons();
}

// Makes the rows match the order while keeping each widget whose content is unchanged. It first
// picks or creates a widget per line and per discount, then retires the leftovers, and finally
// puts the layout in the same order as the list shown.
void OrderPanel::refreshRows()
{
    const Order &order = m_page.order();
    const QList<P4VCartRowModel> models = p4vCartRowModels(order, m_page.cartItems(), m_page.selectedPaymentLineIds());
    // Measured on the whole window and not on the panel, in logical units: at 1150 or less, titles
    // and options are held to two lines. Crossing the limit makes every cart row fail the
    // comparison below, so they are all rebuilt.
    const bool compact = p4vLogical(window()->width()) <= 1150;
    QPointer<OrderLayoutLabPage> page(&m_page);
    const bool canEditLines = static_cast<bool>(p4vOrderPageDialogs().editLine);
    QWidget *holder = m_rowsColumn->parentWidget();
    QList<QWidget *> shown;

    // Reused rows move from m_rows into this new map, so whatever is left in m_rows afterwards is
    // outdated. The keys must be unique, as the map holds one row for each.
    std::map<qint64, QPointer<OrderCartRow>> rows;
    for (const P4VCartRowModel &model : models) {
        OrderCartRow *row = nullptr;
        const auto found = m_rows.find(model.key);
        // A kept row also keeps the handlers from its creation, with the index and line id they
        // captured. Any value the handlers use must therefore count in the model's comparison, or
        // a kept row would act on the wrong line.
        if (found != m_rows.end() && found->second && found->second->model() == model
            && found->second->phone() == m_phone && found->second->compact() == compact) {
            row = found->second;
            m_rows.erase(found);
        } else {
            row = new OrderCartRow(model, m_phone, compact, holder);
            std::function<void()> onTap;
            if (model.selectable) {
                const std::int64_t lineId = model.lineId;
                onTap = [page, lineId] {
                    if (page)
                        page->toggleSelectedPaymentLine(lineId);
                };
            }
            std::function<void()> onDoubleTap;
            if (model.editable && canEditLines) {
                const int index = model.index;
                onDoubleTap = [page, index] {
                    if (page)
                        page->openEditLine(index);
                };
            }
            // Either function may be empty. A line that is selectable but not editable reacts to a
            // tap without the double-click delay.
            row->setTaps(std::move(onTap), std::move(onDoubleTap));
            const int index = model.index;
            row->setAsk([page, index] { return askRemoveLine(page, index); });
        }
        shown.append(row);
        rows[model.key] = row;
    }
    // Rows whose line went or changed (one still asking stops waiting for its answer).
    for (auto &[key, row] : m_rows)
        retire(row);
    m_rows = std::move(rows);

    // Same procedure for the discounts, with their own map because their ids could equal a cart
    // line's key. They follow the cart lines in the list shown.
    std::map<qint64, QPointer<OrderDiscountCartRow>> discounts;
    for (const OrderDiscountLine &line : order.orderDiscounts) {
        OrderDiscountCartRow *row = nullptr;
        const auto found = m_discounts.find(line.id);
        if (found != m_discounts.end() && found->second && found->second->line() == line
            && found->second->phone() == m_phone) {
            row = found->second;
            m_discounts.erase(found);
        } else {
            row = new OrderDiscountCartRow(line, m_phone, holder);
            row->setAsk([page, line] { return askRemoveDiscount(page, line); });
        }
        shown.append(row);
        discounts[line.id] = row;
    }
    for (auto &[id, row] : m_discounts)
        retire(row);
    m_discounts = std::move(discounts);

    // The text stands in for the rows only when there are neither lines nor discounts. The pointer
    // is reset by hand after retire(), as the deletion comes later and the next empty cart needs a
    // new text.
    if (models.isEmpty() && order.orderDiscounts.isEmpty()) {
        if (!m_empty)
            m_empty = new EmptyCartText(holder);
        shown.append(m_empty);
    } else if (m_empty) {
        retire(m_empty);
        m_empty = nullptr;
    }

    // In their order, moving only what moved: a tick replaces one row of the layout.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QWidget *target = shown[i];
        QLayoutItem *item = m_rowsColumn->itemAt(int(i));
        if (item && item->widget() == target)
            continue;
        if (m_rowsColumn->indexOf(target) >= 0)
            m_rowsColumn->removeWidget(target);
        m_rowsColumn->insertWidget(int(i), target);
        target->show();
    }
    // Removes layout entries beyond the list. takeAt hands over the layout item, which has to be
    // deleted here; that does not delete its widget, so the widget is hidden.
    while (m_rowsColumn->count() > shown.size()) {
        QLayoutItem *item = m_rowsColumn->takeAt(m_rowsColumn->count() - 1);
        if (QWidget *widget = item->widget(); widget && !shown.contains(widget))
            widget->hide();
        delete item;
    }
}

// Replaces all four buttons together when a label, a permission or the theme changes. A missing
// permission gives an empty function, so the button stays in its place without reacting.
void OrderPanel::refreshButtons()
{
    const Order &order = m_page.order();
    QPointer<OrderLayoutLabPage> page(&m_page);
    const P4VOrderPageDialogs &dialogs = p4vOrderPageDialogs();
    // An order action or a cart change under way blocks the kitchen, delete and new-order buttons,
    // so they cannot start a second one on top. "Payer" depends only on a payment dialog being
    // registered.
    const bool free = !m_page.orderActionBusy() && !m_page.cartMutationBusy();
    const bool kitchenReady = free && p4vCanSendCheckoutToKitchen(order, m_page.cartItems());
    const bool canCreate = free && !m_page.creatingOrder() && dialogs.runNewCheckout;
    const QString key = joined({p4vCheckoutKitchenLabel(order, m_page.cartItems()), QString::number(kitchenReady),
                                QString::number(free), QString::number(canCreate), QString::number(bool(dialogs.payment)),
                                QString::number(int(p4vIsDarkTheme()))});
    if (m_buttons[0] && key == m_buttonsKey)
        return;
    m_buttonsKey = key;
    for (OrderActionButton *button : m_buttons)
        retire(button);
    std::function<void()> pay;
    if (dialogs.payment)
        pay = [page] {
            if (page)
                p4vRunPageDialog(p4vOrderPageDialogs().payment, page);
        };
    std::function<void()> kitchen;
    if (kitchenReady)
        kitchen = [page] {
            if (page)
                page->setOrderStatus();
        };
    std::function<void()> remove;
    if (free)
        remove = [page] {
            if (page)
                page->deleteOrderCompletely();
        };
    std::function<void()> create;
    if (canCreate)
        create = [page] {
            if (page)
                page->createNewOrderFromCartButton();
        };
    // The position in the array is the position on screen: in the two-line form "Payer" and the
    // kitchen button are above, delete and new order below.
    m_buttons[0] = new OrderActionButton(QStringLiteral("Payer"), p4vSuccessGreen(), std::move(pay), m_phone, m_buttonsBox);
    m_buttons[0]->setObjectName(QStringLiteral("orderPayButton"));
    m_buttons[1] = new OrderActionButton(p4vCheckoutKitchenLabel(order, m_page.cartItems()), p4vWarningOrange(),
                                         std::move(kitchen), m_phone, m_buttonsBox);
    m_buttons[1]->setObjectName(QStringLiteral("orderKitchenButton"));
    m_buttons[2] = new OrderActionButton(P4VOrderIcons::deleteOrder, p4vDangerRed(),
                                         QStringLiteral("Supprimer la commande"), std::move(remove), m_phone, m_buttonsBox);
    m_buttons[2]->setObjectName(QStringLiteral("orderDeleteButton"));
    m_buttons[3] = new OrderActionButton(P4VOrderIcons::plus, secondaryColor(), QStringLiteral("Nouvelle commande"),
                                         std::move(create), m_phone, m_buttonsBox);
    m_buttons[3]->setObjectName(QStringLiteral("orderNewButton"));
    // The member is declared as a plain widget; the cast holds because the constructor always
    // creates a PanelButtonsBox for it. This call also shows the new buttons and places them.
    static_cast<PanelButtonsBox *>(m_buttonsBox)->setButtons(m_buttons, m_phone);
}

void OrderPanel::resizeEvent(QResizeEvent *event)
{
    P4VCard::resizeEvent(event);
}
