#include "delivery/delivery_card.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/kit_paint.h"
#include "core/spinner_phase.h"
#include "core/theme.h"
#include "kitchen/prep_buttons.h"
#include "orders/order_display_widgets.h"
#include "orders/order_source_visual.h"

using p4v::delivery::CardLine;
using p4v::delivery::Control;
using p4v::delivery::ControlKind;

namespace {

constexpr double kFrameWidth = 1.5;
constexpr double kRadius = 12;
// The body scrolls inside the card past this height (logical pixels).
constexpr double kBodyMaxHeight = 440;

QColor textColor()
{
    return p4vTheme().onSurface;
}

QColor mutedColor()
{
    const P4VTheme &theme = p4vTheme();
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

QLabel *plainText(const QString &text, double size, int weight, const QColor &color, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(p4vFont(size, weight, parent));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void strike(QLabel *label, bool struck)
{
    QFont font = label->font();
    font.setStrikeOut(struck);
    label->setFont(font);
}

// The reference in bold, then " | " and the customer, on one line cut with an ellipsis.
class ReferenceLine : public QWidget {
public:
    ReferenceLine(const QString &reference, const QString &customer, QWidget *parent)
        : QWidget(parent), m_reference(reference), m_customer(customer)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(int(std::ceil(QFontMetricsF(p4vFont(16, 700, parent)).height())));
        setAccessibleName(customer.isEmpty() ? reference : reference + QStringLiteral(" | ") + customer);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(textColor());
        const QFont bold = p4vFont(16, 700, this);
        painter.setFont(bold);
        const QFontMetricsF boldMetrics(bold);
        const QString reference = boldMetrics.elidedText(m_reference, Qt::ElideRight, width());
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, reference);
        if (m_customer.isEmpty())
            return;
        const double left = boldMetrics.horizontalAdvance(reference);
        const QFont regular = p4vFont(15, 400, this);
        painter.setFont(regular);
        const double room = std::max(0.0, width() - left);
        painter.drawText(QRectF(left, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(regular).elidedText(QStringLiteral(" | ") + m_customer, Qt::ElideRight, room));
    }

private:
    QString m_reference;
    QString m_customer;
};

// The elapsed time: white bold text on the tone, at least 64 wide.
class ClockPill : public QLabel {
public:
    ClockPill(const QString &text, const QColor &color, QWidget *parent) : QLabel(parent), m_color(color)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setAlignment(Qt::AlignCenter);
        setFont(p4vFont(16, 700, parent));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        setPalette(palette);
        setMinimumWidth(p4vScaledPx(64));
        setContentsMargins(p4vScaledMargins(8, 5, 8, 5));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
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
    FilledBox(const QColor &fill, double radius, QWidget *parent = nullptr) : QWidget(parent), m_fill(fill), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(m_radius), p4vScaled(m_radius));
    }

private:
    QColor m_fill;
    double m_radius;
};

// The note icon and a text in the tone, on the tone's tint.
QWidget *noteBox(const QString &text, const QColor &tone, const QColor &tint, const char *name)
{
    auto *box = new FilledBox(tint, 8);
    box->setObjectName(QString::fromLatin1(name));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(p4vScaledMargins(8, 6, 8, 6));
    row->setSpacing(p4vScaledPx(6));
    row->addWidget(new P4VIcon(p4vOutlineIcon(p4v::delivery::icons::note), 18, tone), 0, Qt::AlignTop);
    QLabel *label = plainText(text, 14, 500, tone);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return box;
}

// A small turning spinner in the quantity box of a line whose toggle runs.
class LineSpinner : public QWidget {
public:
    explicit LineSpinner(QWidget *parent) : QWidget(parent), m_phase(new P4VSpinnerPhase(this, 1400, true))
    {
        setFixedSize(p4vScaledSize(18, 18));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        p4vPaintSpinner(painter, QRectF(rect()).adjusted(1, 1, -1, -1), textColor(), p4vScaled(2), m_phase->value());
    }

private:
    P4VSpinnerPhase *m_phase;
};

// An order line: a tap toggles its prepared mark while it takes taps.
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
        m_pressed = m_tappable && event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool tap = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        if (tap && m_onTap) {
            const auto onTap = m_onTap;
            onTap();
        }
    }

private:
    bool m_tappable;
    bool m_pressed = false;
    std::function<void()> m_onTap;
};

