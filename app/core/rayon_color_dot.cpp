/*
 * Maps server colour values to palette keys, and those to drawing colours. Each value is first
 * reduced to one spelling by inventoryPaletteKey, so that variants of a name share a swatch. The
 * dot widget takes a finished colour and does no mapping itself.
 */
#include "core/rayon_color_dot.h"

#include <QPainter>
#include <QRegularExpression>

#include "core/display_scale.h"
#include "core/theme.h"

const std::vector<InventoryPaletteEntry> &inventoryModalColors()
{
    // Built once on the first call; callers share the same list by reference.
    static const std::vector<InventoryPaletteEntry> entries{
        {QString(), QString::fromUtf8("Défaut")},
        {QStringLiteral("rouge-bg"), QStringLiteral("Rouge")},
        {QStringLiteral("bordeaux-bg"), QStringLiteral("Bordeaux")},
        {QStringLiteral("brun-bg"), QStringLiteral("Brun")},
        {QStringLiteral("orange-bg"), QStringLiteral("Orange")},
        {QStringLiteral("jaune-bg"), QStringLiteral("Jaune")},
        {QStringLiteral("vert-citron-bg"), QStringLiteral("Vert citron")},
        {QStringLiteral("vert-bg"), QStringLiteral("Vert")},
        {QStringLiteral("menthe-bg"), QStringLiteral("Menthe")},
        {QStringLiteral("bleu-bg"), QStringLiteral("Bleu")},
        {QStringLiteral("bleu-royal-bg"), QStringLiteral("Bleu royal")},
        {QStringLiteral("dark-bg"), QStringLiteral("Noir")},
        {QStringLiteral("violet-bg"), QStringLiteral("Violet")},
        {QStringLiteral("rose-bg"), QStringLiteral("Rose")},
        {QStringLiteral("rose-clair-bg"), QStringLiteral("Rose clair")},
    };
    return entries;
}

QString inventoryPaletteKey(const QString &value)
{
    QString word = value.trimmed().toLower();
    // Unwraps a CSS variable: 6 characters go in front and one behind, so "var(--rose-bg)", 14
    // long, leaves the 7 of "rose-bg".
    if (word.startsWith(QLatin1String("var(--")) && word.endsWith(QLatin1Char(')')))
        word = word.mid(6, word.size() - 7).trimmed();
    static const QRegularExpression suffix(QStringLiteral("-(bg|border)$"));
    // The ending goes before the comparisons, so background and border variants meet the same
    // names.
    word.remove(suffix);
    if (word == QLatin1String("success") || word == QLatin1String("vert"))
        return QStringLiteral("vert-bg");
    if (word == QLatin1String("warning") || word == QLatin1String("orange"))
        return QStringLiteral("orange-bg");
    if (word == QLatin1String("danger") || word == QLatin1String("rouge"))
        return QStringLiteral("rouge-bg");
    if (word == QLatin1String("noir") || word == QLatin1String("dark"))
        return QStringLiteral("dark-bg");
    // Other names count only if the palette lists them: "bleu-royal" finds "bleu-royal-bg", while
    // an unknown word ends in the empty key.
    const QString key = word + QStringLiteral("-bg");
    for (const InventoryPaletteEntry &entry : inventoryModalColors()) {
        if (!entry.key.isEmpty() && entry.key == key)
            return key;
    }
    return QString();
}

QColor inventoryColorFromCss(const QString &value)
{
    const QString key = inventoryPaletteKey(value);
    // Four keys the general colour reader maps elsewhere.
    if (key == QLatin1String("rose-bg"))
        return QColor::fromRgba(0xFFFC28E8);
    if (key == QLatin1String("bleu-bg"))
        return QColor::fromRgba(0xFF28CBFC);
    if (key == QLatin1String("jaune-bg"))
        return QColor::fromRgba(0xFFFFF600);
    if (key == QLatin1String("violet-bg"))
        return QColor::fromRgba(0xFF7200FF);
    // The original value is passed on, not the key, so colours outside the palette can still be
    // read.
    return p4vColorFromKey(value, p4vFieldGrey());
}

QColor inventorySwatchColor(const QString &key)
{
    // The empty key must be caught here, since inventoryColorFromCss would hand it to the general
    // reader.
    return key.isEmpty() ? p4vWhite() : inventoryColorFromCss(key);
}

RayonColorDot::RayonColorDot(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RayonColorDot::sizeHint() const
{
    const int side = p4vScaledPx(20);
    return {side, side};
}

void RayonColorDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    // The halo scales the colour's own alpha, so a half-transparent colour gets 12.5 %. It is
    // painted first, leaving the dot on top.
    painter.setBrush(p4vWithOpacity(m_color, m_color.alphaF() * 0.25));
    painter.drawEllipse(centre, p4vScaled(10), p4vScaled(10));
    painter.setBrush(m_color);
    painter.drawEllipse(centre, p4vScaled(5), p4vScaled(5));
}
