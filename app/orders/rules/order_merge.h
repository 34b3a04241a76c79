#pragma once
// Which side wins, field by field, when a new copy of the order on screen arrives: the answer to
// a cart change, or a fresh copy after a realtime event or a refresh.

#include "api/order.h"

// Both ids above 0: equal ids. Else both uuids set: equal uuids. Else a's reference, when set,
// equals b's.
bool p4vIsSameOrder(const Order &a, const Order &b);

// After a cart change: the server decides the content and the money; the screen keeps the
// order's progress (statuses, payment, preparation timing) and the customer's contact.
Order p4vMergeOrderAfterItemMutation(const Order &current, const Order &server);

// A fresh copy of the order on screen: merged like a cart answer while its four states are
// unchanged, else taken whole with a few missing parts kept; always through the duration fix.
Order p4vMergeOrderForRealtimeSync(const Order &current, const Order &incoming);
