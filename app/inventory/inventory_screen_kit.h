#pragma once
// Pieces of the catalogue screens' cards and tables: the small outlined icon action, the red
// delete confirmation, and the look of a dragged item's place.

#include <functional>

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QString>

#include "core/icons.h"

// Outline icon code points of the catalogue screens.
namespace inventory_icons {
constexpr char32_t kBack = 57348;
constexpr char32_t kRefresh = 57430;
constexpr char32_t kList = 57404;
constexpr char32_t kGrid = 57399;
constexpr char32_t kPlus = 57374;
constexpr char32_t kDragHandle = 57386;
constexpr char32_t kPencil = 57415;
constexpr char32_t kCopy = 57378;
constexpr char32_t kBin = 57454;
} // namespace inventory_icons

// A 28 × 26 outlined button with one 14 px icon in colour (invalid: the theme's text colour);
// its tooltip and accessible name say what it does.
class InventorySmallActionButton : public QAbstractButton {
    Q_OBJECT
public:
    InventorySmallActionButton(char32_t icon, const QString &tooltip, std::function<void()> onTap,
                               QColor color = QColor(), QColor border = QColor(), QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // A fill under the icon (over a photo); none by default.
    void setFill(const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    P4VGlyph m_icon;
    QColor m_fill;
    QColor m_color;
    QColor m_border;
};

// A row of the catalogue's tables: an optional rounded fill, a bottom rule, or, while the
// "highlighted" property holds (a drop target), a rounded frame instead of the rule.
class InventoryTableLine : public QWidget {
public:
    explicit InventoryTableLine(QColor fill = QColor(), bool rule = true, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    bool m_rule = true;
};
// A cell of fixed width (logical pixels) holding content at its start, or at its end with atEnd.
QWidget *inventoryFixedCell(QWidget *content, double width, bool atEnd);
// The table in a sideways-scrolling area as high as the table (the page scrolls it vertically).
QWidget *inventorySidewaysTable(QWidget *table, QWidget *parent);

// The red confirmation of a deletion: the title in the modal header, the message, "Annuler" and
// "Supprimer". True only for "Supprimer"; a bottom sheet on a phone, a dialog elsewhere.
QCoro::Task<bool> confirmInventoryDelete(QWidget *context, QString message, QString title);

// The catalogue's theme colours.
QColor inventoryCardBorder();
QColor inventoryTextPrimary();
QColor inventoryTextMuted();
QColor inventoryCardBg();
// A rayon border key drawn on screen: "defaut" the text colour, "second" the muted one, a
// palette key its colour, anything else the card border.
QColor inventoryVarColorForUi(const QString &key);

// A dragged item's place: faded to opacity (0: an empty cell) while its picture moves; 1 restores it.
void inventorySetDragFade(QWidget *widget, double opacity);
