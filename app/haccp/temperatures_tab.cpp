/*
 * Lists the temperature readings of a period as a table, with header actions to add a reading and
 * to open the equipment settings. The base class loads through listTemperatures, and rows() turns
 * the reply into table rows with rowFor. openNewEntry waits for the reading dialog to close and
 * then reloads the list.
 */
#include "haccp/temperatures_tab.h"

#include <QPointer>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "haccp/register_photo.h"

namespace {

constexpr char32_t kNewEntryIcon = 0xE01E;
constexpr char32_t kSettingsIcon = 0xE05F;

// The client is taken by value, so the coroutine's frame shares its ownership and keeps it alive
// while the request is pending.
QCoro::Task<P4VTemperaturesResult> listTemperatures(std::shared_ptr<P4VMobileApiClient> client, QString startYmd,
                                                   QString endYmd)
{
    P4VTemperaturesResult reply = co_await client->fetchTemperatures(std::move(startYmd), std::move(endYmd));
    co_return reply;
}

} // namespace

// The columns and the cells of rowFor correspond by position, seven of each, so a column added or
// moved here needs the same change there.
std::vector<P4VRegisterColumn> TemperaturesTab::columns()
{
    const auto t = [](const char16_t *text) { return QString::fromUtf16(text); };
    return {
        {t(u"Équipement"), 200},
        {t(u"Température"), 130},
        {t(u"Cible"), 190},
        {t(u"Employé"), 160},
        {t(u"Date"), 170},
        {t(u"Statut"), 130},
        {t(u"Photo"), 0, 56, true},
    };
}

P4VRegisterRow TemperaturesTab::rowFor(const P4VTemperatureEntry &entry, const std::shared_ptr<P4VMobileApiClient> &client)
{
    return {
        P4VRegisterCell::textCell(entry.checkpoint, true),
        P4VRegisterCell::textCell(entry.temperatureDisplay),
        P4VRegisterCell::textCell(entry.targetLabel),
        P4VRegisterCell::textCell(entry.operatorShort, false, entry.operatorRaw),
        P4VRegisterCell::textCell(entry.observedAt),
        P4VRegisterCell::badgeCell(entry.statusLabel, entry.statusTone),
        P4VRegisterCell::photoCell(p4vHygieneLogPhotoAction(client, entry.id, entry.hasPhoto)),
    };
}

TemperaturesTab::TemperaturesTab(Inputs inputs, Callbacks callbacks, QWidget *parent)
    : HygieneRegisterTabOf(std::move(inputs), Table{title(), emptyText(), columns()}, listTemperatures, parent),
      m_callbacks(std::move(callbacks))
{
    CardHeaderAction::Options add;
    add.label = newEntryLabel();
    add.icon = p4vOutlineIcon(kNewEntryIcon);
    add.iconSize = 16;
    // Without a callback onTap stays empty, so the action is still shown but has nothing to run.
    if (m_callbacks.openReading)
        add.onTap = [this] { openNewEntry(); };
    m_newEntry = new CardHeaderAction(add);

    CardHeaderAction::Options settings;
    settings.icon = p4vOutlineIcon(kSettingsIcon);
    settings.tooltip = settingsToolTip();
    settings.iconSize = 16;
    if (m_callbacks.openEquipments) {
        // The lambda gets its own copy of the callback and does not depend on the tab's
        // m_callbacks.
        const std::function<void()> open = m_callbacks.openEquipments;
        settings.onTap = open;
    }
    m_settings = new CardHeaderAction(settings);

    // Comes last because it takes both finished header actions.
    start({m_newEntry, m_settings});
}

std::vector<P4VRegisterRow> TemperaturesTab::rows() const
{
    return rowsOfReply(rowFor);
}

QCoro::Task<> TemperaturesTab::openNewEntry()
{
    QPointer<TemperaturesTab> self(this);
    // A copy: the page may go while the dialog is open.
    const std::function<QCoro::Task<>(QString)> open = m_callbacks.openReading;
    if (!open)
        co_return;
    const QString anySlot;
    co_await open(anySlot);
    // openReading gives no result, so the list is reloaded after each closing, whether or not
    // something was saved. The reload is skipped when the tab was destroyed in the meantime.
    if (self)
        co_await self->refresh();
}
