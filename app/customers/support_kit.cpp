/*
 * Builds the widgets shared by the support pages: cards with headers, badges, select fields,
 * buttons, text inputs and the grid that arranges the cards. The painted widgets measure their
 * text in sizeHint() with the same font and paddings that paintEvent() uses, so the two have to
 * change together. They read the theme at every paint, while labels and input fields take their
 * colours once, when they are created. The grid computes a plan in logical pixels and scales it
 * back to place the cards. Two coroutines open pickers and check that their widget still exists
 * before acting on the answer.
 */
#include "customers/support_kit.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/notice.h"
#include "core/display_scale.h"
#include "core/page_title.h"
#include "core/plain_label.h"
#include "core/theme.h"
#include "customers/support_rules.h"

namespace p4v::support {

// Falls back to the plain text colour when the theme leaves onSurfaceVariant unset, since a
// default-built QColor is invalid.
QColor muted()
{
    const P4VTheme &theme = p4vTheme();
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

QLabel *label(const QString &text, double size, const QColor &color, QWidget *parent)
{
    return p4vPlainLabel(text, size, kP4VRegularWeight, color, parent);
}

} // namespace p4v::support

using namespace p4v::support;

namespace {

// Runs in the card's initializer list, before the card itself is constructed, so the box starts
// without a parent. Adding the child to the layout makes the box its parent.
QWidget *inset(QWidget *child)
{
    auto *box = new QWidget();
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(p4vScaledMargins(14));
    layout->addWidget(child);
    return box;
}

// Returns bare declarations without a selector, so each caller wraps them in its own widget type
// and the border does not spread to child widgets. The colours and scaled sizes are fixed in the
// string at the time of the call.
QString fieldStyle()
{
    const P4VTheme &theme = p4vTheme();
    const QColor fill = theme.input.fill.isValid() ? theme.input.fill : theme.background;
    return QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: %5px;")
        .arg(fill.name(QColor::HexArgb), theme.onSurface.name(QColor::HexArgb), theme.divider.name(QColor::HexArgb))
        .arg(p4vScaledPx(12))
        .arg(p4vScaledPx(6));
}

} // namespace

// ---- card ---------------------------------------------------------------------------------------

AssistanceCard::AssistanceCard(QWidget *child, int span, QWidget *parent)
    : P4VCard(inset(child), parent), m_span(span)
{
    setObjectName(QStringLiteral("assistanceCard"));
    setRadius(18);
}

// The base class paints first, so that the outline lies on top of the card's surface. The half
// pixel inset puts the 1 px pen on pixel centres, and the radius of 18 repeats the one given to
// setRadius() so that the outline follows the corners.
void AssistanceCard::paintEvent(QPaintEvent *event)
{
    P4VCard::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(p4vTheme().divider, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(cardRect().adjusted(0.5, 0.5, -0.5, -0.5), p4vScaled(18), p4vScaled(18));
}

// ---- header -------------------------------------------------------------------------------------

AssistanceCardHeader::AssistanceCardHeader(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    // The rule runs 10 px under the row; 12 px separate it from what follows.
    row->setContentsMargins(0, 0, 0, p4vScaledPx(10 + 2 + 12));
    row->setSpacing(p4vScaledPx(8));
    P4VTextStyle style;
    style.size = 18;
    style.weight = kP4VRegularWeight;
    style.color = p4vTheme().onSurface;
    auto *heading = new PageTitle(title, style, this);
    heading->setMaxLines(1);
    // The stretch gives the title all spare width, while the subtitle stays near its own size at
    // the right.
    row->addWidget(heading, 1);
    m_subtitle = label(subtitle, 12, muted(), this);
    m_subtitle->setObjectName(QStringLiteral("assistanceHeaderSubtitle"));
    row->addWidget(m_subtitle);
}

void AssistanceCardHeader::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

QString AssistanceCardHeader::subtitle() const
{
    return m_subtitle->text();
}

// The rule is drawn inside the bottom margin reserved by the constructor, so both sets of numbers
// belong together. At scale 1 and a height of 48, the row ends at 24, the rule covers 34 to 36,
// and 12 px stay free below.
void AssistanceCardHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double y = height() - p4vScaled(12 + 2);
    painter.fillRect(QRectF(0, y, width(), p4vScaled(2)), p4vTheme().divider);
}

QLabel *assistanceColumnLabel(const QString &text, QWidget *parent)
{
    return label(text, 12, muted(), parent);
}

// ---- ticket title -------------------------------------------------------------------------------

AssistanceTicketTitle::AssistanceTicketTitle(const P4VSupportTicket &ticket, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(4));
    QLabel *subject = label(ticket.subject, 15, p4vTheme().onSurface, this);
    subject->setWordWrap(true);
    column->addWidget(subject);
    QLabel *meta = label(ticket.code + QStringLiteral(" • ") + ticket.lastActivity, 12, muted(), this);
    meta->setWordWrap(true);
    column->addWidget(meta);
}

