/*
 * Builds the small themed widgets that the ordering-site cards are made of. A builder sizes its
 * parts once through the display scale, puts the widgets it is given into a FieldBox where it
 * needs a frame, and returns a widget without a parent, which the caller must place. Text colours
 * and fonts sit in a restyle closure that runs at once and is then handed to p4vOnThemeChanged,
 * while FieldBox reads its colours when it paints. The badge is the exception: setUrlBadge fixes
 * its look at the moment of the call.
 */
#include "settings/site_command_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/settings_kit.h"
#include "core/site_dialog.h"
#include "core/theme.h"

namespace settings::site {

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

// Paints the box of the settings fields (or its outline) behind its children, theme-aware.
class FieldBox : public QWidget {
public:
    explicit FieldBox(bool outlined) : m_outlined(outlined) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Reading the colours at paint time means a theme change needs only a repaint here, with
        // no restyle closure for the box itself.
        const P4VSettingsColors colors = p4vSettingsColors();
        const double radius = p4vScaled(8);
        if (m_outlined) {
            painter.setPen(QPen(colors.outline, p4vScaled(1)));
            painter.setBrush(Qt::NoBrush);
            // A stroke is centred on its path, so the half-pixel inset keeps a one-pixel line
            // inside the widget instead of clipping its outer half.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.pageBackground);
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
        }
    }

private:
    bool m_outlined;
};

// Labels draw with WindowText and line edits with Text, so setting both roles lets one helper
// serve either kind of widget.
void styleText(QWidget *widget, double size, const QColor &color)
{
    widget->setFont(p4vFont(size, kP4VRegularWeight, widget));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::PlaceholderText, p4vSettingsColors().muted);
    widget->setPalette(palette);
}

} // namespace

QLabel *siteLabel(const QString &text, double size, bool muted, int weight)
{
    auto *label = new QLabel(text);
    // Without this, QLabel would guess the format, and a text that looks like markup would be
    // rendered instead of shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(p4vFont(size, weight, label));
    const auto restyle = [label, muted] {
        const P4VSettingsColors colors = p4vSettingsColors();
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, muted ? colors.muted : colors.onSurface);
        label->setPalette(palette);
    };
    restyle();
    p4vOnThemeChanged(label, restyle);
    return label;
}

QWidget *suffixedField(QLineEdit *edit, const QString &suffix)
{
    auto *box = new FieldBox(false);
    box->setFixedHeight(px(36));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(px(10), 0, px(10), 0);
    row->setSpacing(px(4));
    edit->setFrame(false);
    // The edit must be transparent, or its own square background would cover the rounded fill that
    // FieldBox paints behind it.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // These hints only steer on-screen keyboards; they filter nothing, so whoever reads the text
    // must still check it.
    edit->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [edit] { edit->clearFocus(); });
    p4vUnfocusOnTapOutside(edit);
    auto *tail = new QLabel(suffix);
    tail->setTextFormat(Qt::PlainText);
    // The stretch gives the edit all the spare width, which keeps the suffix at its natural width
    // against the right end.
    row->addWidget(edit, 1);
    row->addWidget(tail);
    const auto restyle = [edit, tail] {
        styleText(edit, 13, p4vSettingsColors().onSurface);
        styleText(tail, 12, p4vSettingsColors().muted);
    };
    restyle();
    // The closure holds the edit and the suffix by raw pointer. The layout made both children of
    // the box, so registering on the box ties the closure to their common owner.
    p4vOnThemeChanged(box, restyle);
    return box;
}

QWidget *filledBox(QLabel *label)
{
    auto *box = new FieldBox(false);
    box->setFixedHeight(px(36));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(px(10), 0, px(10), 0);
    row->addWidget(label, 1);
    const auto restyle = [label] { styleText(label, 13, p4vSettingsColors().onSurface); };
    restyle();
    p4vOnThemeChanged(box, restyle);
    return box;
}

QWidget *outlinedBox(QWidget *child, double height)
{
    auto *box = new FieldBox(true);
    // A minimum, not a fixed height as in the filled boxes, so a taller child can stretch the
    // outline.
    box->setMinimumHeight(px(height));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(px(10), px(6), px(10), px(6));
    row->addWidget(child, 1, Qt::AlignCenter);
    return box;
}

QWidget *urlPill(QLabel *address, QLabel *badge)
{
    auto *box = new FieldBox(false);
    box->setFixedHeight(px(36));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(px(10), 0, px(8), 0);
    row->setSpacing(px(8));
    address->setTextFormat(Qt::PlainText);
    // Ignored drops the text's width from the layout's minimum: a long address is cut off rather
    // than widening the card or pushing the badge out.
    address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    badge->setTextFormat(Qt::PlainText);
    badge->setObjectName(QStringLiteral("siteUrlBadge"));
    row->addWidget(address, 1);
    row->addWidget(badge);
    const auto restyle = [address] { styleText(address, 13, p4vSettingsColors().onSurface); };
    restyle();
    p4vOnThemeChanged(box, restyle);
    return box;
}

void setUrlBadge(QLabel *badge, const QString &text)
{
    badge->setText(text);
    badge->setFont(p4vFont(11, 600, badge));
    const QColor green = p4vSuccessGreen();
    QColor fill = green;
    // The same green at 14 % opacity. HexArgb below is what carries the alpha into the style
    // sheet; the default name() would drop it and leave green text on solid green.
    fill.setAlphaF(0.14);
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: %4px %5px; }")
                             .arg(green.name(QColor::HexArgb), fill.name(QColor::HexArgb))
                             .arg(px(10))
                             .arg(px(2))
                             .arg(px(8)));
}

QWidget *styledTextArea(QPlainTextEdit *area)
{
    const auto restyle = [area] {
        const P4VSettingsColors colors = p4vSettingsColors();
        // The font comes first because the height at the end is measured from it. With a line
        // spacing of 16 and a scale of 1, the area is 16 × 3 + 22 = 70 high.
        area->setFont(p4vFont(13, kP4VRegularWeight, area));
        area->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: none; border-radius: %2px; "
                                           "padding: %3px %4px; color: %5; }")
                                .arg(colors.pageBackground.name(QColor::HexArgb))
                                .arg(px(8))
                                .arg(px(5))
                                .arg(px(6))
                                .arg(colors.onSurface.name(QColor::HexArgb)));
        // Three lines of text and the padding.
        area->setFixedHeight(QFontMetrics(area->font()).lineSpacing() * 3 + px(22));
    };
    area->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next field instead of typing a tab character into the text.
    area->setTabChangesFocus(true);
    restyle();
    p4vOnThemeChanged(area, restyle);
    return area;
}

} // namespace settings::site
