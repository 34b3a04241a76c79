#pragma once
// The views every dashboard card shares: the card frame, the grid of equal cells, the texts of
// the cards, their buttons and the sales-card title. Sizes are logical pixels.

#include <functional>
#include <optional>

#include <QLabel>
#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include "core/buttons.h"
#include "core/icons.h"
#include "dashboard/card_kit_rules.h"

class P4VCard;

// The size class of the window holding the widget (compact sizes always apply on the desktop).
DashboardSizeClass dashboardSizeClass(const QWidget *context);
bool dashboardUsesPhoneFontSizes(const QWidget *context);

// A text of the cards, drawn in plain text: one line cut with "…", a few lines (the last one cut),
// or one line scaled down to fit its width.
class DashboardText : public QLabel {
    Q_OBJECT
public:
    enum class Tone { onSurface, onSurfaceVariant, custom };
    struct Style {
        double size = 14;
        int weight = 400;
        Tone tone = Tone::onSurface;
        QColor color; // with Tone::custom
        double letterSpacing = 0;
        std::optional<double> reduction; // a text reduction of its own (desktop text scaler)
        int maxLines = 1;                // 0: as many as the width needs
        bool fitDown = false;            // one line, made smaller when it does not fit
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };
    DashboardText(const QString &text, Style style, QWidget *parent = nullptr);

    const Style &style() const { return m_style; }
    void setStyle(const Style &style);
    QColor textColor() const;
    QFont textFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_style.maxLines != 1 && !m_style.fitDown; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void restyle();
    void applyPolicy();
    // The lines the text breaks into at the width (all of them).
    int lineCount(double width) const;
    Style m_style;
};

// A card's button: an outlined (or filled) action with an icon and a one-line label, or a round
// icon toggle, showing a progress ring in place of its icon while busy. A disabled button ignores
// taps. Invalid colours follow the theme when painted.
class DashboardButton : public P4VPaintedButton {
    Q_OBJECT
public:
    struct Look {
        QColor foreground; // invalid: on-surface
        QColor border;     // invalid: outline; transparent: none
        QColor background; // invalid: none
        QColor iconColor;  // invalid: the foreground
        bool mutedIcon = false; // the icon in the theme's muted text colour
        double radius = 9;
        double minHeight = 36;
        double paddingHorizontal = 11;
        double fontSize = 14;
        int fontWeight = 400;
        double iconSize = 16;
        double ringSize = 14;
        double ringStroke = 1.8;
        bool circle = false; // a round button of minHeight × minHeight holding only its icon
        bool trailingIcon = false;
        bool alignStart = false; // content at the start instead of centred
        double iconGap = 6;
    };
    DashboardButton(const QString &label, std::optional<P4VGlyph> icon, Look look, std::function<void()> onTap,
                    QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    void setBusyState(bool busy) { setBusy(busy); }
    void setLabel(const QString &label);
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool acceptsTaps() const override { return hasOnTap() && isEnabled() && !isBusy(); }
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    QString m_label;
    std::optional<P4VGlyph> m_icon;
    Look m_look;
};

// Rows of equal-width cells, 8 px apart. A row's cells are as tall as the tallest when it
// stretches, else top-aligned at their own heights; with fillLastRow the last row takes the
// height the widget has beyond what its rows need. Cards are lined up by their rounded box, their
// shadow room reaching past the cell.
class DashboardRows : public QWidget {
    Q_OBJECT
public:
    explicit DashboardRows(QWidget *parent = nullptr);

    // columns: cells of the row (a row with fewer widgets keeps the column widths).
    void addRow(const QList<QWidget *> &cells, int columns, bool stretch);
    void setFillLastRow(bool fill);
    int rowCount() const { return int(m_rows.size()); }
    // Height of the rows at a width (window pixels), without any spare height.
    int naturalHeight(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return naturalHeight(width); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Row {
        QList<QPointer<QWidget>> cells;
        int columns = 1;
        bool stretch = false;
    };
    void place();
    QList<Row> m_rows;
    bool m_fillLastRow = false;
};

// A text in the muted colour at that size (one line cut with "…").
DashboardText *dashboardMutedText(const QString &text, double size);
// A platform logo fitted into a size × size tile on the ink backdrop with 6 px corners.
QWidget *dashboardLogoTile(const QString &asset, double size);

// Height a widget takes in a cell of that width (window pixels); cards are measured by their box.
int dashboardSlotHeight(const QWidget *widget, double slotWidth);
// Puts the widget's box on the slot (window pixels).
void dashboardPlaceInSlot(QWidget *widget, const QRectF &slot);

// `_cardShell`: the card frame around the child, with the inner spacing given; with statistics the
// child's texts are one pixel smaller on the desktop.
P4VCard *dashboardCardShell(QWidget *child, const QWidget *context, const QMarginsF &padding = {14, 14, 14, 14},
                            bool statistics = false);
// `_cardGrid`: the children cut into rows of columns cells.
DashboardRows *dashboardCardGrid(const QList<QWidget *> &children, bool stretch, int columns = 2, bool fillLastRow = false);

// `_DashboardSalesTitle`: the title at 22 px over a 2 px rule in the outline colour, 8 px below it.
class DashboardSalesTitle : public QWidget {
    Q_OBJECT
public:
    explicit DashboardSalesTitle(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    QString title() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DashboardText *m_title = nullptr;
};

// A card made tappable as a whole, with a highlight in the given corner radius while pressed.
class DashboardTapArea : public QWidget {
    Q_OBJECT
public:
    DashboardTapArea(QWidget *child, double radius, std::function<void()> onTap, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    void tap();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    QWidget *m_highlight = nullptr;
    std::function<void()> m_onTap;
    double m_radius;
    bool m_pressed = false;
};
