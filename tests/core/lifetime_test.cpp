// A dialog's awaiting caller always gets an answer, even when the route is deleted under it.
// Run under AddressSanitizer in CI.
#include <memory>

#include <gtest/gtest.h>
#include <QLabel>

#include "core/dialogs.h"
#include "support/coro.h"

using p4v::test::runTask;

TEST(DialogLifetime, ACallerAwaitingARouteIsAnsweredHoweverItEnds)
{
    enum class End { Popped, RouteDeleted, WindowDeleted };
    const struct {
        const char *name;
        End end;
        // Only the popped row carries a value; the other two must end with nullopt, the answer for
        // a dialog that closed without a result.
        std::optional<int> result;
    } cases[] = {
        {"popped with a value", End::Popped, 7},
        {"route deleted by its owner", End::RouteDeleted, std::nullopt},
        {"window closed under it", End::WindowDeleted, std::nullopt},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        auto window = std::make_unique<QWidget>();
        window->resize(480, 360);
        window->show();
        P4VDialogBuilder builder = [] { return new QLabel(QStringLiteral("Contenu")); };
        // The dialog opens as soon as this is called: its route is already listed under the window
        // although nobody has awaited the task yet. That lets each case end the route first and
        // collect the answer afterwards.
        QCoro::Task<std::optional<int>> shown = p4vShowDialog<int>(window.get(), std::move(builder));
        const QList<P4VDialogRoute *> routes = P4VDialogRoute::routesOf(window.get());
        ASSERT_EQ(routes.size(), 1);
        switch (row.end) {
        case End::Popped:
            routes.first()->pop(QVariant(7));
            break;
        case End::RouteDeleted:
            delete routes.first();
            break;
        case End::WindowDeleted:
            window.reset();
            break;
        }
        // The list of routes is not used past the switch, since its pointer may be dangling by
        // now; only the task is still needed.
        EXPECT_EQ(runTask(std::move(shown), 2000), row.result);
    }
}
