/*
 * Builds the card of one order from small widgets that paint themselves, and sets such cards out
 * in a grid. PrepCard keeps a copy of its model and a shared set of callbacks; a new model either
 * replaces the whole content or changes only the clock's text. Rows and buttons are made anew by
 * each build and take their state from the model at that moment. Taps travel the other way,
 * through closures that hold their own copy of the order and call the page's callbacks. PrepGrid
 * knows nothing of orders: it measures its cards for a cell width and gives every card of a row
 * the same height.
 */
#include "kitchen/prep_card.h"

#include "kitchen/prep_card_parts.h"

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

// Not yet scaled: callers pass the result through p4vScaledPx, so scaling it here as well would
// count twice.
double buttonHeight(const QWidget *context)
{
    return p4vIsPhone(context) ? 40 : 44;
}

void paintFrame(QPainter &painter, const QRectF &rect, const QColor &color, bool down)
{
    // A stroke lies centred on its path, so the path moves in by half the pen's width: a 1.5 pen
    // needs 0.75 on each side. Without this the outer half of the border would fall outside the
    // widget and be cut off.
    const double inset = p4vScaled(kFrameWidth) / 2;
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), p4vScaled(kFrameRadius), p4vScaled(kFrameRadius));
    // The tint is filled before the border is stroked, so the border keeps its full colour on top.
    if (down)
        painter.fillPath(shape, p4vWithOpacity(color, 0.12));
    painter.strokePath(shape, QPen(color, p4vScaled(kFrameWidth)));
}

} // namespace

// ---- Buttons -------------------------------------------------------------------------------------

PrepFrameButton::PrepFrameButton(const QColor &color, bool busy, std::function<void()> onTap, QWidget *parent)
    : P4VPaintedButton(parent), m_color(color)
{
    setOnTap(std::move(onTap));
    setBusy(busy);
    // With an Ignored width the layout shares out the width by stretch and not by label length, so
    // a long label can't push the other buttons aside; the height stays fixed.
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

// The tint needs acceptsTaps() too, so a busy button shows no press. The drawing call is written
// with a leading :: because the bare name would find this member again instead of the free
// function. The side it returns is already scaled, and subclasses use it as it is.
double PrepFrameButton::paintFrame(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    ::paintFrame(painter, QRectF(rect()), m_color, isDown() && acceptsTaps());
    return isBusy() ? p4vScaled(p4vIsPhone(this) ? 12 : 14) : 0;
}

// Icon 0 stands for no icon: iconSide() then gives 0 and no gap is kept before the label.
PrepActionButton::PrepActionButton(const QString &label, const QColor &color, bool busy, std::function<void()> onTap,
                                   QWidget *parent)
    : PrepActionButton(0, label, color, busy, std::move(onTap), parent)
{
}

PrepActionButton::PrepActionButton(char32_t icon, const QString &label, const QColor &color, bool busy,
                                   std::function<void()> onTap, QWidget *parent)
    : PrepFrameButton(color, busy, std::move(onTap), parent), m_icon(icon), m_label(label)
{
    // The label is only painted, so assistive tools can read it from the accessible name alone.
    setAccessibleName(label);
}

double PrepActionButton::iconSide() const
{
    return m_icon ? p4vScaled(p4vIsPhone(this) ? 20 : 22) : 0;
}

// At a scale of 1, a label 60 wide with an icon of 22 asks for 60 + 22 + 8 + 24 = 114; the width
// is rounded up so that a fraction of a pixel doesn't cut the text.
QSize PrepActionButton::sizeHint() const
{
    const QFontMetricsF metrics(p4vFont(15, 500, this));
    const double icon = m_icon ? iconSide() + p4vScaled(8) : 0;
    return {int(std::ceil(metrics.horizontalAdvance(m_label) + icon + p4vScaled(24))), p4vScaledPx(frameHeight())};
}

void PrepActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double spinner = paintFrame(painter);
    // The spinner, else the icon, before the label.
    const double mark = isBusy() ? spinner : iconSide();
    const QFont font = p4vFont(15, 500, this);
    const QFontMetricsF metrics(font);
    const double gap = mark > 0 ? p4vScaled(8) : 0;
    // The mark, the gap and 8 of margin on each side are taken off first, and the label is cut to
    // what is left. In a button 120 wide with an icon of 22 at a scale of 1, that is 120 - 16 - 22
    // - 8 = 74. A very narrow button would give a negative width, hence the floor of 0.
    const double room = std::max(0.0, width() - p4vScaled(16) - mark - gap);
    const QString text = metrics.elidedText(m_label, Qt::ElideRight, room);
    // Mark and label are centred as one group, measured with the text after it was cut. With the
    // 120 wide button and a label of 50, x is (120 - 22 - 8 - 50) / 2 = 20, so the icon starts at
    // 20 and the label at 50.
    double x = (width() - mark - gap - metrics.horizontalAdvance(text)) / 2;
    const QRectF markBox(x, (height() - mark) / 2, mark, mark);
    if (isBusy())
        p4vPaintSpinner(painter, markBox, color(), p4vScaled(1.8), spinnerPhase());
    else if (m_icon)
        p4vPaintIcon(painter, markBox, p4vOutlineIcon(m_icon), mark, color());
    x += mark + gap;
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
    // The spinner takes the icon's place, so nothing else is drawn while busy.
    if (isBusy()) {
        p4vPaintSpinner(painter, QRectF((width() - spinner) / 2, (height() - spinner) / 2, spinner, spinner), color(),
                        p4vScaled(1.8), spinnerPhase());
        return;
    }
    // The square is computed from the size the resolver returns, not from the 20 or 24 asked for,
    // and is scaled only afterwards.
    const P4VIconDraw draw = p4vResolveIcon(p4vOutlineIcon(m_icon), p4vIsPhone(this) ? 20 : 24, false, true, true);
    const double side = p4vScaled(draw.size);
    p4vPaintIcon(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), draw.glyph, side, color());
}

