// A hover move of the catalogue's drag over 500 cards and 300 rows: the hit test, the screen's
// accept hook and the move of the dragged item in its layout, no widget recreated. Target: well
// under a frame (16 ms).
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "bench_main.h"
#include "inventory/inventory_drag.h"

namespace {

void HoverMoveOverCardsAndRows(benchmark::State &state)
{
    QWidget window;
    window.resize(1400, 900);
    auto *column = new QVBoxLayout(&window);
    auto *grid = new QGridLayout();
    auto *rows = new QVBoxLayout();
    column->addLayout(grid);
    column->addLayout(rows);
    QList<QWidget *> items;
    for (int i = 0; i < 500; ++i) {
        auto *card = new QLabel(QStringLiteral("Carte %1").arg(i));
        card->setFixedSize(20, 8);
        grid->addWidget(card, i / 50, i % 50);
        items.append(card);
    }
    for (int i = 0; i < 300; ++i) {
        auto *row = new QLabel(QStringLiteral("Ligne %1").arg(i));
        row->setFixedHeight(2);
        rows->addWidget(row);
        items.append(row);
    }
    qint64 now = 0;
    InventoryDragHooks hooks;
    hooks.willAccept = [&](const QVariant &, const QVariant &target) {
        // The screen's local move: the dragged row takes the target's place.
        const int index = target.toInt();
        if (index >= 500)
            rows->insertWidget(index - 500, items[500]);
        return true;
    };
    InventoryDragController drag(hooks, nullptr, [&] { return now; });
    for (int i = 0; i < items.size(); ++i)
        drag.attach(items[i], i, true, true);
    window.show();
    QCoreApplication::processEvents();

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), items[500]->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                      Qt::LeftButton, {});
    QCoreApplication::sendEvent(items[500], &press);
    now = 600;
    drag.pressTimeout();
    const QPoint a = items[320]->mapToGlobal(QPoint(2, 2));
    const QPoint b = items[799]->mapToGlobal(QPoint(2, 1));
    bool flip = false;
    for (auto _ : state) {
        drag.pointerMoved(flip ? a : b);
        flip = !flip;
    }
    drag.finish();
}
BENCHMARK(HoverMoveOverCardsAndRows)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return p4vRunBenchmarks<QApplication>(argc, argv);
}
