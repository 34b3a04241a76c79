/*
 * Records a product's start and end times and temperatures, with a conformity message that follows
 * the typing. openDashboardThermalModal loads the equipment names and shows the dialog, whose
 * submit callback starts saveThermal. The public constructor builds the widgets, the private one
 * wires them, and redraw() works out what is visible from the field texts, m_busy and m_errorText.
 * save() sets m_busy and only saveFailed() clears it. After a successful save the dialog is
 * closed, the dashboard refreshed and, if the reply holds label data, the label print dialog
 * opened.
 */
#include "haccp/thermal_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/readers.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "haccp/haccp_label_print.h"
#include "haccp/haccp_shell.h"
#include "haccp/hygiene_dialog_parts.h"
#include "haccp/temperature_inputs.h"
#include "haccp/temperature_rules.h"
#include "shell/home_shell.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The validator limits typing to five digits or colons but does not check for a real time: "99:99"
// passes it. The private constructor adds the masking.
WhiteField *timeField(const QString &label, QWidget *parent)
{
    WhiteField::Options options;
    options.label = label;
    options.hint = QStringLiteral("HH:MM");
    options.inputHints = Qt::ImhDigitsOnly;
    options.validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9:]{0,5}")));
    auto *field = new WhiteField(options, parent);
    // Text set by code bypasses the validator, but the maximum length still cuts it.
    field->lineEdit()->setMaxLength(5);
    return field;
}

WhiteField *temperatureField(const QString &label, const QString &hint, QAbstractButton *sign, QWidget *parent)
{
    WhiteField::Options options;
    options.label = label;
    options.hint = hint;
    options.inputHints = Qt::ImhFormattedNumbersOnly | Qt::ImhPreferNumbers;
    options.suffix = sign;
    return new WhiteField(options, parent);
}

// Takes everything by value because the caller drops the returned task: the arguments then live in
// this coroutine's frame until it ends.
QCoro::Task<> saveThermal(QPointer<HomeShell> shell, QPointer<ThermalCaptureDialog> dialog,
                          std::shared_ptr<P4VMobileApiClient> client, ThermalCaptureDialog::Fields fields)
{
    boost::json::object reply;
    QString failure;
    // Both kinds of exception end up as one text, so the steps below have a single failure path.
    // An API error brings its own message, anything else gets the general one.
    try {
        reply = co_await client->hygieneSaveThermal(fields.kind, fields.product, fields.startTime, fields.endTime,
                                                    fields.startTemp, fields.endTemp, fields.equipment);
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = ThermalCaptureDialog::saveFailedText();
    }
    if (!shell)
        co_return;
    if (!failure.isEmpty()) {
        // The dialog stays open with its values, and saveFailed() unlocks it for another try.
        if (dialog)
            dialog->saveFailed(failure);
        co_return;
    }
    // Closed once, and only while it is still the top route (a backdrop tap may have come first).
    if (dialog)
        p4vCloseHygieneDialog(dialog);
    const QString message = p4vString(p4vMember(reply, "message"));
    const QString shown = message.isEmpty() ? ThermalCaptureDialog::savedText() : message;
    p4vShowNoticeFromSnackBar(shell, P4VSnackBar{shown, {}});
    co_await shell->refreshDashboard(true);
    // The refresh was a wait, so the shell has to be checked again before it is dereferenced for
    // the label dialog.
    if (!shell)
        co_return;
    const boost::json::value &label = p4vMember(reply, "label_data");
    // A missing, non-object or empty label_data means there is no label to print, and the save
    // ends here.
    if (label.is_object() && !label.as_object().empty()) {
        // label refers into reply and is const, so a copy is made that can be moved into the next
        // dialog.
        boost::json::object data = label.as_object();
        co_await openThermalLabelPrintModal(*shell, std::move(data));
    }
}

} // namespace

