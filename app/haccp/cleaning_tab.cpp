/*
 * Shows the cleanings of a period as a register and opens two dialogs from its header: a manual
 * entry and the plan settings. Each opener first takes a pass from m_openers, then has the plan
 * loaded and the dialog shown; the dialog's save callback starts a separate coroutine that is not
 * awaited. Those coroutines hold the tab and the dialog through QPointer, since either may be gone
 * after an await, and share ownership of the client. A failure goes back to the dialog, while a
 * success reloads the register.
 */
#include "haccp/cleaning_tab.h"

#include <QPointer>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/notice.h"
#include "core/readers.h"
#include "haccp/cleaning_capture_dialog.h"
#include "haccp/cleaning_plan_dialog.h"
#include "haccp/register_photo.h"

namespace {

constexpr char32_t kNewEntryIcon = 0xE01E;
constexpr char32_t kSettingsIcon = 0xE05F;

// The parameters are taken by value so that they live in the coroutine's frame until the reply
// arrives, whatever the caller does meanwhile.
QCoro::Task<P4VCleaningResult> listCleanings(std::shared_ptr<P4VMobileApiClient> client, QString startYmd, QString endYmd)
{
    P4VCleaningResult reply = co_await client->fetchHygieneCleaning(std::move(startYmd), std::move(endYmd));
    co_return reply;
}

// The manual entry's save: the plan elements, then the others, each call with its own photos.
// When the second call fails the first one's elements are unticked, so that a retry sends only
// the rest.
QCoro::Task<> saveCleaningEntries(QPointer<HygieneCleaningTab> tab, QPointer<CleaningCaptureDialog> dialog,
                                  std::shared_ptr<P4VMobileApiClient> client, std::vector<P4VCleaningSaveStep> steps)
{
    // The reply used for the closing message. A later one replaces it only if it has a message, or
    // if this is still an empty object: with "A" and then no message, "A" is kept; with "A" and
    // then "B", it becomes "B".
    boost::json::object told;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        QStringList names = steps[i].names;
        boost::json::object photos = p4vCleaningPhotosJson(steps[i].photos);
        QList<std::int64_t> planIds = steps[i].planIds;
        // The outcome is kept outside the try block because C++ forbids co_await inside a catch
        // handler, and the failure path below has to await the refresh.
        std::optional<boost::json::object> reply;
        QString failure;
        try {
            QCoro::Task<boost::json::object> saving =
                client->hygieneSaveCleaningEntries(std::move(names), std::move(photos), std::move(planIds));
            reply = co_await saving;
        } catch (const P4VApiException &error) {
            failure = error.message;
        } catch (...) {
            failure = CleaningCaptureDialog::saveFailedText();
        }
        // The tab may have been destroyed during the await. Nothing more is done then, and a
        // remaining step is not sent.
        if (!tab)
            co_return;
        if (!reply) {
            if (dialog) {
                // Above 0 means that the plan step went through, since registerSteps() puts it
                // first and returns two steps at most. If the only step or the first one fails,
                // nothing was saved: the ticks stay and the register is not reloaded.
                if (i > 0)
                    dialog->planElementsSaved();
                dialog->saveFailed(failure);
            }
            // What was saved shows in the register.
            if (i > 0)
                co_await tab->refresh();
            co_return;
        }
        if (told.empty() || !p4vString(p4vMember(*reply, "message")).isEmpty())
            told = *reply;
    }
    p4vCleaningSaved(tab, dialog, told);
    co_await tab->refresh();
}

// Saves the whole plan in one call, so a failure needs no partial handling: the draft stays in the
// open dialog for another try.
QCoro::Task<> saveCleaningPlan(QPointer<HygieneCleaningTab> tab, QPointer<CleaningPlanSettingsDialog> dialog,
                               std::shared_ptr<P4VMobileApiClient> client, boost::json::object minutes)
{
    std::optional<boost::json::object> reply;
    QString failure;
    try {
        QCoro::Task<boost::json::object> saving = client->hygieneSaveCleaningPlan(std::move(minutes));
        reply = co_await saving;
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = CleaningPlanSettingsDialog::saveFailedText();
    }
    if (!tab)
        co_return;
    if (!reply) {
        if (dialog)
            dialog->saveFailed(failure);
        co_return;
    }
    p4vCloseHygieneDialog(dialog);
    const QString message = p4vString(p4vMember(*reply, "message"));
    // The server's own message comes first; the fixed text is used only when the reply has none.
    const QString shown = message.isEmpty() ? CleaningPlanSettingsDialog::savedText() : message;
    p4vShowNoticeFromSnackBar(tab, P4VSnackBar{shown, {}});
    co_await tab->refresh();
}

} // namespace

