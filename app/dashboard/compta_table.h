#pragma once
// The accounting tables: the small outlined icon action, header and text cells, a table that
// paints only the rows on screen (thousands of journal lines scroll smoothly), its card with the
// title and the sideways scrolling, and the block holding two table cards side by side or stacked.
// Sizes are logical pixels, drawn at the display scale.

#include <functional>

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "core/buttons.h"
#include "core/cards.h"
#include "core/icons.h"

class PageTitle;
class QGridLayout;
class QScrollArea;
class QVBoxLayout;

// A divider of that thickness (logical pixels) in the outline colour, as wide as it is given.
QWidget *comptaRule(double thickness);
// The column of a titled accounting card: 12 px in, the title (18 px) over a 2 px rule 8 px under
// it. The caller adds what follows.
QVBoxLayout *comptaTitledColumn(QWidget *content, const QString &title);

// `_iconAction`: an outlined button (9 px corners, outline-colour border, no inner margin) with a
// muted icon; 32 × 28 with a 15 px icon unless told. Disabled without a tap handler.
class ComptaIconAction : public P4VPaintedButton {
    Q_OBJECT
public:
    ComptaIconAction(const P4VGlyph &icon, std::function<void()> onTap, const QString &tooltip = {},
                     QSizeF size = QSizeF(32, 28), double iconSize = 15, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    P4VGlyph m_icon;
    QSizeF m_size;
    double m_iconSize;
};

// `_ComptaHead`: a header cell (13 px, one line, "…" when cut, 10 px above and below), aligned as
// the column's cells are.
struct ComptaHead {
    QString label;
    bool alignRight = false;
};

// A button of a row's action cell.
struct ComptaRowAction {
    P4VGlyph icon;
    std::function<void()> onTap; // none: disabled
    QString tooltip;
};

// The rows of a table, painted: only what the scroll areas show is drawn. Text cells follow
// `_tableTextCell` (14 px muted, one line cut with "…", 8 px above and below; left-aligned with
// 5 px free on the right, or right-aligned flush); the action column's buttons are pushed to the
// right, 8 px apart. Every row but the last has a 1 px divider in the outline colour.
class ComptaTable : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int rowCount READ rowCount)
public:
    struct Source {
        QList<ComptaHead> heads;
        int rowCount = 0;
        std::function<QString(int row, int column)> text;
        int actionColumn = -1; // -1: none
        std::function<QList<ComptaRowAction>(int row)> actions;
        QString emptyText; // the line shown when there is no row
    };
    explicit ComptaTable(Source source, QWidget *parent = nullptr);

    // Column widths and the table width, logical pixels; the widget takes the table's size.
    void setColumnWidths(const QList<double> &columns, double tableWidth);
    const QList<double> &columnWidths() const { return m_columns; }
    int rowCount() const { return m_source.rowCount; }
    QString cellText(int row, int column) const;
    // Where an action button of a row sits (widget pixels); empty when the row has no such button.
    Q_INVOKABLE QRect actionRect(int row, int index) const;
    // The row under a point of the widget, -1 for the header, the empty line or outside.
    int rowAt(const QPoint &point) const;
    // Heights in widget pixels.
    int headerHeight() const;
    int rowHeight() const;
    int tableHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Hit {
        int row = -1;
        int index = -1;
        bool operator==(const Hit &) const = default;
    };
    Hit actionAt(const QPoint &point) const;
    QList<QRectF> actionBoxes(int row, int count) const;
    double columnLeft(int column) const;
    void paintTextCell(QPainter &painter, const QRectF &cell, const QString &text, bool alignRight,
                       const QFont &font, const QColor &color) const;

    Source m_source;
    QList<double> m_columns;
    double m_tableWidth = 0;
    Hit m_pressed;
};

// The block of a table card that scrolls sideways: as tall as it is set, as wide as its column.
QScrollArea *comptaSidewaysScroll(QWidget *table, const QString &objectName);

// `_tableCard`: a card holding the title (18 px) over a 2 px divider, then the table in a block
// that scrolls sideways, laid out for the width the card gets: the columns are fitted to that
// width less the card's 24 px of padding.
class ComptaTableCard : public P4VCard {
    Q_OBJECT
public:
    ComptaTableCard(const QString &title, ComptaTable *table, QList<double> baseWidths, double trailingMinimumWidth = 0,
                    QWidget *parent = nullptr);
    ComptaTable *table() const { return m_table; }
    QScrollArea *sideways() const { return m_scroll; }
    // The width the card's box had when the columns were last fitted (logical pixels).
    double fittedWidth() const { return m_fittedWidth; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    ComptaTable *m_table;
    QScrollArea *m_scroll;
    QList<double> m_baseWidths;
    double m_trailingMinimum;
    double m_fittedWidth = -1;
};

// Cards in rows of equal-width cells 10 px apart, each row as tall as its tallest card: wideColumns
// in a row when the span of the boxes is above 768 px, else narrowColumns (never more columns than
// cards, so a lone card takes the whole width).
class ComptaCardGrid : public QWidget {
    Q_OBJECT
public:
    ComptaCardGrid(const QList<QWidget *> &cards, int wideColumns, int narrowColumns, QWidget *parent = nullptr);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int columns);
    QGridLayout *m_grid;
    QList<QWidget *> m_cards;
    int m_wide;
    int m_narrow;
    int m_columns = 0;
};

// The payments and receipts block: the two cards side by side above 768 px (each (width − 10) / 2,
// as tall as the taller), else stacked, the first on top. A missing first card leaves the second
// the whole width.
class ComptaCardPair : public ComptaCardGrid {
    Q_OBJECT
public:
    ComptaCardPair(QWidget *first, QWidget *second, QWidget *parent = nullptr);
    bool sideBySide() const { return columns() > 1; }
};
