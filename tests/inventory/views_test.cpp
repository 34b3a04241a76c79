// The pages' views show server text as plain text.
#include "inventory_test_support.h"

#include <QLabel>

#include "core/icons.h"
#include "core/label_with_parent.h"
#include "inventory/articles_site_tab.h"

using namespace p4v::test;

namespace {

// No state is added to the shared fixture here; the client, the fake server and the ajax handlers
// used below come from InventoryTest.
class InventoryViews : public InventoryTest {};

TEST_F(InventoryViews, EscapedMarkupInANameShowsLiterally)
{
    p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
    // This name is raw markup in JSON, whereas the article name below is escaped twice:
    // &amp;lt;b&amp;gt; decodes to &lt;b&gt;, then to <b>, the text the label must hold.
    server.onJson("GET", "/inventory_articles.php", R"({"ok":true,"rayons":[{"id":3,"nom":"<i>Rayon</i>"}]})");
    ajax[QStringLiteral("ajax_articles_list.php")] = [](const RecordedRequest &) {
        return FakeResponse::json(R"({"success":true,"html":"<tr class=\"article-draggable-row\" data-article-id=\"1\" data-rayon-id=\"3\"><td><span class=\"second fs-13\">&amp;lt;b&amp;gt;Gras&amp;lt;/b&amp;gt;</span></td></tr>"})");
    };
    InventoryArticlesSiteTab page(client, 7);
    page.resize(900, 600);
    page.show();
    // Loading can end before the names are there, so both are awaited.
    ASSERT_TRUE(waitFor([&] { return !page.loading() && !page.rayonNames().isEmpty(); }));
    runTask(page.state()->openListView());
    ASSERT_TRUE(waitFor([&] { return findWidgetByText<QLabel>(&page, QStringLiteral("<b>Gras</b>")) != nullptr; }));
    QLabel *label = findWidgetByText<QLabel>(&page, QStringLiteral("<b>Gras</b>"));
    ASSERT_NE(label, nullptr);
    // QLabel::text() returns the stored string whatever the format, so finding the label doesn't
    // prove the tags are shown; the format does.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The group header paints its rayon's name as text, never as markup.
    bool header = false;
    for (LabelWithParent *line : page.findChildren<LabelWithParent *>())
        header = header || line->label() == QLatin1String("<i>Rayon</i>");
    EXPECT_TRUE(header);
}

} // namespace