// Brings the widget pointers from the public constructor to the private one, since the base class
// needs the finished body before this dialog's members exist.
struct ThermalCaptureDialog::Parts {
    QWidget *body = nullptr;
    QLineEdit *product = nullptr;
    QLineEdit *startTime = nullptr;
    QLineEdit *endTime = nullptr;
    QLineEdit *startTemp = nullptr;
    QLineEdit *endTemp = nullptr;
    QAbstractButton *startSign = nullptr;
    QAbstractButton *endSign = nullptr;
    SettingsModalSelect *equipment = nullptr;
    QLabel *okNote = nullptr;
    ModalAlertBanner *banner = nullptr;
    QLabel *warning = nullptr;
    QLabel *errorLabel = nullptr;
    SolidSiteBtn *saveButton = nullptr;
    // The select wants its change callback before the dialog exists. This shared slot bridges the
    // gap: the select's lambda holds it from the start, and the private constructor puts the real
    // handler in at its end.
    std::shared_ptr<std::function<void(const QString &)>> chosen = std::make_shared<std::function<void(const QString &)>>();
};

// Delegates with a lambda that is called on the spot, so the whole body is built as the first
// argument, before any base or member is initialised.
ThermalCaptureDialog::ThermalCaptureDialog(const QString &kind, const QStringList &equipment,
                                           std::function<void(Fields)> submit, QWidget *parent)
    : ThermalCaptureDialog(
          [&] {
              const P4VThermalTexts texts = p4vThermalTexts(kind);
              Parts parts;
              parts.body = new QWidget;
              auto *column = new QVBoxLayout(parts.body);
              column->setContentsMargins(0, 0, 0, 0);
              column->setSpacing(px(12));
              WhiteField::Options product;
              product.label = QStringLiteral("Nom du produit");
              product.hint = QStringLiteral("Ex: Sauce tomate");
              auto *productField = new WhiteField(product, parts.body);
              parts.product = productField->lineEdit();
              column->addWidget(productField);

              SettingsModalSelect::Options select;
              select.label = QString::fromUtf16(u"Équipement (optionnel)");
              // The first choice has an empty value, and picking it makes save() send an empty
              // equipment name.
              select.items.push_back(p4vSelectItem(QString(), noEquipmentLabel()));
              for (const QString &name : equipment)
                  select.items.push_back(p4vSelectItem(name, name));
              select.onChanged = [chosen = parts.chosen](const QString &value) {
                  // A change reported before the private constructor has filled the slot is
                  // ignored, as calling an empty std::function would throw.
                  if (*chosen)
                      (*chosen)(value);
              };
              parts.equipment = new SettingsModalSelect(select, parts.body);
              column->addWidget(parts.equipment);

              // Builds one line with a time and a temperature. The three reference parameters hand
              // the new controls back, so the same code fills the start and the end members of
              // parts.
              const auto row = [&](const QString &timeLabel, const QString &tempLabel, const QString &hint,
                                   QLineEdit *&time, QLineEdit *&temp, QAbstractButton *&sign) {
                  auto *line = new QHBoxLayout;
                  line->setSpacing(px(12));
                  WhiteField *timeBox = timeField(timeLabel, parts.body);
                  // Gets an empty action here, because the click is connected in the private
                  // constructor, where the dialog exists.
                  sign = new TemperatureSignButton({});
                  WhiteField *tempBox = temperatureField(tempLabel, hint, sign, parts.body);
                  line->addWidget(timeBox, 1);
                  line->addWidget(tempBox, 1);
                  column->addLayout(line);
                  time = timeBox->lineEdit();
                  temp = tempBox->lineEdit();
              };
              row(QString::fromUtf16(u"Commencé à"), texts.startLabel, texts.startHint, parts.startTime, parts.startTemp,
                  parts.startSign);
              row(QString::fromUtf16(u"Terminé à"), texts.endLabel, texts.endHint, parts.endTime, parts.endTemp,
                  parts.endSign);

              // The note, the banner and the warning are all created now, and redraw() shows at
              // most one of them.
              parts.okNote = p4vHygieneDialogLabel(thawingOkText(), 13, QColor::fromRgb(0x16A34A), parts.body);
              column->addWidget(parts.okNote);
              parts.banner = new ModalAlertBanner(QString(), false, std::nullopt, 16, QMargins(12, 10, 12, 10), parts.body);
              column->addWidget(parts.banner);
              parts.warning = p4vHygieneDialogLabel(QString(), 13, QColor::fromRgb(0x9A3412), parts.body);
              parts.warning->setStyleSheet(QStringLiteral("background:#FFEDD5;border-radius:8px;padding:10px;"));
              column->addWidget(parts.warning);
              parts.errorLabel = p4vHygieneErrorLabel(parts.body);
              column->addWidget(parts.errorLabel);
              parts.saveButton = p4vHygieneDialogButton(QStringLiteral("Enregistrer"), p4vInk(), parts.body,
                                                        p4vOutlineIcon(P4VIcons::save));
              column->addWidget(parts.saveButton);
              return parts;
          }(),
          p4vThermalTexts(kind), std::move(submit), parent)
{
}

