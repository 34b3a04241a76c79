// The printer dialog: its form, the save and delete of the entry, the relay printer picker and
// the test print to a network printer.
#include "settings/company_printer_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "api/raw_print.h"
#include "core/buttons.h"
#include "core/confirm_dialog.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/plain_label.h"
#include "core/readers.h"
#include "core/settings_icon_button.h"
#include "core/settings_kit.h"
#include "core/theme.h"

namespace json = boost::json;
using namespace settings;

namespace {

constexpr char32_t kRefreshIcon = 0xE056;
const char16_t kSaveFailure[] = u"Impossible d’enregistrer l’imprimante.";
const char16_t kTestFailure[] = u"Impossible d’envoyer l’impression de test.";
const char16_t kRelayFailure[] = u"Relais indisponible pour l’impression depuis un autre appareil.";
const char16_t kNoRelayPrinter[] = u"Aucune imprimante installée sur un logiciel connecté.";

int px(double logical)
{
    return p4vScaledPx(logical);
}

// Prefers the message carried by the exception, and uses the caller's fixed sentence when it is
// empty. submit and testIp both go through here.
QString failureText(const P4VApiException &error, const char16_t *fallback)
{
    return error.message.isEmpty() ? QString::fromUtf16(fallback) : error.message;
}

QLabel *sectionLabel(const QString &text)
{
    QLabel *label = p4vPlainLabel(text, 13, 500, p4vInk());
    label->setWordWrap(true);
    return label;
}

// A column whose items come gap pixels apart; a hidden item takes no room.
QWidget *column(const QList<QWidget *> &items, double gap = 12)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(gap));
    for (QWidget *item : items)
        layout->addWidget(item);
    return box;
}

std::vector<P4VModalSelectItem> textItems(const std::vector<std::pair<QString, QString>> &pairs)
{
    std::vector<P4VModalSelectItem> items;
    for (const auto &[value, label] : pairs)
        items.push_back(p4vSelectItem(value, label));
    return items;
}

// The field starts without a chosen value: render sets it from m_form, which stays the one record
// of the choices. The trailing widget, if given, sits with the field, as the refresh button does.
SettingsSelect *select(const QString &label, std::vector<P4VModalSelectItem> items,
                       std::function<void(const QString &)> onChanged, QWidget *trailing = nullptr)
{
    SettingsSelect::Options options;
    options.label = label;
    options.items = std::move(items);
    options.onChanged = std::move(onChanged);
    options.trailing = trailing;
    return new SettingsSelect(options);
}

// No tap action is given here. render installs or removes it according to whether a request is
// running.
SolidSiteBtn *footerButton(const QString &label, const QColor &background)
{
    SolidSiteBtn::Options options;
    options.label = label;
    options.background = background;
    options.fontSize = 15;
    return new SolidSiteBtn(options);
}

} // namespace

WhiteSiteDialog::Options CompanyPrinterDialog::frame(bool editing, QWidget *body, QWidget *footer)
{
    // Runs while the base class's arguments are being prepared, before the dialog exists, so it
    // works from its parameters alone. Body and footer arrive as empty widgets, which build fills
    // afterwards.
    Options options;
    options.title = editing ? QString::fromUtf16(u"Modifier l’imprimante") : QStringLiteral("Ajouter une imprimante");
    options.child = body;
    options.footer = footer;
    options.maxWidth = 540;
    options.maxHeight = 680;
    options.liftFooter = false;
    return options;
}

CompanyPrinterDialog::CompanyPrinterDialog(std::shared_ptr<P4VMobileApiClient> client,
                                           std::optional<json::object> printer, bool configured,
                                           std::vector<PreparationZone> zones,
                                           std::shared_ptr<std::optional<CompanyPrinterDialogResult>> result,
                                           QWidget *parent)
    : WhiteSiteDialog(frame(printer.has_value(), new QWidget(), new QWidget()), parent), m_client(std::move(client)),
      m_entry(printer.value_or(json::object())), m_editing(printer.has_value()), m_configured(configured),
      m_zones(std::move(zones)), m_result(std::move(result))
{
    setObjectName(QStringLiteral("companyPrinterDialog"));
    // The order matters: the form must be filled before build, since textField copies its starting
    // texts from it, and build must come before render, which uses the fields and rows without
    // checking that they exist.
    m_form = printerFormFor(m_entry, m_zones);
    build();
    render();
    // An entry already on a relay needs the printer list at once. The task is not awaited: a QCoro
    // coroutine starts immediately and goes on after its Task object is dropped, so the dialog
    // opens without waiting.
    if (m_form.mode == QLatin1String("agent"))
        loadRelayPrinters();
}