// ---- badge --------------------------------------------------------------------------------------

AssistanceBadge::AssistanceBadge(const QString &label, const QColor &color, const QColor &tint, QWidget *parent)
    : QWidget(parent), m_label(label), m_color(color), m_tint(tint)
{
    setObjectName(QStringLiteral("assistanceBadge"));
    // The full text stays available to accessibility tools even when the painted label is
    // shortened.
    setAccessibleName(label);
    // Maximum lets a layout squeeze the badge below its hint, down to minimumSizeHint(), but not
    // widen it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Leaves room for the 9 px padding on both sides and the box's half pixel insets, plus a little
// for rounding. At scale 1 a 40 px text gives 60: the box is 59 wide and the text area 41, so
// nothing is elided.
QSize AssistanceBadge::sizeHint() const
{
    const QFontMetricsF metrics(p4vFont(12, kP4VRegularWeight, this));
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_label) + p4vScaled(18) + 2)),
                 int(std::ceil(metrics.height() + p4vScaled(10))));
}

QSize AssistanceBadge::minimumSizeHint() const
{
    return QSize(p4vScaledPx(30), sizeHint().height());
}

void AssistanceBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(p4vWithOpacity(m_color, 0.18), 1));
    painter.setBrush(p4vBadgeBackground(m_tint));
    // Half the height as radius makes the ends full semicircles at any scale.
    const double radius = box.height() / 2;
    painter.drawRoundedRect(box, radius, radius);
    const QFont font = p4vFont(12, kP4VRegularWeight, this);
    painter.setFont(font);
    painter.setPen(m_color);
    const QRectF text = box.adjusted(p4vScaled(9), 0, -p4vScaled(9), 0);
    painter.drawText(text, Qt::AlignCenter, QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, text.width()));
}

// Derives the tint from the text colour at 0.12 opacity, so one colour is enough to define a
// badge.
AssistanceBadge *assistanceBadge(const QString &label, const QColor &color, QWidget *parent)
{
    return new AssistanceBadge(label, color, p4vWithOpacity(color, 0.12), parent);
}

// ---- select field -------------------------------------------------------------------------------

AssistanceSelectField::AssistanceSelectField(const QString &label, const QString &value, std::function<void()> onTap,
                                             QWidget *parent)
    : P4VPaintedButton(parent), m_label(label)
{
    setObjectName(QStringLiteral("assistanceSelectField"));
    // The chosen value lives in the button's text, while m_label keeps the caption painted above
    // it.
    setText(value);
    setAccessibleName(label);
    setOnTap(std::move(onTap));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Changes only what is displayed; the tap callback is not run.
void AssistanceSelectField::setValue(const QString &value)
{
    setText(value);
    update();
}

QSize AssistanceSelectField::sizeHint() const
{
    return QSize(p4vScaledPx(160), p4vScaledPx(52));
}

QSize AssistanceSelectField::minimumSizeHint() const
{
    return QSize(p4vScaledPx(60), p4vScaledPx(52));
}

void AssistanceSelectField::paintEvent(QPaintEvent *)
{
    const P4VTheme &theme = p4vTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = theme.input.fill.isValid() ? theme.input.fill : theme.background;
    painter.setPen(QPen(isDown() ? theme.onSurface : theme.divider, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, p4vScaled(12), p4vScaled(12));
    const double pad = p4vScaled(12);
    const double icon = p4vScaled(18);
    p4vPaintIcon(painter, QRectF(box.right() - pad - icon, box.top(), icon, box.height()),
                 p4vOutlineIcon(P4VIcons::chevronDown), icon, muted());
    // The three paddings are the left edge, the gap before the chevron and the right edge. At
    // scale 1 and a width of 160, the box is 159 and the text gets 159 - 36 - 18 = 105. Caption
    // and value share this rectangle, one aligned to its top and the other to its bottom, so the
    // fixed height of 52 has to hold both lines.
    const QRectF inner(box.left() + pad, box.top() + p4vScaled(5), box.width() - 3 * pad - icon, box.height() - p4vScaled(10));
    const QFont labelFont = p4vFont(12, kP4VRegularWeight, this);
    painter.setFont(labelFont);
    painter.setPen(muted());
    painter.drawText(inner, Qt::AlignTop | Qt::AlignLeft,
                     QFontMetricsF(labelFont).elidedText(m_label, Qt::ElideRight, inner.width()));
    const QFont valueFont = p4vFont(14, kP4VRegularWeight, this);
    painter.setFont(valueFont);
    painter.setPen(theme.onSurface);
    painter.drawText(inner, Qt::AlignBottom | Qt::AlignLeft,
                     QFontMetricsF(valueFont).elidedText(text(), Qt::ElideRight, inner.width()));
}

// ---- buttons ------------------------------------------------------------------------------------

AssistanceButton::AssistanceButton(const QString &label, bool filled, std::optional<P4VGlyph> icon,
                                   std::function<void()> onTap, QWidget *parent)
    : P4VPaintedButton(parent), m_filled(filled), m_icon(std::move(icon))
{
    setText(label);
    setOnTap(std::move(onTap));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Reserves 32 px around the content where paintEvent() needs 24, so a button at its hinted width
// shows its label in full.
QSize AssistanceButton::sizeHint() const
{
    const QFontMetricsF metrics(p4vFont(14, kP4VRegularWeight, this));
    const double icon = m_icon ? p4vScaled(17 + 8) : 0;
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + icon + p4vScaled(32))), p4vScaledPx(48));
}

