/*
 * Shows a Qt file dialog without blocking and hands the chosen path back through a coroutine.
 * openFile and saveFile each set up a new dialog, then leave showing it, waiting for it and
 * disposing of it to the shared runDialog. Cancelling, or a dialog found destroyed after the wait,
 * yields nullopt.
 */
#include "file_selector_plugin.h"

#include <QFileDialog>
#include <QPointer>

#include "engine/signal_wait.h"

namespace p4v::runner {

QStringList QtFileSelectorPlugin::nameFilters(const QList<engine::FileFilter> &filters)
{
    QStringList result;
    for (const engine::FileFilter &filter : filters) {
        QStringList patterns;
        for (const QString &extension : filter.extensions)
            patterns << QStringLiteral("*.") + extension;
        result << QStringLiteral("%1 (%2)").arg(filter.label, patterns.join(QLatin1Char(' ')));
    }
    return result;
}

namespace {
QCoro::Task<std::optional<QString>> runDialog(QFileDialog *raw)
{
    // The dialog can be destroyed during the wait, for instance together with its parent. The
    // QPointer then reads null, where the raw pointer would dangle.
    QPointer<QFileDialog> dialog = raw;
    dialog->open();
    co_await engine::waitForSignal(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    std::optional<QString> path;
    if (dialog->result() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().constFirst();
    // Deleted from the event loop, because this coroutine may have been resumed from inside the
    // dialog's own finished signal.
    dialog->deleteLater();
    co_return path;
}
} // namespace

QCoro::Task<std::optional<QString>> QtFileSelectorPlugin::openFile(QWidget *parent, QString title,
                                                                   QList<engine::FileFilter> filters)
{
    auto *dialog = new QFileDialog(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!filters.isEmpty())
        dialog->setNameFilters(nameFilters(filters));
    co_return co_await runDialog(dialog);
}

QCoro::Task<std::optional<QString>> QtFileSelectorPlugin::saveFile(QWidget *parent, QString title, QString suggestedName,
                                                                   QList<engine::FileFilter> filters)
{
    auto *dialog = new QFileDialog(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!filters.isEmpty())
        dialog->setNameFilters(nameFilters(filters));
    // Runs after the file mode is set: AnyFile accepts a name that does not exist yet.
    if (!suggestedName.isEmpty())
        dialog->selectFile(suggestedName);
    co_return co_await runDialog(dialog);
}

} // namespace p4v::runner
