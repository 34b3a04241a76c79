// The catalogue panel's rules, the option selection and the custom article's price over a small
// fixture catalogue, and the image preloader with a fake loader.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "core/article_photo.h"
#include "orders/catalog_image_preloader.h"
#include "orders/orders_test_support.h"
#include "orders/rules/catalogue_rules.h"
#include "orders/rules/custom_item_rules.h"
#include "orders/rules/product_options.h"
#include "support/widget_helpers.h"

using namespace p4v::test;

namespace {

// Plats (1) with Burgers (2) under it, Boissons (3) with Chaudes (4) under it.
const Order &fixture()
{
    // Parsed once and shared by the tests, which cannot change it because it is const. Three
    // products are special cases: 12 sits in two rayons, 13 in none, and 14 in rayon 99, which
    // does not exist.
    static const Order order = orderFrom(R"({"id":5,"catalog_rayons":[
        {"id":1,"name":"Plats","parent_id":0},{"id":2,"name":"Burgers","parent_id":1},
        {"id":3,"name":"Boissons","parent_id":0},{"id":4,"name":"Chaudes","parent_id":3}],
      "catalog_products":[
        {"id":10,"name":"Burger Smash","price":12.5,"rayon_ids":[2]},
        {"id":11,"name":"Salade César","price":10,"rayon_ids":[1]},
        {"id":12,"name":"Café gourmand","price":6,"rayon_ids":[2,4]},
        {"id":13,"name":"Pain","price":1,"rayon_ids":[]},
        {"id":14,"name":"Crème brûlée","price":7,"rayon_ids":[99]}]})");
    return order;
}

// Reduces the products to their ids in the order given, so that comparisons check the order too
// and failures print short lists.
QList<std::int64_t> idsOf(const QList<CatalogProduct> &products)
{
    QList<std::int64_t> ids;
    for (const CatalogProduct &product : products)
        ids.append(product.id);
    return ids;
}

QList<std::int64_t> idsOf(const QList<CatalogRayon> &rayons)
{
    QList<std::int64_t> ids;
    for (const CatalogRayon &rayon : rayons)
        ids.append(rayon.id);
    return ids;
}

TEST(CatalogueRules, ActiveRayonFallsBackToTheFirstTopLevelRayon)
{
    const QList<CatalogRayon> &rayons = fixture().catalogRayons;
    EXPECT_EQ(p4vActiveRayonId(rayons, std::nullopt), 1);
    EXPECT_EQ(p4vActiveRayonId(rayons, 4), 4);
    // An id that is not among the rayons is treated like no selection, so a rayon deleted while it
    // was open does not leave the panel stuck.
    EXPECT_EQ(p4vActiveRayonId(rayons, 99), 1) << "a vanished rayon";
    EXPECT_EQ(p4vActiveRayonId({}, 4), std::nullopt);
    // Burgers on its own has parent 1 and so is not top-level. The fallback does not settle for a
    // sub-rayon.
    const QList<CatalogRayon> onlyChildren{fixture().catalogRayons[1]};
    EXPECT_EQ(p4vActiveRayonId(onlyChildren, std::nullopt), std::nullopt) << "no top-level rayon";
}

