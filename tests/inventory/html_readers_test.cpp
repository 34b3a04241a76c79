// The readers of the back office's HTML list pages.
#include "inventory_test_support.h"

#include "inventory/articles_site_state.h"
#include "inventory/list_html_readers.h"
#include "inventory/rayons_state.h"

using namespace p4v::test;

namespace {

using Articles = InventoryArticlesSiteTabState;

// Tags go first and entities are decoded afterwards, so an escaped "&lt;b&gt;" survives as the
// text "<b>" while a real <b> disappears. A removed tag leaves a space, as in "a<br>b", and runs
// of blanks, those from &nbsp; included, then shrink to one and are trimmed at both ends. An
// entity outside the six, such as &eacute;, stays as written. A "<" with no ">" after it is kept
// too.
TEST(InventoryHtml, StrippingDecodesOnlyTheSixEntitiesInOrder)
{
    struct Case {
        const char *html;
        const char *text;
    } cases[] = {
        {"", ""},
        {"<b>Caf&eacute;</b>", "Caf&eacute;"},
        {"Fish&amp;Chips", "Fish&Chips"},
        {"l&#039;ardoise &quot;maison&quot;", "l'ardoise \"maison\""},
        {"a<br>b&nbsp;&nbsp;c", "a b c"},
        {"  <td>\n  Pain \t grillé </td> ", "Pain grillé"},
        {"&lt;b&gt;gras&lt;/b&gt;", "<b>gras</b>"},
        {"&amp;lt;b&amp;gt;", "<b>"}, // "&amp;" first: a doubly escaped sign ends as the sign
        {"3 < 4 et 5 > 2", "3 2"}, // from a "<" to the next ">" is a tag
        {"avant <span sans fin", "avant <span sans fin"},
    };
    // The literals hold UTF-8 bytes such as "é", hence fromUtf8 on both sides. EXPECT lets the
    // remaining cases run after a mismatch, and the message names the case by its HTML.
    for (const Case &c : cases)
        EXPECT_EQ(inventoryStripHtml(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
}

// Tag, attribute and class names are matched whatever their case, and the values are brought to
// one form: the rayon "-1" is read as 0, and "12,5 €" becomes "12.50", with a dot and two
// decimals.
TEST(InventoryHtml, ArticleRowInCapitalsWithANegativeRayonAndACommaPrice)
{
    const QString html = QStringLiteral(
        "<TR CLASS=\"Article-Draggable-Row\" DATA-ARTICLE-ID=\"5\" DATA-RAYON-ID=\"-1\">"
        "<TD><SPAN CLASS=\"Second FS-13\">Tarte</SPAN></TD><TD STYLE=\"WIDTH:100PX\"> <SPAN>12,5 \u20AC</SPAN></TD></TR>");
    const QList<InventoryArticle> rows = Articles::parseArticlesFromListHtml(html);
    // ASSERT leaves the test when the count is wrong, so the rows[0] lines below can't index an
    // empty list.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, 5);
    EXPECT_EQ(rows[0].rayon1, 0);
    EXPECT_EQ(rows[0].prix, "12.50");
    EXPECT_EQ(rows[0].nom, "Tarte");
    // The row says nothing about tva, so "20" is the reader's default; uuid and description simply
    // stay empty.
    EXPECT_EQ(rows[0].tva, "20");
    EXPECT_TRUE(rows[0].uuid.isEmpty() && rows[0].description.isEmpty());

    // The same row with the two ids swapped is not an article row.
    QString swapped = html;
    // The replacement must be written in the same capitals as the row, since QString::replace is
    // case-sensitive by default; otherwise the row would stay unswapped and be read as an article.
    swapped.replace(QStringLiteral("DATA-ARTICLE-ID=\"5\" DATA-RAYON-ID=\"-1\""),
                    QStringLiteral("DATA-RAYON-ID=\"-1\" DATA-ARTICLE-ID=\"5\""));
    EXPECT_TRUE(Articles::parseArticlesFromListHtml(swapped).isEmpty());
}

// Both the badge's text and its class can make an article unavailable. "Indispo ce soir" gives
// "indefinite" even under alert-success, while "Indisponible aujourd'hui" gives "today". Stock is
// 0 for these two modes and 1 for "available". The tone is the alert class as written, without the
// other classes: "alert-warning badge" gives "alert-warning". A blank badge keeps its own tone but
// takes the label "disponible"; with no badge the tone is alert-success as well.
TEST(InventoryHtml, ArticleBadgesGiveTheAvailability)
{
    struct Case {
        const char *badge;
        const char *mode;
        std::int64_t stock;
        const char *tone;
        const char *label;
    } cases[] = {
        {"<span class=\"alert-warning badge\">Indisponible aujourd'hui</span>", "today", 0, "alert-warning",
         "Indisponible aujourd'hui"},
        {"<span class=\"alert-danger\">Rupture</span>", "indefinite", 0, "alert-danger", "Rupture"},
        {"<span class=\"alert-success\">disponible</span>", "available", 1, "alert-success", "disponible"},
        {"<span class=\"alert-success\">Indispo ce soir</span>", "indefinite", 0, "alert-success", "Indispo ce soir"},
        {"<span class=\"ALERT-DANGER\">x</span>", "available", 1, "ALERT-DANGER", "x"}, // "danger" is compared as written
        {"<span class=\"alert-info\"> </span>", "available", 1, "alert-info", "disponible"},
        {"", "available", 1, "alert-success", "disponible"},
    };
    for (const Case &c : cases) {
        const QString html = QStringLiteral("<tr class=\"article-draggable-row\" data-article-id=\"9\" data-rayon-id=\"4\">"
                                            "<td>%1</td></tr>")
                                 .arg(QString::fromUtf8(c.badge));
        const QList<InventoryArticle> rows = Articles::parseArticlesFromListHtml(html);
        // A case without a row ends the whole test here, later cases included, because rows[0] is
        // read just below.
        ASSERT_EQ(rows.size(), 1) << c.badge;
        EXPECT_EQ(rows[0].stockMode, c.mode) << c.badge;
        EXPECT_EQ(rows[0].stock, c.stock) << c.badge;
        EXPECT_EQ(rows[0].stockClass, c.tone) << c.badge;
        EXPECT_EQ(rows[0].stockLabel, c.label) << c.badge;
    }
}

// The colour is the name of a CSS variable with "-bg" added: var(--rouge) gives "rouge-bg". A
// variable in the border wins over an earlier one in the same style, so "color: var(--jaune)" is
// passed over for the border's Success. Without a border, a variable elsewhere in the style
// serves, as with box-shadow. Some names are translated: success becomes vert and warning becomes
// orange. A literal colour, a name already ending in "-bg" or a missing style gives an empty
// string.
TEST(InventoryHtml, ArticleColourFromTheImageStyle)
{
    struct Case {
        const char *row;
        const char *colour;
    } cases[] = {
        {"<img src=\"a.png\" style=\"border: 1px solid var(--rouge)\">", "rouge-bg"},
        {"<img style=\"box-shadow: 0 0 var(--bleu)\" src=\"a.png\">", "bleu-bg"},
        {"<img style=\"color: var(--jaune); BORDER:1PX SOLID VAR(--Success)\">", "vert-bg"},
        {"<img style=\"border: 1px solid var(--vert-bg)\">", ""},
        {"<img style=\"border: 1px solid #f00\">", ""},
        {"<img src=\"a.png\">", ""},
        {"<img style=\"border: 1px solid var(--warning)\"><img style=\"var(--rose)\">", "orange-bg"},
        {"<img style=\"var(--dark)\">", "dark-bg"},
    };
    // The reader needs just the row's inner HTML, so the cases have no <tr> around them.
    for (const Case &c : cases)
        EXPECT_EQ(Articles::parseArticleColorFromListRow(QString::fromUtf8(c.row)), c.colour) << c.row;
}

TEST(InventoryHtml, AnArticlesListPage)
{
    // The page is read twice, once for its article rows and once for its group headers; neither
    // reader needs the other's result.
    const QString html = testData("articles_list_page.html");
    const QList<InventoryArticle> rows = Articles::parseArticlesFromListHtml(html);
    ASSERT_EQ(rows.size(), 3);

    EXPECT_EQ(rows[0].id, 31);
    EXPECT_EQ(rows[0].nom, "Pizza Regina");
    EXPECT_EQ(rows[0].image, "/shared_restaurants/images/products/regina.png");
    EXPECT_EQ(rows[0].prix, "12.00");
    EXPECT_EQ(rows[0].couleur, "rouge-bg");
    EXPECT_EQ(rows[0].rayon1, 12);
    EXPECT_EQ(rows[0].stockMode, "available");

    // The name holds "<b>" as plain text, so a name from this reader can contain characters that
    // mean something in HTML.
    EXPECT_EQ(rows[1].nom, "Pizza l'Italienne <b>");
    EXPECT_EQ(rows[1].prix, "13.50");
    EXPECT_EQ(rows[1].couleur, "dark-bg");
    EXPECT_EQ(rows[1].stockMode, "today");
    EXPECT_EQ(rows[1].stock, 0);

    // No name, no image, no price cell.
    EXPECT_EQ(rows[2].id, 40);
    // Each missing piece has its own fallback: the name is built from the id, the price is "0.00",
    // and image and colour are empty strings.
    EXPECT_EQ(rows[2].nom, "Article #40");
    EXPECT_EQ(rows[2].image, "");
    EXPECT_EQ(rows[2].prix, "0.00");
    EXPECT_EQ(rows[2].rayon1, 0);
    EXPECT_EQ(rows[2].stockMode, "indefinite");
    EXPECT_EQ(rows[2].couleur, "");

    const InventoryRayonNames names = Articles::parseRayonNamesFromArticlesListHtml(html);
    ASSERT_EQ(names.size(), 2);
    // Entries are pairs of id and name in page order, not sorted by id: 12 comes before 0. Id 0 is
    // a valid group here, though the rayon list reader skips it.
    EXPECT_EQ(names.entries()[0], std::make_pair(std::int64_t(12), QStringLiteral("Pizzas & tartes")));
    EXPECT_EQ(names.entries()[1], std::make_pair(std::int64_t(0), QStringLiteral("Sans rayon")));
}

// Id 7 appears twice, first with an empty title and last as "Sept". The later title replaces the
// name but not the position, so 7 still comes before 3. The group with id -2 leaves no entry.
TEST(InventoryHtml, GroupHeadersKeepTheirFirstPlaceAndSkipNegativeIds)
{
    const QString html = QStringLiteral(
        "<tr class=\"article-group-row\" data-group-rayon-id=\"7\"><td><span class=\"article-group-title\"></span></td></tr>"
        "<tr class=\"article-group-row\" data-group-rayon-id=\"-2\"><td><span class=\"article-group-title\">Non</span></td></tr>"
        "<tr class=\"article-group-row\" data-group-rayon-id=\"3\"><td><span class=\"article-group-title\">Trois</span></td></tr>"
        "<tr class=\"article-group-row\" data-group-rayon-id=\"7\"><td><span class=\"article-group-title\">Sept</span></td></tr>");
    const InventoryRayonNames names = Articles::parseRayonNamesFromArticlesListHtml(html);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names.entries()[0], std::make_pair(std::int64_t(7), QStringLiteral("Sept")));
    EXPECT_EQ(names.entries()[1], std::make_pair(std::int64_t(3), QStringLiteral("Trois")));
    // A header without title of its own takes the next row's title span.
    const InventoryRayonNames spill = Articles::parseRayonNamesFromArticlesListHtml(QStringLiteral(
        "<tr class=\"article-group-row\" data-group-rayon-id=\"5\"><td></td></tr>"
        "<tr><td><span class=\"article-group-title\">Plus loin</span></td></tr>"));
    EXPECT_EQ(spill.value(5), "Plus loin");
    // The title is a single space, which counts as empty once trimmed, so the name is built from
    // the id.
    EXPECT_EQ(Articles::parseRayonNamesFromArticlesListHtml(QStringLiteral(
                  "<tr class=\"article-group-row\" data-group-rayon-id=\"8\"><td><span class=\"article-group-title\"> </span></td></tr>"))
                  .value(8),
              "Rayon #8");
}

// The same page goes through two readers that differ in what they take from it. The articles one
// gets the counts from its caller and returns a fixed colour and border; the rayons one reads both
// from the page and leaves the count at 0.
TEST(InventoryHtml, RayonRowsForBothPages)
{
    const QString html = testData("rayons_list_page.html");
    // Counts are keyed by rayon id. Rayon 11 is left out on purpose: an id without an entry must
    // give 0.
    InventoryRayonCounts counts;
    counts.insert(10, 4);
    counts.insert(14, 2);

    const QList<InventoryRayon> onArticles = Articles::parseRayonsFromListHtml(html, counts);
    ASSERT_EQ(onArticles.size(), 3); // rayon 0 skipped
    EXPECT_EQ(onArticles[0].id, 10);
    EXPECT_EQ(onArticles[0].nom, "Burgers & Co");
    EXPECT_EQ(onArticles[0].couleur, "second-bg");
    EXPECT_EQ(onArticles[0].border, "defaut");
    EXPECT_EQ(onArticles[0].articlesCount, 4);
    EXPECT_EQ(onArticles[1].nom, "Rayon #11");
    EXPECT_EQ(onArticles[1].articlesCount, 0);
    EXPECT_EQ(onArticles[2].nom, QString::fromUtf8("Boissons fraîches"));
    EXPECT_EQ(onArticles[2].articlesCount, 2);
    // The list page gives a flat list, so no rayon from it has a parent or children.
    for (const InventoryRayon &rayon : onArticles) {
        EXPECT_FALSE(rayon.isVirtual);
        EXPECT_FALSE(rayon.hasChildren);
        EXPECT_EQ(rayon.parentId, 0);
    }

    const QList<InventoryRayon> onRayons = InventoryRayonsTabState::parseRayonsFromListHtml(html);
    ASSERT_EQ(onRayons.size(), 3);
    // These are the page's own values for the rayon that came out above as "second-bg" and
    // "defaut". Those two are also this reader's fallback, as the next rayon shows.
    EXPECT_EQ(onRayons[0].couleur, "orange-bg");
    EXPECT_EQ(onRayons[0].border, "rouge-border");
    EXPECT_EQ(onRayons[0].articlesCount, 0);
    EXPECT_EQ(onRayons[1].couleur, "second-bg");
    EXPECT_EQ(onRayons[1].border, "defaut");
}

TEST(InventoryHtml, OptionRows)
{
    const QList<InventoryOption> options = inventoryParseOptionsHtml(testData("options_list_page.html"));
    ASSERT_EQ(options.size(), 4); // three cells: skipped; group before option: not a row
    EXPECT_EQ(options[0].id, 1001);
    EXPECT_EQ(options[0].groupId, 100);
    EXPECT_EQ(options[0].nom, "Saignant");
    // Option prices stay text as the page writes them, comma included, and a missing price is
    // empty. Article prices differ: they are rewritten with a dot and default to "0.00".
    EXPECT_EQ(options[0].prix, "");
    EXPECT_EQ(options[0].dispoLabel, "Disponible");
    EXPECT_EQ(options[0].dispoMode, "available");
    EXPECT_EQ(options[1].prix, "1,00");
    EXPECT_EQ(options[1].dispoMode, "today");
    EXPECT_EQ(options[2].prix, "1,50");
    EXPECT_EQ(options[2].dispoLabel, "Indisponible");
    EXPECT_EQ(options[2].dispoMode, "indefinite");
    // Duplicates come back as they are; "aujourd'hui" alone is enough for "today".
    EXPECT_EQ(options[3].id, 1011);
    EXPECT_EQ(options[3].nom, QString::fromUtf8("Cheddar affiné"));
    EXPECT_EQ(options[3].dispoMode, "today");
}

TEST(InventoryHtml, TextWithoutRowsGivesNothing)
{
    // The inputs are a null string, a well-formed table whose row has none of the expected classes
    // or ids, and bare angle brackets. Each reader must answer with an empty result.
    for (const QString &html : {QString(), QStringLiteral("<table><tr><td>vide</td></tr></table>"), QStringLiteral("<<<>>>")}) {
        EXPECT_TRUE(Articles::parseArticlesFromListHtml(html).isEmpty());
        EXPECT_TRUE(Articles::parseRayonNamesFromArticlesListHtml(html).isEmpty());
        EXPECT_TRUE(Articles::parseRayonsFromListHtml(html, InventoryRayonCounts()).isEmpty());
        EXPECT_TRUE(inventoryParseOptionsHtml(html).isEmpty());
    }
}

} // namespace
