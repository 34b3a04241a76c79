/*
 * Draws one delivery order as a card from a ready-made model, and rebuilds the whole content when
 * that model changes. The constructor and setModel store the order, the model and the clock text;
 * build then reads these fields, fills one new widget with header, banner, body and buttons, and
 * swaps it in with replaceContent. A change of clock text alone goes straight to the label kept
 * from the last build. Lines and buttons keep the order as it was when they were built, and share
 * the page's handlers.
 */
#include "delivery/delivery_card.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/plain_label.h"
#include "core/theme.h"
#include "kitchen/prep_card.h"
#include "orders/order_display_widgets.h"

using p4v::delivery::CardLine;
using p4v::delivery::Control;
using p4v::delivery::ControlKind;

namespace {

// The body scrolls inside the card past this height (logical pixels).
constexpr double kBodyMaxHeight = 440;

// The body: its content's height up to a limit, past which it scrolls inside the card.
class BodyScroll : public QScrollArea {
public:
    explicit BodyScroll(QWidget *content)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        setWidget(content);
        // After setWidget, which turns the filling on: the card's surface shows through.
        content->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QWidget *content = widget();
        // Wrapped labels grow taller as the card narrows, so the height is asked for the given
        // width when the content can tell it. Before scaling, content of 200 stays 200 and content
        // of 600 is cut to 440 and scrolls.
        const int natural = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return std::min(natural, p4vScaledPx(kBodyMaxHeight));
    }
    QSize sizeHint() const override
    {
        // A width of 0 says nothing about how the text wraps, so 360 before scaling stands in for
        // it.
        const int w = width() > 0 ? width() : p4vScaledPx(360);
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override
    {
        // Short content keeps its own height as the minimum, while longer content may be squeezed
        // down to 120 before scaling, where it scrolls. The minimum width of 0 leaves the width to
        // the layout around it.
        return {0, std::min(heightForWidth(width() > 0 ? width() : p4vScaledPx(360)), p4vScaledPx(120))};
    }
};

// Names only the kinds that controlRows puts in the second row, because those buttons show an icon
// without text. The other kinds have a visible label and get an empty string here.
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

DeliveryCard::DeliveryCard(const Order &shown, const p4v::delivery::CardModel &model, const QString &clock,
                           std::shared_ptr<const DeliveryCardActions> actions, QWidget *parent)
    : PrepToneCard(parent), m_order(shown), m_model(model), m_clockText(clock), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("deliveryCard"));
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
    // Stored before the comparison, because a rebuild reads it for the new header.
    m_clockText = clock;
    // CardModel compares all of its fields, so a field added to it triggers a rebuild here without
    // further work.
    if (model == m_model) {
        if (m_clock)
            m_clock->setText(clock);
        return;
    }
    // Must come before build, which takes the tone, the texts and the buttons from m_model.
    m_model = model;
    build();
}

void DeliveryCard::build()
{
    ++m_builds;
    // Read by observers that only see the widget tree.
    setProperty("orderId", QVariant::fromValue<qlonglong>(m_model.orderId));
    setTone(tone(), toneBg());
    // The old label belongs to the content about to be replaced. prepCardHeader receives the
    // address of m_clock so that later clock ticks can reach the new label.
    m_clock = nullptr;
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PrepHeaderLook look;
    look.logoAsset = m_model.logoAsset;
    look.logoUrl = m_model.logoUrl;
    look.mode = m_model.mode;
    look.type = m_model.type;
    look.reference = m_model.reference;
    look.customerText = m_model.customerText;
    look.modeLabel = m_model.modeLabel;
    // With a count of 0 the look's field stays unset, and the header gets no count to show.
    if (m_model.customerOrderCount > 0)
        look.customerCount = m_model.customerOrderCount;
    look.clock = m_clockText;
    look.color = tone();
    QWidget *header = prepCardHeader(look, QStringLiteral("delivery"), &m_clock, this);
    setHeader(header);
    column->addWidget(header);
    if (m_model.unpaid)
        column->addWidget(new OrderScreenBanner(QString::fromUtf16(u"COMMANDE NON PAYÉE"), tone()));
    // The stretch gives spare height to the body, so the buttons stay at the bottom of the card.
    column->addWidget(buildBody(), 1);
    if (QWidget *actions = buildActions())
        column->addWidget(actions);
    // Swapped in last, once the new tree is complete.
    replaceContent(content);
}

