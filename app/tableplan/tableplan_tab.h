#pragma once
// The live table plan page (shell page 24): the zones of the dining room with every table's live
// state, the strip actions (ready, served, free), opening a table's order and the plan editor.
// It keeps itself current: its own loop on the order event channel, a silent reload every 10 s
// and a 500 ms blink of the waiting and ready strips. Overlapping loads are ordered by a request
// counter and by the plan's revision.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <boost/json/object.hpp>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include "api/tableplan_records.h"
#include "tableplan/tableplan_drawing.h"
#include "tableplan/tableplan_live_view.h"
#include "tableplan/tableplan_rules.h"

class CardHeaderAction;
class P4VMobileApiClient;
class QLabel;
class QTimer;
class QVBoxLayout;

// What the plan editor gets when "Configurer" opens it: the plan as shown, the zone shown, and the
// save that writes tables and zones at the revision the page had when the editor opened. The
// editor's route closes with the zone id (qint64) it showed after a save, or with nothing.
struct P4VTablePlanConfigRequest {
    QList<P4VTablePlanTable> tables;
    QList<P4VTablePlanZone> zones;
    std::int64_t selectedZoneId = 0;
    std::function<QCoro::Task<boost::json::object>(QList<P4VTablePlanTable> tables, QList<P4VTablePlanZone> zones)> save;
};
using P4VTablePlanConfigDialogFactory = std::function<QWidget *(const P4VTablePlanConfigRequest &request)>;
// The editor's builder; "Configurer" shows only once one is set.
void p4vSetTablePlanConfigDialogFactory(P4VTablePlanConfigDialogFactory factory);
const P4VTablePlanConfigDialogFactory &p4vTablePlanConfigDialogFactory();

class TablePlanTab : public TablePlanLiveView {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading)
    Q_PROPERTY(QString error READ error)
    Q_PROPERTY(QString notice READ notice)
    Q_PROPERTY(qint64 selectedZoneId READ selectedZoneId)
    Q_PROPERTY(qint64 lastRevision READ lastRevision)
public:
    using OpenOrder = std::function<QCoro::Task<>(std::int64_t orderId)>;

    TablePlanTab(std::shared_ptr<P4VMobileApiClient> client, OpenOrder onOpenOrder, QWidget *parent = nullptr);
    ~TablePlanTab() override;

    // ---- Loads and the live loop
    // Never fails. silent: a background load (it never shows an error).
    QCoro::Task<> refresh(bool silent, std::optional<std::int64_t> preferredZoneId);
    QCoro::Task<> refresh(bool silent) { return refresh(silent, std::nullopt); }
    QCoro::Task<> eventsLoop();

    // ---- Rules of the page
    static P4VTablePlanTable normalizeRow(const P4VTablePlanTable &table, qsizetype index);
    static P4VTablePlanStatusView statusView(const P4VTablePlanTable &table);

    // ---- Actions (each reports its failures in notice())
    QCoro::Task<> markOrderStatus(std::int64_t orderId, bool ready);
    QCoro::Task<> markOrderAvailable(std::int64_t orderId);
    QCoro::Task<> openTableOrder(P4VTablePlanTable table);
    QCoro::Task<> openConfigModal();
    // The strip's tap as the page rules it.
    void tapStrip(const P4VTablePlanTable &table);
    void selectZone(std::int64_t zoneId);

    // ---- Drawing
    // The live drawing of a table with the page's actions.
    QWidget *tableSurface(const P4VTablePlanTable &table, double scale);
    // The board of the shown zone: fitted, or the full-size scrolling board on a phone.
    QWidget *buildBoard();

    // ---- State
    QString notice() const { return m_notice; }
    const QList<P4VTablePlanTable> &tables() const { return m_tables; }
    const QList<P4VTablePlanZone> &zones() const { return m_zones; }
    qint64 selectedZoneId() const { return m_selectedZoneId; }
    qint64 lastRevision() const { return m_lastRevision; }
    const QSet<std::int64_t> &busyStatusOrderIds() const { return m_busyStatusOrderIds; }
    const QSet<std::int64_t> &busyAvailableOrderIds() const { return m_busyAvailableOrderIds; }
    bool eventsRunning() const { return m_eventsRunning; }
    bool openingConfig() const { return m_openingConfig; }
    bool openingOrder() const { return m_openingOrder; }
    // How many times the board was built (the blink never builds it).
    int boardBuilds() const { return m_boardBuilds; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class View { none, loading, error, plan };
    enum class OrderCall { ready, served, available };
    QCoro::Task<> runOrderCall(std::int64_t orderId, OrderCall call);
    // Shows the state: builds what changed, updates the rest in place.
    void render() override;
    void buildPlanView(bool phone);
    void rebuildZoneButtons();
    void rebuildBoard();
    void updateTiles();
    QList<P4VTablePlanTable> shownTables() const;

    OpenOrder m_onOpenOrder;

    QString m_notice;
    QList<P4VTablePlanTable> m_tables;
    QList<P4VTablePlanZone> m_zones;
    std::int64_t m_selectedZoneId = 0;
    std::int64_t m_lastRevision = 0;
    QSet<std::int64_t> m_busyStatusOrderIds;
    QSet<std::int64_t> m_busyAvailableOrderIds;
    bool m_eventsRunning = false;
    QTimer *m_refreshTimer = nullptr;
    bool m_openingConfig = false;
    bool m_openingOrder = false;

    // What is on screen.
    View m_view = View::none;
    bool m_builtPhone = false;
    int m_planVersion = 0;   // moves whenever tables or zones are taken
    int m_builtBoardKey = -1;
    std::int64_t m_builtBoardZone = -1;
    bool m_builtConfigAction = false;
    int m_boardBuilds = 0;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_zoneButtonsHost;
    QPointer<QLabel> m_noticeLabel;
    QPointer<CardHeaderAction> m_configAction;
    QPointer<QWidget> m_boardHost;
    QPointer<QLabel> m_errorLabel;
};