TEST(CatalogueRules, VisibleProducts)
{
    struct Case {
        const char *name;
        QString search;
        std::optional<std::int64_t> rayon;
        QList<std::int64_t> expected;
    };
    // The search for "a" leaves out only Crème brûlée, whose name has no plain a. That product is
    // reached by search alone: its rayon 99 is missing from the catalogue, yet it does have a
    // rayon id and so is not listed among the products without one.
    const std::vector<Case> cases{
        {"parent lists only its own", {}, 1, {11}},
        {"leaf", {}, 2, {10, 12}},
        {"product in two rayons", {}, 4, {12}},
        {"rayon with nothing directly", {}, 3, {}},
        {"no active rayon: products without rayon", {}, std::nullopt, {13}},
        {"search ignores rayons", QStringLiteral("a"), 4, {10, 11, 12, 13}},
        {"search keeps accents", QStringLiteral("crème"), 1, {14}},
        {"no accent folding", QStringLiteral("creme"), 1, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idsOf(p4vVisibleProducts(fixture().catalogProducts, c.search, c.rayon)), c.expected) << c.name;
}

TEST(CatalogueRules, RayonBarLevels)
{
    struct Case {
        const char *name;
        QList<CatalogRayon> rayons;
        std::optional<std::int64_t> selected;
        QList<std::int64_t> offered;
        std::optional<std::int64_t> backTo;
    };
    const QList<CatalogRayon> &rayons = fixture().catalogRayons;
    // The offered rayons keep the catalogue's order, so sub-rayon 2 comes between 1 and 3. For the
    // leaf 4, its own button stays visible and backTo names its parent 3, while a top-level rayon
    // has nowhere to go back to.
    const std::vector<Case> cases{
        {"nothing selected", rayons, std::nullopt, {1, 3}, std::nullopt},
        {"rayon with sub-rayons", rayons, 1, {1, 2, 3}, std::nullopt},
        {"leaf", rayons, 4, {1, 3, 4}, 3},
        {"vanished rayon", rayons, 99, {1, 3}, std::nullopt},
        {"no rayons", {}, 1, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        const P4VRayonBarModel model = p4vRayonBarModel(c.rayons, c.selected);
        EXPECT_EQ(idsOf(model.offered), c.offered) << c.name;
        EXPECT_EQ(model.backTo, c.backTo) << c.name;
    }
}

TEST(CatalogueRules, BlankSearchOnThePageIsEmpty)
{
    // The page trims and lower-cases: spaces only give the rayon view.
    EXPECT_EQ(idsOf(p4vVisibleProducts(fixture().catalogProducts, QStringLiteral("   ").trimmed(), 2)),
              (QList<std::int64_t>{10, 12}));
}

TEST(CatalogueRules, GridMetricsAndHeight)
{
    // Ten pixels lie between columns and the width is rounded down: (500 - 10) / 2 = 245. Just
    // above 500 there are four columns: (500.5 - 30) / 4 = 117.6, so 117.
    EXPECT_EQ(p4vOrderCatalogGridMetrics(500), (P4VCatalogGridMetrics{245, 2}));
    EXPECT_EQ(p4vOrderCatalogGridMetrics(500.5), (P4VCatalogGridMetrics{117, 4}));
    // The second argument is taken off the width before anything else: 508 - 8 = 500, which is
    // still the two-column case.
    EXPECT_EQ(p4vOrderCatalogGridMetrics(508, 8), (P4VCatalogGridMetrics{245, 2}));
    // Less room than the gap would give a negative width, so it is held at 0.
    EXPECT_EQ(p4vOrderCatalogGridMetrics(5), (P4VCatalogGridMetrics{0, 2}));
    // With true as first argument the grid has no height limit, whatever the available height.
    EXPECT_EQ(p4vCatalogGridMaxHeight(true, 600.0), std::nullopt);
    EXPECT_EQ(p4vCatalogGridMaxHeight(false, std::nullopt), 800.0);
    // The height given is reduced by 65, as 600 gives 535, but not below 160: 200 would leave 135.
    // Without a height the limit is 800.
    EXPECT_EQ(p4vCatalogGridMaxHeight(false, 200.0), 160.0);
    EXPECT_EQ(p4vCatalogGridMaxHeight(false, 600.0), 535.0);
}

TEST(CatalogueRules, PhotosUnlessSimple)
{
    Order order;
    EXPECT_TRUE(p4vShowCatalogProductImages(order));
    // Capitals on purpose: the display mode is compared without regard to case.
    order.articleDisplayMode = QStringLiteral("SIMPLE");
    EXPECT_FALSE(p4vShowCatalogProductImages(order));
}

// ---- Option selection

ProductOptionGroup group(int id, int type, std::int64_t maxChoices, int options, bool required = false)
{
    // Builds predictable options: option i of group g has the id g x 100 + i, the price 0.5 x i
    // and the uuid u-g-i, so option 1 of group 2 is 201 at 0.50. Type 1 means a single choice and
    // type 3 several without quantities. Type 2 sets neither flag, which leaves a group that
    // counts quantities.
    ProductOptionGroup group;
    group.id = id;
    group.name = QStringLiteral("G%1").arg(id);
    group.singleChoice = type == 1;
    group.multipleWithoutQuantity = type == 3;
    group.maxChoices = maxChoices;
    group.required = required;
    for (int i = 1; i <= options; ++i)
        group.options.append(ProductOptionItem{id * 100 + i, QStringLiteral("O%1").arg(i), 0.5 * i, QStringLiteral("u-%1-%2").arg(id).arg(i)});
    return group;
}

TEST(ProductOptions, QuantityGroupStopsAtItsCap)
{
    const ProductOptionGroup sauces = group(1, 2, 3, 3);
    P4VProductOptionSelection selection;
    for (int tap = 0; tap < 3; ++tap)
        selection.change(sauces, sauces.options[0], 1);
    EXPECT_EQ(selection.quantity(sauces, sauces.options[0]), 3);
    // The cap holds for the group as a whole, so three of the first option leave no room for the
    // second.
    selection.change(sauces, sauces.options[1], 1);
    EXPECT_EQ(selection.total(sauces), 3) << "a fourth tap does nothing";
    selection.change(sauces, sauces.options[0], -1);
    selection.change(sauces, sauces.options[1], 1);
    EXPECT_EQ(selection.quantity(sauces, sauces.options[1]), 1) << "a minus frees a slot";
}

TEST(ProductOptions, Caps)
{
    // A maximum of 0 means that none was set, and the number of options takes its place, though
    // never less than 1 even for an empty group. A real maximum wins over the option count: 2 for
    // four options.
    EXPECT_EQ(p4vOptionGroupCap(group(1, 2, 0, 4)), 4);
    EXPECT_EQ(p4vOptionGroupCap(group(1, 2, 0, 1)), 1);
    EXPECT_EQ(p4vOptionGroupCap(group(1, 2, 0, 0)), 1);
    EXPECT_EQ(p4vOptionGroupCap(group(1, 2, 2, 4)), 2);
}

TEST(ProductOptions, SingleChoiceTogglesAndMoves)
{
    const ProductOptionGroup cooking = group(1, 1, 0, 3);
    P4VProductOptionSelection selection;
    selection.change(cooking, cooking.options[0], 1);
    // Choosing another option in a single-choice group moves the choice, with no need to clear the
    // first one.
    selection.change(cooking, cooking.options[1], 1);
    EXPECT_EQ(selection.quantity(cooking, cooking.options[0]), 0);
    EXPECT_EQ(selection.quantity(cooking, cooking.options[1]), 1);
    selection.change(cooking, cooking.options[1], -1);
    EXPECT_EQ(selection.total(cooking), 0) << "a tap on the chosen one empties the group";
}

TEST(ProductOptions, MultipleWithoutQuantityHasNoCap)
{
    // The group has a maximum of 1, yet all three options can be on at once: this kind of group
    // ignores the maximum both while tapping and in problem().
    const ProductOptionGroup toppings = group(1, 3, 1, 3);
    P4VProductOptionSelection selection;
    for (const ProductOptionItem &option : toppings.options) {
        selection.change(toppings, option, 1);
        selection.change(toppings, option, 0); // a toggle whatever the delta
        selection.change(toppings, option, 1);
    }
    EXPECT_EQ(selection.total(toppings), 3);
    EXPECT_EQ(selection.problem({toppings}), std::nullopt);
}

TEST(ProductOptions, ProblemsInGroupOrder)
{
    const ProductOptionGroup cooking = group(1, 1, 0, 2, true);
    const ProductOptionGroup sauces = group(2, 2, 2, 3);
    P4VProductOptionSelection selection;
    // setQuantity does not apply the cap that change() keeps, which is how the test gets 3 choices
    // into a group limited to 2.
    selection.setQuantity(sauces, sauces.options[0], 3);
    // Both groups are wrong at this point, but only the first problem in the order of the groups
    // is reported. The second appears once the first is solved.
    EXPECT_EQ(selection.problem({cooking, sauces}), QStringLiteral("Choisis une option pour G1."));
    selection.change(cooking, cooking.options[0], 1);
    EXPECT_EQ(selection.problem({cooking, sauces}), QStringLiteral("Maximum de 2 choix pour G2."));
}

TEST(ProductOptions, ExpandedOptionsAndIds)
{
    ProductOptionGroup sauces = group(2, 2, 3, 2);
    sauces.options[1].id = 0; // priced and listed, never sent
    P4VProductOptionSelection selection;
    selection.change(sauces, sauces.options[0], 1);
    selection.change(sauces, sauces.options[0], 1);
    selection.change(sauces, sauces.options[1], 1);
    // The selection is unrolled into one entry per piece, so O1 taken twice and O2 once give three
    // entries.
    const QList<OrderLineOption> options = selection.optionsFor({sauces});
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[0].base, "G2");
    EXPECT_EQ(options[0].value, "O1");
    // The option with id 0 drops out here, although it is among the entries and its 1.00 counts in
    // the totals below.
    EXPECT_EQ(p4vOptionIdsOf(options), (QList<std::int64_t>{201, 201}));
    // Options are added to the base price before multiplying: (10 + 0.5 + 0.5 + 1) x 2 = 24.
    EXPECT_DOUBLE_EQ(p4vProductSelectionTotal(10, false, options, 2), (10 + 0.5 + 0.5 + 1.0) * 2);
    // With true the base price of 10 is left out and only the options are charged: 0.5 + 0.5 + 1 =
    // 2.
    EXPECT_DOUBLE_EQ(p4vProductSelectionTotal(10, true, options, 1), 2.0);
}

TEST(ProductOptions, AddLabels)
{
    EXPECT_EQ(p4vProductOptionsAddLabel(12.5, false), QString::fromUtf16(u"Ajouter • 12.50€"));
    // A gift shows an amount only when its options cost something, so a total of 0 leaves the
    // price out of the label.
    EXPECT_EQ(p4vProductOptionsAddLabel(0, true), "Ajouter le cadeau");
    EXPECT_EQ(p4vProductOptionsAddLabel(1.5, true), QString::fromUtf16(u"Ajouter le cadeau • 1.50€"));
}

TEST(ProductOptions, EditorFindsTheProductAndRebuildsTheChoice)
{
    const ProductOptionGroup cooking = group(1, 1, 0, 2);
    const ProductOptionGroup sauces = group(2, 2, 3, 2);
    CatalogProduct burger;
    burger.id = 10;
    burger.name = QStringLiteral("Burger");
    burger.optionGroups = {cooking, sauces};
    // This copy differs in id and has a name that begins with Burger. It is passed first, so
    // taking the first product or matching on the start of the name would give 11 and fail.
    CatalogProduct renamed = burger;
    renamed.id = 11;
    renamed.name = QStringLiteral("Burger du chef");

    OrderLineItem line;
    line.articleId = 10;
    EXPECT_EQ(p4vMatchCatalogProduct({renamed, burger}, line)->id, 10);
    line.articleId = 0;
    line.name = QStringLiteral("Burger");
    EXPECT_EQ(p4vMatchCatalogProduct({renamed, burger}, line)->id, 10) << "exact name";
    line.name = QStringLiteral("burger");
    // The match by name is case-sensitive, and a line that fits no product gives no value instead
    // of a near match.
    EXPECT_EQ(p4vMatchCatalogProduct({renamed, burger}, line), std::nullopt);

    // By uuid when both have one (the label is stale), by names otherwise; twice gives 2.
    line.options = {OrderLineOption{0, QStringLiteral("u-1-2"), QStringLiteral("Ancien"), QStringLiteral("Ancien"), 0},
                    OrderLineOption{0, QString(), QStringLiteral("G2"), QStringLiteral("O1"), 0},
                    OrderLineOption{0, QString(), QStringLiteral("G2"), QStringLiteral("O1"), 0},
                    OrderLineOption{0, QString(), QStringLiteral("G9"), QStringLiteral("Disparue"), 0}};
    // The first option is found by its uuid alone, as its label matches nothing in the groups. The
    // two equal G2 and O1 entries have no uuid, are matched by names and add up to a quantity of
    // 2.
    const P4VProductOptionSelection selection = p4vSelectionFromLine(burger.optionGroups, line);
    EXPECT_EQ(selection.quantity(cooking, cooking.options[1]), 1);
    EXPECT_EQ(selection.quantity(sauces, sauces.options[0]), 2);
    EXPECT_EQ(p4vOptionIdsOf(selection.optionsFor(burger.optionGroups)), (QList<std::int64_t>{102, 201, 201}))
        << "an option gone from the product is dropped";
}

// ---- Custom article price

TEST(CustomItemRules, PricesTypedAndSent)
{
    struct Case {
        QString typed;
        bool draft;
        bool amount;
        QString sent;
    };
    // Here draft says whether the text may stand in the field while typing, and amount whether it
    // can be saved. An empty text or a lone comma is a valid draft but no amount. Five whole
    // digits, three decimals and digits outside ASCII fail both.
    const std::vector<Case> cases{
        {"", true, false, ""},
        {"12,5", true, true, "12.5"},
        {",5", true, true, ".5"},
        {"12,", true, true, "12."},
        {"9999.99", true, true, "9999.99"},
        {"12345", false, false, "12345"},
        {"1,234", false, false, "1.234"},
        {",", true, false, "."},
        {"1.2.3", false, false, "1.2.3"},
        {QString::fromUtf16(u"\u0661\u0662"), false, false, QString::fromUtf16(u"\u0661\u0662")},
    };
    // The draft pattern is tried on the text as typed, with its comma, while the amount pattern is
    // tried on the converted text that is sent.
    for (const Case &c : cases) {
        EXPECT_EQ(p4vCustomPriceDraft().match(c.typed).hasMatch(), c.draft) << c.typed.toStdString();
        const QString sent = p4vCustomPriceText(c.typed);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(p4vCustomPriceAmount().match(sent).hasMatch(), c.amount) << c.typed.toStdString();
    }
    // Spaces around the price are removed along with the change from comma to point.
    EXPECT_EQ(p4vCustomPriceText(" 12,5 "), "12.5");
}

TEST(CustomItemRules, VatRates)
{
    EXPECT_EQ(p4vCustomItemVatRates().size(), 10);
    EXPECT_EQ(p4vCustomItemVatRates()[2], "5.5");
    // The label swaps the point for a comma and adds the percent sign. The stored rate keeps the
    // point.
    EXPECT_EQ(p4vCustomItemVatLabel("5.5"), "5,5 %");
    EXPECT_EQ(kP4VCustomItemDefaultVat, "10");
}

// ---- Preloader

struct FakeWarm {
    std::vector<P4VArticlePhotoSource> started;
    // Runs parallel to started: entry n finishes load n. Nothing completes by itself, so a load
    // stays active until the test calls its finisher.
    std::vector<std::function<void()>> finishers;
    CatalogImagePreloader::Warm warm()
    {
        return [this](const P4VArticlePhotoSource &source, QObject *, std::function<void()> done) {
            started.push_back(source);
            finishers.push_back(std::move(done));
        };
    }
};

// The addresses depend only on the index, so a shorter list is the beginning of a longer one and
// stands for products that were removed.
QStringList photoUrls(int count, int from = 0)
{
    QStringList urls;
    for (int i = from; i < from + count; ++i)
        urls.append(QStringLiteral("https://cdn.example.test/p%1.jpg").arg(i));
    return urls;
}

class PreloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(200, 200);
        view.show();
        // The preloader waits for a paint of this widget, and a window that is not exposed might
        // never get one.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        preloader = new CatalogImagePreloader(&view, fake.warm());
    }
    // Lets the view paint and the pass run.
    void nextFrame()
    {
        // repaint() paints at once instead of queueing the paint. Two rounds of events follow, so
        // that work queued by the first round runs as well.
        view.repaint();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QWidget view;
    FakeWarm fake;
    CatalogImagePreloader *preloader = nullptr;
};

