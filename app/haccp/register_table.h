#pragma once
// The table card of the HACCP registers: the header (title and actions), and one painted table
// (head row and rows) whose columns share the width in units. Rows are painted, not built as
// widgets, so a register of a thousand entries lays out and scrolls at once.

#include <functional>
#include <optional>
#include <vector>

#include <boost/json/object.hpp>
#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "core/cards.h"
#include "haccp/register_rules.h"

class PageTitle;
class QScrollArea;

// The three colours of the register tables, after the theme.
QColor p4vRegisterTextPrimary();
QColor p4vRegisterTextMuted();
QColor p4vRegisterBorder();
// A rule of that thickness (logical pixels) in the border colour.
QWidget *p4vRegisterRule(double thickness, QWidget *parent = nullptr);

enum class P4VRegisterCellKind { text, badge, photo };

// One cell of a row.
struct P4VRegisterCell {
    P4VRegisterCellKind kind = P4VRegisterCellKind::text;
    QString text;          // the text, or the badge's label
    bool strong = false;   // primary colour, else muted
    QString toolTip;       // shown over a text cell when not blank
    QColor tone;           // the badge's colour
    double badgeRadius = 6;
    // A photo cell's tap; absent: the cell stays empty. Gets the table as display context.
    std::function<void(QWidget *context)> action;
    // A button cell other than the photo's: its icon code point, tooltip and corner radius.
    char32_t buttonIcon = 0;
    QString buttonTip;
    double buttonRadius = 9;

    static P4VRegisterCell textCell(const QString &text, bool strong = false, const QString &toolTip = {});
    // The status badge: the label ("OK" when blank) in the tone's colour.
    static P4VRegisterCell badgeCell(const QString &label, const QString &tone, double radius = 6);
    static P4VRegisterCell photoCell(std::function<void(QWidget *context)> action);
    // The label reprint button: shown for a non-empty print data, which it hands to print.
    static P4VRegisterCell labelPrintCell(const boost::json::object &printData,
                                          const std::function<void(boost::json::object)> &print);
    // An outlined icon button (absent action: an empty cell).
    static P4VRegisterCell buttonCell(std::function<void(QWidget *context)> action, char32_t icon, const QString &tip,
                                      double radius);
};
using P4VRegisterRow = std::vector<P4VRegisterCell>;

class HygieneRegisterTable : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int rowCount READ rowCount)
    Q_PROPERTY(QStringList rowTexts READ rowTexts)
public:
    HygieneRegisterTable(std::vector<P4VRegisterColumn> columns, QString emptyText, QWidget *parent = nullptr);

    void setRows(std::vector<P4VRegisterRow> rows);
    // Logical pixels; the widget takes that width.
    void setTableWidth(double width);
    double tableWidth() const { return m_tableWidth; }
    const std::vector<P4VRegisterColumn> &columns() const { return m_columns; }
    const std::vector<double> &columnWidths() const { return m_columnWidths; }
    double designWidth() const { return p4vRegisterDesignWidth(m_columns); }

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    const std::vector<P4VRegisterRow> &rows() const { return m_rows; }
    // Each row's cell texts (the shown text, badges by their label) joined by " | ".
    QStringList rowTexts() const;
    QString emptyText() const { return m_emptyText; }

    // Geometry in widget pixels.
    int headHeight() const;
    int rowHeight() const;
    QRect rowRect(int row) const;
    QRect cellRect(int row, int column) const;
    // The photo button of a row's photo cell; empty when the cell has no action.
    QRect photoButtonRect(int row, int column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Hit {
        int row = -1;
        int column = -1;
        bool onButton = false;
    };
    Hit hitAt(const QPoint &pos) const;
    void relayout();
    void paintCell(QPainter &painter, const P4VRegisterCell &cell, const QRect &rect, int row, int column) const;

    std::vector<P4VRegisterColumn> m_columns;
    std::vector<double> m_columnWidths;
    std::vector<int> m_columnLefts; // widget pixels
    QString m_emptyText;
    std::vector<P4VRegisterRow> m_rows;
    double m_tableWidth = 1;
    int m_textHeight = 0;
    int m_badgeTextHeight = 0;
    Hit m_pressed;
    Hit m_hovered;
};

// The header of a register's table card: the title at the left and the actions aligned right in
// a wrapping row; under 380 logical pixels the actions go under the title. A single-row header
// never wraps: the title takes the width the actions leave, 8 before them.
class HygieneRegisterHeader : public QWidget {
    Q_OBJECT
public:
    // singleRow: one row that never wraps, in place of the wrapping one.
    HygieneRegisterHeader(const QString &title, const QList<QWidget *> &actions,
                          std::optional<P4VRegisterHeaderRow> singleRow = std::nullopt, QWidget *parent = nullptr);
    PageTitle *title() const { return m_title; }
    const QList<QWidget *> &actions() const { return m_actions; }
    bool stacked() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the children for the width; returns the height used.
    int arrange(int width, bool apply) const;

    int arrangeRow(int width, bool apply) const;

    PageTitle *m_title = nullptr;
    QList<QWidget *> m_actions;
    std::optional<P4VRegisterHeaderRow> m_singleRow;
};

// The table card: the header 10 below the top, 7 above a 2 px rule, then the table in a sideways
// scroll, 12 free on the left and right.
class HygieneRegisterCard : public P4VCard {
    Q_OBJECT
public:
    HygieneRegisterCard(HygieneRegisterHeader *header, HygieneRegisterTable *table, QWidget *parent = nullptr);
    HygieneRegisterHeader *header() const { return m_header; }
    HygieneRegisterTable *table() const { return m_table; }
    QScrollArea *scroll() const { return m_scroll; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitTable();

    HygieneRegisterHeader *m_header;
    HygieneRegisterTable *m_table;
    QScrollArea *m_scroll = nullptr;
};