// ---- Delay stepper -------------------------------------------------------------------------------

PrepDelayStepper::PrepDelayStepper(int minutes, const QColor &color, bool enabled, std::function<void(int)> onStep,
                                   QWidget *parent)
    : QWidget(parent), m_minutes(minutes), m_color(color), m_active(enabled), m_onStep(std::move(onStep))
{
    // The minutes have no setter: a step is only reported through onStep, and another number
    // appears when the card is built again from a new model.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(QString::number(minutes) + QStringLiteral(" min"));
}

void PrepDelayStepper::step(int step)
{
    if (!m_active || !m_onStep)
        return;
    // The callback could lead to a rebuild that removes this stepper while it still runs. It is
    // called from a local copy for that reason, and no member is touched after it.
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
    // The same split as in paintEvent, and the two must stay in step or taps would miss the
    // painted signs. At a width of 140 a side is 35: a release at 20 gives -5, one at 110 gives +5
    // since it lies past 105, and one at 70 on the minutes does nothing.
    const double side = width() / 4.0;
    // Sliding off the stepper before letting go cancels the step.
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
    // The layout makes the row a child of this widget, so Qt draws it after paintEvent, over the
    // pulsing box.
    layout->addWidget(child);
    // One period goes 0.2 → 0.5 → 0.2, ease-in-out each way.
    constexpr int kHalf = 900;
    m_controller = new QVariantAnimation(this);
    // The value runs from 0 to 1800 in 1800 ms, so it is simply the number of milliseconds into
    // the current period. If the end value and the duration differed, the halves below would no
    // longer match the time.
    m_controller->setStartValue(0);
    m_controller->setEndValue(2 * kHalf);
    m_controller->setDuration(2 * kHalf);
    m_controller->setLoopCount(-1);
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const int t = value.toInt();
        // The second half runs the progress backwards. At t = 450 progress is 0.5, and so it is at
        // t = 1350, since (1800 - 1350) / 900 = 0.5; both give 0.2 + 0.3 * 0.5 = 0.35. At t = 900
        // the peak of 0.5 is reached.
        const double progress = t <= kHalf ? t / double(kHalf) : (2 * kHalf - t) / double(kHalf);
        m_opacity = 0.2 + 0.3 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
        update();
    });
    // Starting a stopped animation sets its time back to 0, so the jump to the right moment has to
    // come after this call.
    m_controller->start();
    // A start time ahead of the clock counts as 0, as a negative remainder would be no valid time.
    // Otherwise only the place within the period matters: 4000 ms after the start, 4000 % 1800
    // puts the pulse at 400. The remainder also keeps the value within an int.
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
    : PrepToneCard(parent), m_model(model), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("prepCard"));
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
    // Compared before the assignment below, which would otherwise set the model against itself and
    // find no difference.
    const bool rebuild = !model.sameLook(m_model);
    // Stored even without a rebuild, so the next comparison is made with the latest model. The
    // closures of existing rows and buttons keep the order they copied at the last build.
    m_model = model;
    if (rebuild)
        build();
    else if (m_clock)
        m_clock->setText(model.clock);
}

