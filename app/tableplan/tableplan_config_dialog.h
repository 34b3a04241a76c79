#pragma once
// The plan editor ("Configuration du plan"): zones added and renamed, tables added by covers,
// renumbered, resized by their covers, turned, moved to another zone, deleted, and placed on the
// board by dragging with a magnet. It works on its own copy of the plan; "Enregistrer" hands the
// whole plan to the page's save and closes with the zone shown, any other close drops the edits.
// Tables of a zone the plan does not list are kept aside, unseen, and saved back unchanged.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QScrollArea>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "api/tableplan_records.h"
#include "tableplan/tableplan_tab.h"

class ModalAlertBanner;
class OutlineSiteBtn;
class P4VSelectBox;
class P4VTablePlanConfigDialog;
class P4VTablePlanPreviewTable;
class QBoxLayout;
class QLabel;
class SolidSiteBtn;
class WhiteField;

// The board's canvas: the shown zone's tables at their place, later tables over earlier ones.
// A press on a table selects it and starts dragging it; the drawings take no input themselves.
class TablePlanEditorBoard : public QWidget {
    Q_OBJECT
public:
    explicit TablePlanEditorBoard(P4VTablePlanConfigDialog *editor, QWidget *parent = nullptr);

    // Shows the rows on a canvas of that size (plan units); unchanged drawings stay as they are.
    void sync(const QList<P4VTablePlanTable> &rows, qsizetype selectedIndex, qsizetype dragIndex, const QSizeF &canvas);
    // In the rows' order.
    const QList<P4VTablePlanPreviewTable *> &tables() const { return m_tiles; }
    // The topmost table under a point of the canvas (plan units); -1 when none.
    qsizetype tableAt(const QPointF &point) const;
    // Pointer id of the mouse (touch points have ids of 0 and above).
    static constexpr int kMousePointer = -1;

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void pointerDown(int pointer, const QPointF &local);
    void pointerMove(int pointer, const QPointF &global);
    void pointerUp(int pointer, const QPointF &local, bool cancelled);

    P4VTablePlanConfigDialog *m_editor;
    QList<P4VTablePlanTable> m_rows;
    QList<P4VTablePlanPreviewTable *> m_tiles;
    // The table each pointer went down on.
    QHash<int, qsizetype> m_pointerTables;
};

// The scroll area of the board: no wheel, touch or key scrolling while a table is dragged.
class TablePlanEditorScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit TablePlanEditorScroll(P4VTablePlanConfigDialog *editor, QWidget *parent = nullptr);

protected:
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool dragging() const;
    P4VTablePlanConfigDialog *m_editor;
};

class P4VTablePlanConfigDialog : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint64 zoneId READ zoneId)
    Q_PROPERTY(int selectedIndex READ selectedIndexInt)
    Q_PROPERTY(bool saving READ saving)
    Q_PROPERTY(QString error READ error)
