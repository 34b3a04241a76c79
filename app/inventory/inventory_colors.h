#pragma once
// The colours of rayons and articles: the palette the editors offer (palette key → French label,
// in swatch order), the palette key a server colour value stands for, and the colour it is drawn
// in. Widget-free.

#include <vector>

#include <QColor>
#include <QString>

struct InventoryPaletteEntry {
    QString key; // empty: "Défaut"
    QString label;
};

// The fifteen entries, "Défaut" first.
const std::vector<InventoryPaletteEntry> &inventoryModalColors();

// The palette key of a server colour value ("VAR(--Danger-Border)" → "rouge-bg"); the empty key
// when it names none.
QString inventoryPaletteKey(const QString &value);
// The colour of a server colour value. Never fails.
QColor inventoryColorFromCss(const QString &value);
// The swatch of a palette key: white for the empty key.
QColor inventorySwatchColor(const QString &key);
