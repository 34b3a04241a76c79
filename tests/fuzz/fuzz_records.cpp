// Every reader of server JSON: the first byte picks the reader, the rest is the reply's JSON. A
// reader takes whatever the server sends (wrong types, missing members, huge numbers, deep
// nesting) and answers a record; it never crashes or throws.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include <boost/json.hpp>

#include "api/api_exception.h"
#include "api/app_config.h"
#include "api/call_board.h"
#include "api/catalog.h"
#include "api/compta_records.h"
#include "api/crm_records.h"
#include "api/customer.h"
#include "api/dashboard_records.h"
#include "api/delivery_records.h"
#include "api/hygiene_records.h"
#include "api/loyalty.h"
#include "api/mobile_session.h"
#include "api/order.h"
#include "api/orders_result.h"
#include "api/perte_records.h"
#include "api/preparation_zone.h"
#include "api/public_call_screen.h"
#include "api/support_records.h"
#include "api/tableplan_records.h"
#include "core/readers.h"

namespace {

using Reader = std::function<void(const boost::json::value &)>;

// Lets readers that take an object run on any JSON: an array, number or null becomes an empty
// object, the case where every member is missing. The result refers into value and must not
// outlive it.
const boost::json::object &objectOf(const boost::json::value &value)
{
    // Static because a reference to it is returned.
    static const boost::json::object empty;
    return value.is_object() ? value.get_object() : empty;
}

// The position in this table is part of the input format: the first byte of an input selects by
// index. Inserting, removing or reordering entries makes saved inputs reach other readers, and a
// change of the table's size also shifts the bytes that wrap around.
const std::vector<Reader> &readers()
{
    // A fixed time keeps a run reproducible, where the current time could make the same input
    // behave differently later. Being static, it can be used by the lambdas without a capture.
    static const QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(12, 0));
    static const std::vector<Reader> table = {
        [](const auto &v) { (void)Order::fromApiJson(v); },
        [](const auto &v) { (void)P4VOrdersResult::fromApiJson(v, P4VOrdersReplyKind::Orders, now); },
        [](const auto &v) { (void)P4VOrdersResult::fromApiJson(v, P4VOrdersReplyKind::Preparation, now); },
        [](const auto &v) { (void)P4VOrdersResult::fromApiJson(v, P4VOrdersReplyKind::Delivery, now); },
        [](const auto &v) { (void)P4VDashboardResult::fromApiJson(objectOf(v)); },
        [](const auto &v) { (void)P4VPerteResult::fromApiJson(objectOf(v)); },
        [](const auto &v) { (void)P4VComptaResult::fromApiJson(objectOf(v)); },
        [](const auto &v) { (void)P4VTemperaturesResult::fromApiJson(v); },
        [](const auto &v) { (void)P4VThermalResult::fromApiJson(v); },
        [](const auto &v) { (void)P4VOilsResult::fromApiJson(v); },
        [](const auto &v) { (void)P4VCleaningResult::fromApiJson(v); },
        [](const auto &v) { (void)P4VTracabiliteResult::fromApiJson(v); },
        [](const auto &v) { (void)P4VDlcResult::fromApiJson(v); },
        [](const auto &v) { (void)P4VHygieneOverview::fromApiJson(objectOf(v)); },
        [](const auto &v) { (void)P4VTablePlanResult::fromApiJson(v); },
        [](const auto &v) { (void)P4VDeliveryMapResult::fromApiJson(v); },
        [](const auto &v) { (void)CatalogProduct::fromApiJson(v); },
        [](const auto &v) { (void)CatalogRayon::fromApiJson(v); },
        [](const auto &v) { (void)ProductOptionGroup::fromApiJson(v); },
        [](const auto &v) { (void)P4VCustomersResult::fromApiJson(objectOf(v)); },
        [](const auto &v) { (void)P4VCustomerDetail::fromApiJson(objectOf(v)); },
        [](const auto &v) { (void)P4VLoyaltyConfigData::fromApiJson(objectOf(v)); },
        [](const auto &v) { (void)AppCustomer::fromApiJson(v); },
        [](const auto &v) { (void)P4VOrderLoyaltyData::fromApiJson(v); },
        [](const auto &v) { (void)P4VSupportTicketsResult::fromApiJson(objectOf(v)); },
        [](const auto &v) { (void)P4VSupportTicketDetailResult::fromApiJson(objectOf(v)); },
        [](const auto &v) { (void)P4VCallBoardResult::fromApiJson(objectOf(v)); },
        [](const auto &v) { (void)P4VPublicCallScreen::fromResponse(QUrl(QStringLiteral("https://x.test/")), objectOf(v)); },
        [](const auto &v) { (void)PreparationZone::fromPayload(v); },
        [](const auto &v) { (void)P4VMobileSession::fromJson(objectOf(v)); },
        [](const auto &v) { (void)P4VMobileAppConfig::fromApiJson(objectOf(v)); },
        [](const auto &v) { (void)P4VAppUpdate::fromApiJson(objectOf(v)); },
        [](const auto &v) { (void)P4VStartPrompts::fromApiJson(objectOf(v)); },
        [](const auto &v) {
            (void)p4vString(v);
            (void)p4vInt(v);
            (void)p4vDouble(v);
            (void)p4vBool(v);
            (void)p4vIntList(v);
            (void)p4vBoolMap(v);
            (void)p4vMapList(v);
            (void)p4vParseSqlDateTime(p4vString(v));
            (void)p4vNormalizeImageUrl(p4vString(v));
        },
    };
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Guards both data[0] and size - 1, which would wrap around for an empty input. A single byte
    // passes, but leaves an empty text that fails to parse.
    if (size < 1)
        return 0;
    const std::vector<Reader> &table = readers();
    // The remainder keeps each byte value usable: with 34 entries, byte 0 picks Order, byte 33 the
    // group of core readers, and byte 35 wraps to index 1, the plain orders reply.
    const Reader &reader = table[data[0] % table.size()];
    // With an error code, malformed text is reported here instead of thrown, so most random inputs
    // end quietly before a reader is called.
    boost::json::error_code error;
    // The client reads replies with the same parser and no other options.
    const boost::json::value value =
        boost::json::parse(std::string_view(reinterpret_cast<const char *>(data) + 1, size - 1), error);
    if (error)
        return 0;
    // Only this exception type is an accepted outcome. Anything else a reader throws leaves the
    // function and ends the run as a finding, so the catch must not be widened.
    try {
        reader(value);
    } catch (const P4VApiException &) {
        // A reply the server marked as failed: the callers' own error path.
    }
    return 0;
}
