/*
 * Fetches the temperature readings that are due, shows one row for each item and sends the typed
 * values and photos back in one request. openDashboardTemperatureModal asks the server, then gives
 * the dialog a submit callback that starts saveTemperatureReadings. makeParts creates the widgets,
 * the private constructor wires them, and later changes of state reach the controls through
 * redraw(). save() sets m_saving and only saveFailed() clears it, so a successful save ends with
 * the dialog's route being popped. The shell and the dialog are held by QPointer across each wait,
 * because either may be destroyed meanwhile.
 */
#include "haccp/temperature_reading_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/cards.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/readers.h"
#include "core/theme.h"
#include "haccp/haccp_shell.h"
#include "haccp/hygiene_dialog_parts.h"
#include "haccp/hygiene_photo_field.h"
#include "haccp/temperature_inputs.h"
#include "shell/home_shell.h"

namespace {

constexpr char32_t kMinusIcon = 0xE042;
constexpr double kRowsHeight = 420;

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The sign button inside the temperature field: the minus icon at 19.
class SignIconButton : public QAbstractButton {
public:
    explicit SignIconButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setToolTip(TemperatureSignButton::toolTipText());
        setAccessibleName(TemperatureSignButton::toolTipText());
        setCursor(Qt::PointingHandCursor);
        // A click must not take the keyboard focus away from the temperature being typed.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(p4vScaledSize(30, 30));
    }

protected:
    // QAbstractButton draws nothing itself, so each state is painted here: an 8 % ink wash while
    // pressed, and the icon at 30 % ink when redraw() disables the button during a save.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            painter.fillRect(rect(), p4vWithOpacity(p4vInk(), 0.08));
        const QColor color = isEnabled() ? p4vInk() : p4vWithOpacity(p4vInk(), 0.3);
        p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(kMinusIcon), p4vScaled(19), color);
    }
};

// Runs the save; the dialog, and the shell, may go while it waits.
QCoro::Task<> saveTemperatureReadings(QPointer<HomeShell> shell, QPointer<TemperatureReadingDialog> dialog,
                                      std::shared_ptr<P4VMobileApiClient> client, boost::json::object fields)
{
    QCoro::Task<P4VHygieneAnswer> saving = p4vHygieneAction(client, QStringLiteral("save_temperature"), std::move(fields),
                                                            TemperatureReadingDialog::saveFailedText());
    const P4VHygieneAnswer answer = co_await saving;
    // Without a reply the request has failed. The message goes to the dialog if it is still there,
    // and the typed values stay in its fields for another try.
    if (!answer.reply) {
        if (shell && dialog)
            dialog->saveFailed(answer.failure);
        co_return;
    }
    const boost::json::object &reply = *answer.reply;
    if (!shell)
        co_return;
    // A dialog that is gone, or no longer the topmost route, is neither popped nor followed by a
    // notice. The dashboard refresh below runs in both cases, since the request did get its reply.
    if (dialog) {
        P4VDialogRoute *route = P4VDialogRoute::of(dialog);
        if (route && route->isTopmost()) {
            route->pop();
            const QString message = p4vString(p4vMember(reply, "message"));
            const QString shown = message.isEmpty() ? TemperatureReadingDialog::savedText() : message;
            p4vShowNoticeFromSnackBar(shell, P4VSnackBar{shown, {}});
        }
    }
    co_await shell->refreshDashboard(true);
}

} // namespace

// Carries the widget pointers from makeParts to the private constructor. The base class needs the
// body before the dialog's own members exist, so makeParts cannot store into those members
// directly.
struct TemperatureReadingDialog::Parts {
    QWidget *body = nullptr;
    std::map<std::int64_t, Row> rows;
    QLabel *errorLabel = nullptr;
    QLabel *nothingDue = nullptr;
    SolidSiteBtn *saveButton = nullptr;
};

