#pragma once
// The article editor's state and every rule it applies, apart from any widget: the values it
// opens with, the rayon and option slots, the preparation zones, the price typed, the kiosk and
// Uber Eats links, the checks before saving and the form it saves. Also the small shared rules of
// the catalogue editors: new UUIDs, image addresses and picture types.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <boost/json/fwd.hpp>
#include <QHash>
#include <QList>
#include <QString>

#include "api/http_exchange.h"
#include "api/preparation_zone.h"
#include "api/virtual_restaurant.h"
#include "core/dialogs.h"
#include "inventory/delivery_links.h"
#include "inventory/inventory_records.h"

// ---- Shared rules of the catalogue editors

// A random version-4 UUID from the system's secure random source, lower-case.
QString generateInventoryUuid();
// The scheme, host and port of a base URL ("http://127.0.0.1:8787"); empty when it has no http
// or https scheme or no host.
QString inventoryOriginOf(const QString &baseUrl);
// The origin images resolve against: the base URL's, else the vendor's public web origin.
QString inventoryApiOrigin(const QString &baseUrl);
// The address to load for an article image value (see the rules in the .cpp).
QString resolveArticleImageUrl(const QString &path, const QString &apiOrigin);
// The server's default product image.
QString defaultArticleImageUrl(const QString &apiOrigin);
// True when the path of the value, read as an address, ends with the default product image's.
bool inventoryIsDefaultProductImage(const QString &value);
// "image/png", "image/webp", "image/gif", else "image/jpeg", from a file's name.
QString mimeTypeFromPath(const QString &path);
// "data:<type>;base64,<standard base64 with padding>".
QString inventoryImageDataUrl(const QByteArray &bytes, const QString &path);
// The bytes of a base64 data URL; none for any other text.
std::optional<QByteArray> inventoryDataUrlBytes(const QString &value);

// ---- Select fields

// value when an item holds it, else 0 (ids), or the empty text (texts).
std::int64_t safeSelect(std::int64_t value, const std::vector<P4VModalSelectItem> &items);
// The item a select field shows: the first holding value, else the first item; none for no items.
std::optional<P4VModalSelectItem> inventoryShownItem(const QVariant &value, const std::vector<P4VModalSelectItem> &items);
// Puts value in cells[index]; a value above 0 leaves every other cell that held it (so an id
// stands in one slot at most). 0 empties that slot only.
void inventoryMoveToSlot(std::int64_t *cells, int count, int index, std::int64_t value);

// ---- The price field

// What one edit of "Prix" leaves: only digits, "." and ","; every "," a "."; a second "."
// refuses the edit; at most six characters (a seventh is refused). None: the previous text and
// caret stay. Otherwise the text and the caret (never past its end).
struct InventoryPriceEdit {
    QString text;
    int caret = 0;
};
std::optional<InventoryPriceEdit> inventoryPriceEdit(const QString &previous, const QString &edited, int caret);

// ---- Availability and VAT

inline const QString kInventoryAvailable = QStringLiteral("available");
inline const QString kInventoryToday = QStringLiteral("today");
inline const QString kInventoryIndefinite = QStringLiteral("indefinite");
// "Disponible", "Indisponible aujourd'hui", "Indisponible (duree indeterminee)".
QString inventoryAvailabilityLabel(const QString &mode);
std::vector<P4VModalSelectItem> inventoryAvailabilityItems();
// "4 %" … "23 %": the rates the VAT picker offers.
std::vector<P4VModalSelectItem> inventoryVatItems();

// ---- The editor's state

struct InventoryArticleEditorFields {
    std::optional<InventoryArticle> article;       // as opened; none for a new article
    std::optional<InventoryArticle> editedArticle; // the server's copy of an existing article
    QList<PreparationZone> zones;
    QList<std::int64_t> selectedZoneIds; // in the order they were ticked

    // The text fields (kept as typed).
    QString name;
    QString description;
    QString price = QStringLiteral("0.00");
    QString image; // the stored value, or the data URL of a picked photo
    QString uuid;

    QString vatRate = QStringLiteral("20");
    QString availabilityMode = kInventoryAvailable;
    std::array<std::int64_t, 3> rayonSlots{};
    std::array<std::int64_t, 6> optionSlots{};
    std::vector<P4VModalSelectItem> rayonItems;
    std::vector<P4VModalSelectItem> optionItems;
    bool saving = false;
    QString formError;

    // Kiosk link.
    bool quivaneConfigured = false;
    bool quivaneSaving = false;
    QString quivaneError;
    QString quivaneProductId;
    std::vector<P4VModalSelectItem> quivaneItems;

    // Uber Eats links: the stored ones at opening; the section's state when a save is built.
    InventoryDeliveryLinks links;

    bool isNew() const { return !article.has_value(); }
};

// What the editor's reads gave before the panel opens.
struct InventoryArticleOpening {
    std::optional<InventoryArticle> article;
    std::optional<InventoryArticle> editedArticle;
    QList<PreparationZone> zones;
    QList<std::int64_t> zoneIds; // the article's `preparation_zone_ids`
    InventoryStoredLinks links;
    QList<InventoryOptionGroup> optionGroups;
    QList<InventoryRayon> rayons;    // the articles page's rayon list
    std::int64_t openedRayonId = 0; // the rayon open on the page
};

// The option groups of "ajax_option_groups_values.php" (its `success` is not read).
QList<InventoryOptionGroup> inventoryOptionGroupsFromReply(const boost::json::object &reply);
// The article, its zone ids and its stored Uber Eats links from "ajax_article_get.php".
void inventoryReadArticleGet(const boost::json::object &reply, InventoryArticleOpening &opening);
// The state the panel opens with; uuid makes the UUID of a new article (or of one without).
InventoryArticleEditorFields inventoryArticleEditorFields(const InventoryArticleOpening &opening,
                                                          const std::function<QString()> &uuid = generateInventoryUuid);

void inventorySetRayon(InventoryArticleEditorFields &fields, int slot, std::int64_t value);  // slot 1 … 3
void inventorySetOption(InventoryArticleEditorFields &fields, int slot, std::int64_t value); // slot 1 … 6
void inventoryToggleZone(InventoryArticleEditorFields &fields, std::int64_t zoneId);

// The kiosk link's reply: true when it configured the block (only a `configured` that is the
// boolean true does).
bool inventoryApplyQuivaneLink(InventoryArticleEditorFields &fields, const boost::json::object &reply);
// The kiosk field's text: "Enregistrement…", the linked product's label or "Article indisponible".
QString inventoryQuivaneFieldText(const InventoryArticleEditorFields &fields);

// The message that stops a save (name, then price), or empty.
QString inventoryArticleSaveError(const InventoryArticleEditorFields &fields);
// The save's form, in the server's order.
P4VForm inventoryArticleSaveForm(const InventoryArticleEditorFields &fields, int entreprise);
