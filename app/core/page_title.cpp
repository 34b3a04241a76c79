/*
 * Provides plain-text labels, and a title that follows the theme and can shrink to one elided
 * line. PageTitle keeps the full text in m_text and gives QLabel what fits, so changes of text,
 * style, theme or line limit all end in refreshText(). EstablishmentIdentity puts such a title
 * above an optional address, both read from a JSON object.
 */
#include "core/page_title.h"

#include <QEvent>
#include <QFontMetrics>
#include <QVBoxLayout>

#include "core/cards.h"
#include "core/display_scale.h"
#include "core/readers.h"

QString p4vPlainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Escaping must come before the line breaks are inserted, or the break tags would be escaped
    // too and show as text.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

// Font and colour are set once here; the label does not follow later theme changes.
QLabel *p4vPlainTextLabel(const QString &text, double size, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(p4vFont(size, weight, parent));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

PageTitle::PageTitle(const QString &text, std::optional<P4VTextStyle> style, QWidget *parent)
    : QLabel(parent), m_text(text), m_style(std::move(style))
{
    // Titles show names typed by people: never rich text.
    setTextFormat(Qt::PlainText);
    restyle();
    p4vOnThemeChanged(this, [this] { restyle(); });
}

void PageTitle::setStyle(std::optional<P4VTextStyle> style)
{
    m_style = std::move(style);
    restyle();
}

void PageTitle::setMaxLines(int lines)
{
    // A negative count becomes 0. Wrapping is off for exactly one line, which is elided instead.
    m_maxLines = std::max(0, lines);
    setWordWrap(m_maxLines != 1);
    refreshText();
}

void PageTitle::setTitle(const QString &text)
{
    m_text = text;
    refreshText();
}

// Looks through all ancestors, so a card several levels up counts too.
bool PageTitle::insideCard() const
{
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const P4VCard *>(w))
            return true;
    return false;
}

P4VTextStyle PageTitle::effectiveStyle() const
{
    P4VTextStyle style;
    if (m_style)
        style = *m_style;
    else
        style.color = p4vTheme().primary; // the theme's body text
    if (!style.color.isValid())
        style.color = p4vTheme().primary;
    // Comes last so that the card's weight replaces even an explicitly given one.
    if (insideCard())
        style.weight = kP4VTitleWeight;
    return style;
}

// The font must be set before refreshText(), which measures with it. updateGeometry() tells the
// layout that the size hints have changed.
void PageTitle::restyle()
{
    const P4VTextStyle style = effectiveStyle();
    setFont(p4vFontWith(desktopTextScaler(this, 1), style.size, style.weight));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, style.color);
    setPalette(pal);
    refreshText();
    updateGeometry();
}

void PageTitle::refreshText()
{
    if (m_maxLines == 1 && width() > 0)
        QLabel::setText(fontMetrics().elidedText(m_text, Qt::ElideRight, contentsRect().width()));
    else
        QLabel::setText(m_text);
    // The tooltip gives the full text when the label shows a shortened one, and is cleared once
    // everything fits again.
    setToolTip(QLabel::text() != m_text ? p4vPlainToolTip(m_text) : QString());
}

// Measures the full text, not the elided one; otherwise a title once narrowed would not ask for
// its width back.
QSize PageTitle::sizeHint() const
{
    if (m_maxLines == 1) {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(m_text) + 2, fm.height()};
    }
    return QLabel::sizeHint();
}

QSize PageTitle::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the title, which then elides.
    if (m_maxLines == 1)
        return {0, QFontMetrics(font()).height()};
    return QLabel::minimumSizeHint();
}

void PageTitle::changeEvent(QEvent *event)
{
    // A new parent can move the title into or out of a card, which changes its weight.
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        restyle();
}

void PageTitle::showEvent(QShowEvent *event)
{
    // The card may have been added above since the title was made.
    restyle();
    QLabel::showEvent(event);
}

void PageTitle::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (m_maxLines == 1)
        refreshText();
}

EstablishmentIdentity::EstablishmentIdentity(const boost::json::object &establishment,
                                             std::optional<P4VTextStyle> nameStyle, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto field = [&](const char *key) -> QString {
        const auto *v = establishment.if_contains(key);
        return v ? p4vString(*v) : QString();
    };
    m_name = new PageTitle(field("name"), nameStyle, this);
    layout->addWidget(m_name, 0, Qt::AlignLeft);
    // Trimming decides whether there is an address; the label shows the text as received. A
    // missing or blank address leaves m_address null, which restyle() checks. The name needs no
    // styling there because PageTitle handles itself.
    const QString address = p4vTrim(field("address"));
    if (!address.isEmpty()) {
        m_address = new QLabel(field("address"), this);
        m_address->setTextFormat(Qt::PlainText);
        m_address->setWordWrap(true);
        layout->addWidget(m_address);
    }
    restyle();
    p4vOnThemeChanged(this, [this] { restyle(); });
}

void EstablishmentIdentity::restyle()
{
    if (!m_address)
        return;
    m_address->setFont(p4vFont(12, kP4VRegularWeight, this));
    QPalette pal = m_address->palette();
    const QColor muted = p4vTheme().onSurfaceVariant;
    pal.setColor(QPalette::WindowText, muted.isValid() ? muted : p4vTheme().onSurface);
    m_address->setPalette(pal);
}
