#include "dashboard/perte_period_dialog.h"

#include <memory>

#include <QPointer>

#include "shell/home_shell.h"
#include "shell/perte_period.h"
#include "shell/period_panel.h"

QCoro::Task<> p4vOpenPertePeriodModal(HomeShell &shell)
{
    QPointer<HomeShell> self(&shell);
    const P4VShellLiveData &data = shell.liveData();
    // One anchor for the whole dialog: its quick choices count back from it.
    const QDate anchor = p4vPerteBusinessDayAnchor(QDateTime::fromMSecsSinceEpoch(data.nowMs()),
                                                   data.perteServiceTime(), data.serviceTime());
    auto selection = std::make_shared<P4VPeriodSelection>(
        p4vPerteDialogSelection(anchor, data.pertePreset(), data.perteStartYmd(), data.perteEndYmd()));
    // Named before the await: g++ 12 destroys a closure made inside an awaited expression twice.
    P4VDialogBuilder builder = [selection, anchor]() -> QWidget * {
        return p4vPeriodDialog(selection, anchor, QStringLiteral("perte-period"));
    };
    QCoro::Task<std::optional<bool>> dialog = shell.showTopBarDialog<bool>(std::move(builder), false);
    const std::optional<bool> applied = co_await dialog;
    if (!self || !applied || !*applied)
        co_return;
    self->liveData().applyPertePeriod(p4vPerteAppliedPreset(selection->preset), p4vPerteToYmd(selection->start),
                                      p4vPerteToYmd(selection->end));
    self->closeMobileMenu();
    co_await self->liveData().refreshPerte(false);
}
