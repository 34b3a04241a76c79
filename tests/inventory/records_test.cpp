// The catalogue records read leniently from the back office's JSON.
#include "inventory_test_support.h"

#include "inventory/inventory_records.h"

using namespace p4v::test;

namespace {

// Feeds small JSON values to the static readers of the article, rayon and option group records and
// compares the fields that come out, along with the label, price and placeholder helpers built on
// them. Cases written with single quotes pass through this helper, which turns them into real JSON
// and expects an object at the top. It replaces every single quote, so a text value here can't
// hold an apostrophe. The tests share no state, and the table loops print the JSON of a failing
// row.
boost::json::object parsed(const char *text)
{
    return boost::json::parse(QByteArray(text).replace('\'', '"').toStdString()).as_object();
}

TEST(InventoryRecords, AnEmptyMapGivesTheDefaults)
{
    const InventoryArticle article = InventoryArticle::fromGet(boost::json::object());
    EXPECT_EQ(article, InventoryArticle());
    EXPECT_EQ(article.id, 0);
    EXPECT_EQ(article.prix, "0.00");
    EXPECT_EQ(article.tva, "20");
    // A missing stock reads as 1, so it must stay distinct from a stock of '0', which a later test
    // reads as 0.
    EXPECT_EQ(article.stock, 1);
    EXPECT_EQ(article.stockMode, "available");
    EXPECT_EQ(article.stockLabel, "disponible");
    EXPECT_EQ(article.stockClass, "alert-success");
    EXPECT_TRUE(article.nom.isEmpty() && article.uuid.isEmpty() && article.couleur.isEmpty());
    // A value that is not an object, here the number 42, gives the default record; the option
    // group below does the same with a plain string.
    EXPECT_EQ(InventoryArticle::fromGrid(boost::json::value(42)), InventoryArticle());

    const InventoryRayon rayon = InventoryRayon::fromMap(boost::json::object());
    EXPECT_EQ(rayon.id, 0);
    EXPECT_EQ(rayon.couleur, "second-bg");
    EXPECT_EQ(rayon.border, "defaut");
    EXPECT_FALSE(rayon.isVirtual);
    EXPECT_EQ(rayon.parentId, 0);

    const InventoryOptionGroup group = InventoryOptionGroup::fromMap(boost::json::value("x"));
    EXPECT_EQ(group.type, 1);
    EXPECT_FALSE(group.obligatoire);
    EXPECT_FALSE(group.editOnly);
    EXPECT_EQ(group.maxChoices, 2);
}

TEST(InventoryRecords, DetailPriceKeepsTheServersTextAndComputesOnlyWhenBlank)
{
    // Spaces only, a missing key and null all count as blank and give "0.00". Anything else keeps
    // its own digits: 12.5 is not padded to "12.50", and ' 9,90 ' loses its spaces but keeps the
    // comma.
    struct Case {
        const char *json;
        const char *prix;
    } cases[] = {
        {"{'prix':12.5}", "12.5"},      {"{'prix':' 9,90 '}", "9,90"}, {"{'prix':'   '}", "0.00"},
        {"{}", "0.00"},                 {"{'prix':null}", "0.00"},     {"{'prix':12}", "12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InventoryArticle::fromGet(parsed(c.json)).prix, QString::fromLatin1(c.prix)) << c.json;
}

TEST(InventoryRecords, FieldsAreReadLeniently)
{
    // Numbers may arrive as text and text as numbers: '15' becomes 15, 10 becomes "10". A fraction
    // is cut, so 3.9 gives 3, and null gives 0.
    const InventoryArticle article = InventoryArticle::fromGet(
        parsed("{'id':'15','nom':'  Tarte  ','stock':'0','rayon1':'7','rayon2':3.9,'option3':null,'option6':'6',"
               "'stock_mode':'today','tva':10}"));
    EXPECT_EQ(article.id, 15);
    EXPECT_EQ(article.nom, "Tarte");
    EXPECT_EQ(article.stock, 0);
    EXPECT_EQ(article.rayon1, 7);
    EXPECT_EQ(article.rayon2, 3);
    EXPECT_EQ(article.option3, 0);
    EXPECT_EQ(article.option6, 6);
    EXPECT_EQ(article.stockMode, "today");
    EXPECT_EQ(article.tva, "10");

    // 0.9 is cut to 0, but a text without a number falls back to the default 1, not to 0.
    struct Stock {
        const char *json;
        std::int64_t stock;
    } stocks[] = {{"{'stock':'0'}", 0}, {"{'stock':0.9}", 0}, {"{'stock':'beaucoup'}", 1}, {"{'stock':3}", 3}};
    for (const Stock &s : stocks)
        EXPECT_EQ(InventoryArticle::fromGet(parsed(s.json)).stock, s.stock) << s.json;
}

TEST(InventoryRecords, GridRowsTakeThePriceLabelAndOnlyTheMainRayon)
{
    // The price comes from prix_label alone: 99 is ignored here, and also in the last check, where
    // no label is given.
    const InventoryArticle article = InventoryArticle::fromGrid(
        parsed("{'id':3,'prix':'99','prix_label':'12.50','rayon1':4,'rayon2':5,'option1':8,'couleur':'rouge-bg'}"));
    EXPECT_EQ(article.prix, "12.50");
    EXPECT_EQ(article.rayon1, 4);
    EXPECT_EQ(article.rayon2, 0);
    EXPECT_EQ(article.option1, 0);
    EXPECT_EQ(article.couleur, "rouge-bg");
    EXPECT_EQ(InventoryArticle::fromGrid(parsed("{'prix':'99'}")).prix, "0.00");
}

TEST(InventoryRecords, RayonNamesImagesAndFlags)
{
    // nom wins when it has text, and name fills in when it is empty. The image follows the same
    // pattern, with a lone space counted as blank.
    EXPECT_EQ(InventoryRayon::fromMap(parsed("{'nom':'','name':'Pizzas'}")).nom, "Pizzas");
    EXPECT_EQ(InventoryRayon::fromMap(parsed("{'nom':'Burgers','name':'Pizzas'}")).nom, "Burgers");
    EXPECT_EQ(InventoryRayon::fromMap(parsed("{'image':' ','image_url':'/a.png'}")).image, "/a.png");
    const InventoryRayon full = InventoryRayon::fromMap(
        parsed("{'id':4,'couleur':'vert-bg','border':'rouge','articles_count':'6','parent_id':2,'parent_name':'Carte',"
               "'has_children':'true'}"));
    EXPECT_EQ(full.couleur, "vert-bg");
    EXPECT_EQ(full.border, "rouge");
    EXPECT_EQ(full.articlesCount, 6);
    EXPECT_EQ(full.parentId, 2);
    EXPECT_EQ(full.parentName, "Carte");
    EXPECT_TRUE(full.hasChildren);

    // Flag words are trimmed and compared without regard to case, so ' TRUE ' is true, while 'oui'
    // is not a known word and reads as false.
    struct Flag {
        const char *json;
        bool virtualRayon;
    } flags[] = {{"{'is_virtual':'yes'}", true}, {"{'is_virtual':'1'}", true}, {"{'is_virtual':1}", true},
                 {"{'is_virtual':' TRUE '}", true}, {"{'is_virtual':'oui'}", false}, {"{'is_virtual':0}", false}};
    for (const Flag &f : flags)
        EXPECT_EQ(InventoryRayon::fromMap(parsed(f.json)).isVirtual, f.virtualRayon) << f.json;
}

TEST(InventoryRecords, OptionGroupsAndTheirTypeLabels)
{
    const InventoryOptionGroup group = InventoryOptionGroup::fromMap(
        parsed("{'id':100,'nom':'Cuisson','nom_interne':'cuisson burger','type':'2','obligatoire':'1','edit_only':true,"
               "'max_choices':4}"));
    EXPECT_EQ(group.id, 100);
    EXPECT_EQ(group.nomInterne, "cuisson burger");
    EXPECT_EQ(group.type, 2);
    EXPECT_TRUE(group.obligatoire);
    EXPECT_TRUE(group.editOnly);
    EXPECT_EQ(group.maxChoices, 4);
    EXPECT_EQ(inventoryOptionGroupTypeLabel(group), QString::fromUtf8("Choix multiples avec quantités · Obligatoire"));
    InventoryOptionGroup other;
    // A type with no label of its own, such as 9, takes the single choice label.
    other.type = 9;
    EXPECT_EQ(inventoryOptionGroupTypeLabel(other), "Choix unique");
    other.type = 3;
    EXPECT_EQ(inventoryOptionGroupTypeLabel(other), QString::fromUtf8("Choix multiple sans quantité"));
}

TEST(InventoryRecords, SyntheticRayonAndComputedPrices)
{
    const InventoryRayon none = inventorySansRayon(3);
    EXPECT_EQ(none.id, 0);
    EXPECT_EQ(none.nom, "Sans rayon");
    EXPECT_EQ(none.articlesCount, 3);
    EXPECT_TRUE(none.isVirtual);
    EXPECT_EQ(none.couleur, "second-bg");
    EXPECT_EQ(none.border, "defaut");
    EXPECT_FALSE(none.hasChildren);

    EXPECT_EQ(inventoryPriceText(12.5), "12.50");
    // 0.005 rounds up to a cent, and -0.001 rounds to zero without keeping its minus sign.
    EXPECT_EQ(inventoryPriceText(0.005), "0.01");
    EXPECT_EQ(inventoryPriceText(-0.001), "0.00");
    EXPECT_EQ(inventoryPriceText(std::numeric_limits<double>::quiet_NaN()), "0.00");
    EXPECT_EQ(inventoryPriceText(std::numeric_limits<double>::infinity()), "0.00");
}

} // namespace
