/*
 * Supplies the pieces a card is put together from: the card's tinted surface, its header, a note
 * box and the row of an order line. The three building functions return a new widget without a
 * parent, which the caller has to place in a layout, and read their context widget only to choose
 * phone sizes. The small private widgets get their data once and paint from it, except for the
 * clock, a label whose text the caller can change later. Object names start with the caller's
 * prefix, so a widget can be found by name in the finished tree.
 */
#include "kitchen/prep_card_parts.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/kit_paint.h"
#include "core/plain_label.h"
#include "core/spinner_phase.h"
#include "core/theme.h"
#include "orders/order_source_visual.h"

namespace {

constexpr double kFrameWidth = 1.5;
constexpr double kCardRadius = 12;
constexpr char32_t kNoteIcon = 57345;
constexpr char32_t kCustomerCountIcon = 57380;

// A label drawn on one line, cut with an ellipsis, that never asks for its text's width.
class ElidedLabel : public QWidget {
public:
    ElidedLabel(const QString &text, QFont font, const QColor &color, QWidget *parent = nullptr)
        : QWidget(parent), m_text(text), m_font(std::move(font)), m_color(color)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Rounded up to whole pixels so the letters' lower parts aren't cut.
        setFixedHeight(int(std::ceil(QFontMetricsF(m_font).height())));
        // Holds the whole text even when the painted one is shortened.
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(m_font);
        painter.setPen(m_color);
        // The text is cut while painting, so it follows each change of width without any stored
        // state.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
};

// The reference in bold, then " | " and the customer on the same line, cut with an ellipsis.
class ReferenceLine : public QWidget {
public:
    ReferenceLine(const QString &reference, const QString &customer, QWidget *parent = nullptr)
        : QWidget(parent), m_reference(reference), m_customer(customer)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Measured with the bold font, the larger of the two on this line, so the customer's
        // smaller text fits as well.
        setFixedHeight(int(std::ceil(QFontMetricsF(p4vFont(16, 700, this)).height())));
        setAccessibleName(customer.isEmpty() ? reference : reference + QStringLiteral(" | ") + customer);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(prepTextColor());
        const QFont bold = p4vFont(16, 700, this);
        const QFontMetricsF boldMetrics(bold);
        painter.setFont(bold);
        const QString reference = boldMetrics.elidedText(m_reference, Qt::ElideRight, width());
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, reference);
        // Without a customer the separator is left out too.
        if (m_customer.isEmpty())
            return;
        const double left = boldMetrics.horizontalAdvance(reference);
        const QFont regular = p4vFont(15, 400, this);
        painter.setFont(regular);
        // Never negative, even when the reference fills the whole line. The separator is shortened
        // together with the name, as one text.
        const double room = std::max(0.0, width() - left);
        painter.drawText(QRectF(left, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(regular).elidedText(QStringLiteral(" | ") + m_customer, Qt::ElideRight, room));
    }

private:
    QString m_reference;
    QString m_customer;
};

// The live clock: bold white text on the card colour, at least 64 wide.
class ClockPill : public QLabel {
public:
    ClockPill(const QString &text, const QColor &color, QWidget *parent = nullptr) : QLabel(text, parent), m_color(color)
    {
        // Keeps QLabel from reading the text as markup.
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setFont(p4vFont(16, 700, this));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        setPalette(palette);
        // A shorter text doesn't narrow the pill, so the header's other parts don't shift as the
        // clock changes.
        setMinimumWidth(p4vScaledPx(64));
        setContentsMargins(p4vScaledMargins(8, 5, 8, 5));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // This painter has to end before QLabel paints, because a widget can have only one
            // active painter at a time; the enclosing block closes it. The text then lands on top
            // of the pill.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_color);
            painter.drawRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_color;
};

// A rounded box of one colour.
class FilledBox : public QWidget {
public:
    explicit FilledBox(const QColor &fill, QWidget *parent = nullptr) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
    }

private:
    QColor m_fill;
};

// A small turning spinner in the quantity box of a line whose toggle runs.
class LineSpinner : public QWidget {
public:
    explicit LineSpinner(QWidget *parent = nullptr) : QWidget(parent), m_phase(new P4VSpinnerPhase(this, 1400, true))
    {
        setFixedSize(p4vScaledSize(18, 18));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        p4vPaintSpinner(painter, QRectF(rect()).adjusted(1, 1, -1, -1), prepTextColor(), p4vScaled(2), m_phase->value());
    }

private:
    P4VSpinnerPhase *m_phase;
};

