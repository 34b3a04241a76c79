/*
 * Shows the printer directory and keeps it in step with the server. The constructor builds the
 * widgets once, then a load or a closed edit dialog replaces m_printers and calls render(), which
 * rebuilds the rows from the members. Both server paths are coroutines that can outlive the card,
 * so they test a QPointer to it after waiting, before touching a member. The kitchen print fields
 * and their save belong to the tab: the card only places them and follows the tab's saving state.
 * A free function at the end wraps the ticket layout editor in a card of its own.
 */
#include "settings/settings_print_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/plain_label.h"
#include "core/readers.h"
#include "core/theme.h"
#include "settings/business_card_parts.h"
#include "settings/company_printer_dialog.h"
#include "settings/printer_directory_rules.h"
#include "settings/settings_business_tab.h"
#include "settings/ticket_appearance_editor.h"

namespace json = boost::json;
using namespace settings;

namespace {

constexpr char32_t kEditIcon = 0xE047;

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The badge colour of a known document; none for the others (not shown).
std::optional<QColor> documentColor(const QString &document)
{
    // The literals are read as alpha, red, green, blue, so the leading FF makes the colour fully
    // opaque.
    if (document == QLatin1String("receipt"))
        return QColor::fromRgba(0xFF2DC702);
    if (document == QLatin1String("preparation"))
        return QColor::fromRgba(0xFFFF8903);
    // This colour depends on the current theme, so a badge built earlier keeps the old one until
    // render() rebuilds the rows.
    if (document == QLatin1String("haccp"))
        return p4vTheme().primary;
    return std::nullopt;
}

} // namespace

// The base class receives the empty body and the add button before this constructor's own code
// runs, so both are fetched back through body() and action() below.
SettingsPrintCard::SettingsPrintCard(SettingsBusinessTab &tab, QWidget *parent)
    : SettingsSectionCard(QStringLiteral("Impression"), new QWidget,
                          new SettingsAddButton({}, QStringLiteral("Ajouter")), parent),
      m_tab(&tab)
{
    // The cast is unchecked and holds because the initializer list above passes a
    // SettingsAddButton as the action. The button starts without a callback; render() gives it one
    // when adding is possible.
    m_addButton = static_cast<SettingsAddButton *>(action());
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_errorRow = new QWidget;
    m_errorRow->setObjectName(QStringLiteral("printersError"));
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, px(8));
    errorLayout->setSpacing(px(8));
    m_errorLabel = new QLabel;
    // The text comes from an error message, so it is shown literally and not parsed as rich text.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(p4vFont(13));
    errorLayout->addWidget(m_errorLabel, 1);
    errorLayout->addWidget(retryButton([this] { loadCompanyPrinters(); }), 0, Qt::AlignVCenter);
    column->addWidget(m_errorRow);

    // This wrapper exists so that render() can hide the whole list through m_rows->parentWidget()
    // when there is no printer.
    auto *rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(px(8));
    column->addWidget(rows);
    column->addSpacing(px(8));

    // The page's kitchen print settings, saved as its section "print".
    column->addWidget(tab.buildPrintFields());
    column->addSpacing(px(10));
    // The button's callback holds a guarded pointer, so a tap after the tab is gone does nothing.
    QPointer<SettingsBusinessTab> owner(&tab);
    m_saveButton = new SettingsSaveButton(QStringLiteral("Enregistrer"), p4vOutlineIcon(P4VIcons::save), tab.saving(), [owner] {
        if (owner)
            owner->savePrint();
    });
    column->addWidget(m_saveButton);
    connect(&tab, &SettingsBusinessTab::stateChanged, this, [this] {
        if (m_tab)
            m_saveButton->setBusyState(m_tab->saving());
    });
    // The rows copy theme colours when they are built, so a theme change needs a full render. The
    // first render() shows the empty state; the load comes last because it ends in render() and
    // needs every widget above.
    p4vOnThemeChanged(this, [this] { render(); });
    render();
    loadCompanyPrinters();
}

// Fetches the directory and renders on success as well as on an API error. The callers here drop
// the returned task: it starts at once and runs on by itself.
QCoro::Task<> SettingsPrintCard::loadCompanyPrinters()
{
    QPointer<SettingsPrintCard> self(this);
    if (!m_tab)
        co_return;
    // This copy keeps the client alive across the wait, even if the tab is destroyed meanwhile.
    const std::shared_ptr<P4VMobileApiClient> client = m_tab->client();
    try {
        QCoro::Task<json::object> listing = client->companyPrinters();
        const json::object answer = co_await listing;
        if (!self)
            co_return;
        // The answer is parsed into a local first, so a parse that throws leaves the list,
        // m_configured and m_loaded untouched.
        const PrinterDirectory directory = PrinterDirectory::fromAnswer(answer);
        m_printers = directory.printers;
        m_configured = directory.configured;
        m_loaded = true;
        m_error.clear();
    } catch (const P4VApiException &error) {
        if (!self)
            co_return;
        // The list and its flags stay as they were.
        m_error = error.message;
    } catch (...) {
        co_return;
    }
    if (self)
        render();
}

