// A dining room of 150 tables, as the live table plan gets it at every reload and event: reading
// the answer into records, normalising the rows and laying out the fitted board (the whole must
// stay well under a frame), then building the board's drawings and one blink over them. And one
// step of a table dragged in the plan editor over a zone of 100 tables: converting the pointer,
// growing the canvas, snapping, recomputing the canvas and repainting (well under a frame too).
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <QApplication>

#include "api/tableplan_records.h"
#include "core/dialogs.h"
#include "tableplan/tableplan_config_dialog.h"
#include "tableplan/tableplan_drawing.h"
#include "tableplan/tableplan_rules.h"
#include "bench_main.h"

namespace {

const boost::json::value &planAnswer()
{
    static const boost::json::value answer = [] {
        boost::json::array tables;
        const char *labels[] = {"Disponible", "En préparation", "Prête", "Servie", "En attente"};
        for (int i = 0; i < 150; ++i) {
            boost::json::object table{{"id", 1000 + i},
                                      {"zone_id", 1},
                                      {"table_number", std::to_string(i + 1)},
                                      {"covers", (i % 5 + 1) * 2},
                                      {"pos_x", (i % 15) * 130},
                                      {"pos_y", (i / 15) * 200},
                                      {"rotation_deg", i % 7 == 0 ? 90 : 0},
                                      {"status", boost::json::object{{"label", labels[i % 5]}, {"tone", "warning"}}}};
            if (i % 5 != 0) {
                table["order"] = boost::json::object{{"id", 5000 + i},
                                                     {"badge_label", std::to_string(i % 8 + 1)},
                                                     {"badge_has_covers", true},
                                                     {"status", 2},
                                                     {"status_preparation", i % 3},
                                                     {"status_paiement", i % 3}};
            }
            tables.push_back(std::move(table));
        }
        return boost::json::value(boost::json::object{
            {"revision", 12}, {"zones", boost::json::array{boost::json::object{{"id", 1}, {"name", "Salle"}}}}, {"tables", tables}});
    }();
    return answer;
}

void BM_TablePlanReadNormaliseLayOut(benchmark::State &state)
{
    const boost::json::value &answer = planAnswer();
    for (auto _ : state) {
        const P4VTablePlanResult plan = P4VTablePlanResult::fromApiJson(answer);
        QList<P4VTablePlanTable> rows;
        rows.reserve(plan.tables.size());
        for (qsizetype i = 0; i < plan.tables.size(); ++i)
            rows.append(p4vNormalizeTablePlanRow(plan.tables.at(i), i));
        const P4VFittedTablePlanLayout layout = p4vFitTablePlanBoard(rows, QSizeF(1200, 700));
        benchmark::DoNotOptimize(layout);
    }
}
BENCHMARK(BM_TablePlanReadNormaliseLayOut)->Unit(benchmark::kMicrosecond);

QList<P4VTablePlanTable> rows()
{
    const P4VTablePlanResult plan = P4VTablePlanResult::fromApiJson(planAnswer());
    QList<P4VTablePlanTable> out;
    for (qsizetype i = 0; i < plan.tables.size(); ++i)
        out.append(p4vNormalizeTablePlanRow(plan.tables.at(i), i));
    return out;
}

// Building the 150 drawings of a fitted board (a reload that changed the plan).
void BM_TablePlanBuildBoard(benchmark::State &state)
{
    const QList<P4VTablePlanTable> tables = rows();
    const P4VTablePlanTileBuilder tile = [](const P4VTablePlanTable &table, double scale) -> QWidget * {
        return new TablePlanTableSurface(table, scale, {});
    };
    for (auto _ : state) {
        FittedTablePlanBoard board(tables, tile);
        board.setAttribute(Qt::WA_DontShowOnScreen);
        board.resize(1380, 800);
        board.show();
        benchmark::DoNotOptimize(board.tiles().size());
    }
}
BENCHMARK(BM_TablePlanBuildBoard)->Unit(benchmark::kMillisecond);

// One blink over a built board: only the waiting and ready strips change.
void BM_TablePlanBlink(benchmark::State &state)
{
    const QList<P4VTablePlanTable> tables = rows();
    FittedTablePlanBoard board(tables, [](const P4VTablePlanTable &table, double scale) -> QWidget * {
        return new TablePlanTableSurface(table, scale, {});
    });
    board.setAttribute(Qt::WA_DontShowOnScreen);
    board.resize(1380, 800);
    board.show();
    const QList<TablePlanTableView *> views = p4vTablePlanTableViews(board.tiles());
    bool on = false;
    for (auto _ : state) {
        on = !on;
        for (TablePlanTableView *view : views)
            view->setBlink(on);
    }
}
BENCHMARK(BM_TablePlanBlink)->Unit(benchmark::kMicrosecond);

// One move of a dragged table in the editor, in a zone of 100 tables, painted to the end.
void BM_TablePlanEditorDragStep(benchmark::State &state)
{
    P4VTablePlanConfigRequest request;
    request.zones = {P4VTablePlanZone{1, QStringLiteral("Salle")}};
    request.selectedZoneId = 1;
    for (const P4VTablePlanTable &table : rows().mid(0, 100)) {
        P4VTablePlanTable row = table;
        row.zoneId = 1;
        request.tables.append(row);
    }
    QWidget window;
    window.resize(1280, 800);
    window.show();
    window.activateWindow();
    P4VDialogRoute::Options options;
    options.transitionMs = 0;
    auto *route = new P4VDialogRoute(&window, new P4VTablePlanConfigDialog(request), options);
    route->show();
    auto *editor = qobject_cast<P4VTablePlanConfigDialog *>(route->content());
    QCoreApplication::processEvents();
    editor->startDragAt(50, TablePlanEditorBoard::kMousePointer, QPointF(10, 10));
    QWidget *board = editor->board();
    int step = 0;
    for (auto _ : state) {
        ++step;
        const QPointF plan(200 + (step % 400), 150 + (step % 300) / 2.0);
        editor->updateDragAt(50, board->mapToGlobal(plan * 1.15));
        // The paint of this step as the event loop does it (only what changed), not merged with the next.
        QCoreApplication::processEvents();
    }
    editor->endDrag();
}
BENCHMARK(BM_TablePlanEditorDragStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return p4vRunBenchmarks<QApplication>(argc, argv);
}