// The columns are in the order of the cells that rowFor() returns, so a change to one needs the
// same change in the other.
std::vector<P4VRegisterColumn> HygieneCleaningTab::columns()
{
    const auto t = [](const char16_t *text) { return QString::fromUtf16(text); };
    return {
        {t(u"Élément"), 320},
        {t(u"Employé"), 180},
        {t(u"Date"), 240},
        {t(u"Photo"), 0, 56, true},
    };
}

P4VRegisterRow HygieneCleaningTab::rowFor(const P4VCleaningEntry &entry, const std::shared_ptr<P4VMobileApiClient> &client)
{
    return {
        P4VRegisterCell::textCell(entry.element, true),
        P4VRegisterCell::textCell(entry.operatorShort, false, entry.operatorRaw.trimmed()),
        P4VRegisterCell::textCell(entry.observedAt),
        P4VRegisterCell::photoCell(p4vHygieneLogPhotoAction(client, entry.id, entry.hasPhoto)),
    };
}

HygieneCleaningTab::HygieneCleaningTab(Inputs inputs, p4v::engine::PluginRegistry plugins, QWidget *parent)
    : HygieneRegisterTabOf(std::move(inputs), Table{title(), emptyText(), columns(), P4VRegisterHeaderRow{8, 6, false}},
                           listCleanings, parent),
      m_plugins(std::move(plugins))
{
    // The dialogs are not awaited: each reloads the register after its own save.
    CardHeaderAction::Options settings;
    settings.icon = p4vOutlineIcon(kSettingsIcon);
    settings.tooltip = settingsToolTip();
    settings.iconSize = 16;
    settings.onTap = [this] { openSettingsModal(); };
    m_settings = new CardHeaderAction(settings);

    CardHeaderAction::Options add;
    add.icon = p4vOutlineIcon(kNewEntryIcon);
    add.label = newEntryLabel();
    add.iconSize = 16;
    add.onTap = [this] { openAddModal(); };
    m_newEntry = new CardHeaderAction(add);

    // Comes last because both actions must exist before they are handed over.
    start({m_settings, m_newEntry});
}

std::vector<P4VRegisterRow> HygieneCleaningTab::rows() const
{
    return rowsOfReply(rowFor);
}

QCoro::Task<> HygieneCleaningTab::openAddModal()
{
    // No pass means that the opener was refused, and nothing opens. The pass is a local of the
    // coroutine, so it is held until the dialog's own coroutine has finished.
    std::optional<P4VHaccpOpenerGuard::Pass> pass = m_openers.enter(QStringLiteral("cleaning"));
    if (!pass)
        co_return;
    const QPointer<HygieneCleaningTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = inputs().client;
    if (!client)
        co_return;
    P4VCleaningCaptureForm form;
    form.opener = this;
    form.plugins = m_plugins;
    form.load = [client]() { return client->fetchHygieneCleaningPlan(); };
    // The steps are worked out at each save, from the ticks of that moment. After a partly failed
    // save the plan ids are gone, so a retry yields only the step with the names. The task starts
    // at once and runs on without being awaited.
    form.save = [self, client](CleaningCaptureDialog *dialog) {
        saveCleaningEntries(self, dialog, client, dialog->capture().registerSteps());
    };
    QCoro::Task<> opening = p4vOpenCleaningCapture(std::move(form));
    co_await opening;
}

QCoro::Task<> HygieneCleaningTab::openSettingsModal()
{
    std::optional<P4VHaccpOpenerGuard::Pass> pass = m_openers.enter(QStringLiteral("cleaningPlan"));
    if (!pass)
        co_return;
    const QPointer<HygieneCleaningTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = inputs().client;
    if (!client)
        co_return;
    std::function<QCoro::Task<boost::json::object>()> load = [client]() { return client->fetchHygieneCleaningPlan(); };
    QCoro::Task<std::optional<boost::json::object>> loading = p4vLoadForHygieneDialog(self.data(), std::move(load));
    const std::optional<boost::json::object> reply = co_await loading;
    // The tab may have gone during the load, and a load without a reply opens no dialog, so the
    // draft is always built from a real reply.
    if (!self || !reply)
        co_return;
    const P4VCleaningPlanDraft draft = P4VCleaningPlanDraft::fromReply(*reply);
    // The builder holds its own copies and does not depend on this coroutine's locals. The dialog
    // edits its own copy of the draft, which is why the save reads dialog->draft() and not the
    // captured one.
    const P4VDialogBuilder builder = [self, client, draft]() -> QWidget * {
        return new CleaningPlanSettingsDialog(draft, [self, client](CleaningPlanSettingsDialog *dialog) {
            saveCleaningPlan(self, dialog, client, dialog->draft().minutesJson());
        });
    };
    QCoro::Task<> shown = p4vShowHygieneDialog(self, builder);
    co_await shown;
}
