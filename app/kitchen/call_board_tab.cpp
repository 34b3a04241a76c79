/*
 * Draws the call board page as two cards, orders in preparation and orders ready, from one set of
 * inputs. When the inputs change, or the page passes between phone and wide layout, rebuild()
 * throws the body away and makes new widgets; rows are not updated in place. The tap callback goes
 * down from the page through card and list to each row, and a click hands the row's order back
 * through it. On a wide page a list with orders can't make its rows until it has a height, so its
 * first build happens in resizeEvent(), which later repeats it only when the number of rows per
 * column changes.
 */
#include "kitchen/call_board_tab.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/cards.h"
#include "core/display_scale.h"
#include "core/page_title.h"
#include "core/plain_label.h"
#include "core/readers.h"
#include "core/theme.h"
#include "kitchen/call_board_rules.h"
#include "kitchen/kitchen_page_states.h"
#include "orders/order_source_visual.h"

namespace {

// These lengths are unscaled; each use passes them through p4vScaled() or p4vScaledPx(), and a new
// use must do the same.
constexpr double kRowPadH = 10;
constexpr double kRowPadV = 10;
constexpr double kRowGap = 14; // with the row's own height, one row takes 98 px of a column
constexpr double kColumnGap = 12;
constexpr QRgb kBandInk = 0xFF06070B;

// Falls back to the main text colour when the theme sets no valid variant, so secondary text
// doesn't end up with an invalid colour.
QColor mutedText()
{
    const P4VTheme &theme = p4vTheme();
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

// The section's coloured band with its title, rounded like the card's top.
class CallBoardBand : public QWidget {
public:
    CallBoardBand(const QString &title, const QColor &color, const QColor &titleColor, QWidget *parent = nullptr)
        : QWidget(parent), m_color(color)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(p4vScaledMargins(14, 10, 14, 10));
        P4VTextStyle style;
        style.size = 25;
        style.weight = kP4VRegularWeight;
        style.color = titleColor;
        auto *label = new PageTitle(title, style, this);
        label->setMaxLines(1);
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = p4vScaled(12);
        QPainterPath band;
        band.addRoundedRect(QRectF(rect()), radius, radius);
        // Square bottom corners: the rows follow right under the band. A union: the two shapes'
        // overlap is filled, not cut out as an even-odd fill would.
        QPainterPath bottom;
        // In a band 50 px high this rectangle covers y 25 to 50, so only the top corners stay
        // round.
        bottom.addRect(QRectF(0, height() / 2.0, width(), height() / 2.0));
        painter.fillPath(band.united(bottom), m_color);
    }

private:
    QColor m_color;
};

} // namespace

// ---- Row ----------------------------------------------------------------------------------------

CallBoardOrderRow::CallBoardOrderRow(const P4VCallBoardOrder &order, bool busy, bool phone, CallBoardTap onTap,
                                     QWidget *parent)
    : QAbstractButton(parent),
      m_order(order),
      m_number(kitchen::callBoardNumber(order)),
      m_source(kitchen::callBoardSourceLabel(order)),
      m_busy(busy),
      m_phone(phone)
{
    setObjectName(QStringLiteral("callBoardRow"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_number);
    P4VSourceVisualOptions options;
    options.fit = P4VImageFit::cover;
    options.imageBackground = true;
    options.preferServiceMode = true;
    // Only status 2 gets the green border; every other value is drawn orange, as an order still in
    // preparation.
    options.imageBorder = P4VTileBorder{order.statusPreparation == 2 ? p4vSuccessGreen() : p4vWarningOrange(), 2};
    m_tile = orderSourceVisual(this, kitchen::callBoardFallbackLogoAsset(order), p4vNormalizeImageUrl(order.logoUrl),
                               order.mode, order.type, phone ? 27.4 : 42.2, options);
    // Without this the tile would take the presses made on it and the row would not be clicked
    // there.
    m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The busy flag is fixed for the life of the row: a change in busyIds reaches the screen
    // through new rows. The opacity effect covers the row and its child tile together.
    if (busy) {
        setEnabled(false);
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.55);
        setGraphicsEffect(dim);
    }
    // An empty std::function would throw when called, hence the test on onTap. With the row as
    // context object, the connection ends with the row.
    connect(this, &QAbstractButton::clicked, this, [this, onTap] {
        if (onTap && !m_busy)
            onTap(m_order);
    });
}