// ---- form --------------------------------------------------------------------------------------

QWidget *CompanyPrinterDialog::textField(const QString &key, const QString &label, const QString &hint,
                                         Qt::InputMethodHints keyboard, bool secret)
{
    WhiteField::Options options;
    options.label = label;
    // The text is copied once. Later typing stays in the widget and reaches a PrinterForm only
    // through form().
    options.text = m_form.text(key);
    options.hint = hint;
    options.inputHints = keyboard;
    options.labelSize = 13;
    options.radius = 8;
    options.verticalPadding = 9;
    options.obscureText = secret;
    auto *field = new WhiteField(options);
    field->lineEdit()->setAccessibleName(label);
    // The key links the widget to the entry of the same name in the form's texts. It must be
    // unique, because a second field under the same key would replace the first here and what was
    // typed in the first would no longer be read.
    m_fields.insert(key, field);
    return field;
}

void CompanyPrinterDialog::build()
{
    // The body keeps the light palette whatever the application's theme.
    p4vUseLightTheme(body());
    // Every block is created once, whatever the printing method, and render then shows or hides
    // it. Switching method therefore keeps what was typed in the other blocks.
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(14));

    layout->addWidget(textField(QStringLiteral("name"), QString::fromUtf16(u"Nom de l’imprimante")));

    QList<QWidget *> methods{sectionLabel(QString::fromUtf16(u"Mode d’impression"))};
    for (const PrinterChoice &method : printMethods()) {
        // The row is created without a tap action. Its method is kept as a property, from which
        // render rebuilds the action at each redraw.
        auto *row = new SettingsPrintCheck(method.label, false, {});
        row->setProperty("printerMethod", method.value);
        m_methodRows.append(row);
        methods.append(row);
    }
    layout->addWidget(column(methods, 6));

    // Expedy keys: the server never sends the stored ones back.
    const bool storedExpedy = p4vString(p4vMember(m_entry, "method")) == QLatin1String("expedy");
    // The hint tells the person that an empty field is expected for a stored Expedy printer. It is
    // a placeholder and not text, so form() still reads the field as empty.
    const QString keep = storedExpedy ? QStringLiteral("Conserver la valeur actuelle") : QString();
    m_expedyBlock = column({textField(QStringLiteral("uid"), QString::fromUtf16(u"UUID de l’imprimante"), keep),
                            textField(QStringLiteral("sid"), QStringLiteral("API SID Expedy"), keep, Qt::ImhNone, true),
                            textField(QStringLiteral("token"), QStringLiteral("API TOKEN Expedy"), keep, Qt::ImhNone, true)});
    layout->addWidget(m_expedyBlock);

    // Relay printer, or the print channel of a printer bound to one.
    auto *refreshIcon = new P4VIcon(p4vOutlineIcon(kRefreshIcon), 18, p4vInk());
    // The empty action is replaced by render, which allows a refresh only when no relay load, save
    // or test is running.
    m_relayRefresh = new SettingsIconButton(refreshIcon, QSizeF(40, 40), {});
    m_relayRefresh->setToolTip(QStringLiteral("Actualiser les imprimantes"));
    m_relayRefresh->setAccessibleName(QStringLiteral("Actualiser les imprimantes"));
    // Starts with no items, because the list depends on agents that load later. render fills it at
    // every redraw.
    m_relaySelect = select(QString::fromUtf16(u"Imprimante installée"), {},
                           [this](const QString &key) { chooseRelayPrinter(key); }, m_relayRefresh);
    m_relayNote = p4vPlainLabel(QString(), 12, 400, p4vMutedInk());
    m_relayNote->setObjectName(QStringLiteral("relayPrinterNote"));
    m_relayNote->setWordWrap(true);
    std::vector<std::pair<QString, QString>> channels;
    for (const char *channel : {"1", "2", "3"})
        channels.emplace_back(QString::fromLatin1(channel), QStringLiteral("Canal ") + QString::fromLatin1(channel));
    m_channelSelect = select(QString::fromUtf16(u"Canal d’impression"), textItems(channels), [this](const QString &value) {
        m_form.channel = value;
        render();
    });
    // The "device" field does double duty. It is visible only for a printer bound to a channel,
    // yet chooseRelayPrinter also writes the chosen relay printer's name into it while it is
    // hidden, and relayOptions and render read that name back.
    m_channelBlock = column({m_channelSelect, textField(QStringLiteral("device"), QString::fromUtf16(u"Nom système de l’imprimante"),
                                                        QString::fromUtf16(u"Imprimante configurée sur ce canal"))});
    m_agentBlock = column({column({m_relaySelect, m_relayNote}, 6), m_channelBlock});
    layout->addWidget(m_agentBlock);

    m_ipBlock = column({textField(QStringLiteral("host"), QStringLiteral("Adresse IP"), QStringLiteral("192.168.1.100"),
                                  Qt::ImhUrlCharactersOnly),
                        textField(QStringLiteral("port"), QStringLiteral("Port"), {}, Qt::ImhDigitsOnly)});
    layout->addWidget(m_ipBlock);

    m_protocolSelect = select(QString::fromUtf16(u"Protocole d’impression"),
                              textItems({{QStringLiteral("escpos"), QStringLiteral("ESC/POS")},
                                         {QStringLiteral("tspl"), QStringLiteral("TSPL")},
                                         {QStringLiteral("zpl"), QStringLiteral("ZPL II")}}),
                              [this](const QString &value) {
                                  m_form.protocol = value;
                                  render();
                              });
    m_labelHeightRow = textField(QStringLiteral("label_height"), QString::fromUtf16(u"Hauteur de l’étiquette (mm)"), {},
                                 Qt::ImhFormattedNumbersOnly);
    m_labelGapRow = textField(QStringLiteral("label_gap"), QString::fromUtf16(u"Espacement des étiquettes (mm)"), {},
                              Qt::ImhFormattedNumbersOnly);
    m_dpiSelect = select(QString::fromUtf16(u"Résolution de l’imprimante"),
                         textItems({{QStringLiteral("203"), QStringLiteral("203 dpi")},
                                    {QStringLiteral("300"), QStringLiteral("300 dpi")}}),
                         [this](const QString &value) {
                             m_form.dpi = value;
                             render();
                         });
    // The whole block follows the printing method, while the label rows inside it also follow the
    // protocol, so render sets their visibility separately.
    m_protocolBlock = column({m_protocolSelect,
                              textField(QStringLiteral("paper_width"), QStringLiteral("Largeur du papier (mm)"), {},
                                        Qt::ImhFormattedNumbersOnly),
                              m_labelHeightRow, m_labelGapRow, m_dpiSelect});
    layout->addWidget(m_protocolBlock);

    // Without zones the field is not created at all, which is why render tests m_zoneSelect before
    // using it and submit passes on whether zones exist.
    if (!m_zones.empty()) {
        // "0" stands for no zone and comes first. The values are the zone ids as decimal text,
        // turned back into numbers when one is picked.
        std::vector<std::pair<QString, QString>> zones{{QStringLiteral("0"), QStringLiteral("Sans zone")}};
        for (const PreparationZone &zone : m_zones)
            zones.emplace_back(QString::number(zone.id), zone.name);
        m_zoneSelect = select(QString::fromUtf16(u"Zone de préparation"), textItems(zones), [this](const QString &value) {
            m_form.preparationZone = value.toLongLong();
            render();
        });
        layout->addWidget(m_zoneSelect);
    }

    QList<QWidget *> documents{sectionLabel(QString::fromUtf16(u"Documents à imprimer"))};
    for (const PrinterChoice &document : printDocuments()) {
        // The value is copied so that the tap action owns its text and does not depend on the list
        // being looped over.
        const QString value = document.value;
        auto *row = new SettingsPrintCheck(document.label, false, [this, value] { toggleType(value); });
        m_documentRows.append(row);
        documents.append(row);
    }
    layout->addWidget(column(documents, 6));

    // Footer: the status, then the actions.
    auto *footer = new QVBoxLayout(footerArea());
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(px(10));
    // Hidden until there is a status. render shows it whenever m_status is not empty.
    m_statusBox = new ModalAlertBanner(QString(), false);
    m_statusBox->setObjectName(QStringLiteral("printerDialogStatus"));
    m_statusBox->hide();
    footer->addWidget(m_statusBox);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(px(10));
    // A new printer has nothing to delete, so the button exists only when editing, and render
    // checks the pointer for that reason.
    if (m_editing) {
        m_deleteButton = footerButton(QStringLiteral("Supprimer"), p4vDangerRed());
        buttons->addWidget(m_deleteButton, 1);
    }
    m_testButton = footerButton(QStringLiteral("Impression de test"), p4vSuccessGreen());
    buttons->addWidget(m_testButton, 1);
    m_submitButton = footerButton(m_editing ? QStringLiteral("Modifier") : QStringLiteral("Ajouter"), p4vInk());
    p4vSetDialogMainAction(m_submitButton);
    buttons->addWidget(m_submitButton, 1);
    footer->addLayout(buttons);
}