// Builds one of two bodies: a single line of text when nothing is due, or the rows with an error
// label and a save button. The early return leaves rows empty and errorLabel and saveButton null,
// and redraw() passes those nulls on to its helpers.
TemperatureReadingDialog::Parts TemperatureReadingDialog::makeParts(const P4VTemperatureDue &due,
                                                                     const p4v::engine::PluginRegistry &plugins)
{
    Parts parts;
    parts.body = new QWidget;
    auto *column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(10));
    const QColor muted = p4vWithOpacity(p4vInk(), 0.6);
    if (due.items.empty()) {
        parts.nothingDue = p4vHygieneDialogLabel(p4vTemperatureNothingDueText(due.equipmentTotal), 14, muted, parts.body);
        column->addWidget(parts.nothingDue);
        return parts;
    }

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, px(4), 0);
    rows->setSpacing(px(12));
    for (const boost::json::object &item : due.items) {
        // The id links everything about a row: it is the key in m_rows and m_photos and the id
        // sent with the reading.
        const std::int64_t id = p4vInt(p4vMember(item, "id"));
        auto *line = new QWidget(list);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(px(12));

        HygienePhotoField::Options photo;
        photo.compact = true;
        photo.color = p4vInk();
        // The options take the registry's address and not a copy, so the registry must outlive
        // every use the field makes of it.
        photo.plugins = &plugins;
        auto *photoField = new HygienePhotoField(photo, line);
        row->addWidget(photoField, 0, Qt::AlignVCenter);

        auto *names = new QVBoxLayout();
        names->setSpacing(px(2));
        QLabel *name = p4vHygieneDialogLabel(p4vString(p4vMember(item, "nom_appareil"), QStringLiteral("-")), 17, p4vInk(), line);
        names->addWidget(name);
        const QString target = p4vString(p4vMember(item, "target_label"));
        if (!target.isEmpty()) {
            QLabel *targetLabel = p4vHygieneDialogLabel(target, 13, muted, line);
            names->addWidget(targetLabel);
        }
        row->addLayout(names, 1);

        auto *sign = new SignIconButton();
        WhiteField::Options field;
        field.hint = QStringLiteral("-10.0");
        field.textSize = 22;
        field.textAlign = Qt::AlignRight;
        field.height = 36;
        // Input hints only steer on-screen keyboards and reject no characters. The text is
        // therefore cleaned again when it is collected for the save.
        field.inputHints = Qt::ImhFormattedNumbersOnly | Qt::ImhPreferNumbers;
        field.suffix = sign;
        auto *temperature = new WhiteField(field, line);
        temperature->setFixedWidth(px(124));
        row->addWidget(temperature, 0, Qt::AlignVCenter);

        rows->addWidget(line);
        parts.rows[id] = Row{temperature->lineEdit(), sign, photoField};
    }
    rows->addStretch(1);
    QScrollArea *scroll = p4vTransparentScrollArea(parts.body);
    scroll->setObjectName(QStringLiteral("temperatureReadingRows"));
    scroll->setWidget(list);
    // The dialog's white shows through the list (setWidget makes the list paint its own).
    list->setAutoFillBackground(false);
    // The area is as tall as its rows up to a limit. With px(420) equal to 420, a list that asks
    // for 300 gets 300, while one that asks for 900 gets 420 and scrolls.
    scroll->setFixedHeight(std::min(list->sizeHint().height(), px(kRowsHeight)));
    column->addWidget(scroll);

    parts.errorLabel = p4vHygieneErrorLabel(parts.body);
    column->addWidget(parts.errorLabel);
    parts.saveButton = p4vHygieneDialogButton(saveLabel(), p4vInk(), parts.body, p4vOutlineIcon(P4VIcons::save));
    column->addWidget(parts.saveButton);
    return parts;
}

// due is copied into the private constructor and not moved. The order in which arguments are
// evaluated is unspecified, so a move could empty it before makeParts has read it.
TemperatureReadingDialog::TemperatureReadingDialog(P4VTemperatureDue due, const p4v::engine::PluginRegistry &plugins,
                                                   std::function<void(boost::json::object fields)> submit, QWidget *parent)
    : TemperatureReadingDialog(makeParts(due, plugins), due, std::move(submit), parent)
{
}

