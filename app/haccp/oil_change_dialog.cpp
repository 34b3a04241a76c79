/*
 * Asks for confirmation of an oil change, with an optional photo, and sends it.
 * openDashboardOilChangeModal shows the dialog, confirm locks it and calls back, and saveOilChange
 * waits for the answer, then either closes the dialog or unlocks it through saveFailed. The photo
 * and the saving flag live in the dialog, and redraw copies both to the controls. Shell and dialog
 * are held in QPointers across the wait, since either may be gone when the answer arrives.
 */
#include "haccp/oil_change_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/readers.h"
#include "core/theme.h"
#include "haccp/haccp_shell.h"
#include "haccp/hygiene_dialog_parts.h"
#include "haccp/hygiene_photo_field.h"
#include "shell/home_shell.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The parameters are taken by value because they must live in the coroutine's frame beyond the
// caller's return.
QCoro::Task<> saveOilChange(QPointer<HomeShell> shell, QPointer<OilChangeDialog> dialog,
                            std::shared_ptr<P4VMobileApiClient> client, std::optional<QString> photo)
{
    boost::json::object extra;
    // Without a photo the key is left out altogether. An empty text still counts as a photo and is
    // sent.
    if (photo)
        extra["photo_base64"] = P4VMobileApiClient::jsonText(*photo);
    QCoro::Task<P4VHygieneAnswer> saving =
        p4vHygieneAction(client, QStringLiteral("oil_change"), std::move(extra), OilChangeDialog::saveFailedText());
    const P4VHygieneAnswer answer = co_await saving;
    if (!shell)
        co_return;
    // On failure the dialog, if it still exists, is unlocked for another try, and the notice
    // appears on the shell either way.
    if (!answer.reply) {
        if (dialog)
            dialog->saveFailed();
        p4vShowNoticeFromSnackBar(shell, P4VSnackBar{answer.failure, {}});
        co_return;
    }
    p4vCloseHygieneDialog(dialog);
    const QString message = p4vString(p4vMember(*answer.reply, "message"));
    // A message from the server takes precedence; the built-in text only fills in for an empty
    // one.
    const QString shown = message.isEmpty() ? OilChangeDialog::savedText() : message;
    p4vShowNoticeFromSnackBar(shell, P4VSnackBar{shown, {}});
    co_await shell->refreshDashboard(true);
}

} // namespace

// Carries the widgets from makeParts to the constructor, which needs the body for its base class
// and the other pointers for its members.
struct OilChangeDialog::Parts {
    QWidget *body = nullptr;
    HygienePhotoField *photo = nullptr;
    SolidSiteBtn *cancel = nullptr;
    SolidSiteBtn *confirm = nullptr;
};

OilChangeDialog::Parts OilChangeDialog::makeParts(const p4v::engine::PluginRegistry &plugins)
{
    Parts parts;
    parts.body = new QWidget;
    auto *column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(p4vHygieneDialogLabel(questionText(), 13, p4vWithOpacity(p4vInk(), 0.6), parts.body));
    column->addSpacing(px(12));

    HygienePhotoField::Options photo;
    photo.color = p4vInk();
    // The address is read only while the photo field is being constructed, as the field keeps its
    // own copy.
    photo.plugins = &plugins;
    parts.photo = new HygienePhotoField(photo, parts.body);
    column->addWidget(parts.photo);
    column->addSpacing(px(12));

    auto *buttons = new QWidget(parts.body);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(8));
    parts.cancel = p4vHygieneDialogButton(cancelLabel(), p4vDangerRed(), buttons);
    parts.confirm = p4vHygieneDialogButton(confirmLabel(), p4vInk(), buttons);
    row->addWidget(parts.cancel, 1);
    row->addWidget(parts.confirm, 1);
    column->addWidget(buttons);
    return parts;
}

// Delegates so that the widgets exist before the base class, which is initialised first and needs
// the finished body.
OilChangeDialog::OilChangeDialog(const p4v::engine::PluginRegistry &plugins, std::function<void(OilChangeDialog *)> onConfirm,
                                 QWidget *parent)
    : OilChangeDialog(makeParts(plugins), std::move(onConfirm), parent)
{
}

OilChangeDialog::OilChangeDialog(Parts parts, std::function<void(OilChangeDialog *)> onConfirm, QWidget *parent)
    : WhiteSiteDialog(p4vHygieneDialogFrame(title(), parts.body, 520, 340), parent), m_onConfirm(std::move(onConfirm)),
      m_photoField(parts.photo), m_cancel(parts.cancel), m_confirm(parts.confirm)
{
    setObjectName(QStringLiteral("oilChangeDialog"));
    // Closes the loop with the photo field: its result is stored in m_photo, and redraw hands it
    // back through setPhoto, which makes the badge appear.
    m_photoField->setOnChanged([this](std::optional<QString> photo) {
        m_photo = std::move(photo);
        redraw();
    });
    p4vSetDialogMainAction(m_confirm);
    redraw();
}

void OilChangeDialog::confirm()
{
    // Ignores further confirmations while a save is running, so one change is not sent twice.
    if (m_saving)
        return;
    m_saving = true;
    redraw();
    const auto onConfirm = m_onConfirm;
    if (onConfirm)
        onConfirm(this);
}

void OilChangeDialog::saveFailed()
{
    // m_photo is left alone, so a retry sends the same photo.
    m_saving = false;
    redraw();
}

void OilChangeDialog::redraw()
{
    m_photoField->setPhoto(m_photo);
    m_photoField->setHostEnabled(!m_saving);
    p4vSetHygieneButton(m_confirm, m_saving, confirmLabel(), [this] { confirm(); });
    // "Annuler" keeps its label; it only stops closing while saving.
    m_cancel->setOnTapAction(m_saving ? std::function<void()>() : std::function<void()>([this] { p4vCloseHygieneDialog(this); }));
}

QCoro::Task<> openDashboardOilChangeModal(HomeShell &shell)
{
    QPointer<HomeShell> self(&shell);
    // Without a pass nothing opens. A granted one stays in this coroutine's frame until the
    // awaited dialog task ends.
    std::optional<P4VHaccpOpenerGuard::Pass> pass = shell.attachment<P4VHaccpOpenerGuard>().enter(QStringLiteral("oilChange"));
    if (!pass)
        co_return;
    const std::shared_ptr<P4VMobileApiClient> client = shell.sharedClient();
    if (!client)
        co_return;
    // A copy, captured by value in the builder, so building the dialog does not depend on the
    // shell's own registry.
    const p4v::engine::PluginRegistry plugins = shell.plugins();
    const P4VDialogBuilder builder = [self, client, plugins]() -> QWidget * {
        return new OilChangeDialog(plugins, [self, client](OilChangeDialog *dialog) {
            // The returned task is not awaited. The photo is read at this moment, so saving no
            // longer needs the dialog to exist.
            saveOilChange(self, dialog, client, dialog->photo());
        });
    };
    QCoro::Task<> shown = p4vShowHygieneDialog(self, builder);
    co_await shown;
}
