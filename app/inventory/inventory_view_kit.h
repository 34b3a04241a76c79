#pragma once
// Small pieces shared by the catalogue pages' views: plain-text labels, the header actions, the
// error line, the loading ring, clickable cards and the rows of the read-only tables. Every text
// shown here comes from the server and is drawn as plain text.

#include <functional>

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "core/cards.h"

class QBoxLayout;
class QLabel;
class QLayout;
class QScrollArea;
class QVBoxLayout;

// The frame of a catalogue page: a header area above a scrolling body, in one card or bare. The
// view is rebuilt from the page state at most once per turn of the event loop, and when the
// theme changes.
class InventoryPageFrame : public QWidget {
    Q_OBJECT
public:
    explicit InventoryPageFrame(bool inCard, QWidget *parent = nullptr);

protected:
    // Keeps the card at least 260 px high, never higher than the screen (the window here).
    void resizeEvent(QResizeEvent *event) override;
    void scheduleRebuild();
    virtual void rebuild() = 0;
    // The header area; the subclass refills it.
    QVBoxLayout *top() const { return m_top; }
    // Shows a new body; with keepScroll the vertical position stays where it was.
    void setBody(QWidget *body, bool keepScroll);
    // The width a body gets, in logical pixels (before the first layout: the page's less its margins).
    double bodyWidth() const;

private:
    QVBoxLayout *m_top = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_card = nullptr;
    bool m_rebuildPending = false;
};

// A one-colour plain-text label (invalid colour: the theme's text colour).
QLabel *inventoryLabel(const QString &text, double size, int weight = 400, const QColor &color = QColor(),
                       QWidget *parent = nullptr);
// The failure line under a header: red, 13 px, word-wrapped.
QLabel *inventoryErrorLine(const QString &text, QWidget *parent = nullptr);
// An outlined 16 px icon action of a header; a disabled one ignores taps. The tooltip names it.
QWidget *inventoryHeaderAction(char32_t icon, const QString &tooltip, std::function<void()> onTap, bool enabled,
                               QWidget *parent = nullptr);
// The centred loading ring of a page that has nothing to show yet.
QWidget *inventoryLoadingRing(QWidget *parent = nullptr);
// Deletes every item of a layout, widgets and nested layouts included.
void inventoryClearLayout(QLayout *layout);
// A row of cells sharing the width by stretch factor; a header row is drawn in the title weight.
QWidget *inventoryTableRow(const QList<QWidget *> &cells, const QList<int> &stretch, QWidget *parent = nullptr);
// A 1 px rule in the theme's divider colour.
QWidget *inventoryRule(QWidget *parent = nullptr);
// The tone of an availability: "alert-danger"/"indefinite" red, "alert-warning"/"today" orange,
// anything else green.
QColor inventoryStockColor(const QString &toneOrMode);
// A pill badge of a tone colour (text on the colour at 10 %).
QWidget *inventoryBadge(const QString &text, const QColor &color, QWidget *parent = nullptr);
// A table cell holding that badge at its start, or at its end with atEnd.
QWidget *inventoryBadgeCell(const QString &text, const QColor &color, bool atEnd);

// A card that runs onTap on a left click, Enter or Space; its accessible name is its title.
class InventoryTapCard : public P4VCard {
    Q_OBJECT
public:
    InventoryTapCard(const QString &title, std::function<void()> onTap, QWidget *parent = nullptr);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_highlighted = false;
};
