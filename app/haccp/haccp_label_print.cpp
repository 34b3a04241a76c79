/*
 * Previews a HACCP label in a dialog and prints it through a plan fetched from the server. An
 * opener builds the dialog and hands it a callback; a tap marks the dialog busy and starts the
 * coroutine for that kind of label, which requests the plan, runs it and then updates the dialog.
 * The thermal and use-by paths share the dialog and the opener but differ in texts, busy look and
 * what happens after a print. Shell and dialog are held by QPointer across each wait, because
 * either can disappear while a request runs.
 */
#include "haccp/haccp_label_print.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "api/device_print.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/plain_label.h"
#include "core/theme.h"
#include "haccp/haccp_label_rules.h"
#include "haccp/haccp_shell.h"
#include "haccp/hygiene_dialog_parts.h"
#include "shell/home_shell.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The label as printed: white, a thin black border, black text.
class LabelBox : public QWidget {
public:
    explicit LabelBox(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    // Colours are fixed instead of taken from the theme, so the preview looks like paper in any
    // theme.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QPen(Qt::black, 1));
        // Moves the one-pixel pen onto pixel centres; on the plain rectangle half of the right and
        // bottom strokes would fall outside the widget.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

class BlackRule : public QWidget {
public:
    // Only the height is fixed, at one unscaled pixel; the layout sets the width.
    explicit BlackRule(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
    }
};

// `_labelPrintLine`: the label at the left (10), the value right-aligned (11), half the width each.
QWidget *labelPrintLine(const QString &label, const QString &value, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(6));
    QLabel *name = p4vPlainLabel(label, 10, kP4VRegularWeight, Qt::black, line);
    QLabel *shown = p4vPlainLabel(value, 11, kP4VTitleWeight, Qt::black, line);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only the value wraps, so a long product name grows downwards instead of widening the box.
    shown->setWordWrap(true);
    row->addWidget(name, 1);
    row->addWidget(shown, 1);
    return line;
}

// The texts of the box, in order, as lines() reports them.
struct BoxLine {
    QString label;
    QString value;
};

// Parameters are taken by value so that they live in the coroutine frame: a reference could dangle
// after the first suspension. The shared pointer keeps the client alive until the plan is done.
QCoro::Task<> printPlan(QPointer<QWidget> context, std::shared_ptr<P4VMobileApiClient> client, boost::json::object plan)
{
    std::optional<QString> warning = co_await client->handleTicketPrint(std::move(plan));
    // Checked after the wait, since the widget may have been destroyed meanwhile; the plan has run
    // either way and only the notice is lost. An optional warning is a result, not a failure, so
    // callers still see a successful print.
    if (context)
        p4vShowTicketPrintNotice(context, warning);
}

} // namespace

QCoro::Task<> printThermalLabel(QPointer<QWidget> context, std::shared_ptr<P4VMobileApiClient> client,
                                boost::json::object label)
{
    // The texts sent come from a different function than those previewed, p4vThermalLabelPreview,
    // so a change to one does not reach the other.
    const P4VThermalLabelTexts texts = p4vThermalLabelToSend(label);
    // Arguments are matched by position, with the end time first and the start time after the
    // product name; keep this order when editing.
    boost::json::object plan = co_await client->hygienePrintThermalLabel(texts.endedAt, texts.operatorName,
                                                                         texts.printedAt, texts.productName,
                                                                         texts.startedAt, texts.status, texts.type);
    // Reached only if the server returned a plan. An exception from either step passes through to
    // the caller.
    QCoro::Task<> printing = printPlan(context, client, std::move(plan));
    co_await printing;
}

QCoro::Task<> printDlcLabel(QPointer<QWidget> context, std::shared_ptr<P4VMobileApiClient> client,
                            boost::json::object label)
{
    // The same function feeds the preview. Only the lots differ: they are sent as they are here,
    // and turned into one text for display there.
    const P4VDlcLabelTexts texts = p4vDlcLabelTexts(label);
    boost::json::object plan = co_await client->hygienePrintLabel(texts.dlc, texts.lots, texts.operatorName,
                                                                  texts.printedAt, texts.productName, texts.type);
    QCoro::Task<> printing = printPlan(context, client, std::move(plan));
    co_await printing;
}

// ---- Preview ------------------------------------------------------------------------------------

struct HaccpLabelPrintDialog::Parts {
    // Created without a parent; the dialog frame receives it in the constructor. The button is a
    // child of this body, so it shares its lifetime.
    QWidget *body = nullptr;
    QStringList lines;
    SolidSiteBtn *button = nullptr;
};

