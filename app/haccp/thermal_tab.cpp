/*
 * Shows the register of one kind of thermal process and opens the capture of a new one. The kind
 * lives in two places that must change together: a member for the titles and the capture, and a
 * shared string which the list call handed to the base class reads at the start of each load. A
 * new kind updates both, retitles the card and passes the inputs to the base again. Adding an
 * entry awaits the capture, then refreshes the list if the tab still exists.
 */
#include "haccp/thermal_tab.h"

#include <QPointer>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/icons.h"
#include "core/page_title.h"
#include "haccp/register_table.h"

namespace {

constexpr char32_t kAddIcon = 0xE01E;

QString kindKey(const QString &kind)
{
    return kind.trimmed().toLower();
}

// The list for the kind held when the load starts (a kind changed meanwhile reloads after it).
HygieneRegisterTabOf<P4VThermalResult>::ListCall listFor(std::shared_ptr<QString> kind)
{
    return [kind](std::shared_ptr<P4VMobileApiClient> client, QString startYmd, QString endYmd) -> QCoro::Task<P4VThermalResult> {
        // Copied before the first co_await: a lambda's captures belong to the closure, not to the
        // coroutine frame, and the shared string may change while the request runs.
        const QString asked = *kind;
        P4VThermalResult reply = co_await client->fetchHygieneThermal(asked, std::move(startYmd), std::move(endYmd));
        co_return reply;
    };
}

} // namespace

std::vector<P4VRegisterColumn> ThermalHygieneTab::columns()
{
    const auto t = [](const char16_t *text) { return QString::fromUtf16(text); };
    return {
        {t(u"Produit"), 200},
        {t(u"Type"), 150},
        {t(u"Commencé à"), 190},
        {t(u"Terminé à"), 190},
        {t(u"Durée"), 130},
        {t(u"Employé"), 160},
        {t(u"Statut"), 170},
        {t(u"Action"), 170, 0, true, true},
    };
}

QString ThermalHygieneTab::titleOf(const QString &kind)
{
    const QString key = kindKey(kind);
    if (key == QLatin1String("refroidissement"))
        return QStringLiteral("Refroidissement");
    if (key == QLatin1String("decongelation"))
        return QString::fromUtf16(u"Décongélation");
    return QString::fromUtf16(u"Réchauffement");
}

P4VRegisterRow ThermalHygieneTab::rowFor(const P4VThermalEntry &entry,
                                         const std::function<void(boost::json::object)> &printLabel)
{
    return {
        P4VRegisterCell::textCell(entry.checkpoint, true),
        P4VRegisterCell::textCell(entry.typeLabel),
        P4VRegisterCell::textCell(entry.startedAt),
        P4VRegisterCell::textCell(entry.endedAt),
        P4VRegisterCell::textCell(entry.durationLabel),
        P4VRegisterCell::textCell(entry.operatorShort, false, entry.operatorRaw),
        P4VRegisterCell::badgeCell(entry.statusLabel, entry.statusTone, 6),
        P4VRegisterCell::labelPrintCell(entry.printData, printLabel),
    };
}

// Creates the shared kind first, so that the private constructor can give the same string to the
// base's list call and to m_kindHolder.
ThermalHygieneTab::ThermalHygieneTab(Inputs inputs, QString kind, std::function<QCoro::Task<>(QString)> openEntry,
                                     std::function<void(boost::json::object)> printLabel, QWidget *parent)
    : ThermalHygieneTab(std::move(inputs), std::make_shared<QString>(kindKey(kind)), std::move(openEntry),
                        std::move(printLabel), parent)
{
}

// `kind` is copied throughout, not moved, because the title, the list call and both members read
// it in turn.
ThermalHygieneTab::ThermalHygieneTab(Inputs inputs, std::shared_ptr<QString> kind,
                                     std::function<QCoro::Task<>(QString)> openEntry,
                                     std::function<void(boost::json::object)> printLabel, QWidget *parent)
    : HygieneRegisterTabOf(std::move(inputs), Table{titleOf(*kind), emptyText(), columns(), P4VRegisterHeaderRow{8, 6, true}},
                           listFor(kind), parent),
      m_kind(*kind), m_kindHolder(kind), m_openEntry(std::move(openEntry)), m_printLabel(std::move(printLabel))
{
    // Stays an empty function when no capture was supplied; openAdd() makes the same test for
    // direct calls.
    std::function<void()> onPressed;
    if (m_openEntry)
        onPressed = [this] { openAdd(); };
    m_add = new P4VCardActionButton(onPressed, new P4VIcon(p4vOutlineIcon(kAddIcon), 16), addLabel());
    m_add->setLabelSize(13);
    start({m_add});
}

void ThermalHygieneTab::setKind(const QString &kind)
{
    const QString key = kindKey(kind);
    // Compared after trimming and lowering, so " Decongelation" doesn't reload a tab already on
    // "decongelation".
    if (key == m_kind)
        return;
    m_kind = key;
    *m_kindHolder = key;
    if (card() && card()->header())
        card()->header()->title()->setTitle(titleOf(key));
    // Both copies of the kind are already updated here, so a load started from these calls asks
    // for the new one. The inputs handed back are the current ones; the kind change is announced
    // separately.
    noteExtraInputsChanged();
    setInputs(inputs());
}

std::vector<P4VRegisterRow> ThermalHygieneTab::rows() const
{
    const auto print = m_printLabel;
    return rowsOfReply([&print](const P4VThermalEntry &entry, const auto &) { return rowFor(entry, print); });
}

QCoro::Task<> ThermalHygieneTab::openAdd()
{
    QPointer<ThermalHygieneTab> self(this);
    // Copies: the page may go while the dialog is open.
    const std::function<QCoro::Task<>(QString)> open = m_openEntry;
    const QString kind = m_kind;
    if (!open)
        co_return;
    // The capture returns no result, so the refresh follows whether or not an entry was saved. The
    // tab may have been destroyed meanwhile, hence the test of `self`.
    co_await open(kind);
    if (self)
        co_await self->refresh();
}