QSize AssistanceButton::minimumSizeHint() const
{
    return QSize(p4vScaledPx(60), p4vScaledPx(48));
}

void AssistanceButton::paintEvent(QPaintEvent *)
{
    const P4VTheme &theme = p4vTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ink = theme.onSurface;
    if (m_filled) {
        QColor fill = theme.primary;
        ink = theme.onPrimary;
        if (!isEnabled())
            fill = p4vWithOpacity(fill, 0.45);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
    } else {
        painter.setPen(QPen(theme.divider, 1));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRoundedRect(box, p4vScaled(12), p4vScaled(12));
    const QFont font = p4vFont(14, kP4VRegularWeight, this);
    const QFontMetricsF metrics(font);
    const double icon = m_icon ? p4vScaled(17) : 0;
    const double gap = m_icon ? p4vScaled(8) : 0;
    const double room = box.width() - p4vScaled(24) - icon - gap;
    // A very narrow button could make the room negative, hence the lower bound of zero.
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0.0, room));
    const double width = icon + gap + metrics.horizontalAdvance(shown);
    // Icon, gap and text are centred as one group, using the width of the text after eliding. With
    // a box from 0.5 to 100.5, an icon of 17, a gap of 8 and a text of 35, the group is 60 wide,
    // so the icon starts at 20.5 and the text at 45.5.
    double x = box.center().x() - width / 2;
    if (m_icon) {
        p4vPaintIcon(painter, QRectF(x, box.top(), icon, box.height()), *m_icon, icon, ink);
        x += icon + gap;
    }
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

// ---- fields -------------------------------------------------------------------------------------

QLineEdit *assistanceLineEdit(const QString &hint, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(hint);
    edit->setFont(p4vFont(14, kP4VRegularWeight, edit));
    edit->setMinimumHeight(p4vScaledPx(40));
    edit->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(fieldStyle()));
    return edit;
}

QPlainTextEdit *assistanceTextArea(const QString &hint, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setPlaceholderText(hint);
    edit->setFont(p4vFont(14, kP4VRegularWeight, edit));
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(fieldStyle()));
    // The height limits are counted in lines of the field's own font, so the font has to be set
    // before this point. With a line of 20 px at scale 1 the area ranges from 104 px (four lines)
    // to 144 px (six lines); longer text scrolls.
    const double line = QFontMetricsF(edit->font()).lineSpacing();
    edit->setMinimumHeight(int(std::ceil(4 * line + p4vScaled(24))));
    edit->setMaximumHeight(int(std::ceil(6 * line + p4vScaled(24))));
    return edit;
}

// Stacks a caption over the input, which becomes a child of the returned box. The caption is also
// set as the accessible name, because the visible label is not otherwise linked to the input.
QWidget *assistanceField(const QString &labelText, QWidget *input, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(4));
    column->addWidget(label(labelText, 12, muted(), box));
    input->setAccessibleName(labelText);
    column->addWidget(input);
    return box;
}

// ---- grid ---------------------------------------------------------------------------------------