// Static because it runs before the dialog exists: the base class needs the finished body. Each
// text goes both into a widget and into `lines`, in the same order, so that lines() matches what
// is shown.
HaccpLabelPrintDialog::Parts HaccpLabelPrintDialog::makeParts(Kind kind, const boost::json::object &label)
{
    Parts parts;
    parts.body = new QWidget;
    auto *column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(14));

    auto *box = new LabelBox(parts.body);
    box->setObjectName(QStringLiteral("haccpLabelBox"));
    auto *content = new QVBoxLayout(box);
    content->setContentsMargins(px(14), px(12), px(14), px(12));
    content->setSpacing(px(6));
    const QString heading = QStringLiteral("ETIQUETTE HACCP");
    QLabel *header = p4vPlainLabel(heading, 14, 600, Qt::black, box);
    header->setAlignment(Qt::AlignHCenter);
    content->addWidget(header);
    content->addWidget(new BlackRule(box));
    parts.lines << heading;

    // Collected first so that both kinds share the loop below. With the heading and two footer
    // lines, a thermal label reports 8 lines and a use-by label 7.
    std::vector<BoxLine> rows;
    QString operatorName;
    QString printedAt;
    if (kind == Kind::thermal) {
        const P4VThermalLabelTexts texts = p4vThermalLabelPreview(label);
        rows = {{QStringLiteral("Type"), texts.type},
                {QStringLiteral("Produit"), texts.productName},
                {QStringLiteral("Debut"), texts.startedAt},
                {QStringLiteral("Fin"), texts.endedAt},
                {QStringLiteral("Statut"), texts.status}};
        operatorName = texts.operatorName;
        printedAt = texts.printedAt;
    } else {
        const P4VDlcLabelTexts texts = p4vDlcLabelTexts(label);
        rows = {{QStringLiteral("Type"), texts.type},
                {QStringLiteral("Produit"), texts.productName},
                {QStringLiteral("Lot"), p4vDlcLabelLotsText(texts.lots)},
                {QStringLiteral("DLC"), texts.dlc}};
        operatorName = texts.operatorName;
        printedAt = texts.printedAt;
    }
    for (const BoxLine &row : rows) {
        content->addWidget(labelPrintLine(row.label, row.value, box));
        // A type of "X" is reported as "Type: X", though the box shows name and value as separate
        // labels without the colon.
        parts.lines << row.label + QStringLiteral(": ") + row.value;
    }
    if (kind == Kind::thermal)
        content->addSpacing(px(4));
    else
        content->addWidget(new BlackRule(box));
    const QString operatorLine = QStringLiteral("Operateur: ") + operatorName;
    const QString printedLine = QStringLiteral("Imprime le: ") + printedAt;
    // One widget holds both footer texts, split by a newline, while `lines` gets them as two
    // entries.
    QLabel *footer = p4vPlainLabel(operatorLine + u'\n' + printedLine, 10, kP4VRegularWeight, Qt::black, box);
    footer->setWordWrap(true);
    content->addWidget(footer);
    parts.lines << operatorLine << printedLine;
    column->addWidget(box);

    parts.button = p4vHygieneDialogButton(printLabel(), p4vInk(), parts.body);
    column->addWidget(parts.button);
    return parts;
}

HaccpLabelPrintDialog::HaccpLabelPrintDialog(Kind kind, const boost::json::object &label, std::function<void()> print,
                                             QWidget *parent)
    : HaccpLabelPrintDialog(makeParts(kind, label), kind, std::move(print), parent)
{
}

// The base is initialised first and takes parts.body; the members then take the rest. title() is
// static, so it can be called before the base exists.
HaccpLabelPrintDialog::HaccpLabelPrintDialog(Parts parts, Kind kind, std::function<void()> print, QWidget *parent)
    : WhiteSiteDialog(p4vHygieneDialogFrame(title(), parts.body, 560, 760), parent), m_kind(kind),
      m_print(std::move(print)),
      m_lines(std::move(parts.lines)), m_button(parts.button)
{
    setObjectName(QStringLiteral("haccpLabelPrintDialog"));
    p4vSetDialogMainAction(m_button);
    // Gives the button its first tap action, so it must come after m_button is set.
    redraw();
}

void HaccpLabelPrintDialog::setBusy(bool busy)
{
    m_busy = busy;
    redraw();
}

void HaccpLabelPrintDialog::print()
{
    if (m_busy)
        return;
    // Set before the callback runs, so a second tap or a nested call stops at the check above. The
    // dialog does not reset it; whoever runs the print calls setBusy(false) or closes the dialog.
    setBusy(true);
    // A local copy keeps the callback alive if it closes and destroys the dialog; no member is
    // used after the call.
    const auto print = m_print;
    if (print)
        print();
}