settings::PrinterForm CompanyPrinterDialog::form() const
{
    // Choices made in rows and selects are already in m_form, but its texts are only those the
    // dialog opened with. This copy replaces them with what the fields hold now, so whatever is
    // checked, sent or tested must come from here and not from m_form.
    PrinterForm now = m_form;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        now.texts.insert(it.key(), it.value()->text());
    return now;
}

bool CompanyPrinterDialog::legacyAgent() const
{
    // Works from the choices in m_form and the entry as it was received, not from form(), so text
    // being typed does not enter into the answer.
    return isChannelBoundAgent(m_form, m_entry);
}

settings::RelayPrinterOptions CompanyPrinterDialog::relayOptions() const
{
    // Rebuilt on each call from this computer's agent, the server's agents and the current pick.
    // The printer name comes from the live field, because chooseRelayPrinter writes it there and
    // not into m_form.
    return relayPrinterOptions(m_localAgent, m_relayAgents, m_form.relayAgentId,
                               m_fields.value(QStringLiteral("device"))->text().trimmed());
}

// ---- view --------------------------------------------------------------------------------------

void CompanyPrinterDialog::render()
{
    // Brings every widget in line with m_form and the running requests. It can be called at any
    // time after build, and whoever changes that state must call it for the change to show.
    const bool busy = m_saving || m_testing;
    const bool channelBound = legacyAgent();
    const QString &mode = m_form.mode;

    for (SettingsPrintCheck *row : std::as_const(m_methodRows)) {
        const QString value = row->property("printerMethod").toString();
        // Left empty while busy, which takes the action away from the row. The buttons below use
        // the same pattern.
        std::function<void()> onTap;
        if (!busy)
            onTap = [this, value] { chooseMode(value); };
        // Each row is compared with the single mode, so the check boxes behave as one choice:
        // checking one clears the others.
        row->setState(mode == value, std::move(onTap));
    }
    m_expedyBlock->setVisible(mode == QLatin1String("expedy"));
    m_agentBlock->setVisible(mode == QLatin1String("agent"));
    // This block lies inside the agent block, so it appears only when both conditions hold.
    m_channelBlock->setVisible(channelBound);
    m_ipBlock->setVisible(mode == QLatin1String("ip"));

    // The relay printers, rebuilt at every redraw.
    const RelayPrinterOptions options = relayOptions();
    // The empty key comes first and is selected while no relay agent is chosen. For a printer
    // bound to a channel it means leaving that channel as it is.
    std::vector<P4VModalSelectItem> items{p4vSelectItem(QString(), channelBound ? QStringLiteral("Conserver le canal existant")
                                                                                : QString::fromUtf16(u"Sélectionner une imprimante"))};
    for (const auto &[key, option] : options)
        items.push_back(p4vSelectItem(key, option.label));
    m_relaySelect->setItems(std::move(items));
    // The key is put together from the agent and the printer name, since one agent can offer
    // several printers. Both halves must be up to date before render runs.
    m_relaySelect->setValue(m_form.relayAgentId.isEmpty()
                                ? QString()
                                : relayOptionKey(m_form.relayAgentId, m_fields.value(QStringLiteral("device"))->text().trimmed()));
    m_relaySelect->setTapsBlocked(busy);
    std::function<void()> refresh;
    // Stricter than the other actions: a load already under way also blocks it, and the same
    // condition greys the button out.
    if (!m_loadingRelays && !busy)
        refresh = [this] { loadRelayPrinters(); };
    m_relayRefresh->setOnTap(std::move(refresh));
    m_relayRefresh->setEnabled(!m_loadingRelays && !busy);
    // Stays hidden during a load, so an empty list is not reported before the answer has come. An
    // error shows even when options exist, for instance when this computer's printers were found
    // but the server's list failed.
    const bool noteShown = !m_loadingRelays && (!m_relayError.isEmpty() || options.empty());
    m_relayNote->setText(m_relayError.isEmpty() ? QString::fromUtf16(kNoRelayPrinter) : m_relayError);
    m_relayNote->setVisible(noteShown);
    m_channelSelect->setValue(m_form.channel);

    m_protocolBlock->setVisible(usesProtocolFields(m_form, channelBound));
    m_protocolSelect->setValue(m_form.protocol);
    // TSPL and ZPL print on labels and need a height and a resolution; the gap is asked for TSPL
    // alone. A hidden field keeps its text, and form() still reads it.
    const bool label = m_form.protocol != QLatin1String("escpos");
    m_labelHeightRow->setVisible(label);
    m_dpiSelect->setVisible(label);
    m_dpiSelect->setValue(m_form.dpi);
    m_labelGapRow->setVisible(m_form.protocol == QLatin1String("tspl"));
    m_fields.value(QStringLiteral("paper_width"))
        ->lineEdit()
        ->setPlaceholderText(m_form.protocol == QLatin1String("zpl") ? QStringLiteral("Ex. 56 pour Brother TD-2125N") : QString());
    if (m_zoneSelect)
        m_zoneSelect->setValue(QString::number(m_form.preparationZone));

    for (qsizetype i = 0; i < m_documentRows.size(); ++i) {
        // Rows and documents are paired by position. This holds because build added one row per
        // document in the order of printDocuments().
        const QString value = printDocuments()[std::size_t(i)].value;
        m_documentRows[i]->setState(m_form.types.contains(value), [this, value] { toggleType(value); });
    }

    m_statusBox->setText(m_status);
    m_statusBox->setToneColor(m_statusIsError ? QColor() : p4vSuccessGreen());
    m_statusBox->setVisible(!m_status.isEmpty());
    if (m_deleteButton) {
        std::function<void()> remove;
        if (!busy)
            remove = [this] { submit(true); };
        m_deleteButton->setOnTapAction(std::move(remove));
    }
    // The test goes straight to a network address, so it is offered only for the IP method.
    m_testButton->setVisible(mode == QLatin1String("ip"));
    m_testButton->setBusyState(m_testing);
    std::function<void()> test;
    if (!busy)
        test = [this] { testIp(); };
    m_testButton->setOnTapAction(std::move(test));
    std::function<void()> save;
    if (!busy)
        save = [this] { submit(false); };
    m_submitButton->setOnTapAction(std::move(save));
    // Comes last, because the blocks shown or hidden above change the height the content needs.
    p4vRefitDialogContent(this);
}