// The body: its content's height up to a limit, past which it scrolls inside the card.
class BodyScroll : public QScrollArea {
public:
    explicit BodyScroll(QWidget *content)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        setWidget(content);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QWidget *content = widget();
        const int natural = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return std::min(natural, p4vScaledPx(kBodyMaxHeight));
    }
    QSize sizeHint() const override
    {
        const int w = width() > 0 ? width() : p4vScaledPx(360);
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {0, std::min(heightForWidth(width() > 0 ? width() : 360), p4vScaledPx(120))}; }
};

QString controlName(ControlKind kind)
{
    switch (kind) {
    case ControlKind::waze: return QStringLiteral("Waze");
    case ControlKind::googleMaps: return QStringLiteral("Google Maps");
    case ControlKind::photo: return QStringLiteral("Photo");
    case ControlKind::tracking: return QStringLiteral("Suivi");
    default: return {};
    }
}

} // namespace

// ---- Card ----------------------------------------------------------------------------------------

DeliveryCard::DeliveryCard(const Order &shown, const p4v::delivery::CardModel &model, const QString &clock,
                           std::shared_ptr<const DeliveryCardActions> actions, QWidget *parent)
    : P4VCard(nullptr, parent), m_order(shown), m_model(model), m_clockText(clock), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("deliveryCard"));
    setRadius(kRadius);
    build();
    // Texts take the theme's colours when they are built.
    p4vOnThemeChanged(this, [this] { build(); });
}

QColor DeliveryCard::tone() const
{
    return QColor::fromRgba(m_model.tone);
}

QColor DeliveryCard::toneBg() const
{
    return p4v::delivery::toneBg(m_model.tone);
}

QString DeliveryCard::clockText() const
{
    return m_clock ? m_clock->text() : m_clockText;
}

void DeliveryCard::setModel(const Order &shown, const p4v::delivery::CardModel &model, const QString &clock)
{
    m_order = shown;
    m_clockText = clock;
    if (model == m_model) {
        if (m_clock)
            m_clock->setText(clock);
        return;
    }
    m_model = model;
    build();
}

void DeliveryCard::paintEvent(QPaintEvent *event)
{
    P4VCard::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = cardRect();
    const double radius = p4vScaled(kRadius);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    if (m_header) {
        painter.save();
        painter.setClipPath(shape);
        const QRect header(m_header->mapTo(this, QPoint(0, 0)), m_header->size());
        painter.fillRect(QRectF(box.left(), box.top(), box.width(), header.bottom() + 1 - box.top()), toneBg());
        painter.restore();
    }
    const double inset = p4vScaled(kFrameWidth) / 2;
    QPainterPath frame;
    frame.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.strokePath(frame, QPen(tone(), p4vScaled(kFrameWidth)));
}

void DeliveryCard::build()
{
    ++m_builds;
    // Read by observers that only see the widget tree.
    setProperty("orderId", QVariant::fromValue<qlonglong>(m_model.orderId));
    m_clock = nullptr;
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = buildHeader();
    column->addWidget(m_header);
    if (m_model.unpaid)
        column->addWidget(new OrderScreenBanner(QString::fromUtf16(u"COMMANDE NON PAYÉE"), tone()));
    column->addWidget(buildBody(), 1);
    if (QWidget *actions = buildActions())
        column->addWidget(actions);
    // The old content goes at once: it must neither show nor count in the card's height.
    if (QWidget *old = child())
        old->hide();
    setChild(content);
    content->show();
    updateGeometry();
    update();
}

