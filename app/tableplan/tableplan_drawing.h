#pragma once
// The drawings of the table plan: the zone buttons, the boards that place the tables of one zone
// (fitted into the space, or at full size in a scrolling area on phones) and the drawing of one
// table with its number, covers, status strip, order badge and payment dot. A table is never
// drawn turned: at 90° and 270° it only swaps its sides and lays number and covers side by side.
// Sizes are plan units (logical pixels), drawn at the board's scale and the display scale.

#include <cstdint>
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include "api/tableplan_records.h"
#include "tableplan/tableplan_rules.h"

class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;
class P4VSpinnerPhase;
struct P4VTheme;

// The drawing colours for a widget: the modal (light) theme inside a dialog route, else the
// application's theme.
P4VTablePlanColors tablePlanColorsFor(const QWidget *widget);

// The centred progress ring of a plan being loaded; no colour: the theme's.
QWidget *tablePlanLoadingView(const QColor &color = QColor(), QWidget *parent = nullptr);

// ---- Zone buttons -----------------------------------------------------------------------------

struct P4VTablePlanZoneButtonStyle {
    double fontSize = 13;
    int fontWeight = 400;
    QColor background;         // transparent when not selected
    QColor foreground;
    QColor disabledForeground; // 60 % of the foreground
    QColor border;
    QColor focusedBorder;
    double radius = 9;
    double minHeight = 36;
    double paddingHorizontal = 11;
};
P4VTablePlanZoneButtonStyle tablePlanZoneButtonStyle(const P4VTheme &theme, bool selected = false, bool compact = false);

// One outlined zone button; reports itself as selected (checked) to accessibility.
class TablePlanZoneButton : public QAbstractButton {
    Q_OBJECT
public:
    TablePlanZoneButton(const P4VTablePlanZone &zone, bool selected, bool compact, QWidget *parent = nullptr);
    std::int64_t zoneId() const { return m_zoneId; }
    bool isSelected() const { return isChecked(); }
    P4VTablePlanZoneButtonStyle style() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    std::int64_t m_zoneId;
    bool m_compact;
};

// The row of zone buttons, scrolling sideways when it is wider than its place. Without onSelect
// every button is disabled.
class TablePlanZoneButtons : public QWidget {
    Q_OBJECT
public:
    TablePlanZoneButtons(const QList<P4VTablePlanZone> &zones, std::int64_t selectedZoneId,
                         std::function<void(std::int64_t zoneId)> onSelect, QWidget *parent = nullptr);
    QList<TablePlanZoneButton *> buttons() const { return m_buttons; }
    // Centres the row in its place (the assignment dialog).
    void setCentered(bool centered);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QList<TablePlanZoneButton *> m_buttons;
};

// Puts a new row of zone buttons into host's layout in place of whatever host held.
TablePlanZoneButtons *p4vReplaceTablePlanZoneButtons(QWidget *host, const QList<P4VTablePlanZone> &zones,
                                                     std::int64_t selectedZoneId,
                                                     std::function<void(std::int64_t zoneId)> onSelect);

// ---- Order badge and payment dot ----------------------------------------------------------------

// The pill above an occupied table: the server's badge text in white and, when it counts covers,
// the covers icon. Painted at the board's zoom (window pixels per plan unit).
class TablePlanOrderBadge {
public:
    TablePlanOrderBadge(P4VTablePlanOrder order, QColor color) : m_order(std::move(order)), m_color(std::move(color)) {}
    // Natural width in plan units (at most 112) for a text font measured at zoom 1.
    double width(const QWidget *context) const;
    void paint(QPainter &painter, const QRectF &pill, double zoom, const QWidget *context) const;
    // What assistive technology reads.
    QString accessibleLabel() const;
    static constexpr double height = 18;

private:
    P4VTablePlanOrder m_order;
    QColor m_color;
};

// The 13 × 13 payment dot: a 7 × 7 disc in a ring of the same colour at 25 %.
struct TablePlanPaymentDot {
    std::int64_t statusPaiement = 0;
    static constexpr double size = 13;
    void paint(QPainter &painter, const QRectF &box) const;
};

// ---- One table ----------------------------------------------------------------------------------

// The drawing of one table at a board scale. The widget covers the table and its badge (which may
// stand out above and beside the table) and takes pointer events only there.
class TablePlanTableView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString tableNumber READ tableNumber)
    Q_PROPERTY(QString statusLabel READ statusLabel)
    Q_PROPERTY(qint64 orderId READ orderId)
    Q_PROPERTY(QRect tableRect READ tableRect)
    Q_PROPERTY(QRect stripRect READ stripRect)
    Q_PROPERTY(bool stripBusy READ stripBusy)
public:
    enum class Mode { live, preview };

    TablePlanTableView(P4VTablePlanTable table, Mode mode, double scale, QWidget *parent = nullptr);
    ~TablePlanTableView() override;

    const P4VTablePlanTable &table() const { return m_table; }
    Mode mode() const { return m_mode; }
    double scale() const { return m_scale; }
    void setScale(double scale);
    QString tableNumber() const { return m_table.tableNumber; }
    QString statusLabel() const;
    qint64 orderId() const;
    bool ready() const { return m_ready; }
    bool waiting() const { return m_waiting; }
    // The strip blinks (waiting or ready).
    bool blinks() const { return m_ready || m_waiting; }

    // The blink phase; only a blinking strip changes, repainting the strip alone.
    void setBlink(bool on);
    bool blink() const { return m_blink; }
    // The strip shows a spinner instead of its label.
    void setStripBusy(bool busy);
    bool stripBusy() const { return m_stripBusy; }

    // Places the widget so that the table fills rect (in the parent's pixels).
    void placeTable(const QRectF &rect);
    // Room the badge takes beyond the table, in plan units.
    QMarginsF overhang() const;
    // In widget pixels.
    QRect tableRect() const { return m_tableRect.toAlignedRect(); }
    QRect stripRect() const { return stripRectF().toAlignedRect(); }
    QRect badgeRect() const { return badgeRectF().toAlignedRect(); }
    // The strip's background as painted now (mid-animation included).
    QColor stripBackground() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    QRectF stripRectF() const;
    QRectF badgeRectF() const;
    bool hasBadge() const;
    // Drawn at 78 % (the dialog's chosen table while it is being assigned).
    void setDimmed(bool dimmed);
    // The whole drawing at that opacity (1: opaque).
    void setDrawOpacity(double opacity);
    double drawOpacity() const { return m_opacity; }
    void setSelectedFrame(bool selected);

