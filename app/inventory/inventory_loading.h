#pragma once
// What the catalogue pages' loads share: the message a failure shows and the page counts of the
// back office's list answers.

#include <exception>

#include <boost/json/fwd.hpp>
#include <QString>

#include "api/http_exchange.h" // P4VForm

// A P4VApiException's message as it is, the text of any other failure.
QString inventoryFailureText(const std::exception_ptr &failure);

// A page count or number of an answer: p4vInt of the value (fallback when missing or unreadable),
// held within 1 … maximum.
int inventoryClampedPage(const boost::json::value &value, int fallback, int maximum);
// The highest page number the back office's answers may give.
inline constexpr int kInventoryMaxPage = 1000;
// A read of every page of a list stops after this many pages.
inline constexpr int kInventoryMaxPagesRead = 100;

// The query of one list page: `page` in decimal.
P4VForm inventoryPageQuery(int page);
