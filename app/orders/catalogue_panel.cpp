/*
 * Shows an order's catalogue as a bar of rayon buttons with a search field, above a scrolling grid
 * of product cards. The panel reads the order, the selected rayon and the search query from its
 * page, once at construction and again at each stateChanged, and hands them to the bar, the grid
 * and the photo preloader. Taps travel the other way, through callbacks that reach the page by a
 * guarded pointer. Cards are kept by product id and reused. Their height depends on their width,
 * so the grid places them by hand, and does it again when the panel is resized.
 */
#include "orders/catalogue_panel.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include "core/article_photo.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/rayon_color_dot.h"
#include "core/theme.h"
#include "orders/catalog_image_preloader.h"
#include "orders/checkout_actions.h"
#include "orders/order_catalogue_actions.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_panel.h"
#include "orders/rules/order_vocabulary.h"
#include "orders/text_controller.h"

namespace {

constexpr char32_t kBackIcon = 57348;
constexpr char32_t kSearchIcon = 57464;
constexpr double kCardRadius = 12;
constexpr double kTextTileMinHeight = 72;
constexpr double kRayonHeight = 36;
// The bar and its rule above the grid, as the page reserves it.
constexpr double kHeaderReserve = 65;

int px(double logical)
{
    return p4vScaledPx(logical);
}

QFont tileNameFont(const QWidget *context)
{
    return p4vFont(p4vIsPhone(context) ? 15 : 16, kP4VTitleWeight, context);
}

QFont tilePriceFont(const QWidget *context)
{
    return p4vFont(14, kP4VRegularWeight, context);
}

QFont tileBadgeFont(const QWidget *context)
{
    return p4vFont(p4vIsPhone(context) ? 12 : 13, kP4VRegularWeight, context);
}

// The text tile's price and stock pill: side by side when they fit, else one under the other.
struct TileDetails {
    QString price;
    QSizeF priceSize;
    QString badge;
    QSizeF badgeSize;
    bool oneRow = true;
    double height = 0;
};

// Measures the price and the stock pill for a text area inner wide. Both textTileHeight and
// paintEvent call it, so the height reserved for a tile and what is drawn in it agree.
TileDetails tileDetails(const QWidget *context, const CatalogProduct &product, double inner)
{
    TileDetails details;
    const QFontMetricsF price(tilePriceFont(context));
    const QFontMetricsF badge(tileBadgeFont(context));
    details.price = price.elidedText(p4vMoneyText(product.price), Qt::ElideRight, inner);
    details.priceSize = QSizeF(price.horizontalAdvance(details.price), price.height());
    if (!product.stockLabel.trimmed().isEmpty()) {
        // The pill has 8 units of padding on each side; taking those 16 off before eliding keeps
        // the finished pill within inner.
        details.badge = badge.elidedText(product.stockLabel, Qt::ElideRight, std::max(0.0, inner - p4vScaled(16)));
        details.badgeSize = QSizeF(badge.horizontalAdvance(details.badge) + p4vScaled(16), badge.height() + p4vScaled(4));
    }
    const double gap = p4vScaled(7);
    // At scale 1 with inner 140, a price of 50 and a pill of 80 need 50 + 7 + 80 = 137 and share a
    // row. A pill of 90 needs 147, so it goes under the price and the height becomes both heights
    // plus 4.
    details.oneRow = details.badge.isEmpty() || details.priceSize.width() + gap + details.badgeSize.width() <= inner;
    details.height = details.oneRow ? std::max(details.priceSize.height(), details.badgeSize.height())
                                    : details.priceSize.height() + p4vScaled(4) + details.badgeSize.height();
    return details;
}

} // namespace

// ---- Product card ---------------------------------------------------------------------------------

CatalogProductCard::CatalogProductCard(const CatalogProduct &product, bool showPhoto, int decodeSize,
                                       std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_product(product), m_showPhoto(showPhoto), m_decodeSize(decodeSize), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("catalog-article-") + QString::number(product.id));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    build();
}

QString CatalogProductCard::priceText() const
{
    return p4vMoneyText(m_product.price);
}