TEST_F(PreloaderTest, ThreeAtATimeAfterTheNextPaint)
{
    preloader->setImages(240, photoUrls(10));
    EXPECT_TRUE(fake.started.empty()) << "nothing before the next paint";
    EXPECT_TRUE(preloader->scheduled());
    nextFrame();
    // Only three of the ten photos are started together. The rest wait until a running load
    // finishes.
    ASSERT_EQ(fake.started.size(), 3u);
    EXPECT_EQ(fake.started[0].decodeSize, 240);
    // Each finished load makes room for one more: 3 started plus 7 replacements are the 10 photos.
    // Seven are done by then, which leaves three active and nothing waiting.
    for (std::size_t done = 0; done < 7; ++done)
        fake.finishers[done]();
    EXPECT_EQ(fake.started.size(), 10u);
    EXPECT_EQ(preloader->activeCount(), 3);
    for (std::size_t done = 7; done < 10; ++done)
        fake.finishers[done]();
    EXPECT_EQ(preloader->activeCount(), 0);
    // The same list again, or reordered, loads nothing new.
    QStringList reordered = photoUrls(10);
    // The order changes but the photos do not, and what was already loaded at this size is
    // remembered.
    std::reverse(reordered.begin(), reordered.end());
    preloader->setImages(240, reordered);
    nextFrame();
    EXPECT_EQ(fake.started.size(), 10u);
}

