#include "core/settings_select.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/theme.h"

namespace {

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
        setAccessibleName(owner->shownText());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const P4VTheme &theme = p4vTheme();
        const double radius = p4vScaled(8);
        painter.setPen(hasFocus() ? QPen(mutedText(), 1) : Qt::NoPen);
        painter.setBrush(theme.background);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        const double side = p4vScaled(17);
        const double right = width() - p4vScaled(10);
        p4vPaintIcon(painter, QRectF(right - side, (height() - side) / 2, side, side),
                     p4vOutlineIcon(P4VIcons::chevronDown), side, mutedText());
        const QFont font = p4vFont(13, 400, this);
        painter.setFont(font);
        painter.setPen(theme.onSurface);
        const double left = p4vScaled(10);
        const double room = std::max(0.0, right - side - p4vScaled(4) - left);
        painter.drawText(QRectF(left, 0, room, height()), Qt::AlignVCenter | (m_alignment & Qt::AlignHorizontal_Mask),
                         QFontMetricsF(font).elidedText(m_owner->shownText(), Qt::ElideRight, room));
    }

private:
    SettingsSelect *m_owner;
    Qt::Alignment m_alignment;
};

} // namespace

SettingsSelect::SettingsSelect(const QString &label, const QString &value, std::vector<Item> items,
                               std::function<void(const QString &)> onChanged, double height, Qt::Alignment textAlignment,
                               QWidget *parent)
    : QWidget(parent), m_value(value), m_items(std::move(items)), m_onChanged(std::move(onChanged)), m_height(height),
      m_alignment(textAlignment)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(5));
    m_label = new QLabel(label, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(p4vFont(12, 400, this));
    m_label->setAlignment(textAlignment);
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
    m_box = new SelectBox(this, m_height, m_alignment);
    m_box->installEventFilter(this);
    column->addWidget(m_box);
}

QString SettingsSelect::effectiveValue(const QString &value, const std::vector<Item> &items)
{
    if (items.empty())
        return value;
    for (const Item &item : items) {
        if (item.value == value)
            return value;
    }
    return items.front().value;
}

QString SettingsSelect::shownText(const QString &value, const std::vector<Item> &items)
{
    const QString effective = effectiveValue(value, items);
    for (const Item &item : items) {
        if (item.value == effective && !item.label.isEmpty())
            return item.label;
    }
    return effective;
}

P4VDialogRoute *SettingsSelect::open()
{
    if (m_items.empty())
        return nullptr;
    std::vector<P4VModalSelectItem> options;
    for (const Item &item : m_items)
        options.push_back(P4VModalSelectItem{QVariant(item.value), item.label.isEmpty() ? item.value : item.label, QString()});
    const Qt::Alignment textAlign = (m_alignment & Qt::AlignHorizontal_Mask) ? m_alignment : Qt::AlignCenter;
    const Qt::Alignment optionAlign = (m_alignment & Qt::AlignLeft) ? Qt::AlignLeft : Qt::AlignCenter;
    P4VDialogRoute *route =
        p4vPushModalSelectPicker(this, QVariant(effectiveValue(m_value, m_items)), options, optionAlign, textAlign);
    if (!route)
        return nullptr;
    QPointer<SettingsSelect> self(this);
    connect(route, &P4VDialogRoute::finished, this, [self](const QVariant &chosen) {
        if (!self || !chosen.isValid())
            return;
        const auto onChanged = self->m_onChanged;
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
            if (mouse->button() == Qt::LeftButton && m_box->rect().contains(mouse->position().toPoint()))
                open();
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
