/*
 * Maps colour words from the server to the editors' palette and to the colours drawn on screen.
 * inventoryPaletteKey() reduces a value to a key of the table in inventoryModalColors(), and
 * inventoryColorFromCss() uses that key to pick its own colours before falling back to the general
 * reader.
 */
#include "inventory/inventory_colors.h"

#include <QRegularExpression>

#include "core/theme.h"

const std::vector<InventoryPaletteEntry> &inventoryModalColors()
{
    // Built on first use and kept for the whole run, so the returned reference stays valid. A key
    // must end in "-bg" to be found by inventoryPaletteKey(), which compares only words with that
    // ending.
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
    // Takes the name out of var(--name): "var(--success-bg)" has 17 characters, so mid(6, 10)
    // gives "success-bg". The shortest match, "var(--)", has 7 and gives an empty word.
    if (word.startsWith(QLatin1String("var(--")) && word.endsWith(QLatin1Char(')')))
        word = word.mid(6, word.size() - 7).trimmed();
    static const QRegularExpression suffix(QStringLiteral("-(bg|border)$"));
    // Background and border variants share one key: "rose-clair-border" becomes "rose-clair", then
    // "rose-clair-bg" below.
    word.remove(suffix);
    if (word == QLatin1String("success") || word == QLatin1String("vert"))
        return QStringLiteral("vert-bg");
    if (word == QLatin1String("warning") || word == QLatin1String("orange"))
        return QStringLiteral("orange-bg");
    if (word == QLatin1String("danger") || word == QLatin1String("rouge"))
        return QStringLiteral("rouge-bg");
    if (word == QLatin1String("noir") || word == QLatin1String("dark"))
        return QStringLiteral("dark-bg");
    const QString key = word + QStringLiteral("-bg");
    for (const InventoryPaletteEntry &entry : inventoryModalColors()) {
        if (!entry.key.isEmpty() && entry.key == key)
            return key;
    }
    // An empty or unknown word ends here, since "-bg" alone is no entry.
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
    // The original value is passed on, not the key, so values outside the palette still reach the
    // general reader.
    return p4vColorFromKey(value, p4vFieldGrey());
}

QColor inventorySwatchColor(const QString &key)
{
    // The empty key is caught first; inventoryColorFromCss() would hand it to the general reader
    // along with the field grey.
    return key.isEmpty() ? p4vWhite() : inventoryColorFromCss(key);
}