// A line row: taps toggle its prepared state while it takes them.
class LineRow : public QWidget {
public:
    LineRow(bool tappable, std::function<void()> onTap) : m_tappable(tappable), m_onTap(std::move(onTap))
    {
        if (m_tappable)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only the left button starts a tap, and only on a row that takes taps.
        m_pressed = m_tappable && event->button() == Qt::LeftButton;
        // Accepted even when the row takes no taps, so that the press doesn't travel on to the
        // widgets behind it.
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap is a press that began on this row and ends inside it; sliding off cancels it.
        const bool tap = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        if (tap && m_onTap) {
            // The callback could rebuild the card and remove this row while it runs. The local
            // copy keeps the closure alive, and no member is used afterwards.
            const auto onTap = m_onTap;
            onTap();
        }
    }

private:
    bool m_tappable;
    bool m_pressed = false;
    std::function<void()> m_onTap;
};

void strikeOut(QLabel *label, bool struck)
{
    // Works on a copy of the label's font, so its size and weight stay as they were.
    QFont font = label->font();
    font.setStrikeOut(struck);
    label->setFont(font);
}

} // namespace

// ---- Card ----------------------------------------------------------------------------------------

PrepToneCard::PrepToneCard(QWidget *parent) : P4VCard(nullptr, parent)
{
    setRadius(kCardRadius);
}

void PrepToneCard::setTone(const QColor &color, const QColor &tint)
{
    m_color = color;
    m_tint = tint;
    update();
}

// The header must lie inside this card by the time it paints, since paintEvent() maps its position
// to the card's. It has to be given again whenever the content is replaced.
void PrepToneCard::setHeader(QWidget *header)
{
    m_header = header;
    update();
}

void PrepToneCard::replaceContent(QWidget *content)
{
    // The old content goes at once: it must neither show nor count in the card's height.
    if (QWidget *old = child())
        old->hide();
    setChild(content);
    // Qt doesn't show a child by itself when it joins a parent that is already visible.
    content->show();
    // Tells the parent that the height may have changed; in a PrepGrid this leads to a new
    // measuring of the rows.
    updateGeometry();
    update();
}

void PrepToneCard::paintEvent(QPaintEvent *event)
{
    // The base card comes first, then the tint, then the frame over both. The child widgets are
    // drawn by Qt after all of this, so the header's texts stand on the tint.
    P4VCard::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = cardRect();
    const double radius = p4vScaled(kCardRadius);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    if (m_header) {
        painter.save();
        // The clip rounds the tint's upper corners like the card's. It is undone before the frame
        // is stroked.
        painter.setClipPath(shape);
        const QRect header(m_header->mapTo(this, QPoint(0, 0)), m_header->size());
        // The band starts at the card's top edge and spans its full width, whatever the header's
        // own place. QRect::bottom() is the last row inside, hence the + 1: a header at y = 2 and
        // 60 high has its bottom at 61, and the band ends at 62.
        painter.fillRect(QRectF(box.left(), box.top(), box.width(), header.bottom() + 1 - box.top()), m_tint);
        painter.restore();
    }
    // Half the pen's width inwards, so the frame's outer edge meets the card's edge.
    const double inset = p4vScaled(kFrameWidth) / 2;
    QPainterPath frame;
    frame.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.strokePath(frame, QPen(m_color, p4vScaled(kFrameWidth)));
}

QColor prepTextColor()
{
    return p4vTheme().onSurface;
}