void HaccpLabelPrintDialog::redraw()
{
    // Thermal: "..." while printing; use-by date: the dark bar with its progress ring.
    if (m_kind == Kind::thermal)
        m_button->setLabel(m_busy ? QStringLiteral("...") : printLabel());
    else
        m_button->setBusyState(m_busy);
    // While busy the button gets an empty action, in addition to the check in print(). The action
    // is set anew on each redraw, so leaving the busy state restores it.
    m_button->setOnTapAction(m_busy ? std::function<void()>() : std::function<void()>([this] { print(); }));
}

// ---- Openers ------------------------------------------------------------------------------------

namespace {

QCoro::Task<> runThermalPrint(QPointer<HomeShell> shell, QPointer<HaccpLabelPrintDialog> dialog,
                              std::shared_ptr<P4VMobileApiClient> client, boost::json::object label)
{
    bool printed = false;
    try {
        // Notices are tied to the shell, not the dialog, so a print warning can still appear after
        // the user has closed the preview.
        const QPointer<QWidget> context(shell.data());
        QCoro::Task<> printing = printThermalLabel(context, client, std::move(label));
        co_await printing;
        // Reached only when both the request and the plan finished without throwing; a warning
        // from the plan still counts as printed, and the dialog closes.
        printed = true;
    } catch (...) {
        // The server's own message is not shown.
    }
    // Without the shell there is nothing to show the outcome on, so the dialog is left alone too.
    if (!shell)
        co_return;
    if (printed) {
        p4vCloseHygieneDialog(dialog);
        co_return;
    }
    // After a failure the preview stays open and its button works again for another attempt. The
    // dialog may already be closed, yet the notice is still shown.
    if (dialog)
        dialog->setBusy(false);
    p4vShowNoticeFromSnackBar(shell, P4VSnackBar{HaccpLabelPrintDialog::failedText(), {}});
}

QCoro::Task<> runDlcPrint(QPointer<HomeShell> shell, QPointer<HaccpLabelPrintDialog> dialog,
                          std::shared_ptr<P4VMobileApiClient> client, boost::json::object label)
{
    bool printed = false;
    try {
        const QPointer<QWidget> context(shell.data());
        QCoro::Task<> printing = printDlcLabel(context, client, std::move(label));
        co_await printing;
        printed = true;
    } catch (...) {
    }
    // Shell and dialog are tested separately: the notice needs only the shell, and the busy state
    // is cleared after success and failure alike.
    if (!printed && shell)
        p4vShowNoticeFromSnackBar(shell, P4VSnackBar{HaccpLabelPrintDialog::failedText(), {}});
    // The preview stays open to print the same label again.
    if (dialog)
        dialog->setBusy(false);
}

using PrintRun = QCoro::Task<> (*)(QPointer<HomeShell>, QPointer<HaccpLabelPrintDialog>, std::shared_ptr<P4VMobileApiClient>,
                                   boost::json::object);

QCoro::Task<> openLabelPreview(HomeShell &shell, HaccpLabelPrintDialog::Kind kind, boost::json::object label, PrintRun run)
{
    // The reference is turned into a guarded pointer before the first wait; `shell` itself is not
    // used after that point.
    QPointer<HomeShell> self(&shell);
    const std::shared_ptr<P4VMobileApiClient> client = shell.sharedClient();
    // Without a client the task completes at once and no preview appears.
    if (!client)
        co_return;
    const P4VDialogBuilder builder = [self, client, kind, label, run]() -> QWidget * {
        // The print callback needs the dialog, but is created before the constructor returns it.
        // The shared holder is filled just afterwards, and its QPointer becomes null when the
        // dialog is destroyed.
        auto holder = std::make_shared<QPointer<HaccpLabelPrintDialog>>();
        auto *dialog = new HaccpLabelPrintDialog(kind, label, [self, client, label, run, holder] {
            // The returned task is dropped on purpose of the callback's plain signature: a QCoro
            // task starts at once and carries on without its handle. Each call passes a fresh copy
            // of the label, so the same preview can print repeatedly.
            run(self, *holder, client, label);
        });
        *holder = dialog;
        return dialog;
    };
    QCoro::Task<> shown = p4vShowHygieneDialog(self, builder);
    // Waits for the preview, not for a print: one still running when the user closes it continues
    // on its own.
    co_await shown;
}

} // namespace

QCoro::Task<> openThermalLabelPrintModal(HomeShell &shell, boost::json::object label)
{
    // The kind and the run function must belong together: the kind selects the previewed texts and
    // the busy look, the function the request that is sent.
    QCoro::Task<> preview = openLabelPreview(shell, HaccpLabelPrintDialog::Kind::thermal, std::move(label), runThermalPrint);
    co_await preview;
}

QCoro::Task<> openDlcLabelPrintModal(HomeShell &shell, boost::json::object label)
{
    QCoro::Task<> preview = openLabelPreview(shell, HaccpLabelPrintDialog::Kind::dlc, std::move(label), runDlcPrint);
    co_await preview;
}