void CompanyPrinterDialog::setStatus(const QString &status, bool isError)
{
    // Redraws at once, so m_saving or m_testing must be cleared before the call; otherwise the
    // buttons would be drawn again without their actions.
    m_status = status;
    m_statusIsError = isError;
    render();
}

// ---- choices -----------------------------------------------------------------------------------

void CompanyPrinterDialog::chooseMode(const QString &mode)
{
    if (m_saving || m_testing)
        return;
    m_form.mode = mode;
    render();
    // Each choice of the relay method asks for the printers again. If a load is still running, the
    // new call returns at once and the first one fills the list.
    if (mode == QLatin1String("agent"))
        loadRelayPrinters();
}

void CompanyPrinterDialog::toggleType(const QString &type)
{
    // Ticking a document again appends it, so the list follows the order of ticking. removeAll
    // also clears a type that was stored twice.
    if (m_form.types.contains(type))
        m_form.types.removeAll(type);
    else
        m_form.types.append(type);
    render();
}

void CompanyPrinterDialog::chooseRelayPrinter(const QString &key)
{
    // The empty key is the list's first item, which stands for no printer, so picking it leaves
    // the form unchanged.
    if (m_saving || m_testing || key.isEmpty())
        return;
    // Held in a local because the option found below points into it. The list may have changed
    // since it was drawn; a key that is gone finds nothing and is ignored.
    const RelayPrinterOptions options = relayOptions();
    const RelayPrinterOption *option = findRelayOption(options, key);
    if (!option)
        return;
    m_form.relayAgentId = option->agentId;
    // Agent and name must both be set before render, which builds the selected key from the two.
    // Setting only one would select a printer that was not picked.
    m_fields.value(QStringLiteral("device"))->setText(option->printer);
    render();
}