QWidget *DeliveryCard::buildHeader()
{
    auto *header = new QWidget();
    header->setObjectName(QStringLiteral("deliveryHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(p4vScaledMargins(10));
    row->setSpacing(p4vScaledPx(8));
    P4VSourceVisualOptions tile;
    tile.preferServiceMode = true;
    tile.imageBackground = true;
    tile.imagePadding = 2.72;
    const double size = p4vIsPhone(this) ? 31.28 : 37.4;
    row->addWidget(orderSourceVisual(header, m_model.logoAsset, m_model.logoUrl, m_model.mode, m_model.type, size, tile), 0,
                   Qt::AlignVCenter);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(p4vScaledPx(1));
    titles->addWidget(new ReferenceLine(m_model.reference, m_model.customerText, header));
    QLabel *mode = plainText(m_model.modeLabel, 13, 400, mutedColor(), header);
    mode->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    titles->addWidget(mode);
    row->addLayout(titles, 1);
    if (m_model.customerOrderCount > 0) {
        auto *count = new QHBoxLayout();
        count->setSpacing(p4vScaledPx(2));
        QLabel *number = plainText(QString::number(m_model.customerOrderCount), 14, 600, textColor(), header);
        number->setObjectName(QStringLiteral("deliveryCustomerCount"));
        count->addWidget(number);
        count->addWidget(new P4VIcon(p4vOutlineIcon(p4v::delivery::icons::customerCount), 16, textColor(), header));
        row->addLayout(count);
    }
    m_clock = new ClockPill(m_clockText, tone(), header);
    m_clock->setObjectName(QStringLiteral("deliveryClock"));
    row->addWidget(m_clock, 0, Qt::AlignVCenter);
    return header;
}

QWidget *DeliveryCard::buildLine(const CardLine &line, const OrderLineItem &item)
{
    std::function<void()> onTap;
    if (line.tappable && m_actions && m_actions->toggleLine) {
        const std::shared_ptr<const DeliveryCardActions> actions = m_actions;
        const Order order = m_order;
        onTap = [actions, order, item] { actions->toggleLine(order, item); };
    }
    auto *row = new LineRow(line.tappable, onTap);
    row->setObjectName(QStringLiteral("deliveryLine"));
    row->setProperty("lineId", QVariant::fromValue<qlonglong>(line.lineId));
    row->setAccessibleName(line.name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(p4vScaledPx(10));

    auto *quantity = new FilledBox(p4vTheme().background, 8, row);
    quantity->setFixedSize(p4vIsPhone(this) ? p4vScaledSize(46, 42) : p4vScaledSize(50, 44));
    auto *quantityLayout = new QVBoxLayout(quantity);
    quantityLayout->setContentsMargins(0, 0, 0, 0);
    if (line.busy) {
        quantityLayout->addWidget(new LineSpinner(quantity), 0, Qt::AlignCenter);
    } else {
        QLabel *number = plainText(QString::number(line.quantity), line.quantity > 9 ? 20 : 26, 600, textColor(), quantity);
        number->setObjectName(QStringLiteral("deliveryQuantity"));
        number->setAlignment(Qt::AlignCenter);
        strike(number, line.prepared);
        quantityLayout->addWidget(number, 0, Qt::AlignCenter);
    }
    layout->addWidget(quantity, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(p4vScaledPx(2));
    QLabel *name = plainText(line.name, 16, 600, textColor(), row);
    name->setWordWrap(true);
    strike(name, line.prepared);
    texts->addWidget(name);
    for (const QString &option : line.options) {
        QLabel *text = plainText(option, 13, 400, mutedColor(), row);
        text->setWordWrap(true);
        strike(text, line.prepared);
        texts->addWidget(text);
    }
    if (!line.note.isEmpty()) {
        QWidget *note = noteBox(line.note, tone(), toneBg(), "deliveryLineNote");
        for (QLabel *label : note->findChildren<QLabel *>())
            strike(label, line.prepared);
        texts->addWidget(note);
    }
    layout->addLayout(texts, 1);
    if (line.prepared) {
        auto *dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(0.3);
        row->setGraphicsEffect(dim);
    }
    return row;
}

QWidget *DeliveryCard::buildBody()
{
    auto *body = new QWidget();
    body->setObjectName(QStringLiteral("deliveryBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(p4vScaledMargins(10, 10, 10, 4));
    column->setSpacing(p4vScaledPx(8));
    for (qsizetype i = 0; i < m_model.lines.size() && i < m_order.items.size(); ++i)
        column->addWidget(buildLine(m_model.lines[i], m_order.items[i]));
    if (!m_model.total.isEmpty()) {
        auto *row = new QHBoxLayout();
        row->addWidget(plainText(QStringLiteral("Total TTC"), 14, 400, mutedColor(), body));
        row->addStretch(1);
        QLabel *total = plainText(m_model.total, 15, 600, textColor(), body);
        total->setObjectName(QStringLiteral("deliveryTotal"));
        row->addWidget(total);
        column->addLayout(row);
    }
    for (const auto &[text, name] : {std::pair{m_model.address, "deliveryAddress"}, std::pair{m_model.phone, "deliveryPhone"}}) {
        QLabel *label = plainText(text, 14, 400, textColor(), body);
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    }
    if (!m_model.instructions.isEmpty())
        column->addWidget(noteBox(m_model.instructions, tone(), toneBg(), "deliveryInstructions"));
    column->addStretch(1);
    return new BodyScroll(body);
}

QWidget *DeliveryCard::buildActions()
{
    const p4v::delivery::ControlRows &rows = m_model.controls;
    if (rows.first.isEmpty() && rows.second.isEmpty())
        return nullptr;
    auto *actions = new QWidget();
    actions->setObjectName(QStringLiteral("deliveryActions"));
    auto *column = new QVBoxLayout(actions);
    column->setContentsMargins(p4vScaledMargins(10));
    column->setSpacing(p4vScaledPx(8));
    const std::shared_ptr<const DeliveryCardActions> handlers = m_actions;
    const Order order = m_order;
    auto tap = [handlers, order](ControlKind kind) -> std::function<void()> {
        if (!handlers || !handlers->control)
            return {};
        return [handlers, order, kind] { handlers->control(kind, order); };
    };
    auto addRow = [&](const QList<Control> &controls, bool labelled) {
        if (controls.isEmpty())
            return;
        auto *row = new QHBoxLayout();
        row->setSpacing(p4vScaledPx(8));
        for (const Control &control : controls) {
            QWidget *button = nullptr;
            if (labelled) {
                button = new PrepActionButton(control.icon, control.label, tone(), control.busy, tap(control.kind), actions);
            } else {
                auto *mini = new PrepMiniActionButton(control.icon, tone(), control.busy, tap(control.kind), actions);
                mini->setAccessibleName(controlName(control.kind));
                button = mini;
            }
            button->setProperty("controlKind", int(control.kind));
            row->addWidget(button, 1);
        }
        column->addLayout(row);
    };
    addRow(rows.first, true);
    addRow(rows.second, false);
    return actions;
}

// ---- Grid ----------------------------------------------------------------------------------------

namespace {
constexpr double kGridGap = 10;
}

DeliveryGrid::DeliveryGrid(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void DeliveryGrid::setCards(const QList<QWidget *> &cards, int columns)
{
    QList<QPointer<QWidget>> next;
    for (QWidget *card : cards) {
        if (card->parentWidget() != this)
            card->setParent(this);
        card->show();
        next.append(card);
    }
    const bool same = next == m_cards && columns == m_columns;
    m_cards = next;
    m_columns = std::max(1, columns);
    if (!same)
        updateGeometry();
    relayout();
}

QList<int> DeliveryGrid::rowHeights(int width) const
{
    const int gap = p4vScaledPx(kGridGap);
    const int cell = std::max(1, (width - gap * (m_columns - 1)) / m_columns);
    QList<int> heights;
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        if (i % m_columns == 0)
            heights.append(0);
        QWidget *card = m_cards[i];
        if (!card)
            continue;
        const int h = card->hasHeightForWidth() ? card->heightForWidth(cell) : card->sizeHint().height();
        heights.last() = std::max(heights.last(), h);
    }
    return heights;
}

int DeliveryGrid::heightForWidth(int width) const
{
    const QList<int> heights = rowHeights(width);
    int total = 0;
    for (const int h : heights)
        total += h;
    if (heights.size() > 1)
        total += p4vScaledPx(kGridGap) * int(heights.size() - 1);
    return total;
}

QSize DeliveryGrid::sizeHint() const
{
    const int w = width() > 0 ? width() : p4vScaledPx(900);
    return {w, heightForWidth(w)};
}

QList<QRect> DeliveryGrid::cellGeometries() const
{
    QList<QRect> cells;
    for (const QPointer<QWidget> &card : m_cards)
        cells.append(card ? card->geometry() : QRect());
    return cells;
}

void DeliveryGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool DeliveryGrid::event(QEvent *event)
{
    // A card whose content changed asks for another height.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void DeliveryGrid::relayout()
{
    const int gap = p4vScaledPx(kGridGap);
    const int w = width();
    const int cell = std::max(1, (w - gap * (m_columns - 1)) / m_columns);
    const QList<int> heights = rowHeights(w);
    int y = 0;
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        const int row = int(i / m_columns);
        const int column = int(i % m_columns);
        if (QWidget *card = m_cards[i])
            card->setGeometry(column * (cell + gap), y, cell, heights[row]);
        if (column == m_columns - 1 || i == m_cards.size() - 1)
            y += heights[row] + gap;
    }
    const int total = heightForWidth(w);
    if (minimumHeight() != total)
        setMinimumHeight(total);
}
