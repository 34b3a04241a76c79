/*
 * Shows the DLC labels of a period as a register table, with a button for a new entry and a print
 * cell in each row. The base class gets listDlc as its loader and asks rows for the table's
 * content, which rowFor builds entry by entry. Making an entry and printing a label are both left
 * to callbacks passed in by the owner.
 */
#include "haccp/dlc_tab.h"

#include <QPointer>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/icons.h"
#include "haccp/register_table.h"

namespace {

constexpr char32_t kAddIcon = 0xE01E;

// The arguments are taken by value, so they live in the coroutine's frame for as long as the
// request runs.
QCoro::Task<P4VDlcResult> listDlc(std::shared_ptr<P4VMobileApiClient> client, QString startYmd, QString endYmd)
{
    P4VDlcResult reply = co_await client->fetchHygieneDlc(std::move(startYmd), std::move(endYmd));
    co_return reply;
}

} // namespace

std::vector<P4VRegisterColumn> EtiquetageDlcTab::columns()
{
    const auto t = [](const char16_t *text) { return QString::fromUtf16(text); };
    return {
        {t(u"Produit"), 200}, {t(u"Type"), 165},    {t(u"Lot / DLC"), 255},
        {t(u"Employé"), 165}, {t(u"Date"), 170},    {t(u"Action"), 120, 0, true, true},
    };
}

// The cells follow the order of columns(), one for each of its six columns; a change to one needs
// the same change in the other.
P4VRegisterRow EtiquetageDlcTab::rowFor(const P4VDlcEntry &entry, const std::function<void(boost::json::object)> &printLabel)
{
    return {
        P4VRegisterCell::textCell(entry.checkpoint, true),
        P4VRegisterCell::textCell(entry.typeLabel),
        P4VRegisterCell::textCell(entry.lotDisplay),
        P4VRegisterCell::textCell(entry.operatorShort, false, entry.operatorRaw),
        P4VRegisterCell::textCell(entry.observedAt),
        P4VRegisterCell::labelPrintCell(entry.printData, printLabel),
    };
}

EtiquetageDlcTab::EtiquetageDlcTab(Inputs inputs, std::function<QCoro::Task<>()> openEntry,
                                   std::function<void(boost::json::object)> printLabel, QWidget *parent)
    : HygieneRegisterTabOf(std::move(inputs), Table{title(), emptyText(), columns(), P4VRegisterHeaderRow{8, 6, true}},
                           listDlc, parent),
      m_openEntry(std::move(openEntry)), m_printLabel(std::move(printLabel))
{
    // Without an entry callback the button is still shown, but it gets an empty handler.
    std::function<void()> onPressed;
    if (m_openEntry)
        onPressed = [this] { openAdd(); };
    m_add = new P4VCardActionButton(onPressed, new P4VIcon(p4vOutlineIcon(kAddIcon), 16), addLabel());
    m_add->setLabelSize(13);
    start({m_add});
}

std::vector<P4VRegisterRow> EtiquetageDlcTab::rows() const
{
    const auto print = m_printLabel;
    return rowsOfReply([&print](const P4VDlcEntry &entry, const auto &) { return rowFor(entry, print); });
}

QCoro::Task<> EtiquetageDlcTab::openAdd()
{
    QPointer<EtiquetageDlcTab> self(this);
    // Held as a local copy so the callback outlives the tab if that is destroyed while the entry
    // is open.
    const std::function<QCoro::Task<>()> open = m_openEntry;
    if (!open)
        co_return;
    co_await open();
    // The callback reports no outcome, so the register reloads even when the entry was cancelled.
    if (self)
        co_await self->refresh();
}
