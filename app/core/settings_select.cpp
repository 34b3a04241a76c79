/*
 * Shows a label above a tappable box and lets the user choose one value from a list. The box
 * paints itself and takes the focus, while its mouse and key events are handled in
 * SettingsSelect::eventFilter, which calls open. The picker's route then reports through its
 * finished signal, and a valid choice goes to onChanged. The choice is not written back into the
 * field's own options.
 */
#include "core/settings_select.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/theme.h"

namespace {

// A theme may leave onSurfaceVariant unset; the normal text colour then takes its place.
QColor mutedText()
{
    const P4VTheme &theme = p4vTheme();
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

// The tappable box: page background, radius 8, the text then a chevron.
class SelectBox : public QWidget {
public:
    SelectBox(SettingsSelect *owner, double height, Qt::Alignment alignment)
        : QWidget(owner), m_owner(owner), m_alignment(alignment)
    {
        setFixedHeight(p4vScaledPx(p4vSelectHeight(height)));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // This works inside the owner's constructor because m_options is initialised before the
        // box is made.
        setAccessibleName(owner->shownText());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const P4VTheme &theme = p4vTheme();
        const double radius = p4vScaled(8);
        // The thin outline marks focus; without focus the box has only its fill.
        painter.setPen(hasFocus() ? QPen(mutedText(), 1) : Qt::NoPen);
        painter.setBrush(theme.background);
        // Half a pixel in on each side, so the 1 px outline falls inside the widget instead of
        // being cut at its edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        const double side = p4vScaled(17);
        const double right = width() - p4vScaled(10);
        p4vPaintIcon(painter, QRectF(right - side, (height() - side) / 2, side, side),
                     p4vOutlineIcon(P4VIcons::chevronDown), side, mutedText());
        const QFont font = p4vFont(13, 400, this);
        painter.setFont(font);
        painter.setPen(theme.onSurface);
        const double left = p4vScaled(10);
        // At scale 1 a 200 px wide box has its chevron from 173 to 190 and 159 px for the text,
        // which starts at 10. The lower bound of 0 covers a box narrower than its fixed parts.
        const double room = std::max(0.0, right - side - p4vScaled(4) - left);
        // Only the horizontal part of the alignment is used, as the text is centred vertically in
        // any case.
        painter.drawText(QRectF(left, 0, room, height()), Qt::AlignVCenter | (m_alignment & Qt::AlignHorizontal_Mask),
                         QFontMetricsF(font).elidedText(m_owner->shownText(), Qt::ElideRight, room));
    }

private:
    SettingsSelect *m_owner;
    Qt::Alignment m_alignment;
};

} // namespace

SettingsSelect::SettingsSelect(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    const Qt::Alignment alignment = m_options.alignment.value_or(Qt::AlignLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(5));
    m_label = new QLabel(m_options.label, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(p4vFont(12, 400, this));
    m_label->setAlignment(alignment);
    // The first run comes before m_box exists, hence the null test. Later runs also repaint the
    // box, which reads the theme as it paints.
    auto recolor = [this] {
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, mutedText());
        m_label->setPalette(palette);
        if (m_box)
            m_box->update();
    };
    recolor();
    p4vOnThemeChanged(this, recolor);
    column->addWidget(m_label);
    m_box = new SelectBox(this, m_options.height, alignment);
    // The box has no handlers of its own; without this filter, taps and keys on it would open
    // nothing.
    m_box->installEventFilter(this);
    if (m_options.trailing) {
        auto *row = new QHBoxLayout();
        row->setSpacing(p4vScaledPx(6));
        row->addWidget(m_box, 1);
        row->addWidget(m_options.trailing);
        column->addLayout(row);
    } else {
        column->addWidget(m_box);
    }
}

QString SettingsSelect::effectiveValue() const
{
    const std::vector<P4VModalSelectItem> &items = m_options.items;
    // Without items there is no first one to fall back to.
    if (items.empty())
        return m_options.value;
    for (const P4VModalSelectItem &item : items) {
        if (item.value.toString() == m_options.value)
            return m_options.value;
    }
    return items.front().value.toString();
}

QString SettingsSelect::shownText() const
{
    const QString effective = effectiveValue();
    for (const P4VModalSelectItem &item : m_options.items) {
        if (item.value.toString() == effective && !item.label.isEmpty())
            return item.label;
    }
    return effective;
}

P4VDialogRoute *SettingsSelect::open()
{
    if (m_options.items.empty())
        return nullptr;
    std::vector<P4VModalSelectItem> options;
    // An item without a label is listed by its value, the same text the closed box would show for
    // it.
    for (const P4VModalSelectItem &item : m_options.items)
        options.push_back(P4VModalSelectItem{item.value, item.label.isEmpty() ? item.value.toString() : item.label, QString()});
    // With no alignment set, the box text starts at the left but the picker is centred. Options
    // are either left-aligned or centred, so AlignRight gives centred options while textAlign
    // stays right.
    const Qt::Alignment textAlign = m_options.alignment.value_or(Qt::AlignCenter);
    const Qt::Alignment optionAlign =
        (m_options.alignment && (*m_options.alignment & Qt::AlignLeft)) ? Qt::AlignLeft : Qt::AlignCenter;
    P4VDialogRoute *route = p4vPushModalSelectPicker(this, QVariant(effectiveValue()), options, optionAlign, textAlign);
    if (!route)
        return nullptr;
    QPointer<SettingsSelect> self(this);
    connect(route, &P4VDialogRoute::finished, this, [self](const QVariant &chosen) {
        // An invalid result means that nothing was chosen, so the callback is not called.
        if (!self || !chosen.isValid())
            return;
        // A copy is called, because the callback may delete this field and with it the stored
        // function.
        const auto onChanged = self->m_options.onChanged;
        if (onChanged)
            onChanged(chosen.toString());
    });
    return route;
}

bool SettingsSelect::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box) {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A release outside the box cancels the tap.
            if (mouse->button() == Qt::LeftButton && m_box->rect().contains(mouse->position().toPoint()))
                open();
            // Releases of other buttons and releases outside the box are consumed too.
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                open();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