ThermalCaptureDialog::ThermalCaptureDialog(Parts parts, const P4VThermalTexts &texts, std::function<void(Fields)> submit,
                                           QWidget *parent)
    : WhiteSiteDialog(p4vHygieneDialogFrame(texts.title, parts.body, 680, 760), parent), m_texts(texts),
      m_submit(std::move(submit)), m_product(parts.product), m_startTime(parts.startTime), m_endTime(parts.endTime),
      m_startTemp(parts.startTemp), m_endTemp(parts.endTemp), m_startSign(parts.startSign), m_endSign(parts.endSign),
      m_equipment(parts.equipment), m_okNote(parts.okNote), m_banner(parts.banner), m_warning(parts.warning),
      m_errorLabel(parts.errorLabel), m_saveButton(parts.saveButton)
{
    setObjectName(QStringLiteral("thermalCaptureDialog"));
    for (QLineEdit *time : {m_startTime, m_endTime}) {
        // textEdited is emitted for user input only, so the setText() below does not call this
        // handler again.
        connect(time, &QLineEdit::textEdited, this, [this, time](const QString &typed) {
            const QString masked = maskHmInput(typed);
            // Rewriting only when the mask changed something leaves the cursor alone during
            // ordinary edits in the middle of the text. After a rewrite it goes to the end.
            if (masked != typed) {
                time->setText(masked);
                time->setCursorPosition(int(masked.size()));
            }
            redraw();
        });
    }
    for (auto [field, sign] : {std::pair{m_startTemp, m_startSign}, std::pair{m_endTemp, m_endSign}}) {
        QLineEdit *edit = field;
        p4vFollowTemperatureTyping(edit, [this](const QString &) { redraw(); });
        connect(sign, &QAbstractButton::clicked, this, [this, edit] {
            // Keeps the sign fixed while a save is running.
            if (m_busy)
                return;
            p4vToggleTemperatureFieldSign(edit);
            redraw();
        });
    }
    connect(m_product, &QLineEdit::textEdited, this, [this] { redraw(); });
    // The select lives in the dialog: a choice arriving after the dialog went is never relayed.
    *parts.chosen = [this](const QString &name) { setEquipment(name); };
    redraw();
}

// Reached through the chosen slot when the user picks an item. It stores the name for save() and
// sets the select to the same value, so the two agree when code calls it as well.
void ThermalCaptureDialog::setEquipment(const QString &name)
{
    m_chosenEquipment = name;
    m_equipment->setValue(name);
}

// isVisibleTo(this) asks whether a label would show once the dialog does, so the answer is also
// right before the dialog is on screen, when isVisible() would be false.
QString ThermalCaptureDialog::shownConformity() const
{
    for (const QWidget *shown : {static_cast<const QWidget *>(m_banner), static_cast<const QWidget *>(m_warning)})
        if (shown->isVisibleTo(this))
            return shown == m_banner ? m_banner->text() : m_warning->text();
    return m_okNote->isVisibleTo(this) ? m_okNote->text() : QString();
}

void ThermalCaptureDialog::save()
{
    // A second tap before the answer arrives must not send the entry twice.
    if (m_busy)
        return;
    const QString problem = thermalSaveError(m_product->text(), m_startTime->text(), m_endTime->text(),
                                             m_startTemp->text(), m_endTemp->text());
    if (!problem.isEmpty()) {
        m_errorText = problem;
        redraw();
        return;
    }
    // The check above reads the raw texts, and only here are they brought to the form that is
    // sent: a temperature typed as " 3,5 " goes out as "3.5". The values are listed by position,
    // so their order must follow that of Fields.
    Fields fields{m_texts.kind,
                  m_product->text().trimmed(),
                  normalizeHmInput(m_startTime->text()),
                  normalizeHmInput(m_endTime->text()),
                  sanitizeTemperatureInput(m_startTemp->text().trimmed()),
                  sanitizeTemperatureInput(m_endTemp->text().trimmed()),
                  m_chosenEquipment.trimmed()};
    // Must precede the submit call: a failure reported during that call clears the flag, and
    // setting it later would lock the dialog again.
    m_busy = true;
    m_errorText.clear();
    redraw();
    // A copy, so the callback survives if the dialog is destroyed while it runs.
    const auto submit = m_submit;
    if (submit)
        submit(std::move(fields));
}