TEST_F(PreloaderTest, DuplicatesOnceStockAndEmptyNeverRemovedDropped)
{
    QStringList urls = photoUrls(5);
    // Eight entries, of which five count: the repeat of the first photo, the empty address and the
    // stock picture are skipped.
    urls << urls[0] << QString() << QStringLiteral("https://x.test/shared_restaurants/images/PRODUCT.png");
    preloader->setImages(100, urls);
    EXPECT_EQ(preloader->pendingCount(), 5);
    // Two products leave before their load started.
    preloader->setImages(100, photoUrls(3));
    EXPECT_EQ(preloader->pendingCount(), 3);
    nextFrame();
    ASSERT_EQ(fake.started.size(), 3u);
    // With nothing left in the queue, finishing these loads starts no other, so the list being
    // walked does not grow.
    for (auto &finish : fake.finishers)
        finish();
    EXPECT_EQ(fake.started.size(), 3u);
    // A new size queues every photo again.
    preloader->setImages(200, photoUrls(3));
    nextFrame();
    // The addresses are the same three as before, so the second set of loads shows that photos are
    // remembered together with their size.
    EXPECT_EQ(fake.started.size(), 6u);
}

TEST_F(PreloaderTest, AnEmptyListSchedulesNothing)
{
    preloader->setImages(100, {});
    // With nothing to load, the preloader does not even wait for a paint.
    EXPECT_FALSE(preloader->scheduled());
    nextFrame();
    EXPECT_TRUE(fake.started.empty());
}

} // namespace