// ---- server ------------------------------------------------------------------------------------

QCoro::Task<> CompanyPrinterDialog::submit(bool remove)
{
    if (m_saving || m_testing)
        co_return;
    // The dialog can be destroyed during any wait below. The pointer then becomes null, so it is
    // tested after each co_await before a member is touched.
    QPointer<CompanyPrinterDialog> self(this);
    if (!remove) {
        // The check uses the typed values and comes before anything is sent. The refusal is shown
        // in the footer and the dialog stays open.
        if (const std::optional<QString> refusal = saveRefusal(form(), legacyAgent())) {
            setStatus(*refusal, true);
            co_return;
        }
    } else {
        QCoro::Task<bool> asking = p4vConfirm(this, QStringLiteral("Supprimer cette imprimante ?"),
                                              QStringLiteral("Annuler"), QStringLiteral("Supprimer"));
        const bool confirmed = co_await asking;
        // The question leaves the dialog unlocked, so a save or a test may have started in the
        // meantime. The guards are therefore repeated after the answer.
        if (!self || !confirmed || m_saving || m_testing)
            co_return;
        // The dialog may also have been closed while the question was open, with its object still
        // alive. In that case nothing is deleted.
        const P4VDialogRoute *shown = P4VDialogRoute::of(this);
        if (!shown || shown->isFinished())
            co_return;
    }
    // Set after the confirmation, so cancelling leaves no trace, and before the first request, so
    // a second tap stops at the guard above. The old status goes away at the same redraw.
    m_saving = true;
    m_status.clear();
    render();
    // This copy keeps the client alive until the coroutine ends, even if the dialog and its own
    // pointer are gone by then.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    std::optional<QString> failure;
    try {
        json::object request;
        if (remove) {
            request = printerDeleteRequest(m_entry);
        } else {
            // The device's own IP printers go with the first save of a directory not set up yet.
            json::array legacy;
            if (!m_configured) {
                QCoro::Task<std::vector<json::object>> reading = client->legacyNetworkPrinters();
                const std::vector<json::object> printers = co_await reading;
                if (!self)
                    co_return;
                for (const json::object &printer : printers)
                    legacy.push_back(printer);
            }
            request = printerSaveRequest(form(), m_entry, legacyAgent(), !m_zones.empty(), std::move(legacy));
        }
        std::optional<json::object> data(std::move(request));
        QCoro::Task<json::object> sending = client->companyPrinters(std::move(data));
        const json::object answer = co_await sending;
        if (!self)
            co_return;
        // If the dialog was closed while the request ran, the result stays unwritten and control
        // goes on to the common cleanup below.
        P4VDialogRoute *route = P4VDialogRoute::of(this);
        if (route && !route->isFinished()) {
            QString message = QString::fromUtf16(u"Imprimante modifiée.");
            if (remove)
                message = QString::fromUtf16(u"Imprimante supprimée.");
            else if (!m_editing)
                message = QString::fromUtf16(u"Imprimante ajoutée.");
            *m_result = CompanyPrinterDialogResult{answer, message};
            // This path returns before the common cleanup, so the flag is cleared here. The result
            // is already written at this point, as the caller may read it once the route is
            // popped.
            m_saving = false;
            route->pop(QVariant(true));
            co_return;
        }
    } catch (const P4VApiException &error) {
        failure = failureText(error, kSaveFailure);
    } catch (...) {
        // The buttons start this coroutine without awaiting it, so an exception that escaped would
        // reach nobody. Here it becomes a message.
        failure = QString::fromUtf16(kSaveFailure);
    }
    if (!self)
        co_return;
    // Cleared in every case, also when the dialog was closed meanwhile.
    m_saving = false;
    // After a failure the typed values are still in their fields and the buttons work again, so
    // the person can correct them and retry.
    if (failure)
        setStatus(*failure, true);
    else
        render();
}

