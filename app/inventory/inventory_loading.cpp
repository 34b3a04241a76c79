/*
 * Turns the exception being handled into a message, and reads page numbers from list answers,
 * forcing each into 1 to a maximum whatever the server sent.
 */
#include "inventory/inventory_loading.h"

#include <algorithm>

#include <boost/json.hpp>

#include "api/api_exception.h"
#include "core/readers.h"

QString inventoryFailureText()
{
    try {
        // Rethrown so that its type picks the message; with no exception being handled, this ends
        // the program.
        throw;
    } catch (const P4VApiException &error) {
        return error.message;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("Erreur inattendue.");
}

int inventoryClampedPage(const boost::json::value &value, int fallback, int maximum)
{
    const std::int64_t read = p4vInt(value, fallback);
    // Clamped in 64 bits, then narrowed: 5000000000 gives 1000, where casting first would wrap.
    return int(std::clamp<std::int64_t>(read, 1, maximum));
}

InventoryListPosition inventoryListPosition(const boost::json::object &answer, int asked)
{
    return InventoryListPosition{inventoryClampedPage(p4vMember(answer, "current_page"), asked, kInventoryMaxPage),
                                 inventoryClampedPage(p4vMember(answer, "total_pages"), 1, kInventoryMaxPage)};
}

P4VForm inventoryPageQuery(int page)
{
    return P4VForm{{QStringLiteral("page"), QString::number(page)}};
}
