/*
 * Builds the order to show from the copy on screen and a newly arrived one, without changing
 * either. p4vMergeOrderForRealtimeSync picks the path: when the ids match and the four states are
 * equal it goes through p4vMergeOrderAfterItemMutation, otherwise it starts from the incoming
 * copy. The small helpers fill gaps from the current order, and plain assignments let the current
 * order win outright.
 */
#include "orders/rules/order_merge.h"

#include "orders/rules/preparation_timing.h"

namespace {

// Only an absent optional is filled. One that holds 0 or an empty text counts as an answer and
// stays.
template <typename T>
void keepWhenNone(std::optional<T> &field, const std::optional<T> &current)
{
    if (!field)
        field = current;
}

// Serves strings and lists alike. Empty is read as "not sent", so a field the server has emptied
// keeps the current value.
template <typename T>
void keepWhenEmpty(T &field, const T &current)
{
    if (field.isEmpty())
        field = current;
}

// Zero is the "not sent" mark for plain numbers.
void keepWhenZero(std::int64_t &field, std::int64_t current)
{
    if (field == 0)
        field = current;
}

} // namespace

bool p4vIsSameOrder(const Order &a, const Order &b)
{
    // The first identifier that both sides have decides alone: different ids give false even when
    // the uuids are equal. An id of 0 on either side moves the test on to the uuids.
    if (a.id > 0 && b.id > 0)
        return a.id == b.id;
    if (!a.uuid.isEmpty() && !b.uuid.isEmpty())
        return a.uuid == b.uuid;
    // Checking one side is enough, since an empty reference on b cannot equal a set one. Two
    // orders without a reference do not match.
    if (!a.reference.isEmpty())
        return a.reference == b.reference;
    return false;
}

Order p4vMergeOrderAfterItemMutation(const Order &current, const Order &server)
{
    // The server's copy as sent: id, reference, customer and counts, mode, type, photo flags,
    // money, discounts, address and lines.
    Order merged = server;

    keepWhenNone(merged.referenceDisplay, current.referenceDisplay);
    keepWhenNone(merged.clientShort, current.clientShort);
    keepWhenNone(merged.coverCount, current.coverCount);
    keepWhenNone(merged.tableNumber, current.tableNumber);
    keepWhenNone(merged.paidProductIds, current.paidProductIds);
    keepWhenNone(merged.logoAsset, current.logoAsset);
    keepWhenNone(merged.logoUrl, current.logoUrl);

    keepWhenEmpty(merged.photoReadyUrl, current.photoReadyUrl);
    keepWhenEmpty(merged.photoDeliveryUrl, current.photoDeliveryUrl);
    // The list and its Stated flag move together; copying the lines alone would pair the current
    // lines with the server's flag. The payment lines below follow the same rule.
    if (merged.vatLines.isEmpty()) {
        merged.vatLines = current.vatLines;
        merged.vatLinesStated = current.vatLinesStated;
    }
    if (merged.paymentLines.isEmpty()) {
        merged.paymentLines = current.paymentLines;
        merged.paymentLinesStated = current.paymentLinesStated;
    }
    keepWhenEmpty(merged.platformReadyAt, current.platformReadyAt);
    keepWhenEmpty(merged.platformEstimation, current.platformEstimation);
    keepWhenEmpty(merged.createdAt, current.createdAt);
    keepWhenEmpty(merged.rayonDisplayMode, current.rayonDisplayMode);
    keepWhenEmpty(merged.articleDisplayMode, current.articleDisplayMode);
    keepWhenEmpty(merged.catalogRayons, current.catalogRayons);
    keepWhenEmpty(merged.catalogProducts, current.catalogProducts);

    // What the user last saw of the order's progress and of the customer.
    merged.statusCode = current.statusCode;
    // These assignments have no condition, unlike the helpers above: an empty current note
    // replaces a filled one from the server. A caller that expects a changed status must therefore
    // not use this function.
    merged.statusPreparation = current.statusPreparation;
    merged.paymentStatus = current.paymentStatus;
    merged.note = current.note;
    merged.deliveryInstructions = current.deliveryInstructions;
    merged.urlTracking = current.urlTracking;
    merged.phone = current.phone;
    merged.pinCode = current.pinCode;
    merged.adresse = current.adresse;
    merged.complement = current.complement;
    merged.zip = current.zip;
    merged.city = current.city;
    merged.pays = current.pays;
    merged.preparationDuration = current.preparationDuration;
    merged.preparationState = current.preparationState;
    merged.dateEnvoi = current.dateEnvoi;
    merged.datePreparation = current.datePreparation;
    merged.deliveryStartedAt = current.deliveryStartedAt;

    // Identity, priority and platform contacts: a cart answer that leaves them out must not
    // erase them (the shell re-reads by uuid, the mode lock reads the integrator).
    keepWhenEmpty(merged.uuid, current.uuid);
    keepWhenZero(merged.preparePriority, current.preparePriority);
    keepWhenZero(merged.integratorId, current.integratorId);
    keepWhenEmpty(merged.platformClient, current.platformClient);
    keepWhenEmpty(merged.restaurantUuid, current.restaurantUuid);
    keepWhenEmpty(merged.restaurantName, current.restaurantName);
    keepWhenEmpty(merged.platformLabel, current.platformLabel);
    keepWhenEmpty(merged.supportPhone, current.supportPhone);
    keepWhenEmpty(merged.supportPinCode, current.supportPinCode);
    keepWhenEmpty(merged.deliveryPhone, current.deliveryPhone);
    keepWhenEmpty(merged.deliveryPinCode, current.deliveryPinCode);
    keepWhenEmpty(merged.driverName, current.driverName);
    keepWhenEmpty(merged.driverPhotoUrl, current.driverPhotoUrl);
    return merged;
}

Order p4vMergeOrderForRealtimeSync(const Order &current, const Order &incoming)
{
    // The test above 0 keeps two orders that both have id 0 from passing as the same one.
    const bool sameId = incoming.id > 0 && incoming.id == current.id;
    // All four states must match because the cart merge writes the current ones over the incoming
    // ones. If paymentStatus went from 0 to 1, that merge would put back 0; the branch below keeps
    // the 1.
    if (sameId && incoming.statusCode == current.statusCode && incoming.statusPreparation == current.statusPreparation
        && incoming.paymentStatus == current.paymentStatus && incoming.preparationState == current.preparationState)
        return p4vEnsureFixedPreparationDuration(p4vMergeOrderAfterItemMutation(current, incoming), current);
    if (sameId) {
        // Holds only what the incoming copy leaves out. Statuses, note and contact then come from
        // the incoming copy, even when they are empty.
        OrderChanges kept;
        if (!incoming.coverCount)
            kept.coverCount = current.coverCount;
        if (!incoming.tableNumber)
            kept.tableNumber = current.tableNumber;
        if (!incoming.paidProductIds)
            kept.paidProductIds = current.paidProductIds;
        if (incoming.rayonDisplayMode.isEmpty())
            kept.rayonDisplayMode = current.rayonDisplayMode;
        if (incoming.articleDisplayMode.isEmpty())
            kept.articleDisplayMode = current.articleDisplayMode;
        return p4vEnsureFixedPreparationDuration(incoming.copyWith(kept), current);
    }
    // Another order inherits nothing from the one on screen, so incoming also stands in for
    // current in the duration fix.
    return p4vEnsureFixedPreparationDuration(incoming, incoming);
}