// Brings the card's child widget in line with m_showPhoto. With photos off there is no child and
// m_body is null, which is what heightForWidth and paintEvent test to choose the text tile. With
// photos on, the body is built once and afterwards only receives a new photo and caption.
void CatalogProductCard::build()
{
    setAccessibleName(m_product.name);
    if (!m_showPhoto) {
        if (m_body) {
            m_body->hide();
            // Deletion waits for the event loop, but m_body is cleared now, so measuring and
            // painting switch to the text tile at once.
            m_body->deleteLater();
            m_body = nullptr;
        }
        updateGeometry();
        update();
        return;
    }
    // No fixed text colour: the theme's at each paint, so a theme change needs no rebuild.
    const P4VArticleCardDetails details{priceText(), QColor(), m_product.stockBackground, m_product.stockColor,
                                        m_product.stockLabel};
    if (m_body) {
        // The cast holds because the only photo widget given to m_body is the ArticleCardPhoto
        // created further down in this method.
        static_cast<ArticleCardPhoto *>(m_body->photo())->setPhoto(m_product.imageUrl, m_decodeSize);
        m_body->setCaption(m_product.name, QColor(), details);
        return;
    }
    ArticlePhotoCardContent::Options options;
    options.photo = new ArticleCardPhoto(m_product.imageUrl, m_decodeSize);
    options.title = m_product.name;
    options.titleSize = 14;
    options.details = details;
    m_body = new ArticlePhotoCardContent(std::move(options), this);
    // The body covers the whole card; without this it would receive the presses that the card's
    // own mouse handlers need.
    m_body->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Sized here because resizeEvent runs only when the card's size changes, which may not happen
    // after the body is added.
    m_body->setGeometry(rect());
    m_body->show();
    updateGeometry();
}

void CatalogProductCard::setProduct(const CatalogProduct &product, bool showPhoto, int decodeSize)
{
    // The grid calls this for every visible card at each refresh and resize, so an unchanged card
    // returns before any rebuild or repaint.
    if (product == m_product && showPhoto == m_showPhoto && decodeSize == m_decodeSize)
        return;
    m_product = product;
    m_showPhoto = showPhoto;
    m_decodeSize = decodeSize;
    build();
    updateGeometry();
    update();
}

// Height of the text tile: 12 units above and below, the name, a gap of 6, then the price and
// pill, never less than the minimum. At scale 1, a name 22 high and a row 18 high give 24 + 22 + 6
// + 18 = 70, raised to 72. The gap of 6 must match the one in paintEvent.
int CatalogProductCard::textTileHeight(int width) const
{
    const double inner = std::max(0.0, width - p4vScaled(20));
    const double name = QFontMetricsF(tileNameFont(this)).height();
    const TileDetails details = tileDetails(this, m_product, inner);
    const double content = p4vScaled(24) + name + p4vScaled(6) + details.height;
    return std::max(px(kTextTileMinHeight), int(std::ceil(content)));
}

int CatalogProductCard::heightForWidth(int width) const
{
    if (m_body)
        return m_body->heightForWidth(width);
    return textTileHeight(width);
}

QSize CatalogProductCard::sizeHint() const
{
    const int width = px(160);
    return {width, heightForWidth(width)};
}

void CatalogProductCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_body)
        m_body->setGeometry(rect());
}

void CatalogProductCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    const double radius = p4vScaled(kCardRadius);
    const double line = std::max(1.0, p4vScaled(1));
    // A pen is centred on its path, so the box is pulled in by half the line to keep the whole
    // outline inside the widget. With a 1 px line on a card 160 wide, the path runs from 0.5 to
    // 159.5 and the stroke from 0 to 160.
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(QPen(theme.outlineVariant.isValid() ? theme.outlineVariant : theme.outline, line));
    painter.setBrush(m_pressed ? p4vWithOpacity(theme.onSurface, 0.06) : theme.surface);
    painter.drawRoundedRect(box, radius, radius);
    // With a photo body the card paints only the background and outline; the child draws the rest
    // on top.
    if (m_body)
        return;

    // The text tile: the name on one line, then the price and the stock pill.
    const double inner = std::max(0.0, width() - p4vScaled(20));
    const double left = p4vScaled(10);
    const QFont nameFont = tileNameFont(this);
    const QFontMetricsF nameMetrics(nameFont);
    const TileDetails details = tileDetails(this, m_product, inner);
    const double contentHeight = nameMetrics.height() + p4vScaled(6) + details.height;
    // Centres the name and details as one block, since the grid may make this card taller than its
    // own content to match its row.
    double top = (height() - contentHeight) / 2;
    painter.setFont(nameFont);
    painter.setPen(theme.onSurface);
    painter.drawText(QRectF(left, top, inner, nameMetrics.height()), Qt::AlignCenter,
                     nameMetrics.elidedText(m_product.name, Qt::ElideRight, inner));
    top += nameMetrics.height() + p4vScaled(6);

    const auto drawPrice = [&](double x, double y) {
        painter.setFont(tilePriceFont(this));
        painter.setPen(theme.onSurface);
        // One pixel wider than measured, so that rounding does not clip the end of the price.
        painter.drawText(QRectF(QPointF(x, y), details.priceSize + QSizeF(1, 0)), Qt::AlignLeft | Qt::AlignVCenter,
                         details.price);
    };
    const auto drawBadge = [&](double x, double y) {
        const QRectF pill(QPointF(x, y), details.badgeSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_product.stockBackground);
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter.setFont(tileBadgeFont(this));
        painter.setPen(m_product.stockColor);
        painter.drawText(pill, Qt::AlignCenter, details.badge);
    };
    if (details.oneRow) {
        const double gap = details.badge.isEmpty() ? 0 : p4vScaled(7);
        const double rowWidth = details.priceSize.width() + gap + details.badgeSize.width();
        // Centres price, gap and pill as one group: with inner 140 and a row of 137, the price
        // starts 1.5 after the left margin. The shorter of the two is then centred in the row's
        // height.
        double x = left + (inner - rowWidth) / 2;
        drawPrice(x, top + (details.height - details.priceSize.height()) / 2);
        if (!details.badge.isEmpty())
            drawBadge(x + details.priceSize.width() + gap, top + (details.height - details.badgeSize.height()) / 2);
        return;
    }
    drawPrice(left + (inner - details.priceSize.width()) / 2, top);
    drawBadge(left + (inner - details.badgeSize.width()) / 2, top + details.priceSize.height() + p4vScaled(4));
}

void CatalogProductCard::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button while the left one is held clears the flag, so the tap is dropped.
    m_pressed = event->button() == Qt::LeftButton;
    update();
    event->accept();
}

void CatalogProductCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt keeps sending the mouse to the widget that was pressed, so a release outside the card
    // arrives here too; the rect check makes sliding off a way to cancel.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (!tapped)
        return;
    // A copy: the tap may redraw the grid that holds this card.
    const auto onTap = m_onTap;
    if (onTap)
        onTap();
}

void CatalogProductCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Copied for the same reason as in mouseReleaseEvent: the callback may redraw the grid
        // while it is still running.
        const auto onTap = m_onTap;
        if (onTap)
            onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Grid -----------------------------------------------------------------------------------------

OrderCatalogGrid::OrderCatalogGrid(Tap onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("orderCatalogGrid"));
}

// Looks only among the cards now shown: a product filtered out by the rayon or the search gives
// null, even though its hidden card still exists in m_cards.
CatalogProductCard *OrderCatalogGrid::card(std::int64_t productId) const
{
    for (CatalogProductCard *card : m_shown)
        if (card->productId() == productId)
            return card;
    return nullptr;
}

// Matches the cards to the given products, in their order. A card whose product leaves the view is
// hidden, not deleted, and its entry in m_cards serves again when the product returns.
void OrderCatalogGrid::setProducts(const QList<CatalogProduct> &products, P4VCatalogGridMetrics metrics, bool showPhotos,
                                   int decodeSize)
{
    m_products = products;
    m_metrics = metrics;
    m_showPhotos = showPhotos;
    m_decodeSize = decodeSize;
    QList<CatalogProductCard *> shown;
    shown.reserve(products.size());
    QSet<std::int64_t> seen;
    for (const CatalogProduct &product : products) {
        // A product listed twice under one id keeps one card.
        if (seen.contains(product.id))
            continue;
        seen.insert(product.id);
        // A reference into the map: an id met for the first time yields a null pointer, and the
        // assignment below stores the new card in its entry.
        CatalogProductCard *&card = m_cards[product.id];
        if (!card)
            card = new CatalogProductCard(product, showPhotos, decodeSize, {}, this);
        else
            card->setProduct(product, showPhotos, decodeSize);
        const Tap onTap = m_onTap;
        // Set again on each pass, because the callback holds its own copy of the product; an older
        // one would hand the tap an outdated price or stock.
        card->setOnTap([onTap, product] {
            if (onTap)
                onTap(product);
        });
        shown.append(card);
    }
    // Runs on the previous list, so it must come before m_shown is replaced.
    for (CatalogProductCard *card : std::as_const(m_shown))
        if (!seen.contains(card->productId()))
            card->hide();
    m_shown = shown;
    for (CatalogProductCard *card : std::as_const(m_shown))
        card->show();
    placeCards(true);
    updateGeometry();
}