void PrepCard::build()
{
    ++m_builds;
    // Read by observers that only see the widget tree.
    setProperty("orderId", QVariant::fromValue<qlonglong>(m_model.order.id));
    // The old label goes away with the old content; buildHeader() fills the pointer again.
    m_clock = nullptr;
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setTone(m_model.color, m_model.background);
    QWidget *header = buildHeader();
    // The card paints its tint behind this widget, so the pointer has to change with each new
    // content. The header comes to lie inside the card at replaceContent() below, before the event
    // loop can paint.
    setHeader(header);
    column->addWidget(header);
    if (m_model.banner)
        column->addWidget(new OrderScreenBanner(*m_model.banner, m_model.bannerColor));
    auto *lines = new QWidget();
    lines->setObjectName(QStringLiteral("prepLines"));
    auto *lineColumn = new QVBoxLayout(lines);
    // No bottom margin, because the footer brings its own margin of 10 on all sides.
    lineColumn->setContentsMargins(p4vScaledMargins(10, 10, 10, 0));
    lineColumn->setSpacing(p4vScaledPx(8));
    for (const PrepLine &line : std::as_const(m_model.lines))
        lineColumn->addWidget(buildLine(line));
    column->addWidget(lines);
    // A card lower than its neighbours is stretched to the row's height by the grid; the extra
    // space collects here and the footers line up at the bottom.
    column->addStretch(1);
    column->addWidget(buildFooter());
    replaceContent(content);
}

QWidget *PrepCard::buildHeader()
{
    PrepHeaderLook look;
    look.logoAsset = m_model.logoAsset;
    look.logoUrl = m_model.logoUrl;
    look.mode = m_model.order.mode;
    look.type = m_model.order.type;
    look.reference = m_model.reference;
    look.customerText = m_model.customerText;
    look.modeLabel = m_model.modeLabel;
    look.customerCount = m_model.customerCount;
    look.clock = m_model.clock;
    look.color = m_model.color;
    // Besides returning the header, the call writes the new clock label to m_clock, which
    // setModel() uses for ticks. The card itself is passed only to tell phone sizes from the
    // others.
    return prepCardHeader(look, QStringLiteral("prep"), &m_clock, this);
}