public:
    enum class ZoneEditMode { none, add, rename };

    explicit P4VTablePlanConfigDialog(const P4VTablePlanConfigRequest &request, QWidget *parent = nullptr);
    ~P4VTablePlanConfigDialog() override;

    // ---- State
    const QList<P4VTablePlanZone> &zones() const { return m_zones; }
    // The shown zone's tables.
    const QList<P4VTablePlanTable> &rows() const;
    // A zone's tables; empty for a zone the editor does not hold.
    QList<P4VTablePlanTable> rowsOf(std::int64_t zoneId) const;
    // The tables of zones the plan does not list, kept for the save.
    const QList<P4VTablePlanTable> &asideTables() const { return m_asideTables; }
    qint64 zoneId() const { return m_zoneId; }
    ZoneEditMode zoneEditMode() const { return m_zoneEditMode; }
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    qsizetype selectedIndex() const { return m_selectedIndex; }
    qsizetype dragIndex() const { return m_dragIndex; }
    std::optional<int> dragPointer() const { return m_dragPointer; }
    QSizeF viewportSize() const { return {m_viewportWidth, m_viewportHeight}; }
    QSizeF canvasSize() const { return {m_canvasWidth, m_canvasHeight}; }

    // ---- Operations
    static P4VTablePlanTable normalizeRow(const P4VTablePlanTable &table, qsizetype index);
    void syncNumberField();
    void selectZone(std::int64_t zoneId, std::optional<qsizetype> tableIndex);
    void selectZone(std::int64_t zoneId) { selectZone(zoneId, std::nullopt); }
    void editZoneName(bool rename);
    void submitZone();
    // The zone name editor's "Annuler".
    void cancelZoneEdit();
    void addTable(std::int64_t covers);
    QString nextTableNumber() const;
    void deleteSelected();
    void rotateSelected(std::int64_t delta);
    void updateSelectedCovers(std::int64_t covers);
    void moveSelectedTable(std::int64_t zoneId);
    // An edit of the number field.
    void editSelectedNumber(const QString &typed);
    // A tap on a table.
    void tapTable(qsizetype index);
    QCoro::Task<> save();
    QList<P4VTablePlanTable> rowsForSave() const;

    // ---- Board
    void recomputeCanvas();
    void ensureCanvasForDrag(qsizetype index, double x, double y);
    // Screen coordinates (window pixels) to plan units on the board.
    QPointF boardLocalFromGlobal(const QPointF &point) const;
    void startDragAt(qsizetype index, int pointer, const QPointF &localPosition);
    void updateDragAt(qsizetype index, const QPointF &globalPosition);
    void endDrag();
    QPointF applyMagnet(qsizetype index, double x, double y) const;
    static double snapNearest(const QList<double> &candidates, double value);
    // The board area's size at its layout (plan units).
    void layoutBoard(const QSizeF &available);

    // ---- On screen
    TablePlanEditorBoard *board() const { return m_board; }
    TablePlanEditorScroll *boardScroll() const { return m_boardScroll; }
    QWidget *sidePanel() const { return m_sidePanel; }
    WhiteField *numberField() const { return m_numberField; }
    WhiteField *zoneNameField() const { return m_zoneNameField; }
    bool phoneLayout() const { return m_builtPhone; }

    // The frame's size follows the screen, not the content: at most 1140 wide and 90 % of the
    // height (900 and 94 % on a phone).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QList<P4VTablePlanTable> *rowsList(std::int64_t zoneId);
    const QList<P4VTablePlanTable> *rowsList(std::int64_t zoneId) const;
    bool hasSelection() const;
    void closeWith(const QVariant &result);
    QCoro::Task<> pickCovers();
    QCoro::Task<> pickZone();

    void build();
    QWidget *buildSidePanel(const QColor &borderColor, const QColor &mutedColor);
    P4VSelectBox *coversSelectField(std::function<void()> onTap, const QString &text, QWidget *parent);
    void applyPhoneLayout(bool phone);
    // Shows the state on the widgets built once.
    void render();
    void renderZoneButtons();
    void renderSidePanel();

    P4VTablePlanConfigRequest m_request;

    QList<P4VTablePlanZone> m_zones;
    // One list per zone id, in the zones' order (added zones last).
    std::vector<std::pair<std::int64_t, QList<P4VTablePlanTable>>> m_rowsByZone;
    QList<P4VTablePlanTable> m_asideTables;
    std::int64_t m_zoneId = 0;
    ZoneEditMode m_zoneEditMode = ZoneEditMode::none;
    bool m_saving = false;
    QString m_error;
    qsizetype m_selectedIndex = -1;
    qsizetype m_dragIndex = -1;
    std::optional<QPointF> m_dragGrabOffset;
    std::optional<int> m_dragPointer;
    double m_viewportWidth = 320;
    double m_viewportHeight = 280;
    double m_canvasWidth = 320;
    double m_canvasHeight = 280;
    int selectedIndexInt() const { return int(m_selectedIndex); }

    // Built once; render() keeps them true to the state.
    bool m_builtPhone = false;
    QWidget *m_zoneButtonsHost = nullptr;
    QString m_builtZonesKey;
    QWidget *m_addZoneButton = nullptr;
    QWidget *m_renameZoneButton = nullptr;
    QWidget *m_closeButton = nullptr;
    QWidget *m_zoneEditor = nullptr;
    WhiteField *m_zoneNameField = nullptr;
    SolidSiteBtn *m_zoneSubmitButton = nullptr;
    ModalAlertBanner *m_errorBox = nullptr;
    QList<QWidget *> m_addTableButtons;
    QBoxLayout *m_workLayout = nullptr;
    TablePlanEditorScroll *m_boardScroll = nullptr;
    TablePlanEditorBoard *m_board = nullptr;
    QWidget *m_sidePanel = nullptr;
    QLabel *m_sideHint = nullptr;
    QWidget *m_sideDetails = nullptr;
    WhiteField *m_numberField = nullptr;
    P4VSelectBox *m_coversField = nullptr;
    QWidget *m_zoneFieldBox = nullptr;
    P4VSelectBox *m_zoneField = nullptr;
    QList<QWidget *> m_rotateButtons;
    QWidget *m_deleteButton = nullptr;
    OutlineSiteBtn *m_cancelButton = nullptr;
    SolidSiteBtn *m_saveButton = nullptr;
};

// Lets "Configurer" of the live page open the editor.
void p4vInstallTablePlanEditor();