// Walks the shown cards row by row and returns the total height, moving them only when apply is
// true. Measuring and placing share this one loop so that they cannot disagree. Each row takes the
// height of its tallest card and gives it to all its cards. With nothing shown, the result is just
// the two paddings.
int OrderCatalogGrid::placeCards(bool apply)
{
    const int padding = px(kP4VCatalogGridPadding);
    const int gap = px(kP4VCatalogGridGap);
    const int cardWidth = px(m_metrics.cardWidth);
    // At least one column, since a step of zero would keep the loop below from ever ending.
    const int columns = std::max(1, m_metrics.columns);
    int y = padding;
    for (qsizetype first = 0; first < m_shown.size(); first += columns) {
        const qsizetype count = std::min<qsizetype>(columns, m_shown.size() - first);
        int rowHeight = 0;
        for (qsizetype i = first; i < first + count; ++i)
            rowHeight = std::max(rowHeight, m_shown[i]->heightForWidth(cardWidth));
        int x = padding;
        for (qsizetype i = first; i < first + count; ++i) {
            if (apply)
                m_shown[i]->setGeometry(x, y, cardWidth, rowHeight);
            x += cardWidth + gap;
        }
        // The gap goes between rows, not after the last. Five cards in two columns start rows at
        // 0, 2 and 4: 2 and 4 are below 5 and add a gap, 6 is not, so three rows get two gaps.
        y += rowHeight + (first + columns < m_shown.size() ? gap : 0);
    }
    return y + padding;
}

int OrderCatalogGrid::contentHeight() const
{
    // The cast is sound because placeCards with apply false only measures and changes no card.
    return const_cast<OrderCatalogGrid *>(this)->placeCards(false);
}

QSize OrderCatalogGrid::sizeHint() const
{
    // Three columns, for example, take three card widths, two gaps and the padding on both sides.
    return {px(2 * kP4VCatalogGridPadding + m_metrics.columns * m_metrics.cardWidth
               + (m_metrics.columns - 1) * kP4VCatalogGridGap),
            contentHeight()};
}

// ---- Rayon button ---------------------------------------------------------------------------------

CatalogRayonButton::CatalogRayonButton(const CatalogRayon &rayon, bool selected, std::function<void()> onTap,
                                       QWidget *parent)
    : P4VPaintedButton(parent), m_rayon(rayon), m_selected(selected)
{
    setObjectName(QStringLiteral("catalog-rayon-") + QString::number(rayon.id));
    setText(rayon.name);
    setAccessibleName(rayon.name);
    setCheckable(false);
    setOnTap(std::move(onTap));
    auto *dot = new RayonColorDot(rayon.color, this);
    // The dot lies over the button, so it lets clicks through to it.
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    dot->move(px(10), (px(kRayonHeight) - dot->sizeHint().height()) / 2);
    dot->resize(dot->sizeHint());
    // The width depends on the label's weight, and so on m_selected. A change of selection
    // therefore comes with new buttons from the bar, not with an update of this one.
    setFixedSize(sizeHint());
}

// Used both to measure in sizeHint and to draw in paintEvent; a font changed in only one of them
// could cut the name off.
QFont CatalogRayonButton::labelFont() const
{
    return p4vFont(m_rayon.parentId == 0 ? 13 : 14, m_selected ? kP4VTitleWeight : kP4VRegularWeight, this);
}

QSize CatalogRayonButton::sizeHint() const
{
    const double text = QFontMetricsF(labelFont()).horizontalAdvance(m_rayon.name);
    // Left margin 10, 20 for the dot, a gap of 6, the name, then 14 on the right. At scale 1, a
    // name 60.3 wide gives 110.3, rounded up to 111. The same 36 before the name is used as
    // textLeft in paintEvent.
    return {int(std::ceil(px(10) + px(20) + px(6) + text + px(14))), px(kRayonHeight)};
}

void CatalogRayonButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    const double line = std::max(1.0, p4vScaled(1));
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    const double radius = p4vScaled(10);
    painter.setPen(QPen(m_selected ? theme.onSurface : theme.outline, line));
    painter.setBrush(m_selected ? theme.onSurface : (isDown() ? p4vWithOpacity(theme.onSurface, 0.08) : QColor(Qt::transparent)));
    painter.drawRoundedRect(box, radius, radius);
    const int textLeft = px(10) + px(20) + px(6);
    painter.setFont(labelFont());
    painter.setPen(m_selected ? theme.surface : theme.onSurface);
    painter.drawText(QRect(textLeft, 0, width() - textLeft - px(10), height()), Qt::AlignVCenter | Qt::AlignLeft, m_rayon.name);
}

// ---- Rayon bar ------------------------------------------------------------------------------------

CheckoutRayonBar::CheckoutRayonBar(P4VTextController *searchController, std::function<void(std::int64_t)> onSelect,
                                   QWidget *parent)
    : QWidget(parent), m_search(searchController), m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("checkoutRayonBar"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(px(8));

    m_strip = new QScrollArea(this);
    m_strip->setObjectName(QStringLiteral("rayonStrip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps its own width and scrolls when it exceeds the strip, instead of being
    // squeezed into the viewport.
    m_strip->setWidgetResizable(false);
    m_strip->setFixedHeight(px(kRayonHeight));
    m_strip->viewport()->setAutoFillBackground(false);
    m_strip->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_stripContent = new QWidget();
    m_stripContent->setAutoFillBackground(false);
    auto *buttons = new QHBoxLayout(m_stripContent);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(px(8));
    // Ties the content's size to its layout's size hint, so the scrollable width follows the
    // buttons added and removed.
    buttons->setSizeConstraint(QLayout::SetFixedSize);
    m_strip->setWidget(m_stripContent);
    m_stripContent->setAutoFillBackground(false); // the scroll area turned it on
    m_row->addWidget(m_strip, 1);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("catalogSearchField"));
    m_field->setPlaceholderText(QStringLiteral("Recherche"));
    m_field->setFont(p4vFont(13, kP4VRegularWeight, this));
    m_field->setFixedHeight(px(kRayonHeight));
    m_field->hide();
    if (m_search)
        m_search->bind(m_field);
    m_row->addWidget(m_field);

    m_toggle = new CheckoutPanelIconButton(kSearchIcon, 19, QStringLiteral("Rechercher un article"), [this] { toggleSearch(); });
    m_toggle->setObjectName(QStringLiteral("catalogSearchToggle"));
    m_row->addWidget(m_toggle);
    rebuildToggle();
}

void CheckoutRayonBar::setRayons(const QList<CatalogRayon> &rayons, std::optional<std::int64_t> selectedId)
{
    // The panel refreshes at each change of the page, so equal input must leave the buttons alone.
    // m_given lets the first call through even with no rayons and no selection, which would
    // otherwise look unchanged.
    if (m_given && rayons == m_rayons && selectedId == m_selectedId)
        return;
    m_given = true;
    m_rayons = rayons;
    m_selectedId = selectedId;
    rebuildButtons();
}

// Replaces the buttons and the back control with what p4vRayonBarModel works out from the rayons
// and the selection: which ones are offered, which is marked as selected, and which one back leads
// to, if there is one.
void CheckoutRayonBar::rebuildButtons()
{
    const P4VRayonBarModel model = p4vRayonBarModel(m_rayons, m_selectedId);
    auto *buttons = static_cast<QHBoxLayout *>(m_stripContent->layout());
    for (CatalogRayonButton *button : std::as_const(m_buttons)) {
        buttons->removeWidget(button);
        button->hide();
        // This can run inside the tap of one of these very buttons, by way of select and the
        // page's refresh, so the button must survive until its handler returns. It is hidden first
        // so that it does not show beside its replacement.
        button->deleteLater();
    }
    m_buttons.clear();
    if (m_back) {
        m_row->removeWidget(m_back);
        m_back->hide();
        m_back->deleteLater();
        m_back = nullptr;
    }
    if (model.backTo) {
        P4VCheckoutAction back;
        back.icon = kBackIcon;
        back.tooltip = QString::fromUtf16(u"Rayon précédent");
        const std::int64_t parent = *model.backTo;
        back.onPressed = [this, parent] { select(parent); };
        back.card = false;
        m_back = new CheckoutActionButton(back, true, this);
        m_back->setObjectName(QStringLiteral("catalogRayonBack"));
        m_back->setAccessibleName(QString::fromUtf16(u"Rayon précédent"));
        // Index 0 puts it before the strip and outside it, so it stays in place while the rayons
        // scroll.
        m_row->insertWidget(0, m_back);
    }
    for (const CatalogRayon &rayon : model.offered) {
        const bool selected = model.selected && model.selected->id == rayon.id;
        const std::int64_t id = rayon.id;
        auto *button = new CatalogRayonButton(rayon, selected, [this, id] { select(id); }, m_stripContent);
        buttons->addWidget(button);
        m_buttons.append(button);
    }
    // Sizes the content now instead of at the layout's next activation.
    m_stripContent->adjustSize();
}

// Common path of the rayon buttons and the back control. The search is emptied first, so a
// leftover query does not follow the user into the new rayon. The bar must still exist after the
// callback, because the strip is scrolled afterwards.
void CheckoutRayonBar::select(std::int64_t rayonId)
{
    if (m_search)
        m_search->setText(QString());
    const auto onSelect = m_onSelect;
    if (onSelect)
        onSelect(rayonId);
    // Comes after the callback, which may have rebuilt the buttons: the new set is then shown from
    // its start.
    m_strip->horizontalScrollBar()->setValue(0);
}

void CheckoutRayonBar::toggleSearch()
{
    m_searchOpen = !m_searchOpen;
    rebuildToggle();
    if (m_searchOpen) {
        placeField();
        m_field->show();
        m_field->setFocus(Qt::OtherFocusReason);
    } else {
        // Closing also empties the query; otherwise the grid would stay filtered by text that is
        // no longer visible.
        m_field->hide();
        if (m_search)
            m_search->setText(QString());
    }
}

void CheckoutRayonBar::rebuildToggle()
{
    const QString tip = m_searchOpen ? QStringLiteral("Fermer la recherche") : QStringLiteral("Rechercher un article");
    m_toggle->setToolTip(tip);
    m_toggle->setAccessibleName(tip);
}

void CheckoutRayonBar::placeField()
{
    // The field takes 42 % of the bar up to 145 logical units: a bar of 300 gives 126, one of 400
    // would give 168 and is held to 145.
    const double width = std::min(0.42 * p4vLogical(this->width()), 145.0);
    m_field->setFixedWidth(px(std::max(0.0, width)));
}

void CheckoutRayonBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeField();
}