// The row is as high as the taller of its tile and its two text lines, plus the padding. With
// fonts of 41 and 19 px at scale 1, the wide text takes 41 + 1 + 19 × 1.15 = 63.85; adding 2 × 10
// gives 83.85, rounded up to 84. The row gap of 14 then makes the 98 px noted at kRowGap, so a
// change to any of these numbers moves that figure too.
QSize CallBoardOrderRow::sizeHint() const
{
    const QFont number = p4vFont(m_phone ? 26 : 41, 400, this);
    const QFont source = p4vFont(m_phone ? 12 : 19, 400, this);
    // The line factors and the gap are repeated in paintEvent() and must change together.
    // pixelSize() is -1 for a font sized in points, so this relies on p4vFont() setting a pixel
    // size.
    const double text = number.pixelSize() * (m_phone ? 0.94 : 1.0) + (m_phone ? 0 : p4vScaled(1))
        + source.pixelSize() * (m_phone ? 0.95 : 1.15);
    const double height = std::max<double>(m_tile->sizeHint().height(), text) + 2 * p4vScaled(kRowPadV);
    return {p4vScaledPx(200), int(std::ceil(height))};
}

// Only the width may shrink, because paintEvent() elides both texts; the height keeps the two
// lines whole.
QSize CallBoardOrderRow::minimumSizeHint() const
{
    return {p4vScaledPx(80), sizeHint().height()};
}

// The row has no layout, so the tile is placed by hand, centred vertically. paintEvent() reads
// this geometry to know where the text starts.
void CallBoardOrderRow::resizeEvent(QResizeEvent *)
{
    const QSize tile = m_tile->sizeHint();
    m_tile->setGeometry(p4vScaledPx(kRowPadH), (height() - tile.height()) / 2, tile.width(), tile.height());
}

void CallBoardOrderRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pressed row is usually also under the mouse, so the press decides the strength of the wash
    // and hover only gets the weaker one.
    if (isDown() || underMouse()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), p4vScaled(10), p4vScaled(10));
        painter.fillPath(shape, p4vWithOpacity(p4vTheme().onSurface, isDown() ? 0.10 : 0.04));
    }
    const QFont number = p4vFont(m_phone ? 26 : 41, 400, this);
    const QFont source = p4vFont(m_phone ? 12 : 19, 400, this);
    const double numberHeight = number.pixelSize() * (m_phone ? 0.94 : 1.0);
    const double sourceHeight = source.pixelSize() * (m_phone ? 0.95 : 1.15);
    const double gap = m_phone ? 0 : p4vScaled(1);
    // QRect::right() is the last pixel inside, one less than the true edge. A tile at x 10 and 42
    // px wide has right() 51, so at scale 1 the text starts at 51 + 1 + 8 = 60.
    const double left = m_tile->geometry().right() + 1 + p4vScaled(8);
    // A row narrower than its tile and paddings would give a negative width; it is held at 0 for
    // the elision and the text rectangles.
    const double width = std::max(0.0, this->width() - left - p4vScaled(kRowPadH));
    const double top = (height() - numberHeight - gap - sourceHeight) / 2;
    painter.setFont(number);
    painter.setPen(p4vTheme().onSurface);
    painter.drawText(QRectF(left, top, width, numberHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(number).elidedText(m_number, Qt::ElideRight, width));
    painter.setFont(source);
    painter.setPen(mutedText());
    painter.drawText(QRectF(left, top + numberHeight + gap, width, sourceHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(source).elidedText(m_source, Qt::ElideRight, width));
}

// ---- Row list -----------------------------------------------------------------------------------

CallBoardOrderList::CallBoardOrderList(QList<P4VCallBoardOrder> orders, QString emptyText, bool phone, bool fill,
                                       QSet<std::int64_t> busyIds, CallBoardTap onTap, QWidget *parent)
    : QWidget(parent),
      m_orders(std::move(orders)),
      m_emptyText(std::move(emptyText)),
      m_phone(phone),
      m_fill(fill),
      m_busyIds(std::move(busyIds)),
      m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("callBoardList"));
    // A phone list or an empty one needs no height and is built at once. A filling list with
    // orders waits for resizeEvent(), since its split into columns depends on the height.
    if (!m_fill || m_orders.isEmpty())
        build(std::nullopt);
}

// Before the first build there is no content to ask, so the hint is the height of one row with its
// gap.
QSize CallBoardOrderList::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QSize(p4vScaledPx(200), p4vScaledPx(98));
}

