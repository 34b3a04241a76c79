/*
 * Checks how catalogue products, option groups, rayons, customers and loyalty replies are built
 * from API JSON. A test turns a literal into a JSON value with json(), hands it to a type's
 * fromApiJson and compares the resulting fields. The payloads deliberately mix alias keys, numbers
 * sent as strings, blank texts and stray list elements, so the checks pin both the reading and the
 * defaults. Rules that depend on several keys at once are laid out as tables of cases, and the
 * tests share nothing but the colour constants.
 */
#include <gtest/gtest.h>

#include "api/catalog.h"
#include "api/customer.h"
#include "api/loyalty.h"
#include "records/records_fixtures.h"

using p4v::test::json;

namespace {

// fromRgba reads the value as alpha, red, green, blue, so the leading FF makes these colours
// opaque. QColor equality includes alpha, which is why a translucent shade of one of them has to
// be compared through rgb().
const QColor kGreen = QColor::fromRgba(0xFF2DC702);
const QColor kOrange = QColor::fromRgba(0xFFFF8903);
const QColor kRed = QColor::fromRgba(0xFFFF4242);

} // namespace

TEST(CatalogProductReading, RayonIds)
{
    struct Case {
        const char *payload;
        QList<std::int64_t> ids;
    };
    // The list wins as soon as it holds a usable id, and it is then deduplicated in order: [7,7,2]
    // gives 7, 2 and rayon1 is ignored. With [0,"x"] nothing usable is left, so rayon1 to rayon3
    // are read instead: 5 and "5" both count, 0 is dropped, and the repeated 5 is kept. A list
    // sent as the text "7" is not a list, so rayon3 supplies the 4.
    const Case cases[] = {
        {R"({"rayon_ids":[0,"x"],"rayon1":5,"rayon2":"5","rayon3":0})", {5, 5}},
        {R"({"rayon_ids":[7,7,2],"rayon1":5})", {7, 2}},
        {R"({"rayon_ids":"7","rayon3":4})", {4}},
        {R"({})", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(CatalogProduct::fromApiJson(json(c.payload)).rayonIds, c.ids);
    }
}

TEST(CatalogProductReading, OptionsFlagStockAndDefaults)
{
    // Without has_options, the presence of an option group turns the flag on. A stated has_options
    // wins, even as the string "0" beside a group.
    const CatalogProduct grouped = CatalogProduct::fromApiJson(json(R"({"option_groups":[{"id":1}]})"));
    EXPECT_TRUE(grouped.hasOptions);
    EXPECT_FALSE(CatalogProduct::fromApiJson(json(R"({"has_options":"0","option_groups":[{"id":1}]})")).hasOptions);

    const CatalogProduct plain = CatalogProduct::fromApiJson(json("{}"));
    EXPECT_EQ(plain.name, "Article");
    EXPECT_EQ(plain.stockLabel, "disponible");
    EXPECT_EQ(plain.stockColor, kGreen);
    // rgb() leaves alpha out, so this checks the hue alone. The two bounds below are strict and
    // accept an alpha from 21 to 29.
    EXPECT_EQ(plain.stockBackground.rgb(), kGreen.rgb());
    EXPECT_LT(plain.stockBackground.alpha(), 30);
    EXPECT_GT(plain.stockBackground.alpha(), 20);
    EXPECT_EQ(plain.imageAsset, p4vAppLogoAsset());

    // The state is trimmed and matched without regard to case. A state the reader does not know,
    // such as "rupture" below, gives the same green as no state at all.
    EXPECT_EQ(CatalogProduct::fromApiJson(json(R"({"stock_state":" Danger "})")).stockColor, kRed);
    EXPECT_EQ(CatalogProduct::fromApiJson(json(R"({"stock_state":"warning"})")).stockColor, kOrange);
    EXPECT_EQ(CatalogProduct::fromApiJson(json(R"({"stock_state":"rupture"})")).stockColor, kGreen);

    // The id and the price arrive as strings, the price with a decimal comma: "8,5" must become
    // 8.5. The "stray" text is dropped from the groups, which leaves two, and
    // additionOptionGroups() then leaves out the edit_only one, so only id 2 remains.
    const CatalogProduct product = CatalogProduct::fromApiJson(json(
        R"({"id":"12","nom":"Salade","prix":"8,5","image":"/img/s.jpg",
            "option_groups":[{"id":1,"edit_only":true},{"id":2},"stray"]})"));
    EXPECT_EQ(product.id, 12);
    EXPECT_EQ(product.name, "Salade");
    EXPECT_DOUBLE_EQ(product.price, 8.5);
    EXPECT_EQ(product.imageUrl, "/img/s.jpg");
    ASSERT_EQ(product.optionGroups.size(), 2);
    ASSERT_EQ(product.additionOptionGroups().size(), 1);
    EXPECT_EQ(product.additionOptionGroups()[0].id, 2);
}

TEST(CatalogProductReading, OptionGroupKinds)
{
    struct Case {
        const char *payload;
        bool single;
        bool withoutQuantity;
        bool required;
    };
    // A stated type decides before single_choice does: type 2 stays multiple although
    // single_choice is true. For required, a readable answer ends the search, so "no" beats
    // obligatoire true, while the unreadable "peut-être" lets obligatoire decide.
    const Case cases[] = {
        {R"({"type":0})", true, false, false},
        {R"({"single_choice":false})", false, false, false},
        {R"({"type":2,"single_choice":true})", false, false, false},
        {R"({"type":1})", true, false, false},
        {R"({"type":3})", false, true, false},
        {R"({"type":"3","obligatoire":"1"})", false, true, true},
        {R"({"required":"no","obligatoire":true})", true, false, false},
        {R"({"required":"peut-être","obligatoire":"yes"})", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payload);
        const ProductOptionGroup group = ProductOptionGroup::fromApiJson(json(c.payload));
        EXPECT_EQ(group.singleChoice, c.single);
        EXPECT_EQ(group.multipleWithoutQuantity, c.withoutQuantity);
        EXPECT_EQ(group.required, c.required);
    }

    const ProductOptionGroup group = ProductOptionGroup::fromApiJson(json(
        R"({"nom":"Sauces","max_choices":"2","options":[{"id":4,"nom":"Ketchup","prix":"0,3","uuid":"o4"},null]})"));
    EXPECT_EQ(group.name, "Sauces");
    EXPECT_EQ(group.maxChoices, 2);
    // The null entry is dropped rather than read as an empty option. The size is asserted first
    // because the lines below index the list.
    ASSERT_EQ(group.options.size(), 1);
    EXPECT_EQ(group.options[0].name, "Ketchup");
    EXPECT_DOUBLE_EQ(group.options[0].price, 0.3);
    EXPECT_EQ(group.options[0].uuid, "o4");
}

TEST(CatalogRayonReading, NameAndColour)
{
    // A name of spaces counts as missing just like an empty one, so the label is made from the id.
    const CatalogRayon unnamed = CatalogRayon::fromApiJson(json(R"({"id":12,"name":" ","nom":""})"));
    EXPECT_EQ(unnamed.name, "Rayon #12");
    EXPECT_EQ(unnamed.color, kGreen);
    EXPECT_EQ(CatalogRayon::fromApiJson(json(R"({"id":1,"border":"pas-une-couleur"})")).color, kGreen);
    const CatalogRayon rayon = CatalogRayon::fromApiJson(json(R"({"id":"3","nom":"Desserts","parent_id":"1","image_url":"/r.png"})"));
    EXPECT_EQ(rayon.name, "Desserts");
    EXPECT_EQ(rayon.parentId, 1);
    EXPECT_EQ(rayon.imageUrl, "/r.png");
    EXPECT_EQ(CatalogRayon::fromApiJson(json("{}")).parentId, 0);
}

TEST(AppCustomerReading, NamesAliasesAndCountry)
{
    // An empty first name must not leave a leading space in displayName(), and the zip is trimmed
    // but keeps all its zeros.
    const AppCustomer customer = AppCustomer::fromApiJson(json(
        R"({"id":5,"prenom":"","nom":" Durand ","address":"2 rue B","zip":" 00000 "})"));
    EXPECT_EQ(customer.displayName(), "Durand");
    EXPECT_EQ(customer.adresse, "2 rue B");
    EXPECT_EQ(customer.zip, "00000");
    EXPECT_EQ(customer.pays, "France");

    const AppCustomer full = AppCustomer::fromApiJson(json(
        R"({"first_name":"Léa","last_name":"Martin","country":"Belgique","email":"lea@example.org"})"));
    EXPECT_EQ(full.displayName(), QStringLiteral("Léa Martin"));
    EXPECT_EQ(full.pays, "Belgique");
    EXPECT_EQ(AppCustomer{}.displayName(), "");
}

TEST(LoyaltyReading, OrderRewardsAndPlaceholderArticle)
{
    // An order that is not an object reads as no order at all, and the points beside it are still
    // read.
    const P4VOrderLoyaltyData none = P4VOrderLoyaltyData::fromApiJson(json(R"({"order":"x","points":"12"})"));
    EXPECT_EQ(none.order, std::nullopt);
    EXPECT_EQ(none.points, 12);

    const P4VOrderLoyaltyData data = P4VOrderLoyaltyData::fromApiJson(json(R"({
        "order": {"id": 3, "items": [{"id": 1}]}, "customer_id": 8, "message": "Bravo",
        "has_options": 1,
        "rewards": [{"id": 1, "points_required": 100, "affordable": false,
                     "article": {"id": 4, "name": "Café"}},
                    {"id": 2, "article_id": 9}, 5],
        "suggestions": [{"id": 6}], "cart_items": [{"id": 10, "quantity": 2}, []]
    })"));
    ASSERT_TRUE(data.order.has_value());
    EXPECT_EQ(data.order->id, 3);
    EXPECT_EQ(data.customerId, 8);
    EXPECT_EQ(data.message, "Bravo");
    EXPECT_TRUE(data.hasOptions);
    ASSERT_EQ(data.rewards.size(), 2);
    EXPECT_FALSE(data.rewards[0].affordable);
    EXPECT_EQ(data.rewards[0].article.name, QStringLiteral("Café"));
    const P4VLoyaltyReward &placeholder = data.rewards[1];
    EXPECT_TRUE(placeholder.affordable);
    // The second reward has only an article_id, so its article must equal a product built in code
    // with nothing but that id set.
    EXPECT_EQ(placeholder.article, (CatalogProduct{.id = 9}));
    EXPECT_EQ(data.suggestions.size(), 1);
    ASSERT_EQ(data.cartItems.size(), 1);
    EXPECT_EQ(data.cartItems[0].quantity, 2);
}
