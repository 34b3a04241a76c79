#pragma once
// `_RayonColorDot` and the colours of rayons and articles, shared by the catalogue screens and the
// home page's top sales: the palette the editors offer (palette key → French label, in swatch
// order), the palette key a server colour value stands for, and the colour it is drawn in.

#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

struct InventoryPaletteEntry {
    QString key; // empty: "Défaut"
    QString label;
};

// The fifteen entries, "Défaut" first.
const std::vector<InventoryPaletteEntry> &inventoryModalColors();

// The palette key of a server colour value ("VAR(--Danger-Border)" → "rouge-bg"); the empty key
// when it names none.
QString inventoryPaletteKey(const QString &value);
// The colour of a server colour value: "rose-bg", "bleu-bg", "jaune-bg" and "violet-bg" (however
// written) have colours of their own; any other value is read as a server colour key, light grey
// when it is not one. Never fails.
QColor inventoryColorFromCss(const QString &value);
// The swatch of a palette key: white for the empty key.
QColor inventorySwatchColor(const QString &key);

// A 10 px dot of the colour centred in a 20 px circle of the same colour at 25 %.
class RayonColorDot : public QWidget {
    Q_OBJECT
public:
    explicit RayonColorDot(const QColor &color, QWidget *parent = nullptr);
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