QSize CallBoardOrderList::minimumSizeHint() const
{
    // The zero height lets the layout make a filling list shorter than the rows it now holds. With
    // the content's minimum here, the list could not shrink and so would not be split again for a
    // lower window.
    if (m_fill)
        return {p4vScaledPx(80), 0};
    return m_content ? m_content->minimumSizeHint() : QSize();
}

void CallBoardOrderList::resizeEvent(QResizeEvent *)
{
    if (m_fill && !m_orders.isEmpty()) {
        // This must be the same calculation, on the same p4vLogical() height, as in build(). If
        // they differed, the stored count would not match and each resize would make all rows
        // again.
        const int rows = kitchen::callBoardRowsPerColumn(p4vLogical(height()), int(m_orders.size()));
        if (rows != m_rowsPerColumn || !m_content)
            build(p4vLogical(height()));
    }
    // The content is in no layout, so it follows the list's size only through this call.
    if (m_content)
        m_content->setGeometry(rect());
}

void CallBoardOrderList::build(std::optional<double> height)
{
    // Deleting the content deletes its rows with it, so m_rows is cleared right after to keep
    // rows() from returning dead pointers.
    delete m_content;
    m_rows.clear();
    m_content = new QWidget(this);
    const int padH = p4vScaledPx(kRowPadH);
    if (m_orders.isEmpty()) {
        auto *column = new QVBoxLayout(m_content);
        column->setContentsMargins(padH, 0, padH, p4vScaledPx(12));
        column->setSpacing(p4vScaledPx(10));
        auto *rule = new QFrame(m_content);
        rule->setFixedHeight(1);
        rule->setAutoFillBackground(true);
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, p4vTheme().outline);
        rule->setPalette(palette);
        column->addWidget(rule);
        QLabel *empty = p4vPlainLabel(m_emptyText, 13, 400, mutedText(), m_content);
        empty->setObjectName(QStringLiteral("callBoardEmpty"));
        column->addWidget(empty);
        column->addStretch();
        m_content->setGeometry(rect());
        // A child made after its parent is already visible stays hidden until it is shown
        // explicitly.
        m_content->show();
        // The size hint comes from the content just replaced, so the surrounding layout has to be
        // told to ask again.
        updateGeometry();
        return;
    }
    const auto makeRow = [&](const P4VCallBoardOrder &order) {
        auto *row = new CallBoardOrderRow(order, m_busyIds.contains(order.id), m_phone, m_onTap);
        m_rows << row;
        return row;
    };
    auto *line = new QHBoxLayout(m_content);
    line->setContentsMargins(0, p4vScaledPx(4), 0, 0);
    line->setSpacing(p4vScaledPx(kColumnGap));
    if (m_phone) {
        auto *column = new QVBoxLayout();
        column->setSpacing(p4vScaledPx(4));
        for (const P4VCallBoardOrder &order : std::as_const(m_orders))
            column->addWidget(makeRow(order));
        column->addStretch();
        // The rows were added to a layout that had no widget yet; attaching it here is what makes
        // m_content their parent.
        line->addLayout(column);
        m_rowsPerColumn = int(m_orders.size());
    } else {
        // Only two columns are made, so every order gets a row only if this count is at least half
        // the orders, rounded up: 9 orders need 5.
        m_rowsPerColumn = kitchen::callBoardRowsPerColumn(height, int(m_orders.size()));
        for (int part = 0; part < 2; ++part) {
            auto *column = new QVBoxLayout();
            column->setSpacing(p4vScaledPx(kRowGap));
            const int from = part * m_rowsPerColumn;
            // With 7 orders and 4 rows per column, the first part takes indexes 0 to 3 and the
            // second 4 to 6. With 3 orders the second part runs from 4 to 3 and adds nothing, but
            // its empty column still keeps half the width.
            const int to = std::min<int>(int(m_orders.size()), from + m_rowsPerColumn);
            for (int i = from; i < to; ++i)
                column->addWidget(makeRow(m_orders[i]));
            column->addStretch();
            line->addLayout(column, 1);
        }
    }
    m_content->setGeometry(rect());
    m_content->show();
    updateGeometry();
}

// ---- Section card -------------------------------------------------------------------------------