// ---- Panel ----------------------------------------------------------------------------------------

OrderCataloguePanel::OrderCataloguePanel(OrderLayoutLabPage &page, QWidget *parent) : P4VCard(nullptr, parent), m_page(page)
{
    setObjectName(QStringLiteral("orderCataloguePanel"));
    // The callbacks below hold this guarded pointer, so a tap does nothing once the page is gone.
    // refresh and placeGrid use the plain reference m_page instead, and need the page alive.
    QPointer<OrderLayoutLabPage> guard(&page);
    auto *header = new CheckoutPanelHeader();
    m_bar = new CheckoutRayonBar(page.searchController(), [guard](std::int64_t rayonId) {
        if (guard)
            guard->setSelectedRayonId(rayonId);
    });
    header->row()->addWidget(m_bar);
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    contentLayout()->addWidget(header);

    m_scroll = new QScrollArea();
    m_scroll->setObjectName(QStringLiteral("catalogGridScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // placeGrid sets the grid's size itself; a resizable widget would have it overridden by the
    // scroll area.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_grid = new OrderCatalogGrid([guard](const CatalogProduct &product) {
        if (guard)
            p4vOnTapProduct(guard, product);
    });
    m_scroll->setWidget(m_grid);
    m_grid->setAutoFillBackground(false); // the scroll area turned it on
    contentLayout()->addWidget(m_scroll, 1);
    // Room the grid's height limit leaves goes under it.
    contentLayout()->addStretch(0);

    m_preloader = new CatalogImagePreloader(this);
    connect(&page, &OrderLayoutLabPage::stateChanged, this, &OrderCataloguePanel::refresh);
    // Kept last: refresh uses the bar, the scroll area, the grid and the preloader, which must all
    // exist by then.
    refresh();
}