QWidget *PrepCard::buildLine(const PrepLine &line)
{
    // Order and line are copied because the closure below outlives this call, and setModel() may
    // replace the model in the meantime.
    const Order order = m_model.order;
    const OrderLineItem item = line.line;
    std::function<void()> onTap;
    if (m_actions && m_actions->toggleLine) {
        const std::shared_ptr<const PrepCardActions> actions = m_actions;
        onTap = [actions, order, item] { actions->toggleLine(order, item); };
    }
    kitchen::LineLook look;
    // The row's identifier is the product's id, so two lines for the same product carry the same
    // one.
    look.lineId = item.productId;
    look.quantity = item.quantity;
    look.name = item.name;
    look.options = line.optionTexts;
    look.note = line.note;
    look.prepared = line.prepared;
    look.busy = line.busy;
    look.tappable = line.tappable;
    // A mark takes the place of the quantity, and of the spinner too, since prepLineRow() looks at
    // it first.
    if (line.change) {
        look.mark = line.removed ? kitchen::icons::removedLine : kitchen::icons::addedLine;
        look.markLabel = line.removed ? QString::fromUtf16(u"Article supprimé") : QString::fromUtf16(u"Article ajouté");
    }
    QWidget *row = prepLineRow(look, m_model.color, m_model.background, onTap, QStringLiteral("prep"), this);
    if (!line.change)
        return row;
    // With fadeStart the pulse carries on where it was before a rebuild; without it, each build
    // starts again at the lowest opacity.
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
        column->addWidget(prepNoteBox(m_model.note, m_model.color, m_model.background, QStringLiteral("prepNote")));
    auto addRow = [&](const QString &label, const QString &value, const char *name) {
        auto *row = new QHBoxLayout();
        row->addWidget(p4vPlainLabel(label, 14, 400, prepMutedColor(), footer));
        row->addStretch(1);
        QLabel *text = p4vPlainLabel(value, 15, 600, prepTextColor(), footer);
        text->setObjectName(QString::fromLatin1(name));
        row->addWidget(text);
        column->addLayout(row);
    };
    addRow(QStringLiteral("Total TTC"), m_model.total, "prepTotal");
    // Tests whether a value is there, not whether it is above zero: 0 covers still gets its row.
    if (m_model.covers)
        addRow(QStringLiteral("Couverts"), QString::number(*m_model.covers), "prepCovers");
    // Without controls there is no widget at all, so the footer keeps no spacing for an empty row.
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
    // Makes the handler for one control. The closure shares ownership of the callbacks, so they
    // stay alive for as long as the button holds it.
    auto tap = [actions, order](PrepControlKind kind) -> std::function<void()> {
        if (!actions || !actions->control)
            return {};
        return [actions, order, kind] { actions->control(kind, order); };
    };
    // Buttons stand in the order of the model's list.
    for (const PrepControl &control : std::as_const(m_model.controls)) {
        QWidget *button = nullptr;
        switch (control.kind) {
        case PrepControlKind::delayStepper: {
            std::function<void(int)> onStep;
            if (actions && actions->delayStep)
                onStep = [actions, order](int step) { actions->delayStep(order, step); };
            // The stepper takes an enabled flag, the opposite of busy, and reports through
            // delayStep rather than through control.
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
        // Every kind without a case of its own becomes an icon button, with the icon the model
        // gives. A kind missing from the table gets an empty name and tooltip, so a new kind needs
        // an entry here.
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
        // Equal stretch and Ignored widths give equal parts: three controls in a row 300 wide,
        // with gaps of 6 at a scale of 1, get (300 - 12) / 3 = 96 each.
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

// The cards must not be null. One left out of the new list is neither hidden nor deleted here;
// that stays with the caller.
void PrepGrid::setCards(const QList<QWidget *> &cards, int columns)
{
    QList<QPointer<QWidget>> next;
    for (QWidget *card : cards) {
        if (card->parentWidget() != this)
            card->setParent(this);
        // setParent() hides a widget, so a card that was just taken over has to be shown again.
        card->show();
        next.append(card);
    }
    const bool same = next == m_cards && columns == m_columns;
    // The QPointers turn null when a card is deleted elsewhere. Measuring and placing then skip
    // it, but its cell stays empty until the next setCards().
    m_cards = next;
    // At least 1, since the row and cell computations divide by it.
    m_columns = std::max(1, columns);
    if (!same)
        updateGeometry();
    relayout();
}

QList<int> PrepGrid::rowHeights(int width) const
{
    const int gap = p4vScaledPx(kGridGap);
    // With 3 columns and gaps of 10, a width of 920 gives (920 - 20) / 3 = 300. A remainder is
    // dropped and stays free at the right edge; a width too small for the gaps gives cells of 1
    // instead of a negative size.
    const int cell = std::max(1, (width - gap * (m_columns - 1)) / m_columns);
    QList<int> heights;
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        if (i % m_columns == 0)
            heights.append(0);
        QWidget *card = m_cards[i];
        if (!card)
            continue;
        // Wrapped texts make a card's height depend on its width, so it is asked for the height at
        // the cell's width; the size hint serves cards that have no such rule.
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
    // Gaps lie only between rows: heights of 200, 180 and 220 give 600 + 2 * 10 = 620 at a scale
    // of 1. Without cards the height is 0.
    if (heights.size() > 1)
        total += p4vScaledPx(kGridGap) * int(heights.size() - 1);
    return total;
}

QSize PrepGrid::sizeHint() const
{
    // The height can't be known without a width, so 900 stands in while the grid has none.
    const int w = width() > 0 ? width() : p4vScaledPx(900);
    return {w, heightForWidth(w)};
}

void PrepGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// The grid has no QLayout to answer a child's updateGeometry(), so it handles the LayoutRequest
// that Qt posts to it.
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
    // Must stay the same formula as in rowHeights(), or cards would get a height measured for
    // another width.
    const int cell = std::max(1, (w - gap * (m_columns - 1)) / m_columns);
    const QList<int> heights = rowHeights(w);
    int y = 0;
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        const int row = int(i / m_columns);
        const int column = int(i % m_columns);
        if (QWidget *card = m_cards[i])
            card->setGeometry(column * (cell + gap), y, cell, heights[row]);
        // y moves on after the last cell of a row, or after the last card when its row isn't full.
        // With five cards in 3 columns and a first row 200 high, cards 0 to 2 stand at 0 and cards
        // 3 and 4 at 210.
        if (column == m_columns - 1 || i == m_cards.size() - 1)
            y += heights[row] + gap;
    }
    const int total = heightForWidth(w);
    // A changed minimum makes Qt lay out the parent again, which may resize the grid and lead back
    // here; at an unchanged width the second pass finds the same total and stops.
    if (minimumHeight() != total)
        setMinimumHeight(total);
}