CallBoardSectionCard::CallBoardSectionCard(const QString &title, const QColor &band, const QColor &titleColor,
                                           QList<P4VCallBoardOrder> orders, const QString &emptyText, bool fill,
                                           bool phone, CallBoardTap onTap, QSet<std::int64_t> busyIds, QWidget *parent)
    : QWidget(parent), m_title(title), m_band(band)
{
    setObjectName(QStringLiteral("callBoardSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, p4vScaledPx(8));
    column->setSpacing(p4vScaledPx(8));
    column->addWidget(new CallBoardBand(title, band, titleColor, body));
    m_list = new CallBoardOrderList(std::move(orders), emptyText, phone, fill, std::move(busyIds), std::move(onTap), body);
    // The stretch gives a filling list all the height left under the band, which it then turns
    // into rows per column. Otherwise the list keeps its natural height.
    column->addWidget(m_list, fill ? 1 : 0);
    auto *card = new P4VCard(body, this);
    outer->addWidget(card);
    setSizePolicy(QSizePolicy::Expanding, fill ? QSizePolicy::Expanding : QSizePolicy::Preferred);
}

// ---- Page ---------------------------------------------------------------------------------------

CallBoardTab::CallBoardTab(CallBoardTabInputs inputs, std::function<void()> onRetry, CallBoardTap onTap, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_onRetry(std::move(onRetry)), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("callBoardTab"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void CallBoardTab::setInputs(CallBoardTabInputs inputs)
{
    // A refresh that brought the same board draws nothing again.
    if (inputs.board == m_inputs.board && inputs.loading == m_inputs.loading && inputs.error == m_inputs.error
        && inputs.busyIds == m_inputs.busyIds)
        return;
    m_inputs = std::move(inputs);
    rebuild();
}

// Rows in preparation come first, then the ready ones. The result is empty while the loading or
// error body shows, and lacks the rows of a filling list that has had no resize yet.
QList<CallBoardOrderRow *> CallBoardTab::rows() const
{
    QList<CallBoardOrderRow *> all;
    for (CallBoardSectionCard *card : m_cards)
        all << card->list()->rows();
    return all;
}

void CallBoardTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Within one layout kind the lists adapt by themselves; only a switch between phone and wide
    // needs another body.
    if (m_builtPhone && *m_builtPhone != p4vIsPhone(this))
        rebuild();
}

void CallBoardTab::rebuild()
{
    // The old body may hold the row whose click led here through the tap callback, so it is
    // deleted later, not under its own signal. Until then it is still a child of the page, hence
    // the hide().
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    // The cards belong to the old body; their pointers must be dropped even when no new cards
    // follow.
    m_cards.clear();
    const bool phone = p4vIsPhone(this);
    m_builtPhone = phone;
    const P4VCallBoardResult &board = m_inputs.board;
    // Loading and error bodies replace the cards only when there is no order at all, so a failed
    // refresh leaves the known orders on screen. Empty, loaded and without error shows both cards
    // with their empty texts.
    const bool empty = board.prepa.isEmpty() && board.ready.isEmpty();
    if (empty && m_inputs.loading) {
        m_body = kitchenLoadingBody(QStringLiteral("callBoardLoading"));
    } else if (empty && !p4vTrim(m_inputs.error).isEmpty()) {
        m_body = kitchenRetryBody(m_inputs.error, QStringLiteral("callBoardError"), m_onRetry);
    } else {
        const QColor ink = QColor::fromRgba(kBandInk);
        auto *first = new CallBoardSectionCard(QString::fromUtf16(u"Commandes en préparation"), p4vWarningOrange(), ink,
                                               board.prepa, QString::fromUtf16(u"Aucune commande en préparation"),
                                               !phone, phone, m_onTap, m_inputs.busyIds);
        auto *second = new CallBoardSectionCard(QString::fromUtf16(u"Commandes prêtes"), p4vSuccessGreen(), ink,
                                                board.ready, QString::fromUtf16(u"Aucune commande prête"), !phone,
                                                phone, m_onTap, m_inputs.busyIds);
        m_cards = {first, second};
        // On a phone the cards keep their natural height, one above the other, and the page
        // scrolls. On a wide page they share the width equally and fill the height.
        if (phone) {
            QScrollArea *scroll = p4vTransparentScrollArea();
            auto *content = new QWidget();
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(p4vScaledPx(10));
            column->addWidget(first);
            column->addWidget(second);
            column->addStretch();
            scroll->setWidget(content);
            m_body = scroll;
        } else {
            auto *row = new QWidget();
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(p4vScaledPx(10));
            line->addWidget(first, 1);
            line->addWidget(second, 1);
            m_body = row;
        }
    }
    m_layout->addWidget(m_body);
}
