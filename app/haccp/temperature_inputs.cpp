/*
 * Keeps a temperature line edit to sanitized text and paints two small widgets, a sign button and
 * a framed icon. Typing and the sign toggle meet in the field's textEdited signal, whose handler
 * cleans the text and then calls the callback. The toggle therefore reaches that callback only on
 * a field already given to p4vFollowTemperatureTyping. The button knows no field and just runs the
 * function it was built with.
 */
#include "haccp/temperature_inputs.h"

#include <cmath>

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "core/display_scale.h"
#include "core/theme.h"
#include "haccp/temperature_rules.h"

namespace {

// setText emits textChanged but not textEdited, so the typing handler can call this without
// re-entering itself.
void putCleaned(QLineEdit *field, const QString &cleaned)
{
    if (field->text() != cleaned)
        field->setText(cleaned);
    field->setCursorPosition(int(cleaned.size()));
}

} // namespace

void p4vFollowTemperatureTyping(QLineEdit *field, std::function<void(const QString &text)> onChanged)
{
    // The field is also the connection's context, so the captured pointer cannot outlive it. A
    // second call on the same field adds a second handler.
    QObject::connect(field, &QLineEdit::textEdited, field, [field, onChanged](const QString &text) {
        const QString cleaned = sanitizeTemperatureInput(text);
        if (cleaned != text)
            putCleaned(field, cleaned);
        // Reads the field again, because text still holds the value from before cleaning.
        if (onChanged)
            onChanged(field->text());
    });
}

void p4vToggleTemperatureFieldSign(QLineEdit *field)
{
    putCleaned(field, toggleTemperatureSign(field->text()));
    // Programmatic text is not an edit: tell the field's followers as typing would.
    Q_EMIT field->textEdited(field->text());
}

// ---- Sign button -----------------------------------------------------------------------------------

TemperatureSignButton::TemperatureSignButton(std::function<void()> onTap, QWidget *parent) : QAbstractButton(parent)
{
    setToolTip(toolTipText());
    setAccessibleName(toolTipText());
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // Calling an empty std::function throws, so without onTap nothing is connected.
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

QSize TemperatureSignButton::sizeHint() const
{
    return p4vScaledSize(24, 24);
}

void TemperatureSignButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor grey = isEnabled() ? QColor(0x8A, 0x8B, 0x8F) : QColor(0xC4, 0xC5, 0xC7);
    // A 1 px pen straddles its path: in a 24 px wide widget the box runs from 0.5 to 23.5 and the
    // stroke fills 0 to 24, unclipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = p4vScaled(6);
    if (isDown())
        painter.setBrush(p4vWithOpacity(grey, 0.15));
    painter.setPen(QPen(grey, 1));
    painter.drawRoundedRect(box, radius, radius);
    painter.setFont(p4vFont(16, kP4VTitleWeight, this));
    painter.setPen(isEnabled() ? p4vInk() : grey);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("-"));
}

// ---- Icon frame -------------------------------------------------------------------------------------

TemperatureControl::TemperatureControl(const P4VGlyph &icon, double iconSize, const QColor &iconColor,
                                       double verticalSpacing, const QColor &borderColor, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_iconSize(iconSize), m_iconColor(iconColor), m_spacing(verticalSpacing),
      m_border(borderColor)
{
    // Mouse events pass through to the parent widget, which has to handle the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize TemperatureControl::sizeHint() const
{
    // The last 2 is the 1 px border on both sides: icon 18 with spacing 6 gives 36 by 32 before
    // scaling.
    return p4vScaledSize(m_iconSize + 16 + 2, m_iconSize + 2 * m_spacing + 2);
}

void TemperatureControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = p4vScaled(6);
    painter.setPen(QPen(m_border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p4vPaintIcon(painter, QRectF(rect()), m_icon, p4vScaled(m_iconSize), m_iconColor);
}