QColor prepMutedColor()
{
    const P4VTheme &theme = p4vTheme();
    // A theme that leaves the muted colour unset falls back to the normal text colour.
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

// ---- Header --------------------------------------------------------------------------------------

QWidget *prepCardHeader(const PrepHeaderLook &look, const QString &prefix, QLabel **clock, const QWidget *context)
{
    auto *header = new QWidget();
    header->setObjectName(prefix + QStringLiteral("Header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(p4vScaledMargins(10));
    row->setSpacing(p4vScaledPx(8));
    P4VSourceVisualOptions tile;
    tile.preferServiceMode = true;
    tile.imageBackground = true;
    tile.imagePadding = 2.72;
    // The new header has no parent yet, so the caller's widget is asked whether this is a phone.
    const double size = p4vIsPhone(context) ? 31.28 : 37.4;
    row->addWidget(orderSourceVisual(header, look.logoAsset, look.logoUrl, look.mode, look.type, size, tile), 0,
                   Qt::AlignVCenter);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(p4vScaledPx(1));
    titles->addWidget(new ReferenceLine(look.reference, look.customerText, header));
    titles->addWidget(new ElidedLabel(look.modeLabel, p4vFont(13, 400, header), prepMutedColor(), header));
    // The titles take all the spare width. Both ignore the width of their own text, so a long
    // customer name is cut instead of pushing the count and the clock out.
    row->addLayout(titles, 1);
    // Tests whether a count is there, so a count of 0 is shown too.
    if (look.customerCount) {
        auto *count = new QHBoxLayout();
        count->setSpacing(p4vScaledPx(2));
        QLabel *number = p4vPlainLabel(QString::number(*look.customerCount), 14, 600, prepTextColor(), header);
        number->setObjectName(prefix + QStringLiteral("CustomerCount"));
        count->addWidget(number);
        count->addWidget(new P4VIcon(p4vOutlineIcon(kCustomerCountIcon), 16, prepTextColor(), header));
        row->addLayout(count);
    }
    auto *pill = new ClockPill(look.clock, look.color, header);
    pill->setObjectName(prefix + QStringLiteral("Clock"));
    row->addWidget(pill, 0, Qt::AlignVCenter);
    // Callers that never change the clock can pass null. The pointer is good only as long as the
    // header lives, so it must be dropped or replaced together with it.
    if (clock)
        *clock = pill;
    return header;
}

// ---- Lines and notes -----------------------------------------------------------------------------

QWidget *prepNoteBox(const QString &note, const QColor &color, const QColor &background, const QString &name)
{
    auto *box = new FilledBox(background);
    box->setObjectName(name);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(p4vScaledMargins(8, 6, 8, 6));
    row->setSpacing(p4vScaledPx(6));
    // Held at the top, so the icon stays beside the first line when the note wraps.
    row->addWidget(new P4VIcon(p4vOutlineIcon(kNoteIcon), 18, color), 0, Qt::AlignTop);
    QLabel *text = p4vPlainLabel(note, 14, 500, color);
    // Wrapping makes the height depend on the width, which is why a card has to be measured at its
    // final cell width.
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return box;
}

QWidget *prepLineRow(const kitchen::LineLook &line, const QColor &color, const QColor &background, std::function<void()> onTap,
                     const QString &prefix, const QWidget *context)
{
    // A row that takes no taps doesn't even receive the callback, whatever the caller passed.
    auto *row = new LineRow(line.tappable, line.tappable ? std::move(onTap) : std::function<void()>());
    row->setObjectName(prefix + QStringLiteral("Line"));
    row->setProperty("lineId", QVariant::fromValue<qlonglong>(line.lineId));
    row->setAccessibleName(line.name);
    auto *layout = new QHBoxLayout(row);
    // A marked line sits in a pulsing box, and the margin leaves a border of that box visible
    // around its content.
    layout->setContentsMargins(p4vScaledMargins(line.mark ? 4 : 0));
    layout->setSpacing(p4vScaledPx(10));

    auto *quantity = new FilledBox(p4vTheme().background, row);
    // A fixed box keeps the names of all lines starting at the same place, whether it holds an
    // icon, a spinner or a number.
    quantity->setFixedSize(p4vIsPhone(context) ? p4vScaledSize(54, 48) : p4vScaledSize(56, 50));
    auto *quantityLayout = new QVBoxLayout(quantity);
    quantityLayout->setContentsMargins(0, 0, 0, 0);
    // The order decides what shows when several apply: a change mark wins over the spinner, and
    // the spinner over the number.
    if (line.mark) {
        auto *icon = new P4VIcon(p4vOutlineIcon(line.mark), 26, prepTextColor(), quantity);
        icon->setSemanticLabel(line.markLabel);
        quantityLayout->addWidget(icon, 0, Qt::AlignCenter);
    } else if (line.busy) {
        quantityLayout->addWidget(new LineSpinner(quantity), 0, Qt::AlignCenter);
    } else {
        // From 10 upwards the digits shrink so that two fit in the box: 9 is drawn at 32, 10 at
        // 24.
        QLabel *number = p4vPlainLabel(QString::number(line.quantity), line.quantity > 9 ? 24 : 32, 600, prepTextColor(), quantity);
        number->setObjectName(prefix + QStringLiteral("Quantity"));
        number->setAlignment(Qt::AlignCenter);
        strikeOut(number, line.prepared);
        quantityLayout->addWidget(number, 0, Qt::AlignCenter);
    }
    layout->addWidget(quantity, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(p4vScaledPx(2));
    QLabel *name = p4vPlainLabel(line.name, 16, 600, prepTextColor(), row);
    name->setWordWrap(true);
    strikeOut(name, line.prepared);
    texts->addWidget(name);
    for (const QString &option : line.options) {
        QLabel *text = p4vPlainLabel(option, 13, 400, prepMutedColor(), row);
        text->setWordWrap(true);
        strikeOut(text, line.prepared);
        texts->addWidget(text);
    }
    if (!line.note.isEmpty()) {
        QWidget *note = prepNoteBox(line.note, color, background, prefix + QStringLiteral("Note"));
        // The note box comes back as a plain QWidget, so its text label is reached by searching
        // its children.
        for (QLabel *label : note->findChildren<QLabel *>())
            strikeOut(label, line.prepared);
        texts->addWidget(note);
    }
    layout->addLayout(texts, 1);
    if (line.prepared) {
        // The effect dims the row with everything in it to 0.3, and the row takes ownership of it.
        // A pulsing box around the row is a separate widget and keeps its own opacity.
        auto *dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(0.3);
        row->setGraphicsEffect(dim);
    }
    return row;
}