QWidget *DeliveryCard::buildLine(const CardLine &line, const OrderLineItem &item)
{
    std::function<void()> onTap;
    if (m_actions && m_actions->toggleLine) {
        // The tap captures the handlers, the order and the line by value and not the card, so it
        // stays valid if the handler causes a rebuild.
        const std::shared_ptr<const DeliveryCardActions> actions = m_actions;
        const Order order = m_order;
        onTap = [actions, order, item] { actions->toggleLine(order, item); };
    }
    return prepLineRow(line, tone(), toneBg(), onTap, QStringLiteral("delivery"), this);
}

QWidget *DeliveryCard::buildBody()
{
    auto *body = new QWidget();
    body->setObjectName(QStringLiteral("deliveryBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(p4vScaledMargins(10, 10, 10, 4));
    column->setSpacing(p4vScaledPx(8));
    // Lines and items are paired by index, which works because cardModel appends one line per item
    // in the same order. Checking both lengths keeps the index in range: 3 lines with 2 items give
    // 2 rows.
    for (qsizetype i = 0; i < m_model.lines.size() && i < m_order.items.size(); ++i)
        column->addWidget(buildLine(m_model.lines[i], m_order.items[i]));
    if (!m_model.total.isEmpty()) {
        auto *row = new QHBoxLayout();
        row->addWidget(p4vPlainLabel(QStringLiteral("Total TTC"), 14, 400, prepMutedColor(), body));
        row->addStretch(1);
        QLabel *total = p4vPlainLabel(m_model.total, 15, 600, prepTextColor(), body);
        total->setObjectName(QStringLiteral("deliveryTotal"));
        row->addWidget(total);
        column->addLayout(row);
    }
    for (const auto &[text, name] : {std::pair{m_model.address, "deliveryAddress"}, std::pair{m_model.phone, "deliveryPhone"}}) {
        QLabel *label = p4vPlainLabel(text, 14, 400, prepTextColor(), body);
        label->setObjectName(QString::fromLatin1(name));
        // Wrapping makes the height depend on the width, which is why BodyScroll answers
        // heightForWidth.
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    }
    if (!m_model.instructions.isEmpty())
        column->addWidget(prepNoteBox(m_model.instructions, tone(), toneBg(), QStringLiteral("deliveryInstructions")));
    // Keeps the rows together at the top when the body is taller than its content.
    column->addStretch(1);
    return new BodyScroll(body);
}

QWidget *DeliveryCard::buildActions()
{
    const p4v::delivery::ControlRows &rows = m_model.controls;
    // Without controls the answer is null, and build then adds no button area or margins.
    if (rows.first.isEmpty() && rows.second.isEmpty())
        return nullptr;
    auto *actions = new QWidget();
    actions->setObjectName(QStringLiteral("deliveryActions"));
    auto *column = new QVBoxLayout(actions);
    column->setContentsMargins(p4vScaledMargins(10));
    column->setSpacing(p4vScaledPx(8));
    const std::shared_ptr<const DeliveryCardActions> handlers = m_actions;
    const Order order = m_order;
    // Makes the tap for one kind of control. Without a page handler it returns an empty function,
    // not one that would call an empty handler.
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
            // The number follows the order of ControlKind, from 0 for takeCharge to 6 for
            // tracking, so inserting a kind shifts the later ones.
            button->setProperty("controlKind", int(control.kind));
            row->addWidget(button, 1);
        }
        column->addLayout(row);
    };
    addRow(rows.first, true);
    addRow(rows.second, false);
    return actions;
}
