#pragma once
// What the catalogue pages' loads share: the message a failure shows and the page counts of the
// back office's list answers.

#include <boost/json/fwd.hpp>
#include <QString>

#include "api/http_exchange.h" // P4VForm

// Inside a catch handler: a P4VApiException's message as it is, the text of any other failure.
QString inventoryFailureText();

// A page count or number of an answer: p4vInt of the value (fallback when missing or unreadable),
// held within 1 … maximum.
int inventoryClampedPage(const boost::json::value &value, int fallback, int maximum);
// Where a list answer says it stands: its `current_page` (the page asked when missing or
// unreadable) and `total_pages` (1 when missing), both within 1 … 1000.
struct InventoryListPosition {
    int page = 1;
    int totalPages = 1;
};
InventoryListPosition inventoryListPosition(const boost::json::object &answer, int asked);
// The highest page number the back office's answers may give.
inline constexpr int kInventoryMaxPage = 1000;
// A read of every page of a list stops after this many pages.
inline constexpr int kInventoryMaxPagesRead = 100;

// The query of one list page: `page` in decimal.
P4VForm inventoryPageQuery(int page);
