#include "kitchen/prep_card.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/plain_label.h"
#include "core/icons.h"
#include "core/kit_paint.h"
#include "core/spinner_phase.h"
#include "core/theme.h"
#include "orders/order_display_widgets.h"
#include "orders/order_source_visual.h"

using kitchen::PrepControl;
using kitchen::PrepControlKind;
using kitchen::PrepLine;

namespace {

constexpr double kFrameWidth = 1.5;
constexpr double kFrameRadius = 8;

double buttonHeight(const QWidget *context)
{
    return p4vIsPhone(context) ? 40 : 44;
}

void paintFrame(QPainter &painter, const QRectF &rect, const QColor &color, bool down)
{
    const double inset = p4vScaled(kFrameWidth) / 2;
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), p4vScaled(kFrameRadius), p4vScaled(kFrameRadius));
    if (down)
        painter.fillPath(shape, p4vWithOpacity(color, 0.12));
    painter.strokePath(shape, QPen(color, p4vScaled(kFrameWidth)));
}

QColor textColor()
{
    return p4vTheme().onSurface;
}

QColor secondaryTextColor()
{
    const P4VTheme &theme = p4vTheme();
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

// A label drawn on one line, cut with an ellipsis, that never asks for its text's width.
class ElidedLabel : public QWidget {
public:
    ElidedLabel(const QString &text, QFont font, const QColor &color, QWidget *parent = nullptr)
        : QWidget(parent), m_text(text), m_font(std::move(font)), m_color(color)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(int(std::ceil(QFontMetricsF(m_font).height())));
        setAccessibleName(text);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(m_font);
        painter.setPen(m_color);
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
        setFixedHeight(int(std::ceil(QFontMetricsF(p4vFont(16, 700, this)).height())));
        setAccessibleName(customer.isEmpty() ? reference : reference + QStringLiteral(" | ") + customer);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(textColor());
        const QFont bold = p4vFont(16, 700, this);
        const QFontMetricsF boldMetrics(bold);
        painter.setFont(bold);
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

// The live clock: bold white text on the card colour, at least 64 wide.
class ClockPill : public QLabel {
public:
    ClockPill(const QString &text, const QColor &color, QWidget *parent = nullptr) : QLabel(text, parent), m_color(color)
    {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setFont(p4vFont(16, 700, this));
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

// A box of the card's background colour holding the note icon and the note, both in its colour.
QWidget *noteBox(const QString &note, const QColor &color, const QColor &background)
{
    class Box : public QWidget {
    public:
        explicit Box(const QColor &fill) : m_fill(fill) {}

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
    auto *box = new Box(background);
    box->setObjectName(QStringLiteral("prepNote"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(p4vScaledMargins(8, 6, 8, 6));
    row->setSpacing(p4vScaledPx(6));
    row->addWidget(new P4VIcon(p4vOutlineIcon(kitchen::icons::note), 18, color), 0, Qt::AlignTop);
    QLabel *text = p4vPlainLabel(note, 14, 500, color);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return box;
}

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
        p4vPaintSpinner(painter, QRectF(rect()).adjusted(1, 1, -1, -1), textColor(), p4vScaled(2), m_phase->value());
    }

private:
    P4VSpinnerPhase *m_phase;
};

// The quantity box of a line, on the page background.
class QuantityBox : public QWidget {
public:
    explicit QuantityBox(QWidget *parent = nullptr) : QWidget(parent)
    {
        const bool phone = p4vIsPhone(parent);
        setFixedSize(phone ? p4vScaledSize(54, 48) : p4vScaledSize(56, 50));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vTheme().background);
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
    }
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

} // namespace

// ---- Buttons -------------------------------------------------------------------------------------

PrepFrameButton::PrepFrameButton(const QColor &color, bool busy, std::function<void()> onTap, QWidget *parent)
    : P4VPaintedButton(parent), m_color(color)
{
    setOnTap(std::move(onTap));
    setBusy(busy);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

double PrepFrameButton::frameHeight() const
{
    return buttonHeight(this);
}

QSize PrepFrameButton::minimumSizeHint() const
{
    return {p4vScaledPx(28), p4vScaledPx(frameHeight())};
}

double PrepFrameButton::paintFrame(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    ::paintFrame(painter, QRectF(rect()), m_color, isDown() && acceptsTaps());
    return isBusy() ? p4vScaled(p4vIsPhone(this) ? 12 : 14) : 0;
}

PrepActionButton::PrepActionButton(const QString &label, const QColor &color, bool busy, std::function<void()> onTap,
                                   QWidget *parent)
    : PrepFrameButton(color, busy, std::move(onTap), parent), m_label(label)
{
    setAccessibleName(label);
}

QSize PrepActionButton::sizeHint() const
{
    const QFontMetricsF metrics(p4vFont(15, 500, this));
    return {int(std::ceil(metrics.horizontalAdvance(m_label) + p4vScaled(24))), p4vScaledPx(frameHeight())};
}

void PrepActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double spinner = paintFrame(painter);
    const QFont font = p4vFont(15, 500, this);
    const QFontMetricsF metrics(font);
    const double gap = isBusy() ? p4vScaled(8) : 0;
    const double room = std::max(0.0, width() - p4vScaled(16) - spinner - gap);
    const QString text = metrics.elidedText(m_label, Qt::ElideRight, room);
    double x = (width() - spinner - gap - metrics.horizontalAdvance(text)) / 2;
    if (isBusy()) {
        p4vPaintSpinner(painter, QRectF(x, (height() - spinner) / 2, spinner, spinner), color(), p4vScaled(1.8),
                        spinnerPhase());
        x += spinner + gap;
    }
    painter.setFont(font);
    painter.setPen(color());
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

PrepMiniActionButton::PrepMiniActionButton(char32_t icon, const QColor &color, bool busy, std::function<void()> onTap,
                                           QWidget *parent)
    : PrepFrameButton(color, busy, std::move(onTap), parent), m_icon(icon)
{
}

QSize PrepMiniActionButton::sizeHint() const
{
    return {p4vScaledPx(44), p4vScaledPx(frameHeight())};
}

void PrepMiniActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double spinner = paintFrame(painter);
    if (isBusy()) {
        p4vPaintSpinner(painter, QRectF((width() - spinner) / 2, (height() - spinner) / 2, spinner, spinner), color(),
                        p4vScaled(1.8), spinnerPhase());
        return;
    }
    const P4VIconDraw draw = p4vResolveIcon(p4vOutlineIcon(m_icon), p4vIsPhone(this) ? 20 : 24, false, true, true);
    const double side = p4vScaled(draw.size);
    p4vPaintIcon(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), draw.glyph, side, color());
}

// ---- Delay stepper -------------------------------------------------------------------------------

PrepDelayStepper::PrepDelayStepper(int minutes, const QColor &color, bool enabled, std::function<void(int)> onStep,
                                   QWidget *parent)
    : QWidget(parent), m_minutes(minutes), m_color(color), m_active(enabled), m_onStep(std::move(onStep))
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(QString::number(minutes) + QStringLiteral(" min"));
}

void PrepDelayStepper::step(int step)
{
    if (!m_active || !m_onStep)
        return;
    const auto onStep = m_onStep;
    onStep(step);
}

QSize PrepDelayStepper::sizeHint() const
{
    return {p4vScaledPx(140), p4vScaledPx(buttonHeight(this))};
}

QSize PrepDelayStepper::minimumSizeHint() const
{
    return {p4vScaledPx(80), p4vScaledPx(buttonHeight(this))};
}

void PrepDelayStepper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFrame(painter, QRectF(rect()), m_color, false);
    // Two side parts and a middle twice as wide.
    const double side = width() / 4.0;
    const QPen separator(p4vWithOpacity(m_color, 0.35), 1);
    painter.setPen(separator);
    const double inset = p4vScaled(6);
    painter.drawLine(QPointF(side, inset), QPointF(side, height() - inset));
    painter.drawLine(QPointF(width() - side, inset), QPointF(width() - side, height() - inset));
    painter.setPen(m_color);
    painter.setFont(p4vFont(20, 500, this));
    painter.drawText(QRectF(0, 0, side, height()), Qt::AlignCenter, QString(QChar(0x2212)));
    painter.drawText(QRectF(width() - side, 0, side, height()), Qt::AlignCenter, QStringLiteral("+"));
    painter.setFont(p4vFont(15, 500, this));
    painter.drawText(QRectF(side, 0, width() - 2 * side, height()), Qt::AlignCenter,
                     QString::number(m_minutes) + QStringLiteral(" min"));
}

void PrepDelayStepper::mouseReleaseEvent(QMouseEvent *event)
{
    const double x = event->position().x();
    const double side = width() / 4.0;
    if (!rect().contains(event->position().toPoint()))
        return;
    if (x < side)
        step(-5);
    else if (x > width() - side)
        step(5);
}

// ---- Line highlight ------------------------------------------------------------------------------

PreparationLineFade::PreparationLineFade(const QColor &color, QWidget *child, std::int64_t changeId, qint64 started,
                                         QWidget *parent)
    : QWidget(parent), m_color(color), m_changeId(changeId)
{
    setObjectName(QStringLiteral("preparationLineFade"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // One period goes 0.2 → 0.5 → 0.2, ease-in-out each way.
    constexpr int kHalf = 900;
    m_controller = new QVariantAnimation(this);
    m_controller->setStartValue(0);
    m_controller->setEndValue(2 * kHalf);
    m_controller->setDuration(2 * kHalf);
    m_controller->setLoopCount(-1);
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const int t = value.toInt();
        const double progress = t <= kHalf ? t / double(kHalf) : (2 * kHalf - t) / double(kHalf);
        m_opacity = 0.2 + 0.3 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
        update();
    });
    m_controller->start();
    const qint64 elapsed = std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch() - started);
    m_controller->setCurrentTime(int(elapsed % (2 * kHalf)));
}

