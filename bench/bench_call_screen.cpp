// The call screens at their largest: a board of 200 orders (120 in preparation, 80 ready) applied
// to the public call screen with all its tiles laid out, and to the internal call board's page.
// Each step alternates two boards whose kitchen orders differ, so every step rebuilds the tiles;
// the ready orders stay, so nothing is announced. Target: within a frame or two (16 to 33 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bench_main.h"
#include "kitchen/call_board_tab.h"
#include "kitchen/public_call_screen_page.h"

namespace {

kitchen::PublicCallBoard publicBoard(const QString &prefix)
{
    kitchen::PublicCallBoard board;
    for (int i = 0; i < 200; ++i) {
        kitchen::PublicCallOrder order;
        const bool ready = i >= 120;
        order.key = (ready ? QStringLiteral("r") : prefix) + QString::number(i);
        order.reference = i % 3 == 0 ? QStringLiteral("W%1").arg(1000 + i) : QString::number(i);
        order.platform = i % 2 ? QStringLiteral("Sur place") : QStringLiteral("Uber Eats");
        order.category = QStringLiteral("sur_place");
        (ready ? board.ready : board.prepa) << order;
    }
    return board;
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

void BM_PublicCallScreenApplyBoard(benchmark::State &state)
{
    P4VPublicCallScreen screen;
    // Nothing listens there: the page's own poll and socket fail and leave the board alone.
    screen.boardUri = QUrl(QStringLiteral("http://127.0.0.1:9/ecran-appel?ecran=0123456789abcdef0123456789abcdef&format=json"));
    screen.socketUri = QUrl(QStringLiteral("ws://127.0.0.1:9/ws/orders?start_sql=0123456789abcdef0123456789abcdef&end_sql=call-screen"));
    PublicCallScreenPage page(screen, nullptr, PublicCallScreenLimits());
    page.resize(1920, 1080);
    page.show();
    const kitchen::PublicCallBoard boards[2] = {publicBoard(QStringLiteral("a")), publicBoard(QStringLiteral("b"))};
    page.applyBoard(boards[1]);
    settle();
    int step = 0;
    for (auto _ : state) {
        page.applyBoard(boards[step++ % 2]);
        settle();
    }
}
BENCHMARK(BM_PublicCallScreenApplyBoard)->Unit(benchmark::kMillisecond);

CallBoardTabInputs callBoard(int offset)
{
    CallBoardTabInputs inputs;
    inputs.loading = false;
    static const char *const modes[] = {"sp", "ae", "del", "dbu", "dbd"};
    for (int i = 0; i < 200; ++i) {
        P4VCallBoardOrder order;
        const bool ready = i >= 120;
        order.id = ready ? 9000 + i : offset + i;
        order.reference = QStringLiteral("R%1").arg(order.id);
        order.displayReference = QStringLiteral("#%1").arg(i);
        order.type = QStringLiteral("caisse");
        order.mode = QString::fromLatin1(modes[i % 5]);
        order.statusPreparation = ready ? 2 : 1;
        (ready ? inputs.board.ready : inputs.board.prepa) << order;
    }
    return inputs;
}

void BM_CallBoardPageApplyBoard(benchmark::State &state)
{
    const CallBoardTabInputs boards[2] = {callBoard(1000), callBoard(2000)};
    CallBoardTab tab(boards[1], [] {}, [](const P4VCallBoardOrder &) {});
    tab.resize(1400, 900);
    tab.show();
    settle();
    int step = 0;
    for (auto _ : state) {
        tab.setInputs(boards[step++ % 2]);
        settle();
    }
}
BENCHMARK(BM_CallBoardPageApplyBoard)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return p4vRunBenchmarks<QApplication>(argc, argv, p4vLoadBenchAssets);
}