void OrderCataloguePanel::refresh()
{
    const Order &order = m_page.order();
    const std::optional<std::int64_t> active = p4vActiveRayonId(order.catalogRayons, m_page.selectedRayonId());
    // Compared before m_activeRayon is overwritten. The first refresh counts as a change; later
    // ones return the grid to the top only for another rayon, so a stock update leaves the scroll
    // position as it was.
    const bool rayonChanged = !m_refreshed || active != m_activeRayon;
    m_refreshed = true;
    m_activeRayon = active;
    m_bar->setRayons(order.catalogRayons, active);
    // Reads m_activeRayon, set just above, and gives the grid the decode size that the preloader
    // is handed at the end of this method.
    placeGrid();
    if (rayonChanged)
        m_scroll->verticalScrollBar()->setValue(0);

    // Every photo of the catalogue, not only the visible ones.
    QStringList urls;
    if (p4vShowCatalogProductImages(order)) {
        urls.reserve(order.catalogProducts.size());
        for (const CatalogProduct &product : order.catalogProducts)
            urls.append(product.imageUrl);
    }
    // With photos turned off the list is empty, which makes the preloader drop what it still had
    // waiting.
    m_preloader->setImages(m_grid->decodeSize(), urls);
}

// Lays the grid out for the panel's current width: column metrics first, then the photo size that
// follows from the card width, then the products that pass the rayon and the search. It reads the
// page's state afresh, so both refresh and resizeEvent can call it.
void OrderCataloguePanel::placeGrid()
{
    const Order &order = m_page.order();
    // Before the first layout the width may still be 0; the size hint then stands in, so the
    // metrics are not worked out from nothing.
    const double width = p4vLogical(this->width() > 0 ? this->width() : sizeHint().width());
    const P4VCatalogGridMetrics metrics = p4vOrderCatalogGridMetrics(width - 2 * kP4VCatalogGridPadding);
    const int decodeSize = p4vArticlePhotoDecodeSize(this, metrics.cardWidth);
    const QList<CatalogProduct> visible = p4vVisibleProducts(order.catalogProducts, m_page.searchQuery(), m_activeRayon);
    m_grid->setProducts(visible, metrics, p4vShowCatalogProductImages(order), decodeSize);
    const int viewport = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : this->width();
    // Must follow setProducts, since both sizes come from the cards and metrics it has just
    // stored. The grid is at least as wide as the viewport, and its full height is what the scroll
    // area scrolls over.
    m_grid->setFixedSize(std::max(viewport, m_grid->sizeHint().width()), m_grid->contentHeight());

    const bool phone = p4vIsPhone(this);
    std::optional<double> panelHeight;
    // On phones the panel's height itself comes from the content, through heightForWidth, so it is
    // not passed on as a limit.
    if (!phone && height() > 0)
        panelHeight = p4vLogical(height());
    const std::optional<double> limit = p4vCatalogGridMaxHeight(phone, panelHeight);
    // QWIDGETSIZE_MAX is Qt's value for no maximum, so a limit set by an earlier pass is lifted.
    m_scroll->setMaximumHeight(limit ? px(*limit) : QWIDGETSIZE_MAX);
}

// Uses the grid as placeGrid last laid it out. At scale 1 in a window 1000 high, a grid of 700
// gives 765 with the header and is held to 500; a grid of 200 gives 265; one of 40 gives 105,
// raised to 160.
int OrderCataloguePanel::heightForWidth(int width) const
{
    // Phones: the card at its content's height, held to half the window.
    const int header = px(kHeaderReserve);
    const int content = header + m_grid->contentHeight();
    const QWidget *top = window();
    // When the panel is itself the window there is nothing to take half of, so the content's
    // height stands as its own limit.
    const int half = top && top != this ? top->height() / 2 : content;
    return std::max(px(160), std::min(content, half));
}

QSize OrderCataloguePanel::sizeHint() const
{
    return {px(520), px(480)};
}

void OrderCataloguePanel::resizeEvent(QResizeEvent *event)
{
    P4VCard::resizeEvent(event);
    // A new width can change the number of columns and the card width, and a new height the grid's
    // limit. Only the layout is redone here, so the scroll position is not reset to the top.
    placeGrid();
}
