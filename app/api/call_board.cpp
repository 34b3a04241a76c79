/*
 * Builds the board's two columns from one reply, converting the entries of each array into
 * P4VCallBoardOrder records. Mode keys are normalised on the way in, so later comparisons need not
 * deal with the server's spelling.
 */
#include "api/call_board.h"

#include <boost/json/object.hpp>

#include "api/record_fields.h"
#include "core/readers.h"

using namespace p4v;

P4VCallBoardOrder P4VCallBoardOrder::fromApiJson(const boost::json::object &json)
{
    P4VCallBoardOrder order;
    order.id = fields::integer(json, {"id"});
    order.reference = fields::text(json, {"reference"});
    order.displayReference = fields::text(json, {"display_reference"});
    order.type = fields::text(json, {"type"});
    order.mode = p4vNormalizeModeKey(fields::text(json, {"mode"}));
    order.statusPreparation = fields::integer(json, {"status_preparation"});
    order.logoUrl = fields::text(json, {"logo_url"});
    order.platformLabel = fields::text(json, {"platform_label"});
    return order;
}

P4VCallBoardResult P4VCallBoardResult::fromApiJson(const boost::json::object &json)
{
    P4VCallBoardResult result;
    // The two arrays are read independently: nothing here removes an order that appears in both.
    result.prepa = fields::list<P4VCallBoardOrder>(json, "prepa");
    result.ready = fields::list<P4VCallBoardOrder>(json, "ready");
    return result;
}