AssistanceGridLayout::AssistanceGridLayout(QWidget *parent) : QLayout(parent)
{
    // place() uses the whole rectangle and does not read the margins, so setting others here would
    // not move the cards.
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and frees them here; the widgets they wrap belong to their parent
// widget.
AssistanceGridLayout::~AssistanceGridLayout()
{
    qDeleteAll(m_items);
}

void AssistanceGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

// Qt walks a layout by raising the index until it gets null, so an index out of range has to
// return null rather than fail.
QLayoutItem *AssistanceGridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// Hands ownership of the item to the caller. Null on an empty layout is what ends the loop in
// p4vClearSupportLayout().
QLayoutItem *AssistanceGridLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// Prefers a width of 600 logical pixels and the height the cards need at exactly that width.
QSize AssistanceGridLayout::sizeHint() const
{
    return QSize(p4vScaledPx(600), heightForWidth(p4vScaledPx(600)));
}

// Sets no lower bound, so the cards do not keep the surrounding page from getting narrower.
QSize AssistanceGridLayout::minimumSize() const
{
    return QSize(0, 0);
}

// A dry run of place() that moves nothing. Sharing the code with setGeometry() keeps the announced
// height equal to the one really used.
int AssistanceGridLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

void AssistanceGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

// Walks the plan row by row and returns the total height in device pixels; items are moved only
// when apply is set. It relies on the plan holding one cell per item, in the same order, with the
// cells of a row next to each other.
int AssistanceGridLayout::place(const QRect &rect, bool apply) const
{
    // The plan works in logical pixels, as the widths it is given are.
    const double width = p4vLogical(rect.width());
    QList<int> spans;
    for (QLayoutItem *item : m_items) {
        const auto *card = qobject_cast<AssistanceCard *>(item->widget());
        // Anything that is not an AssistanceCard counts as one column wide.
        spans.append(card ? card->span() : 1);
    }
    const GridPlan plan = gridPlan(width, spans);
    const double gap = p4vScaled(kGridGap);
    double y = rect.top();
    int index = 0;
    while (index < m_items.size()) {
        const int row = plan.cells.at(index).row;
        int end = index;
        int height = 0;
        // Finds the end of the row and its tallest item first, because all cards of a row are then
        // given that same height.
        while (end < m_items.size() && plan.cells.at(end).row == row) {
            QLayoutItem *item = m_items.at(end);
            const int cellWidth = int(std::floor(p4vScaled(plan.cells.at(end).width)));
            height = std::max(height, item->hasHeightForWidth() ? item->heightForWidth(cellWidth) : item->sizeHint().height());
            ++end;
        }
        if (apply) {
            for (int i = index; i < end; ++i) {
                const GridCell &cell = plan.cells.at(i);
                // Position and width are both rounded down, so a card cannot reach past its
                // planned right edge. A scaled x of 100.6 and width of 50.7 end at 151.3 in the
                // plan and at 150 on screen.
                m_items.at(i)->setGeometry(QRect(int(rect.left() + p4vScaled(cell.x)), int(y),
                                                 int(std::floor(p4vScaled(cell.width))), height));
            }
        }
        // y stays fractional between rows, so the rounding of one row's position is not carried
        // into the next.
        y += height + gap;
        index = end;
    }
    // The loop adds a gap after the last row too, which is removed here. Rows of 100 and 80 with a
    // gap of 12 bring y to 204 and give 192.
    return m_items.isEmpty() ? 0 : int(std::ceil(y - gap - rect.top()));
}

AssistanceResponsiveGrid::AssistanceResponsiveGrid(const QList<AssistanceCard *> &children, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("assistanceGrid"));
    auto *layout = new AssistanceGridLayout(this);
    for (AssistanceCard *card : children)
        layout->addWidget(card);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// ---- select -------------------------------------------------------------------------------------

QCoro::Task<> p4vOpenAssistanceSelect(QWidget *context, std::function<void(QString)> onSelected, P4VLabelMap items,
                                      QString current)
{
    // The widget can be destroyed while the picker is open; the guarded pointer then turns null
    // and the callback is skipped.
    const QPointer<QWidget> shown(context);
    std::vector<P4VModalSelectItem> entries;
    for (const auto &[value, text] : items)
        entries.push_back(p4vSelectItem(value, text));
    const std::optional<QString> chosen = co_await p4vOpenModalSelectPicker<QString>(context, current, std::move(entries));
    // No value means the picker closed without a choice. Choosing the current value again still
    // runs the callback.
    if (!shown || !chosen || !onSelected)
        co_return;
    onSelected(*chosen);
}

// Empties a layout so that it can be filled again. takeAt() gives up the item, which is therefore
// deleted here.
void p4vClearSupportLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// Returns a non-empty path or nothing. A thrown error shows a notice, while a cancelled choice,
// seen as no path or an empty one, ends silently.
QCoro::Task<std::optional<QString>> p4vPickSupportImage(QWidget *context, P4VSupportPickImage pick)
{
    if (!pick)
        co_return std::nullopt;
    const QPointer<QWidget> shown(context);
    std::optional<QString> path;
    bool failed = false;
    try {
        path = co_await pick(context);
    } catch (...) {
        // The error is only remembered here, because the context may have been destroyed during
        // the wait and has to be checked before a notice can use it.
        failed = true;
    }
    if (!shown)
        co_return std::nullopt;
    if (failed)
        p4vShowNotice(context, QStringLiteral("Impossible d'ajouter l'image."), P4VNoticeTone::danger);
    if (failed || !path || path->isEmpty())
        co_return std::nullopt;
    co_return path;
}