private:
    P4VTablePlanStripColors stripTarget() const;
    void restartStripAnimation(const QColor &from);
    double zoom() const; // window pixels per plan unit
    QFont fontAt(double nominalSize) const;
    void paintContent(QPainter &painter, const P4VTablePlanColors &colors);
    void paintStrip(QPainter &painter, const P4VTablePlanColors &colors);
    void paintCovers(QPainter &painter, const QRectF &box, const P4VTablePlanColors &colors, double gapToDot);
    double coversWidth(double gapToDot) const;

    P4VTablePlanTable m_table;
    Mode m_mode;
    double m_scale;
    bool m_hasOrder;
    bool m_ready;
    bool m_waiting;
    QString m_label;
    bool m_blink = false;
    bool m_stripBusy = false;
    double m_opacity = 1;
    bool m_selectedFrame = false;
    double m_badgeWidth = 0;
    QRectF m_tableRect; // widget pixels
    QVariantAnimation *m_stripAnimation = nullptr;
    std::optional<QColor> m_stripFrom;
    double m_stripProgress = 1;
    P4VSpinnerPhase *m_spin = nullptr;
};

// The action-free drawing of the editor and the assignment dialog.
class P4VTablePlanPreviewTable : public TablePlanTableView {
    Q_OBJECT
    Q_PROPERTY(bool selected READ selected)
public:
    P4VTablePlanPreviewTable(P4VTablePlanTable table, bool selected, bool blink, double scale, QWidget *parent = nullptr);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    using TablePlanTableView::drawOpacity;
    using TablePlanTableView::setDimmed;
    using TablePlanTableView::setDrawOpacity;

    // A tap on the table (the drawing itself does nothing; its owner decides).
    void setOnTap(std::function<void()> onTap);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_selected;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// The live page's drawing: a tap on the table or on its badge opens the order (unless opening is
// off), a tap on the strip runs the strip's action; a busy strip takes no tap.
class TablePlanTableSurface : public TablePlanTableView {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onOpen;
        std::function<void()> onStrip;
    };
    TablePlanTableSurface(P4VTablePlanTable table, double scale, Actions actions, QWidget *parent = nullptr);

    void setOpenEnabled(bool enabled);
    bool openEnabled() const { return m_openEnabled; }
    void setStrip(const P4VTablePlanStrip &strip);
    const P4VTablePlanStrip &strip() const { return m_strip; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Part { none, table, strip };
    Part partAt(const QPointF &point) const;
    void tap(Part part);

    Actions m_actions;
    P4VTablePlanStrip m_strip;
    bool m_openEnabled = true;
    Part m_pressed = Part::none;
};

// ---- Boards -----------------------------------------------------------------------------------

// Builds the drawing of one table at a scale; the board owns what it returns.
using P4VTablePlanTileBuilder = std::function<QWidget *(const P4VTablePlanTable &table, double scale)>;

// A board that scales the tables of one zone down into its space (never up), centred. Tiles
// other than table drawings get the table's box with the badge room above it.
class FittedTablePlanBoard : public QWidget {
    Q_OBJECT
public:
    FittedTablePlanBoard(QList<P4VTablePlanTable> tables, P4VTablePlanTileBuilder tileBuilder, QWidget *parent = nullptr);

    const QList<P4VTablePlanTable> &tables() const { return m_tables; }
    const P4VFittedTablePlanLayout &boardLayout() const { return m_layout; }
    // In the tables' order; empty while nothing is drawn.
    QList<QWidget *> tiles() const { return m_tiles; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    QList<P4VTablePlanTable> m_tables;
    P4VTablePlanTileBuilder m_tileBuilder;
    P4VFittedTablePlanLayout m_layout;
    QList<QWidget *> m_tiles;
    double m_builtScale = 0;
};

// A board at full size (scale 1), as large as its layout says; phones scroll it.
class TablePlanScrollBoard : public QWidget {
    Q_OBJECT
public:
    TablePlanScrollBoard(const QList<P4VTablePlanTable> &tables, const P4VTablePlanScrollLayout &layout,
                         const P4VTablePlanTileBuilder &tileBuilder, QWidget *parent = nullptr);
    QList<QWidget *> tiles() const { return m_tiles; }

private:
    QList<QWidget *> m_tiles;
};

// A board built again for the same zone (a reload) keeps where the person had scrolled it.
void p4vKeepTablePlanScroll(const QWidget *oldBoard, QWidget *newBoard);

// Places a tile so that its table fills rect (parent pixels); zoom: window pixels per plan unit.
void p4vPlaceTablePlanTile(QWidget *tile, const QRectF &rect, double zoom);
// The table drawings among tiles (blink, busy marks).
QList<TablePlanTableView *> p4vTablePlanTableViews(const QList<QWidget *> &tiles);