// Reopens the form for another try without changing any field, so the user only corrects what is
// wrong.
void ThermalCaptureDialog::saveFailed(const QString &message)
{
    m_busy = false;
    m_errorText = message;
    redraw();
}

// Recomputes the conformity message from the current texts on each call, so every handler that
// changes a time or temperature ends with it. It does not write to the input fields.
void ThermalCaptureDialog::redraw()
{
    const QString message = thermalConformityMessage(m_texts.kind, m_startTime->text(), m_endTime->text(),
                                                     m_startTemp->text(), m_endTemp->text());
    // The kind decides where a message appears: in the banner for "decongelation", in the warning
    // label for the others.
    const bool thawing = m_texts.kind == QLatin1String("decongelation");
    // An empty message alone is not enough for the green note, or an unfilled form would show it
    // too. With start "-18" and end "-" this is false, since "-" holds no digit.
    const bool bothTemps = isTemperatureReading(sanitizeTemperatureInput(m_startTemp->text().trimmed()))
                           && isTemperatureReading(sanitizeTemperatureInput(m_endTemp->text().trimmed()));
    m_okNote->setVisible(thawing && message.isEmpty() && bothTemps);
    // The banner's text is set only when it differs, so typing that leaves the message unchanged
    // does not touch it.
    if (thawing && !message.isEmpty() && m_banner->text() != message)
        m_banner->setText(message);
    m_banner->setVisible(thawing && !message.isEmpty());
    m_warning->setText(message);
    m_warning->setVisible(!thawing && !message.isEmpty());
    p4vShowHygieneError(m_errorLabel, m_errorText);
    p4vSetHygieneButton(m_saveButton, m_busy, QStringLiteral("Enregistrer"), [this] { save(); });
}

QCoro::Task<> openDashboardThermalModal(HomeShell &shell, QString kind)
{
    QPointer<HomeShell> self(&shell);
    const P4VThermalTexts texts = p4vThermalTexts(kind);
    // The guard's name includes the kind, so a second opening of the same kind is refused while
    // another kind has a name of its own. The pass is held until this coroutine ends.
    std::optional<P4VHaccpOpenerGuard::Pass> pass
        = shell.attachment<P4VHaccpOpenerGuard>().enter(QStringLiteral("thermal-") + texts.kind);
    if (!pass)
        co_return;
    const std::shared_ptr<P4VMobileApiClient> client = shell.sharedClient();
    if (!client)
        co_return;
    std::vector<boost::json::object> items;
    try {
        items = co_await client->hygieneEquipmentList();
    } catch (...) {
        // The dialog offers what could be read ("Aucun équipement" at least).
    }
    // The list request was a wait: the shell may have been destroyed, or hidden, and no dialog is
    // opened then.
    if (!self || !self->isVisible())
        co_return;
    const QStringList names = p4vThermalEquipmentNames(items);
    const P4VDialogBuilder builder = [self, client, texts, names]() -> QWidget * {
        // The callback is created before the dialog it refers to, so it reads the pointer from
        // this shared holder, filled below. A destroyed dialog reads as null there.
        auto holder = std::make_shared<QPointer<ThermalCaptureDialog>>();
        auto *dialog = new ThermalCaptureDialog(texts.kind, names, [self, client, holder](ThermalCaptureDialog::Fields fields) {
            saveThermal(self, *holder, client, std::move(fields));
        });
        *holder = dialog;
        return dialog;
    };
    QCoro::Task<> shown = p4vShowHygieneDialog(self, builder);
    // Waiting here keeps the pass, and with it the guard, until the dialog is finished.
    co_await shown;
}