void PreparationLineFade::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p4vWithOpacity(m_color, m_opacity));
    painter.drawRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
}

// ---- Card ----------------------------------------------------------------------------------------

PrepCard::PrepCard(const kitchen::PrepCardModel &model, std::shared_ptr<const PrepCardActions> actions, QWidget *parent)
    : P4VCard(nullptr, parent), m_model(model), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("prepCard"));
    setRadius(12);
    build();
    // Its texts take the theme's colours when they are built.
    p4vOnThemeChanged(this, [this] { build(); });
}

QString PrepCard::clockText() const
{
    return m_clock ? m_clock->text() : QString();
}

void PrepCard::setModel(const kitchen::PrepCardModel &model)
{
    const bool rebuild = !model.sameLook(m_model);
    m_model = model;
    if (rebuild)
        build();
    else if (m_clock)
        m_clock->setText(model.clock);
}

void PrepCard::paintEvent(QPaintEvent *event)
{
    P4VCard::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = cardRect();
    const double radius = p4vScaled(12);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    if (m_header) {
        painter.save();
        painter.setClipPath(shape);
        const QRect header(m_header->mapTo(this, QPoint(0, 0)), m_header->size());
        painter.fillRect(QRectF(box.left(), box.top(), box.width(), header.bottom() + 1 - box.top()), m_model.background);
        painter.restore();
    }
    const double inset = p4vScaled(kFrameWidth) / 2;
    QPainterPath frame;
    frame.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.strokePath(frame, QPen(m_model.color, p4vScaled(kFrameWidth)));
}

