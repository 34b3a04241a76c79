#include "haccp/oils_tab.h"

#include <QPointer>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/icons.h"
#include "haccp/register_photo.h"

namespace {

constexpr char32_t kAddIcon = 0xE01E;

QCoro::Task<P4VOilsResult> listOils(std::shared_ptr<P4VMobileApiClient> client, QString startYmd, QString endYmd)
{
    P4VOilsResult reply = co_await client->fetchHygieneOils(std::move(startYmd), std::move(endYmd));
    co_return reply;
}

} // namespace

std::vector<P4VRegisterColumn> HygieneOilsTab::columns()
{
    const auto t = [](const char16_t *text) { return QString::fromUtf16(text); };
    return {
        {t(u"Poste"), 220},
        {t(u"Action"), 280},
        {t(u"Employé"), 170},
        {t(u"Date"), 220},
        {t(u"Photo"), 0, 56, true},
    };
}

P4VRegisterRow HygieneOilsTab::rowFor(const P4VOilEntry &entry, const std::shared_ptr<P4VMobileApiClient> &client)
{
    return {
        P4VRegisterCell::textCell(entry.checkpoint, true),
        P4VRegisterCell::textCell(entry.actionLabel),
        P4VRegisterCell::textCell(entry.operatorShort, false, entry.operatorRaw.trimmed()),
        P4VRegisterCell::textCell(entry.observedAt),
        P4VRegisterCell::photoCell(p4vHygieneLogPhotoAction(client, entry.id, entry.hasPhoto)),
    };
}

HygieneOilsTab::HygieneOilsTab(Inputs inputs, std::function<QCoro::Task<>()> openOilChange, QWidget *parent)
    : HygieneRegisterTabOf(std::move(inputs), Table{title(), emptyText(), columns(), P4VRegisterHeaderRow{8, 6, true}},
                           listOils, parent),
      m_openOilChange(std::move(openOilChange))
{
    std::function<void()> onPressed;
    if (m_openOilChange)
        onPressed = [this] { openAdd(); };
    m_add = new P4VCardActionButton(onPressed, new P4VIcon(p4vOutlineIcon(kAddIcon), 16), addLabel());
    m_add->setLabelSize(13);
    start({m_add});
}

std::vector<P4VRegisterRow> HygieneOilsTab::rows() const
{
    return rowsOfReply(rowFor);
}

QCoro::Task<> HygieneOilsTab::openAdd()
{
    QPointer<HygieneOilsTab> self(this);
    // A copy: the page may go while the dialog is open.
    const std::function<QCoro::Task<>()> open = m_openOilChange;
    if (!open)
        co_return;
    co_await open();
    if (self)
        co_await self->refresh();
}
