// The catalogue editors' rules without any widget: colours, parents, slots, the price typed,
// image addresses, picture types, UUIDs, the values an editor opens with, the links and the forms
// the saves send.
#include "inventory_test_support.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include "core/article_image.h"
#include "core/label_with_parent.h"
#include "core/readers.h"
#include "inventory/article_editor_state.h"
#include "core/rayon_color_dot.h"
#include "inventory/rayon_editor_state.h"

using namespace p4v::test;

namespace {

// Fixtures are written with single quotes, which become double quotes before parsing, so no
// fixture value can contain an apostrophe. Malformed JSON, or JSON that is not an object, throws
// and fails the calling test.
boost::json::object object(const char *json)
{
    return boost::json::parse(QByteArray(json).replace('\'', '"').toStdString()).as_object();
}

// Returns the first entry with that key. The marker for a missing key keeps it distinct from a key
// sent with an empty value, a difference the save tests rely on.
QString field(const P4VForm &form, const char *key)
{
    for (const auto &[name, value] : form) {
        if (name == QLatin1String(key))
            return value;
    }
    return QStringLiteral("<absent>");
}

// Keeps the form's own order and any duplicates, so comparing the list checks the order of the
// fields as well as their presence.
QStringList keys(const P4VForm &form)
{
    QStringList out;
    for (const auto &entry : form)
        out.append(entry.first);
    return out;
}

// A parentId of 0 means a main rayon. Members not set here keep the defaults of InventoryRayon.
InventoryRayon rayon(std::int64_t id, const char *name, std::int64_t parentId = 0, const char *parentName = "")
{
    InventoryRayon r;
    r.id = id;
    r.nom = QString::fromUtf8(name);
    r.parentId = parentId;
    r.parentName = QString::fromUtf8(parentName);
    return r;
}

// Passed as the UUID generator to the editor functions, which makes the value they fill in
// predictable. It has the version digit 4 and variant digit 8 of a version 4 UUID.
QString fixedUuid()
{
    return QStringLiteral("00000000-0000-4000-8000-000000000000");
}

TEST(InventoryColours, PaletteKeysAndColours)
{
    // Each value is read twice: once to a palette key, empty when no swatch matches, and once to a
    // colour written as 0xAARRGGBB. The two can differ: second-bg has no palette key but still has
    // a colour, with alpha 0x99, about 60 % opaque. The first row shows that outer spaces, letter
    // case and the var(--…) wrapper are ignored.
    struct Case {
        const char *value;
        const char *key;
        QRgb colour;
    } cases[] = {
        {"  VAR(--Danger-Border) ", "rouge-bg", 0xFFFF4242},
        {"jaune", "jaune-bg", 0xFFFFF600}, // the general reader says orange
        {"jaune-bg", "jaune-bg", 0xFFFFF600},
        {"bleu-royal", "bleu-royal-bg", 0xFF0366FC},
        {"rose", "rose-bg", 0xFFFC28E8},
        {"var(--violet-bg)", "violet-bg", 0xFF7200FF},
        {"bleu", "bleu-bg", 0xFF28CBFC},
        {"success", "vert-bg", 0xFF2DC702},
        {"Noir", "dark-bg", 0xFF06070B},
        {"warning-border", "orange-bg", 0xFFFF8903},
        {"second-bg", "", 0x9906070B},
        {"defaut", "", 0xFF06070B},
        {"", "", 0xFFE6E6E7},
        {"inconnue-bg", "", 0xFFE6E6E7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(inventoryPaletteKey(QString::fromUtf8(c.value)), QString::fromUtf8(c.key));
        // rgba() keeps the alpha, whereas rgb() would report every colour as opaque and hide the
        // translucent second-bg.
        EXPECT_EQ(inventoryColorFromCss(QString::fromUtf8(c.value)).rgba(), c.colour);
    }
    const std::vector<InventoryPaletteEntry> &palette = inventoryModalColors();
    // Stops the test here on a wrong size, because entry 11 is indexed below.
    ASSERT_EQ(palette.size(), 15u);
    EXPECT_EQ(palette.front().label, QString::fromUtf8("Défaut"));
    // A swatch without a colour is opaque white, while inventoryColorFromCss answers 0xFFE6E6E7
    // for a name it does not know, such as inconnue-bg.
    EXPECT_EQ(inventorySwatchColor(QString()).rgba(), 0xFFFFFFFF);
    EXPECT_EQ(palette[11].key, "dark-bg");
    EXPECT_EQ(palette[11].label, "Noir");
    // Reading a palette key must give the same key back, otherwise a stored choice would match
    // another swatch or none.
    for (const InventoryPaletteEntry &entry : palette)
        EXPECT_EQ(inventoryPaletteKey(entry.key), entry.key) << entry.key.toStdString();
}

TEST(InventoryRayonParents, ChoicesKeepTheTreeAtTwoLevels)
{
    // Rayon 12 already has a parent, so offering it as one would create a third level, and id 0 is
    // no real rayon. That leaves 10 and 11, behind the entry 0 for "Rayon principal".
    const QList<InventoryRayon> candidates{rayon(10, "Burgers"), rayon(11, "Pizzas"), rayon(12, "Sous", 10), rayon(0, "Zéro")};
    struct Case {
        const char *name;
        std::int64_t own;
        bool hasChildren;
        std::int64_t parent;
        QList<std::int64_t> ids;
        // The label shown for the current parent. In the last case parent 40 is not among the
        // candidates, so it is added at the end as "Rayon #40" and the current value stays
        // visible. In the third case the rayon has children, so it can only stay at the top and 0
        // is the one choice.
        QString shownForParent;
    } cases[] = {
        {"new", 0, false, 0, {0, 10, 11}, QStringLiteral("Rayon principal")},
        {"never itself", 11, false, 10, {0, 10}, QStringLiteral("Burgers")},
        {"with sub-rayons", 10, true, 0, {0}, QStringLiteral("Rayon principal")},
        {"unknown parent", 12, false, 40, {0, 10, 11, 40}, QStringLiteral("Rayon #40")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto choices = inventoryRayonParentChoices(c.own, c.hasChildren, c.parent, candidates);
        QList<std::int64_t> ids;
        for (const auto &entry : choices)
            ids.append(entry.first);
        // Compared as a list, so the order of the choices counts too.
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(choices.value(c.parent), c.shownForParent);
    }
}

TEST(InventorySlots, AnIdStandsInOneSlotOnly)
{
    InventoryArticleEditorFields f;
    // Ids sit at array indexes from 0, while the setters number slots from 1; 0 marks an empty
    // slot. Putting 7 in slot 3 therefore fills index 2 and clears index 0, where it stood.
    f.rayonSlots = {7, 0, 0};
    inventorySetRayon(f, 3, 7);
    EXPECT_EQ(f.rayonSlots, (std::array<std::int64_t, 3>{0, 0, 7}));
    // Choosing the same id again in its own slot must leave it there; clearing duplicates without
    // sparing the target slot would lose it.
    inventorySetRayon(f, 3, 7);
    EXPECT_EQ(f.rayonSlots, (std::array<std::int64_t, 3>{0, 0, 7}));
    f.optionSlots = {100, 0, 0, 0, 0, 0};
    inventorySetOption(f, 3, 100);
    EXPECT_EQ(f.optionSlots, (std::array<std::int64_t, 6>{0, 0, 100, 0, 0, 0}));
    inventorySetOption(f, 1, 0); // "Aucune option" touches no other slot
    EXPECT_EQ(f.optionSlots, (std::array<std::int64_t, 6>{0, 0, 100, 0, 0, 0}));
    inventorySetOption(f, 9, 5); // no such slot
    EXPECT_EQ(f.optionSlots, (std::array<std::int64_t, 6>{0, 0, 100, 0, 0, 0}));

    // Each row holds a value, a label and a parent label. The row with value 0 is the one shown
    // when an id is not in the list, as 99 below.
    const std::vector<P4VModalSelectItem> items{{QVariant::fromValue(qint64(0)), QStringLiteral("Aucun rayon"), {}},
                                                {QVariant::fromValue(qint64(7)), QStringLiteral("Pizzas"), QStringLiteral("Plats")}};
    EXPECT_EQ(safeSelect(7, items), 7);
    EXPECT_EQ(safeSelect(99, items), 0);
    EXPECT_EQ(inventoryShownItem(QVariant::fromValue(qint64(99)), items)->label, "Aucun rayon");
    EXPECT_EQ(inventoryShownItem(QVariant::fromValue(qint64(7)), items)->parentLabel, "Plats");
}

TEST(InventoryPrice, EditsKeepDigitsAndOnePoint)
{
    // A comma becomes a point, and other characters that are not digits are dropped. The previous
    // text matters at the limit of six characters: typing a seventh after "12.345" is refused,
    // while pasting "1234567" into an empty field is cut to "123456". A second point or comma is
    // refused too.
    struct Case {
        const char *previous;
        const char *edited;
        // The caret is a position in the edited text and must come back as a position in the kept
        // text. In "1a2b" with the caret at 4, two characters before it are dropped, so it moves
        // to 2.
        int caret;
        const char *text; // nullptr: the edit is refused
        int expectedCaret;
    } cases[] = {
        {"12", "12,", 3, "12.", 3},
        {"12.", "12.5", 4, "12.5", 4},
        {"12.5", "12.5,", 5, nullptr, 0},
        {"12.5", "12.5.", 5, nullptr, 0},
        {"", "1a2b", 4, "12", 2},
        {"12.345", "12.3456", 7, nullptr, 0}, // a seventh character
        {"", "1234567", 7, "123456", 6},      // pasted: cut at six
        {"0.00", "", 0, "", 0},
        {"1", "1 €", 3, "1", 1},
        {"", ".", 1, ".", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edited);
        // Carets count QString positions, not UTF-8 bytes: "1 €" has length 3 here although the
        // euro sign alone takes three bytes.
        const auto kept = inventoryPriceEdit(QString::fromUtf8(c.previous), QString::fromUtf8(c.edited), c.caret);
        // A refusal returns no value at all, which differs from an accepted empty text: clearing
        // "0.00" is a valid edit.
        if (!c.text) {
            EXPECT_FALSE(kept.has_value());
            continue;
        }
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->text, QString::fromUtf8(c.text));
        EXPECT_EQ(kept->caret, c.expectedCaret);
    }
}

TEST(InventoryImages, AddressesTypesAndDefaultImage)
{
    const QString origin = QStringLiteral("https://api.test:8443");
    // A relative path goes under /shared_restaurants/ after a leading "./" is dropped, while a
    // path starting with "/" is joined straight to the origin. Addresses with a scheme, those
    // starting with "//" and data URLs are only trimmed, keeping their letter case. A blank path
    // gives the default product image.
    struct Case {
        const char *path;
        const char *url;
    } cases[] = {
        {"images/a.png", "https://api.test:8443/shared_restaurants/images/a.png"},
        {"./b.jpg", "https://api.test:8443/shared_restaurants/b.jpg"},
        {"/media/c.png", "https://api.test:8443/media/c.png"},
        {" HTTPS://cdn.test/x.png ", "HTTPS://cdn.test/x.png"},
        {"//cdn.test/y.png", "//cdn.test/y.png"},
        {"data:image/png;base64,AAAA", "data:image/png;base64,AAAA"},
        {"  ", "https://api.test:8443/shared_restaurants/images/product.png"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveArticleImageUrl(QString::fromUtf8(c.path), origin), QString::fromUtf8(c.url)) << c.path;

    // The origin keeps the scheme, host and port and drops the path, so the port 8787 must
    // survive.
    EXPECT_EQ(inventoryOriginOf(QStringLiteral("http://127.0.0.1:8787/admin/mobile_api")), "http://127.0.0.1:8787");
    EXPECT_EQ(inventoryOriginOf(QStringLiteral("https://app.test/admin/mobile_api")), "https://app.test");
    for (const char *base : {"ftp://files.test/x", "", "pas une adresse", "http:///sans-hote"}) {
        EXPECT_TRUE(inventoryOriginOf(QString::fromLatin1(base)).isEmpty()) << base;
        EXPECT_EQ(inventoryApiOrigin(QString::fromLatin1(base)), p4vPublicWebOrigin()) << base;
    }
    EXPECT_TRUE(p4vPublicWebOrigin().startsWith(QLatin1String("https://")));

    // The default image is recognised by the end of its path, whatever the host, letter case or
    // query. The folder is part of the match and nothing may follow the file name, hence the
    // refusals in the next loop.
    for (const char *value : {"/shared_restaurants/images/product.png", "https://x.test/SHARED_RESTAURANTS/images/PRODUCT.PNG?v=2",
                              "images/../shared_restaurants/images/product.png"})
        EXPECT_TRUE(inventoryIsDefaultProductImage(QString::fromLatin1(value))) << value;
    for (const char *value : {"/shared_restaurants/images/product.png.webp", "images/product.png", ""})
        EXPECT_FALSE(inventoryIsDefaultProductImage(QString::fromLatin1(value))) << value;

    // The type comes from the extension alone, with spaces and letter case ignored. Anything not
    // recognised, including .heic and a name with no extension, is declared as image/jpeg.
    struct Type {
        const char *path;
        const char *mime;
    } types[] = {{"Photo.PNG", "image/png"}, {"a.jpeg", "image/jpeg"}, {"b.heic", "image/jpeg"},
                 {"c.webp", "image/webp"}, {" d.GIF ", "image/gif"},  {"sans-extension", "image/jpeg"}};
    for (const Type &t : types)
        EXPECT_EQ(mimeTypeFromPath(QString::fromLatin1(t.path)), QString::fromLatin1(t.mime)) << t.path;
    // These bytes encode to "+/++Ky8=", so the round trip covers both special characters of
    // standard base64 and the padding. A URL-safe alphabet, or reading "+" as a space, would break
    // it.
    const QByteArray bytes("\xfb\xff\xbe+/", 5);
    const QString dataUrl = inventoryImageDataUrl(bytes, QStringLiteral("Photo.PNG"));
    EXPECT_TRUE(dataUrl.startsWith(QLatin1String("data:image/png;base64,")));
    EXPECT_EQ(inventoryDataUrlBytes(dataUrl), bytes);
    // A data URL that is not base64 gives no bytes, as does an ordinary web address.
    EXPECT_FALSE(inventoryDataUrlBytes(QStringLiteral("data:text/plain,bonjour")).has_value());
    EXPECT_FALSE(inventoryDataUrlBytes(QStringLiteral("https://x.test/a.png")).has_value());
}

TEST(InventoryImages, NetworkSourcesAndTheParentLine)
{
    // The base address is shared state outside the test, so it is set back to empty below and
    // later tests do not inherit it.
    p4vSetImageBaseUrl(QStringLiteral("http://127.0.0.1:8787/admin/mobile_api"));
    // An address starting with "//" gets https even though the base address set above uses http.
    EXPECT_EQ(articleNetworkImage(QStringLiteral("//cdn.test/a.png"))->url, "https://cdn.test/a.png");
    // The single number 240 becomes a 240 by 240 size in the source, and the path joins the origin
    // of the base address without its /admin/mobile_api part.
    EXPECT_EQ(articleNetworkImage(QStringLiteral("/shared_restaurants/b.png"), 240),
              (P4VNetworkImageSource{QStringLiteral("http://127.0.0.1:8787/shared_restaurants/b.png"), QSize(240, 240)}));
    // Unlike resolveArticleImageUrl, this function does not place a relative path such as
    // images/c.png under a folder: it refuses it. Local files and data URLs are refused because
    // they are not fetched over the network.
    for (const char *unusable : {"", "  ", "images/c.png", "file:///etc/hostname", "data:image/png;base64,AAAA"})
        EXPECT_FALSE(articleNetworkImage(QString::fromLatin1(unusable)).has_value()) << unusable;
    p4vSetImageBaseUrl(QString());

    // Without a parent the spoken text must be the bare label, with no separator in front.
    EXPECT_EQ(LabelWithParent(QStringLiteral("Glaces"), QString(), P4VTextStyle{}).spokenText(), "Glaces");
    EXPECT_EQ(LabelWithParent(QStringLiteral("Glaces"), QStringLiteral("Desserts"), P4VTextStyle{}).spokenText(),
              QString::fromUtf8("Desserts › Glaces"));
}

TEST(InventoryUuid, VersionFourFromTheSecureSource)
{
    // The third group must start with the version digit 4 and the fourth with 8, 9, a or b, the
    // variant bits of the standard. Upper-case digits do not match.
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString uuid = generateInventoryUuid();
        EXPECT_TRUE(form.match(uuid).hasMatch()) << uuid.toStdString();
        seen.insert(uuid);
    }
    // The set drops duplicates, so any repeated value among the 200 would make it smaller.
    EXPECT_EQ(seen.size(), 200);
}

TEST(InventoryArticleOpening, NewAndExistingArticles)
{
    InventoryArticleOpening opening;
    opening.zones = {{4, QStringLiteral("Grill")}, {5, QStringLiteral("Froid")}};
    opening.rayons = {rayon(12, "Pizzas", 3, "Plats"), rayon(0, "Sans rayon")};
    opening.rayons[1].isVirtual = true;
    // The entry 'x' is not an object and is skipped. Two groups remain, and the row for no option
    // makes three items in the editor.
    opening.optionGroups = inventoryOptionGroupsFromReply(object("{'groups':[{'id':100,'nom':'Cuisson'},'x',{'id':101,'nom':'Sauce'}]}"));
    // A new article starts in the rayon it was opened from, as its first slot shows. An existing
    // article ignores this value: it stays 12 below, yet the bare reply leaves all three slots at
    // 0.
    opening.openedRayonId = 12;

    InventoryArticleEditorFields fresh = inventoryArticleEditorFields(opening, fixedUuid);
    EXPECT_TRUE(fresh.isNew());
    EXPECT_EQ(fresh.uuid, fixedUuid());
    EXPECT_EQ(fresh.price, "0.00");
    EXPECT_EQ(fresh.vatRate, "20");
    EXPECT_EQ(fresh.availabilityMode, "available");
    EXPECT_EQ(fresh.rayonSlots, (std::array<std::int64_t, 3>{12, 0, 0}));
    EXPECT_EQ(fresh.selectedZoneIds, (QList<std::int64_t>{4})) << "the first zone only";
    ASSERT_EQ(fresh.rayonItems.size(), 2u) << "no virtual rayon";
    EXPECT_EQ(fresh.rayonItems[1].parentLabel, "Plats");
    ASSERT_EQ(fresh.optionItems.size(), 3u);
    EXPECT_EQ(fresh.optionItems[0].label, "Aucune option");
    EXPECT_EQ(fresh.optionItems[2].label, "Sauce");

    InventoryArticle listed;
    listed.id = 9;
    // Setting the article is what makes the opening an edit; the server's reply is then read into
    // the same opening.
    opening.article = listed;
    // The fixture mixes good and bad entries. Zones '5' and 5 are the same id as text and as
    // number, so one is kept, and 0 is kept as well. Of the four links, p2 replaces p1 for store
    // s1, the one with a blank store is dropped and 'x' is skipped, leaving one.
    inventoryReadArticleGet(object("{'article':{'id':9,'uuid':'  ','nom':'Burger','prix':'12.5','tva':'20.00','stock':0,"
                                   "'stock_mode':'today','rayon1':12,'rayon2':77,'option4':101,'couleur':'rose-bg',"
                                   "'preparation_zone_ids':['5',5,0]},"
                                   "'links':[{'brand_uuid':'s1','product_id':'p1','product_nom':'Un'},{'brand_uuid':'s1','product_id':'p2'},"
                                   "{'brand_uuid':'','product_id':'p3'},'x']}"),
                            opening);
    InventoryArticleEditorFields edited = inventoryArticleEditorFields(opening, fixedUuid);
    EXPECT_FALSE(edited.isNew());
    EXPECT_EQ(edited.name, "Burger");
    EXPECT_EQ(edited.price, "12.5");
    EXPECT_EQ(edited.vatRate, "20.00");
    EXPECT_EQ(edited.uuid, fixedUuid()) << "a blank stored UUID gets a new one";
    EXPECT_EQ(edited.availabilityMode, "today");
    // The unlisted rayon 77 stays in its slot; only the picker, through safeSelect, shows it as
    // none. Opening the editor therefore does not lose the stored id.
    EXPECT_EQ(edited.rayonSlots, (std::array<std::int64_t, 3>{12, 77, 0}));
    EXPECT_EQ(safeSelect(edited.rayonSlots[1], edited.rayonItems), 0) << "a rayon no longer listed shows as none";
    EXPECT_EQ(edited.optionSlots[3], 101);
    EXPECT_EQ(edited.selectedZoneIds, (QList<std::int64_t>{5, 0}));
    ASSERT_EQ(edited.links.savedLinks.size(), 1);
    EXPECT_EQ(edited.links.savedLinks.value(QStringLiteral("s1")).productId, "p2") << "a later link of a store replaces it";

    // Without `article` in the reply: empty texts and the defaults.
    inventoryReadArticleGet(object("{'success':true}"), opening);
    InventoryArticleEditorFields bare = inventoryArticleEditorFields(opening, fixedUuid);
    EXPECT_EQ(bare.name, "");
    EXPECT_EQ(bare.price, "0.00");
    EXPECT_EQ(bare.vatRate, "20");
    EXPECT_EQ(bare.availabilityMode, "available");
    EXPECT_EQ(bare.rayonSlots, (std::array<std::int64_t, 3>{0, 0, 0}));
    EXPECT_TRUE(bare.selectedZoneIds.isEmpty()) << "no default zone for an existing article";

    // A stock of 0 with an unknown mode counts as unavailable without an end, while the reply with
    // no stock at all gave "available".
    inventoryReadArticleGet(object("{'article':{'stock':0,'stock_mode':'autre'}}"), opening);
    EXPECT_EQ(inventoryArticleEditorFields(opening, fixedUuid).availabilityMode, "indefinite");
}

TEST(InventoryLinks, KioskAndUberStates)
{
    InventoryArticleEditorFields f;
    // Only the JSON value true means configured: the text 'true' and the number 1 are both turned
    // down, and the fields stay as they were.
    EXPECT_FALSE(inventoryApplyQuivaneLink(f, object("{'configured':'true','product_id':'q1'}")));
    EXPECT_FALSE(inventoryApplyQuivaneLink(f, object("{'configured':1,'product_id':'q1'}")));
    EXPECT_FALSE(f.quivaneConfigured);
    // The product id is trimmed to "q9". The product with no name is kept with its numeric id read
    // as text, so the row for no article and two products make three items.
    ASSERT_TRUE(inventoryApplyQuivaneLink(
        f, object("{'configured':true,'product_id':' q9 ','products':[{'id':'q1','name':'Smash','category':'Burgers'},{'id':2}]}")));
    EXPECT_TRUE(f.quivaneConfigured);
    EXPECT_EQ(f.quivaneProductId, "q9");
    ASSERT_EQ(f.quivaneItems.size(), 3u);
    EXPECT_EQ(f.quivaneItems[0].label, "Aucun article");
    EXPECT_EQ(f.quivaneItems[1].parentLabel, "Burgers");
    EXPECT_EQ(f.quivaneItems[2].value.toString(), "2");
    // The chosen q9 is not among the products q1 and 2, so the field says it is unavailable
    // instead of looking empty.
    EXPECT_EQ(inventoryQuivaneFieldText(f), "Article indisponible");
    f.quivaneProductId.clear();
    EXPECT_EQ(inventoryQuivaneFieldText(f), "Aucun article");
    // A save in progress takes precedence over the text of the selection.
    f.quivaneSaving = true;
    EXPECT_EQ(inventoryQuivaneFieldText(f), QString::fromUtf8("Enregistrement…"));

    // Stores: only Uber stores with a uuid; stored links chosen, a stale one kept and sent again.
    P4VVirtualRestaurant uber;
    // The spaces are deliberate: the store must still be found below under the trimmed key "s1".
    uber.brandUuid = QStringLiteral(" s1 ");
    uber.name = QStringLiteral("Bastille");
    P4VVirtualRestaurant deliveroo = uber;
    deliveroo.brandUuid = QStringLiteral("d1");
    deliveroo.platform = QStringLiteral("deliveroo");
    P4VVirtualRestaurant blank = uber;
    blank.brandUuid = QStringLiteral("  ");
    P4VVirtualRestaurant second = uber;
    second.brandUuid = QStringLiteral("s2");
    const QList<P4VVirtualRestaurant> kept = inventoryUberStores({uber, deliveroo, blank, second});
    ASSERT_EQ(kept.size(), 2);

    InventoryDeliveryLinks links;
    EXPECT_TRUE(inventoryVirtualLinks(links).empty());
    links.savedLinks.insert(QStringLiteral("s1"), {QStringLiteral("old"), QStringLiteral("Ancien burger")});
    // A stored link without a name is sent with its product id as the name, as the expected JSON
    // shows.
    links.savedLinks.insert(QStringLiteral("s2"), {QStringLiteral("p2"), QString()});
    const QString stored =
        R"([{"brand_uuid":"s1","product_id":"old","product_nom":"Ancien burger"},{"brand_uuid":"s2","product_id":"p2","product_nom":"p2"}])";
    EXPECT_EQ(p4vEncodeJsonForForm(inventoryVirtualLinks(links)), stored) << "stores not known yet: the stored links unchanged";
    InventoryDeliveryLinks failed = links;
    failed.loading = false;
    failed.error = QStringLiteral("Uber hors ligne");
    EXPECT_EQ(p4vEncodeJsonForForm(inventoryVirtualLinks(failed)), stored) << "after a failed store list too";
    QHash<QString, QList<InventoryBrandProduct>> products;
    // Only s1 gets a product list, and its stored product "old" is not in it. Both stored links
    // are therefore stale, and both must survive inventoryApplyUberLinks.
    products.insert(QStringLiteral("s1"), {{QStringLiteral("p1"), QStringLiteral("Smash")}});
    inventoryApplyUberLinks(links, kept, products);
    EXPECT_FALSE(links.loading);
    const std::vector<P4VModalSelectItem> items = inventoryUberItems(links, QStringLiteral("s1"));
    // The row for no article, the listed "Smash" and the stale "Ancien burger", which is added
    // last so that the current choice can be shown.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items.back().label, "Ancien burger");
    EXPECT_EQ(inventoryUberValue(links, QStringLiteral("s1")), "old");
    EXPECT_EQ(inventoryUberFieldText(links, QStringLiteral("s1")), "Ancien burger");
    EXPECT_EQ(inventoryUberFieldText(links, QStringLiteral("s2")), "p2") << "a stale link without a name shows its id";
    EXPECT_EQ(p4vEncodeJsonForForm(inventoryVirtualLinks(links)),
              R"([{"brand_uuid":"s1","product_id":"old","product_nom":"Ancien burger"},{"brand_uuid":"s2","product_id":"p2","product_nom":"p2"}])");

    // The picked id is trimmed before its name is looked up in the store's products.
    inventoryPickUberProduct(links, QStringLiteral("s1"), QStringLiteral(" p1 "));
    EXPECT_EQ(links.chosenNames.value(QStringLiteral("s1")), "Smash");
    // An empty id removes the link. Now that the stores are known, the stored link of s2 no longer
    // comes back, and the JSON below holds s1 alone.
    inventoryPickUberProduct(links, QStringLiteral("s2"), QString());
    EXPECT_EQ(inventoryUberFieldText(links, QStringLiteral("s2")), "Aucun article");
    EXPECT_EQ(p4vEncodeJsonForForm(inventoryVirtualLinks(links)), R"([{"brand_uuid":"s1","product_id":"p1","product_nom":"Smash"}])");
}

TEST(InventoryArticleSave, ChecksAndFormInTheServersOrder)
{
    InventoryArticleEditorFields f;
    EXPECT_EQ(inventoryArticleSaveError(f), QString::fromUtf8("Le nom de l’article est obligatoire.")) << "the name first";
    f.name = QStringLiteral("  Burger  ");
    // A lone "." is accepted by inventoryPriceEdit while typing, so it has to be caught here at
    // save time. A price of zero is valid.
    for (const char *price : {"", " ", "."}) {
        f.price = QString::fromLatin1(price);
        EXPECT_EQ(inventoryArticleSaveError(f), QString::fromUtf8("Le prix de l’article est obligatoire.")) << price;
    }
    f.price = QStringLiteral("0.00");
    EXPECT_TRUE(inventoryArticleSaveError(f).isEmpty());

    f.uuid = fixedUuid();
    // Slots keep their positions in the form: 14 goes out as rayon2, and the empty slots go out as
    // empty text, not as "0".
    f.rayonSlots = {0, 14, 0};
    const P4VForm fresh = inventoryArticleSaveForm(f, 7);
    EXPECT_EQ(keys(fresh), (QStringList{"id", "uuid", "nom", "description", "prix", "tva", "image", "rayon1", "rayon2", "rayon3",
                                        "option1", "option2", "option3", "option4", "option5", "option6", "couleur",
                                        "article_dispo_mode", "virtual_links_json", "entreprise"}))
        << "no zone field without zones";
    EXPECT_EQ(field(fresh, "id"), "");
    EXPECT_EQ(field(fresh, "nom"), "Burger");
    EXPECT_EQ(field(fresh, "rayon1"), "");
    EXPECT_EQ(field(fresh, "rayon2"), "14");
    EXPECT_EQ(field(fresh, "option6"), "");
    EXPECT_EQ(field(fresh, "couleur"), "");
    EXPECT_EQ(field(fresh, "virtual_links_json"), "[]");
    EXPECT_EQ(field(fresh, "entreprise"), "7");

    // Once zones exist the field is sent even with nothing selected, as "[]". This keeps "no zone
    // chosen" distinct from "no zones to choose from", where the field is left out.
    f.zones = {{4, QStringLiteral("Grill")}, {5, QStringLiteral("Froid")}};
    EXPECT_EQ(field(inventoryArticleSaveForm(f, 7), "preparation_zone_ids"), "[]");
    // Toggling adds a missing id at the end and removes a present one, so the list follows the
    // order of the clicks, 5 then 4, not the order of the zones.
    inventoryToggleZone(f, 5);
    inventoryToggleZone(f, 4);
    EXPECT_EQ(field(inventoryArticleSaveForm(f, 7), "preparation_zone_ids"), "[5,4]");
    inventoryToggleZone(f, 5);
    EXPECT_EQ(field(inventoryArticleSaveForm(f, 7), "preparation_zone_ids"), "[4]");

    InventoryArticle stored;
    stored.id = 31;
    // This colour has no palette key, and the test picks no other. The form must carry the stored
    // article's value instead of dropping it because no swatch matches.
    stored.couleur = QStringLiteral("second-bg");
    f.article = stored;
    f.editedArticle = stored;
    f.availabilityMode = QStringLiteral("indefinite");
    const P4VForm existing = inventoryArticleSaveForm(f, 7);
    EXPECT_EQ(field(existing, "id"), "31");
    EXPECT_EQ(field(existing, "couleur"), "second-bg") << "sent back unchanged";
    EXPECT_EQ(field(existing, "article_dispo_mode"), "indefinite");
    // With an id of 0 in the edited copy, the form falls back to the id of the article that was
    // opened; an empty id would be sent as for a new article.
    f.editedArticle->id = 0;
    EXPECT_EQ(field(inventoryArticleSaveForm(f, 7), "id"), "31") << "the article opened, never a new one";
}

TEST(InventoryRayonEditorRules, OpeningReadAndSaveForm)
{
    InventoryRayon listed = rayon(12, "Pizzas", 10);
    listed.couleur = QStringLiteral("var(--second-bg)");
    listed.image = QStringLiteral("images/old.png");
    InventoryRayonEditorFields f = inventoryRayonEditorFields(listed);
    // The reply lacks an image and a parent, and the two are treated differently: the image is
    // cleared, while the parent 10 from the list stays. has_children is accepted as the text '1',
    // unlike the kiosk's configured flag.
    inventoryReadRayonGet(object("{'rayon':{'uuid':'u-12','couleur':'','has_children':'1'}}"), f);
    EXPECT_EQ(f.rayonId, 12);
    EXPECT_EQ(f.uuid, "u-12");
    EXPECT_EQ(f.imagePath, "") << "the server's image, empty when absent";
    EXPECT_EQ(f.couleur, "var(--second-bg)") << "a blank colour keeps the list's";
    EXPECT_EQ(f.parentId, 10);
    EXPECT_TRUE(f.hasChildren);
    // Fills in a UUID only when there is none, so calling it again cannot change the identity of
    // an existing rayon.
    inventoryEnsureRayonUuid(f, fixedUuid);
    EXPECT_EQ(f.uuid, "u-12");

    f.name = QStringLiteral(" Pizzas ");
    const P4VForm kept = inventoryRayonSaveForm(f, 3);
    // No photo field is present, because no new photo was chosen.
    EXPECT_EQ(keys(kept), (QStringList{"id", "uuid", "nom", "parent_id", "couleur", "apply_color_all", "entreprise"}));
    EXPECT_EQ(field(kept, "couleur"), "var(--second-bg)") << "an untouched colour goes back as read";
    EXPECT_EQ(field(kept, "nom"), "Pizzas");

    // No listed rayon means a new one. Its id is sent empty, but its missing parent is sent as
    // "0", unlike the empty slots of an article.
    InventoryRayonEditorFields fresh = inventoryRayonEditorFields(std::nullopt);
    inventoryEnsureRayonUuid(fresh, fixedUuid);
    EXPECT_EQ(fresh.uuid, fixedUuid());
    fresh.name = QStringLiteral("   ");
    EXPECT_EQ(inventoryRayonSaveError(fresh), "Le nom du rayon est obligatoire.");
    fresh.name = QStringLiteral("Desserts");
    // The length is given explicitly and the bytes are not a complete picture: the form encodes
    // whatever newPhoto holds as base64 without decoding it.
    fresh.newPhoto = QByteArray("\x89PNG\xfb\xff", 6);
    const P4VForm created = inventoryRayonSaveForm(fresh, 3);
    EXPECT_EQ(field(created, "id"), "");
    EXPECT_EQ(field(created, "parent_id"), "0");
    EXPECT_EQ(field(created, "couleur"), "");
    EXPECT_EQ(field(created, "rayon_photo_base64"), QString::fromLatin1(QByteArray("\x89PNG\xfb\xff", 6).toBase64()));
}

TEST(InventoryRayonPhoto, ScaledToNineHundredSixtyAsPng)
{
    // The longer side is brought down to 960 and the other follows in proportion: 4000 x 3000 is
    // scaled by 0.24 to 960 x 720. Smaller pictures are not enlarged. A side never falls below 1:
    // 2000 x 1 would give a height of 0.48, which would round to an empty picture.
    struct Case {
        QSize from;
        QSize to;
    } cases[] = {{{4000, 3000}, {960, 720}}, {{640, 480}, {640, 480}}, {{1, 5000}, {1, 960}}, {{1001, 3000}, {320, 960}},
                 {{2000, 1}, {960, 1}}};
    for (const Case &c : cases)
        EXPECT_EQ(inventoryRayonPhotoSize(c.from), c.to) << c.from.width() << "x" << c.from.height();

    QImage photo(1200, 900, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Stops here if Qt cannot write JPEG, since the conversion would then have no valid input.
    ASSERT_TRUE(photo.save(&buffer, "JPG"));
    const std::optional<QByteArray> png = inventoryRayonPhotoPng(jpeg);
    ASSERT_TRUE(png.has_value());
    // The eight signature bytes show that the JPEG input was really encoded again as PNG. The size
    // that follows is 1200 x 900 scaled by 0.8.
    EXPECT_TRUE(png->startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(QImage::fromData(*png).size(), QSize(960, 720));
    // Bytes that cannot be decoded as a picture give no value, so the caller can tell a failure
    // from a converted photo.
    EXPECT_FALSE(inventoryRayonPhotoPng(QByteArray("pas une image")).has_value());
}

} // namespace