void PrepCard::build()
{
    ++m_builds;
    // Read by observers that only see the widget tree.
    setProperty("orderId", QVariant::fromValue<qlonglong>(m_model.order.id));
    m_clock = nullptr;
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = buildHeader();
    column->addWidget(m_header);
    if (m_model.banner)
        column->addWidget(new OrderScreenBanner(*m_model.banner, m_model.bannerColor));
    auto *lines = new QWidget();
    lines->setObjectName(QStringLiteral("prepLines"));
    auto *lineColumn = new QVBoxLayout(lines);
    lineColumn->setContentsMargins(p4vScaledMargins(10, 10, 10, 0));
    lineColumn->setSpacing(p4vScaledPx(8));
    for (const PrepLine &line : std::as_const(m_model.lines))
        lineColumn->addWidget(buildLine(line));
    column->addWidget(lines);
    column->addStretch(1);
    column->addWidget(buildFooter());
    // The old content goes at once: it must neither show nor count in the card's height.
    if (QWidget *old = child())
        old->hide();
    setChild(content);
    content->show();
    updateGeometry();
    update();
}

QWidget *PrepCard::buildHeader()
{
    auto *header = new QWidget();
    header->setObjectName(QStringLiteral("prepHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(p4vScaledMargins(10));
    row->setSpacing(p4vScaledPx(8));
    P4VSourceVisualOptions tile;
    tile.preferServiceMode = true;
    tile.imageBackground = true;
    tile.imagePadding = 2.72;
    const double size = p4vIsPhone(this) ? 31.28 : 37.4;
    row->addWidget(orderSourceVisual(header, m_model.logoAsset, m_model.logoUrl, m_model.order.mode, m_model.order.type,
                                     size, tile),
                   0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(p4vScaledPx(1));
    titles->addWidget(new ReferenceLine(m_model.reference, m_model.customerText, header));
    titles->addWidget(new ElidedLabel(m_model.modeLabel, p4vFont(13, 400, header), secondaryTextColor(), header));
    row->addLayout(titles, 1);
    if (m_model.customerCount) {
        auto *count = new QHBoxLayout();
        count->setSpacing(p4vScaledPx(2));
        QLabel *number = p4vPlainLabel(QString::number(*m_model.customerCount), 14, 600, textColor(), header);
        number->setObjectName(QStringLiteral("prepCustomerCount"));
        count->addWidget(number);
        count->addWidget(new P4VIcon(p4vOutlineIcon(kitchen::icons::customerCount), 16, textColor(), header));
        row->addLayout(count);
    }
    m_clock = new ClockPill(m_model.clock, m_model.color, header);
    m_clock->setObjectName(QStringLiteral("prepClock"));
    row->addWidget(m_clock, 0, Qt::AlignVCenter);
    return header;
}

QWidget *PrepCard::buildLine(const PrepLine &line)
{
    const Order order = m_model.order;
    const OrderLineItem item = line.line;
    std::function<void()> onTap;
    if (line.tappable && m_actions && m_actions->toggleLine) {
        const std::shared_ptr<const PrepCardActions> actions = m_actions;
        onTap = [actions, order, item] { actions->toggleLine(order, item); };
    }
    auto *row = new LineRow(line.tappable, onTap);
    row->setObjectName(QStringLiteral("prepLine"));
    row->setProperty("lineId", QVariant::fromValue<qlonglong>(item.productId));
    row->setAccessibleName(item.name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(p4vScaledMargins(line.change ? 4 : 0));
    layout->setSpacing(p4vScaledPx(10));

    auto *quantity = new QuantityBox(row);
    auto *quantityLayout = new QVBoxLayout(quantity);
    quantityLayout->setContentsMargins(0, 0, 0, 0);
    if (line.change) {
        auto *icon = new P4VIcon(p4vOutlineIcon(line.removed ? kitchen::icons::removedLine : kitchen::icons::addedLine), 26,
                                 textColor(), quantity);
        icon->setSemanticLabel(line.removed ? QString::fromUtf16(u"Article supprimé") : QString::fromUtf16(u"Article ajouté"));
        quantityLayout->addWidget(icon, 0, Qt::AlignCenter);
    } else if (line.busy) {
        quantityLayout->addWidget(new LineSpinner(quantity), 0, Qt::AlignCenter);
    } else {
        QLabel *number = p4vPlainLabel(QString::number(item.quantity), item.quantity > 9 ? 24 : 32, 600, textColor(), quantity);
        number->setObjectName(QStringLiteral("prepQuantity"));
        number->setAlignment(Qt::AlignCenter);
        QFont font = number->font();
        font.setStrikeOut(line.prepared);
        number->setFont(font);
        quantityLayout->addWidget(number, 0, Qt::AlignCenter);
    }
    layout->addWidget(quantity, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(p4vScaledPx(2));
    QLabel *name = p4vPlainLabel(item.name, 16, 600, textColor(), row);
    name->setWordWrap(true);
    auto strike = [&line](QLabel *label) {
        QFont font = label->font();
        font.setStrikeOut(line.prepared);
        label->setFont(font);
    };
    strike(name);
    texts->addWidget(name);
    for (const QString &option : line.optionTexts) {
        QLabel *text = p4vPlainLabel(option, 13, 400, secondaryTextColor(), row);
        text->setWordWrap(true);
        strike(text);
        texts->addWidget(text);
    }
    if (!line.note.isEmpty()) {
        QWidget *note = noteBox(line.note, m_model.color, m_model.background);
        for (QLabel *label : note->findChildren<QLabel *>())
            strike(label);
        texts->addWidget(note);
    }
    layout->addLayout(texts, 1);
    if (line.prepared) {
        auto *dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(0.3);
        row->setGraphicsEffect(dim);
    }
    if (!line.change)
        return row;
    const qint64 started = m_actions && m_actions->fadeStart ? m_actions->fadeStart(line.change->id)
                                                             : QDateTime::currentMSecsSinceEpoch();
    return new PreparationLineFade(m_model.color, row, line.change->id, started);
}

QWidget *PrepCard::buildFooter()
{
    auto *footer = new QWidget();
    footer->setObjectName(QStringLiteral("prepFooter"));
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(p4vScaledMargins(10));
    column->setSpacing(p4vScaledPx(8));
    if (!m_model.note.isEmpty())
        column->addWidget(noteBox(m_model.note, m_model.color, m_model.background));
    auto addRow = [&](const QString &label, const QString &value, const char *name) {
        auto *row = new QHBoxLayout();
        row->addWidget(p4vPlainLabel(label, 14, 400, secondaryTextColor(), footer));
        row->addStretch(1);
        QLabel *text = p4vPlainLabel(value, 15, 600, textColor(), footer);
        text->setObjectName(QString::fromLatin1(name));
        row->addWidget(text);
        column->addLayout(row);
    };
    addRow(QStringLiteral("Total TTC"), m_model.total, "prepTotal");
    if (m_model.covers)
        addRow(QStringLiteral("Couverts"), QString::number(*m_model.covers), "prepCovers");
    if (QWidget *actions = buildActionRow())
        column->addWidget(actions);
    return footer;
}

QWidget *PrepCard::buildActionRow()
{
    if (m_model.controls.isEmpty())
        return nullptr;
    auto *row = new QWidget();
    row->setObjectName(QStringLiteral("prepActions"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(p4vScaledPx(6));
    const Order order = m_model.order;
    const std::shared_ptr<const PrepCardActions> actions = m_actions;
    auto tap = [actions, order](PrepControlKind kind) -> std::function<void()> {
        if (!actions || !actions->control)
            return {};
        return [actions, order, kind] { actions->control(kind, order); };
    };
    for (const PrepControl &control : std::as_const(m_model.controls)) {
        QWidget *button = nullptr;
        switch (control.kind) {
        case PrepControlKind::delayStepper: {
            std::function<void(int)> onStep;
            if (actions && actions->delayStep)
                onStep = [actions, order](int step) { actions->delayStep(order, step); };
            button = new PrepDelayStepper(m_model.delayMinutes, m_model.color, !control.busy, onStep, row);
            button->setObjectName(QStringLiteral("prepDelayStepper"));
            break;
        }
        case PrepControlKind::accept:
            button = new PrepActionButton(QStringLiteral("Accepter"), m_model.color, control.busy, tap(control.kind), row);
            break;
        case PrepControlKind::refuse:
            button = new PrepActionButton(QStringLiteral("Refuser"), m_model.color, control.busy, tap(control.kind), row);
            break;
        default: {
            auto *mini = new PrepMiniActionButton(control.icon, m_model.color, control.busy, tap(control.kind), row);
            static const QHash<int, QString> names{
                {int(PrepControlKind::prepared), QStringLiteral("Prête")},
                {int(PrepControlKind::print), QStringLiteral("Imprimer")},
                {int(PrepControlKind::delay), QStringLiteral("Retarder")},
                {int(PrepControlKind::cancel), QStringLiteral("Annuler ou contacter")},
                {int(PrepControlKind::priority), QStringLiteral("Priorité")},
                {int(PrepControlKind::photo), QStringLiteral("Photo")},
                {int(PrepControlKind::clear), QStringLiteral("Effacer")},
            };
            mini->setAccessibleName(names.value(int(control.kind)));
            mini->setToolTip(names.value(int(control.kind)));
            button = mini;
            break;
        }
        }
        button->setProperty("controlKind", int(control.kind));
        layout->addWidget(button, 1);
    }
    return row;
}

// ---- Grid ----------------------------------------------------------------------------------------

namespace {
constexpr double kGridGap = 10;
}

PrepGrid::PrepGrid(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void PrepGrid::setCards(const QList<QWidget *> &cards, int columns)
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

QList<int> PrepGrid::rowHeights(int width) const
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

int PrepGrid::heightForWidth(int width) const
{
    const QList<int> heights = rowHeights(width);
    int total = 0;
    for (const int h : heights)
        total += h;
    if (heights.size() > 1)
        total += p4vScaledPx(kGridGap) * int(heights.size() - 1);
    return total;
}

QSize PrepGrid::sizeHint() const
{
    const int w = width() > 0 ? width() : p4vScaledPx(900);
    return {w, heightForWidth(w)};
}

void PrepGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool PrepGrid::event(QEvent *event)
{
    // A card whose content changed asks for another height.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void PrepGrid::relayout()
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