QCoro::Task<> CompanyPrinterDialog::loadRelayPrinters()
{
    // One load at a time: the constructor, the method row and the refresh button can each ask for
    // one.
    if (m_loadingRelays)
        co_return;
    QPointer<CompanyPrinterDialog> self(this);
    // Set before the redraw, which then hides the note and disables the refresh button.
    m_loadingRelays = true;
    m_relayError.clear();
    render();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    try {
        // The two sources are asked one after the other, each in its own try block, so a failure
        // of the first does not prevent the second.
        QCoro::Task<std::optional<json::object>> asking = client->localDesktopPrinterAgent();
        const std::optional<json::object> local = co_await asking;
        if (self) {
            if (local)
                m_localAgent = RelayAgent::fromJson(*local);
            else
                m_localAgent.reset();
        }
    } catch (...) {
        // This computer's printers are missing; the server's agents still load.
    }
    if (!self)
        co_return;
    try {
        QCoro::Task<std::vector<json::object>> listing = client->desktopPrinterAgents();
        const std::vector<json::object> agents = co_await listing;
        if (self) {
            // The old list is dropped only once the new one has arrived. If the request fails, the
            // printers loaded earlier stay available beside the error.
            m_relayAgents.clear();
            for (const json::object &agent : agents)
                m_relayAgents.push_back(RelayAgent::fromJson(agent));
        }
    } catch (...) {
        if (self)
            m_relayError = QString::fromUtf16(kRelayFailure);
    }
    if (!self)
        co_return;
    // Cleared before the redraw, because render reads it to decide on the note and the refresh
    // button.
    m_loadingRelays = false;
    render();
}