// Opens the dialog for one entry or a new one, waits for it to close, then takes over the list
// that came back with the save.
QCoro::Task<> SettingsPrintCard::editCompanyPrinter(std::optional<json::object> printer)
{
    QPointer<SettingsPrintCard> self(this);
    if (!m_tab)
        co_return;
    const std::shared_ptr<P4VMobileApiClient> client = m_tab->client();
    // The flag and the zones are copied before the dialog opens, so a directory load that ends
    // meanwhile does not change what the dialog works with.
    const bool configured = m_configured;
    const std::vector<PreparationZone> zones = m_tab->preparationZones();
    // The dialog itself closes with a plain bool. The server's answer travels through this shared
    // holder, which outlives the dialog widget.
    auto result = std::make_shared<std::optional<CompanyPrinterDialogResult>>();
    P4VDialogBuilder builder = [client, printer, configured, zones, result]() -> QWidget * {
        return new CompanyPrinterDialog(client, printer, configured, zones, result);
    };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<bool>> dialog = p4vShowBlurDialog<bool>(this, std::move(builder), options);
    const std::optional<bool> closed = co_await dialog;
    // The card's own existence is tested first. After that, a dialog closed without a value,
    // closed with false or closed without a stored result leaves the directory unchanged.
    if (!self || !closed || !*closed || !*result)
        co_return;
    // The answer's list replaces the old one whole, with no merging by entry.
    m_printers = PrinterDirectory::fromAnswer((*result)->data).printers;
    m_configured = true;
    render();
    p4vShowNotice(this, (*result)->message, P4VNoticeTone::success);
}

// ---- view --------------------------------------------------------------------------------------

QWidget *SettingsPrintCard::printerRow(const json::object &printer)
{
    const P4VSettingsColors colors = p4vSettingsColors();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("printerRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(px(8));
    auto *text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(px(3));
    const QString name = p4vString(p4vMember(printer, "name"));
    QLabel *nameLabel = p4vPlainLabel(name, 14, 500, colors.onSurface);
    nameLabel->setObjectName(QStringLiteral("printerName"));
    text->addWidget(nameLabel);
    QLabel *method = p4vPlainLabel(printMethodLabel(p4vString(p4vMember(printer, "method"))), 12, 400, colors.muted);
    method->setObjectName(QStringLiteral("printerMethod"));
    text->addWidget(method);
    const QStringList types = printerTypes(p4vMember(printer, "types"));
    QList<QWidget *> badges;
    for (const QString &type : types) {
        // A type without a colour gets no badge: "receipt", "other" and "haccp" give two badges,
        // in that order.
        const std::optional<QColor> color = documentColor(type);
        if (!color)
            continue;
        // The HACCP badge's fill comes from the primary colour too (named, not left to the badge).
        const std::optional<QColor> base = type == QLatin1String("haccp") ? color : std::nullopt;
        badges.append(new SmallStatusBadge(printDocumentLabel(type), *color, base));
    }
    // Without badges no layout is added, so the row does not keep an empty strip under the method.
    if (!badges.isEmpty()) {
        auto *badgeRow = new QHBoxLayout;
        badgeRow->setContentsMargins(0, px(3), 0, 0);
        badgeRow->setSpacing(px(6));
        for (QWidget *badge : badges)
            badgeRow->addWidget(badge);
        badgeRow->addStretch(1);
        text->addLayout(badgeRow);
    }
    line->addLayout(text, 1);
    // The button keeps its own copy of the entry, since the reference points into m_printers,
    // which a later load replaces.
    const json::object entry = printer;
    auto *edit = new SettingsIconButton(colors.onSurface, p4vOutlineIcon(kEditIcon), [this, entry] {
        editCompanyPrinter(entry);
    });
    edit->setToolTip(QString::fromUtf16(u"Modifier l’imprimante"));
    edit->setAccessibleName(QString::fromUtf16(u"Modifier l’imprimante"));
    line->addWidget(edit, 0, Qt::AlignVCenter);
    return row;
}

void SettingsPrintCard::render()
{
    // The action stays empty until a load has succeeded and again once the list holds kMaxPrinters
    // entries; with one fewer, adding is still offered.
    std::function<void()> add;
    if (m_loaded && int(m_printers.size()) < kMaxPrinters)
        add = [this] { editCompanyPrinter(std::nullopt); };
    m_addButton->setOnTapAction(std::move(add));

    m_errorRow->setVisible(!m_error.isEmpty());
    m_errorLabel->setText(m_error);
    QPalette pal = m_errorLabel->palette();
    pal.setColor(QPalette::WindowText, p4vSettingsColors().onSurface);
    m_errorLabel->setPalette(pal);

    // takeAt() hands over the layout item, which must be deleted here. The widget is hidden at
    // once because deleteLater() waits for the event loop, and old rows would otherwise show
    // beside the new ones.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const json::object &printer : m_printers)
        m_rows->addWidget(printerRow(printer));
    m_rows->parentWidget()->setVisible(!m_printers.empty());
}

// ---- ticket layout -------------------------------------------------------------------------------

SettingsSectionCard *p4vTicketAppearanceCard(SettingsBusinessTab &tab)
{
    // The web view and file selector are read once, when the card is built.
    const SettingsBusinessTabArguments &arguments = tab.arguments();
    auto *editor = new TicketAppearanceEditor(tab.client(), arguments.webView, arguments.fileSelector);
    return new SettingsSectionCard(QStringLiteral("Personnaliser les tickets"), editor);
}