TemperatureReadingDialog::TemperatureReadingDialog(Parts parts, P4VTemperatureDue due,
                                                   std::function<void(boost::json::object)> submit, QWidget *parent)
    : WhiteSiteDialog(p4vHygieneDialogFrame(title(), parts.body, 680, 700), parent), m_due(std::move(due)),
      m_submit(std::move(submit)),
      m_rows(std::move(parts.rows)), m_errorLabel(parts.errorLabel), m_nothingDue(parts.nothingDue),
      m_saveButton(parts.saveButton)
{
    setObjectName(QStringLiteral("temperatureReadingDialog"));
    for (auto &[id, row] : m_rows) {
        // Plain copies for the lambdas below, which are called long after this loop has ended.
        const std::int64_t key = id;
        QLineEdit *field = row.temperature;
        p4vFollowTemperatureTyping(field);
        // With this as context object, the connection ends with the dialog. The m_saving test
        // backs up the disabled button, so a sign does not flip while its reading is being sent.
        QObject::connect(row.sign, &QAbstractButton::clicked, this, [this, field] {
            if (!m_saving)
                p4vToggleTemperatureFieldSign(field);
        });
        // The dialog owns the photos: the field hands it every change.
        row.photo->setOnChanged([this, key](std::optional<QString> photo) { setPhoto(key, std::move(photo)); });
    }
    // Null when nothing is due, as makeParts then returns before it creates the button.
    if (m_saveButton) {
        m_saveButton->setOnTapAction([this] { save(); });
        p4vSetDialogMainAction(m_saveButton);
    }
    redraw();
}

QLineEdit *TemperatureReadingDialog::temperatureField(std::int64_t id) const
{
    const auto found = m_rows.find(id);
    return found == m_rows.end() ? nullptr : found->second.temperature;
}

QAbstractButton *TemperatureReadingDialog::signButton(std::int64_t id) const
{
    const auto found = m_rows.find(id);
    return found == m_rows.end() ? nullptr : found->second.sign;
}

HygienePhotoField *TemperatureReadingDialog::photoField(std::int64_t id) const
{
    const auto found = m_rows.find(id);
    return found == m_rows.end() ? nullptr : found->second.photo;
}

QString TemperatureReadingDialog::nothingDueText() const
{
    return m_nothingDue ? m_nothingDue->text() : QString();
}

// A value replaces the photo held for this id, and an empty optional removes it. m_photos is the
// one record of the photos: redraw() writes it back to the fields and save() reads it.
void TemperatureReadingDialog::setPhoto(std::int64_t id, std::optional<QString> photo)
{
    if (photo)
        m_photos.insert(id, *photo);
    else
        m_photos.remove(id);
    redraw();
}

void TemperatureReadingDialog::save()
{
    // A second tap while a request is running would send the same readings twice.
    if (m_saving)
        return;
    QMap<std::int64_t, QString> texts;
    for (const auto &[id, row] : m_rows)
        texts.insert(id, row.temperature->text());
    // Rows whose text has no digit, such as "" or "-", are dropped here, so a partly filled list
    // can be saved.
    const std::vector<P4VTemperatureReading> readings = p4vCollectTemperatureReadings(m_due.items, texts);
    // A photo needs a reading for the same id: with a photo on item 7 and its field left empty,
    // the save stops here even if other rows are filled.
    const QString problem = p4vTemperatureSaveError(readings, m_photos.keys());
    if (!problem.isEmpty()) {
        m_errorText = problem;
        redraw();
        return;
    }
    // The photos in the rows' order.
    QList<std::pair<std::int64_t, QString>> photos;
    // m_photos iterates by ascending id, so the walk follows the due items instead: items 9 then 4
    // give photos 9 then 4.
    for (const boost::json::object &item : m_due.items) {
        const std::int64_t id = p4vInt(p4vMember(item, "id"));
        if (const auto found = m_photos.constFind(id); found != m_photos.constEnd())
            photos.append({id, *found});
    }
    // Set before submit runs, because a failure may be reported during that very call. Setting it
    // afterwards would undo saveFailed() and leave the dialog locked.
    m_saving = true;
    m_errorText.clear();
    redraw();
    // The local copy keeps the callback alive even if the dialog is destroyed while it runs.
    const auto submit = m_submit;
    if (submit)
        submit(p4vTemperatureSaveFields(readings, photos, m_due.slotKey, m_due.serviceStart));
}