QCoro::Task<> CompanyPrinterDialog::testIp()
{
    if (m_saving || m_testing)
        co_return;
    QPointer<CompanyPrinterDialog> self(this);
    // One copy serves the whole test, so the address, the protocol settings and the document types
    // all date from the tap, even if fields are edited while the ticket is fetched.
    const PrinterForm now = form();
    const QString host = now.trimmed(QStringLiteral("host"));
    const std::int64_t port = printerPortNumber(now.text(QStringLiteral("port")));
    m_testing = true;
    m_status.clear();
    render();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    // The address stays on this device: the server only gives the ticket's bytes.
    std::optional<QString> failure;
    try {
        // The ticket is made for the protocol and paper on screen, so settings can be tried before
        // they are saved. The document types decide which kind of test ticket is requested.
        QCoro::Task<QByteArray> fetching = client->fetchIpPrinterTestTicket(protocolFields(now), wantsHaccpTestTicket(now.types));
        const QByteArray bytes = co_await fetching;
        // If the dialog is gone by the time the bytes arrive, nothing is printed.
        if (!self)
            co_return;
        QCoro::Task<> printing = p4vSendRawPrintJob(host, port, bytes);
        co_await printing;
    } catch (const P4VApiException &error) {
        failure = failureText(error, kTestFailure);
    } catch (...) {
        failure = QString::fromUtf16(kTestFailure);
    }
    if (!self)
        co_return;
    // Cleared first because both outcomes call setStatus, which redraws and gives the buttons
    // their actions back.
    m_testing = false;
    if (failure)
        setStatus(*failure, true);
    else
        setStatus(QString::fromUtf16(u"Impression de test envoyée."), false);
}
