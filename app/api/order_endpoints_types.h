#pragma once
// Small argument and result types of the order and print endpoints of P4VMobileApiClient, and
// the record headers those endpoints answer with.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <boost/json/object.hpp>
#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include "api/customer.h"
#include "api/loyalty.h"
#include "api/order.h"
#include "api/orders_result.h"
#include "core/notice.h"

// How a print started by an order change reports its outcome (message, tone). An empty callback
// reports nowhere.
struct P4VPrintNoticeCallback : std::function<void(const QString &message, P4VNoticeTone tone)> {
    using std::function<void(const QString &, P4VNoticeTone)>::function;
};

// Where an order can be merged to, and why the source itself may not be merged.
struct P4VOrderMergeChoices {
    std::vector<boost::json::object> destinations;
    QString sourceBlockReason;
};

// The delivery quote that came with the last order created through this client, and the id of
// that order: the quote speaks for that order only.
struct P4VCreatedOrderQuote {
    std::int64_t orderId = 0; // 0: no order created yet
    boost::json::object quote;
};

// The named arguments of printOrder.
struct P4VPrintOrderOptions {
    std::optional<boost::json::object> billing;
    QString context; // "", "preparation" or "preparation_zone:<id>"
    std::optional<std::int64_t> paymentId;
    std::optional<std::int64_t> preparationChangeId;
    bool simplified = false;
};

// Implemented by the desktop print relay: the printers of this computer, as the printer
// directory lists them ({agent_id, label, printers}).
class P4VPrintRelayInventory {
public:
    virtual ~P4VPrintRelayInventory() = default;
    virtual QCoro::Task<boost::json::object> localPrinterInventory() = 0;
};