// Unlocks the dialog for another try. Neither the row texts nor m_photos are touched, so the next
// save() starts from the same input.
void TemperatureReadingDialog::saveFailed(const QString &message)
{
    m_saving = false;
    m_errorText = message;
    redraw();
}

// Copies m_saving, m_photos and m_errorText to the controls, and must be called after a change to
// any of them. It never writes to the temperature fields, so typed text survives a redraw.
void TemperatureReadingDialog::redraw()
{
    for (const auto &[id, row] : m_rows) {
        row.sign->setEnabled(!m_saving);
        const auto photo = m_photos.constFind(id);
        row.photo->setPhoto(photo == m_photos.constEnd() ? std::nullopt : std::optional<QString>(*photo));
        row.photo->setHostEnabled(!m_saving);
    }
    p4vShowHygieneError(m_errorLabel, m_errorText);
    p4vSetHygieneButton(m_saveButton, m_saving, saveLabel(), [this] { save(); });
}

QCoro::Task<> openDashboardTemperatureModal(HomeShell &shell, QString slotKey)
{
    // Taken before the first wait. After it, the shell is reached through self only, as the
    // reference may then be dangling.
    QPointer<HomeShell> self(&shell);
    // The pass lives in this coroutine's frame, so the guard stays taken until the function ends,
    // which is after the dialog has closed.
    std::optional<P4VHaccpOpenerGuard::Pass> pass = shell.attachment<P4VHaccpOpenerGuard>().enter(QStringLiteral("temperature"));
    if (!pass)
        co_return;
    const std::shared_ptr<P4VMobileApiClient> client = shell.sharedClient();
    if (!client)
        co_return;
    // Named first: g++ 12 mishandles temporaries inside an awaited expression.
    boost::json::object none;
    QCoro::Task<P4VHygieneAnswer> asking = p4vHygieneAction(client, QStringLiteral("due_temperature"), std::move(none),
                                                            TemperatureReadingDialog::loadFailedText());
    const P4VHygieneAnswer answer = co_await asking;
    if (!self)
        co_return;
    // A failed load shows its message as a notice and opens no dialog.
    if (!answer.reply) {
        p4vShowNoticeFromSnackBar(self, P4VSnackBar{answer.failure, {}});
        co_return;
    }
    const boost::json::object &reply = *answer.reply;
    const P4VTemperatureDue due = p4vTemperatureDueFromReply(reply, slotKey);
    // Copied while the shell is known to exist, so the builder does not have to reach into the
    // shell later.
    const p4v::engine::PluginRegistry plugins = self->plugins();
    const P4VDialogBuilder builder = [self, client, due, plugins]() -> QWidget * {
        // The submit callback needs the dialog, yet it has to be made before the constructor
        // returns. The shared holder is filled just after, and its QPointer turns null once the
        // dialog is destroyed.
        auto holder = std::make_shared<QPointer<TemperatureReadingDialog>>();
        auto *dialog = new TemperatureReadingDialog(due, plugins, [self, client, holder](boost::json::object fields) {
            // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs
            // on without it. Its arguments are passed by value, so they live in its own frame.
            saveTemperatureReadings(self, *holder, client, std::move(fields));
        });
        *holder = dialog;
        return dialog;
    };
    QCoro::Task<> shown = p4vShowHygieneDialog(self, builder);
    co_await shown;
}
