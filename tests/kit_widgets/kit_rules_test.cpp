/*
 * Checks the widget kit's rules in two ways: free functions and a static helper are fed inputs
 * with known results, then real widgets are built and asked for their sizes, styles and text. The
 * footer tests share three helpers that make a button, a row of buttons and a body with a column
 * layout, then look at what is left in the column after a footer is lifted out. Most widgets here
 * are measured without being shown. Each test builds its own objects, so the order of the tests
 * does not matter.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/cards.h"
#include "core/dialogs.h"
#include "core/page_title.h"
#include "core/pagination.h"
#include "core/site_dialog.h"
#include "support/widget_helpers.h"

namespace {

// The expected widths fit (width + gap) * percent / 100 - gap, held between 0 and width. For 400,
// 12 and 25 that is 412 * 0.25 - 12 = 91. With this form two 50 % slots of 145 and one gap of 10
// fill 300 exactly.
TEST(KitRules, GridSlotWidth)
{
    struct Case {
        double width, gap, percent, expected;
    } cases[] = {
        {300, 10, 50, 145}, {300, 10, 100, 300}, {300, 10, 0, 0}, {300, 10, 150, 300},
        {300, 10, -20, 0},  {400, 12, 25, 91},   {0, 10, 50, 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(p4vGridSlotWidth(c.width, c.gap, c.percent), c.expected)
            << c.width << " " << c.gap << " " << c.percent;
}

// The first helper is true for the one pair (true, false); a second true flag cancels the first.
TEST(KitRules, StatsSizes)
{
    EXPECT_TRUE(p4vUsesTabletStatsFor(true, false));
    EXPECT_FALSE(p4vUsesTabletStatsFor(true, true));
    EXPECT_FALSE(p4vUsesTabletStatsFor(false, false));
    EXPECT_EQ(p4vStatsSubtitleSizeFor(true, false, false), 12);
    EXPECT_EQ(p4vStatsSubtitleSizeFor(false, true, false), 13);
    EXPECT_EQ(p4vStatsSubtitleSizeFor(false, false, true), 13);
    EXPECT_EQ(p4vStatsSubtitleSizeFor(false, false, false), 16);
}

// The first and last pages stay in the list and the current page keeps a neighbour on each side,
// so page 5 of 10 gives 4, 5, 6. At either end the run grows to four pages. In 3 of 5 the
// neighbours 2 and 4 touch the ends and no gap appears, while in 4 of 6 a gap stands for page 2
// alone. A page count of 0 gives an empty list.
TEST(KitRules, PaginationEntries)
{
    struct Case {
        int c, n;
        std::vector<int> expected; // 0: gap
    } cases[] = {
        {1, 10, {1, 2, 3, 4, 0, 10}},
        {5, 10, {1, 0, 4, 5, 6, 0, 10}},
        {10, 10, {1, 0, 7, 8, 9, 10}},
        {1, 2, {1, 2}},
        {2, 3, {1, 2, 3}},
        {3, 5, {1, 2, 3, 4, 5}},
        {4, 6, {1, 0, 3, 4, 5, 6}},
        {1, 1, {1}},
        {1, 0, {}},
        {40, 10, {1, 0, 7, 8, 9, 10}}, // a stale page beyond the end
    };
    for (const auto &c : cases)
        EXPECT_EQ(p4vPaginationEntries(c.c, c.n), c.expected) << c.c << "/" << c.n;
}

TEST(KitRules, ResponsiveFontAndSelectHeight)
{
    // The true flag caps the size at 16 rather than setting it: 19 drops to 16, but 15 stays 15.
    EXPECT_EQ(p4vResponsiveFontSize(19, true), 16);
    EXPECT_EQ(p4vResponsiveFontSize(19, false), 19);
    EXPECT_EQ(p4vResponsiveFontSize(15, true), 15);
    // 36 is a floor, so 30 is raised and 40 passes through.
    EXPECT_EQ(p4vSelectHeight(30), 36);
    EXPECT_EQ(p4vSelectHeight(40), 40);
}

TEST(KitRules, BodyHeightLimit)
{
    // With false the height argument has no effect on the 500 limit. With true the results fit the
    // height less 144, held between 0 and 500: 800 gives 656, cut to 500; 544 gives 400; 100 would
    // go negative and gives 0.
    EXPECT_EQ(WhiteSiteDialog::bodyHeightLimit(false, 300), 500);
    EXPECT_EQ(WhiteSiteDialog::bodyHeightLimit(true, 800), 500);
    EXPECT_EQ(WhiteSiteDialog::bodyHeightLimit(true, 544), 400);
    EXPECT_EQ(WhiteSiteDialog::bodyHeightLimit(true, 100), 0);
}

// ---- footer rule --------------------------------------------------------------------------

SolidSiteBtn *solid(const QString &label)
{
    SolidSiteBtn::Options o;
    o.label = label;
    return new SolidSiteBtn(o);
}

// A negative fixedGap, the default, adds no item between the children; zero or more puts a fixed
// gap before each child but the first. The footer tests rely on that difference.
QWidget *rowOf(std::initializer_list<QWidget *> children, int fixedGap = -1)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    bool first = true;
    for (QWidget *child : children) {
        if (!first && fixedGap >= 0)
            layout->addSpacing(fixedGap); // an 8 px gap box: neither a spacer nor a button
        layout->addWidget(child, 1);
        first = false;
    }
    return row;
}

// Members are initialised in declaration order, so widget must stay above column, which is built
// on it. Deleting widget also deletes the layout and the child widgets still under it.
struct Body {
    QWidget *widget = new QWidget;
    QVBoxLayout *column = new QVBoxLayout(widget);
    ~Body() { delete widget; }
};

TEST(FooterRule, TrailingButtonWithGapsIsLifted)
{
    Body body;
    auto *text = new QLabel("Texte");
    body.column->addWidget(text);
    body.column->addSpacing(12);
    SolidSiteBtn *button = solid("Enregistrer");
    body.column->addWidget(button);
    body.column->addSpacing(12);
    body.column->addSpacing(12);
    // The layout item returned here belongs to the caller. Deleting a widget's layout item does
    // not delete the widget, hence the separate delete at the end of the test.
    std::unique_ptr<QLayoutItem> footer(p4vLiftFooter(body.widget));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->widget(), button);
    ASSERT_EQ(body.column->count(), 1); // the gap before and both after are gone
    EXPECT_EQ(body.column->itemAt(0)->widget(), text);
    delete button;
}

TEST(FooterRule, RowWithGapBoxStaysButPlainRowIsLifted)
{
    {
        Body body;
        body.column->addWidget(new QLabel("x"));
        body.column->addWidget(rowOf({solid("Annuler"), solid("Valider")}, 8));
        // With the 8 px gap between its buttons the row is not taken, and the label and row both
        // stay in the column.
        EXPECT_EQ(p4vLiftFooter(body.widget), nullptr);
        EXPECT_EQ(body.column->count(), 2);
    }
    {
        Body body;
        body.column->addWidget(new QLabel("x"));
        // One dialog button beside a plain QPushButton is enough for this row to be lifted,
        // although a plain push button on its own is refused in the next test.
        QWidget *row = rowOf({solid("Annuler"), new QPushButton("Valider")});
        body.column->addWidget(row);
        std::unique_ptr<QLayoutItem> footer(p4vLiftFooter(body.widget));
        ASSERT_TRUE(footer);
        EXPECT_EQ(footer->widget(), row);
        delete row;
    }
}

TEST(FooterRule, LeavesOtherBodiesUnchanged)
{
    {
        // A row body is not a column.
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        layout->addWidget(solid("Ok"));
        EXPECT_EQ(p4vLiftFooter(&row), nullptr);
    }
    {
        // A trailing label, or a trailing push button that is not a dialog button.
        Body body;
        body.column->addWidget(solid("Ok"));
        body.column->addWidget(new QLabel("fin"));
        EXPECT_EQ(p4vLiftFooter(body.widget), nullptr);
        Body body2;
        body2.column->addWidget(new QPushButton("Ok"));
        EXPECT_EQ(p4vLiftFooter(body2.widget), nullptr);
    }
    {
        // Only spacers.
        Body body;
        body.column->addSpacing(12);
        EXPECT_EQ(p4vLiftFooter(body.widget), nullptr);
        // A refused lift must leave the column as it was, so the trailing gap is still counted.
        EXPECT_EQ(body.column->count(), 1);
    }
    {
        // A wrapper (padding) around a dialog button is lifted whole.
        Body body;
        auto *pad = new QWidget;
        auto *pl = new QVBoxLayout(pad);
        pl->setContentsMargins(0, 10, 0, 0);
        pl->addWidget(solid("Ok"));
        body.column->addWidget(pad);
        std::unique_ptr<QLayoutItem> footer(p4vLiftFooter(body.widget));
        ASSERT_TRUE(footer);
        EXPECT_EQ(footer->widget(), pad);
        delete pad;
    }
}

// The column count shows where the button ended up: 1 in the first two cases because it stays in
// the body, and 1 in the last because two items went in and the button was taken out.
TEST(FooterRule, DialogHonoursExplicitFooterAndLiftFlag)
{
    {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->addWidget(solid("Ok"));
        WhiteSiteDialog::Options o;
        o.title = "Titre";
        o.child = body;
        o.liftFooter = false;
        WhiteSiteDialog dialog(o);
        EXPECT_FALSE(dialog.hasFooter());
        EXPECT_EQ(column->count(), 1);
    }
    {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->addWidget(solid("Ok"));
        WhiteSiteDialog::Options o;
        o.title = "Titre";
        o.child = body;
        // An explicit footer takes the place of lifting, even though the body ends in a button
        // that would qualify.
        o.footer = new QLabel("pied");
        WhiteSiteDialog dialog(o);
        EXPECT_EQ(dialog.footerArea(), o.footer);
        EXPECT_EQ(column->count(), 1);
    }
    {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->addWidget(new QLabel("x"));
        column->addWidget(solid("Ok"));
        WhiteSiteDialog::Options o;
        o.title = "Titre";
        o.child = body;
        WhiteSiteDialog dialog(o);
        EXPECT_TRUE(dialog.hasFooter());
        EXPECT_EQ(column->count(), 1);
    }
}

// ---- sizes of controls --------------------------------------------------------------------

TEST(KitControls, WhiteFieldHeights)
{
    // 36 * 1.15 = 41.4, which rounds to 41. The 30 case below must reach the same value, so the
    // floor of 36 applies before scaling; 40 gives 46.
    const int h36 = int(std::lround(36 * 1.15));
    {
        WhiteField::Options o;
        // A label made of blanks counts as no label.
        o.label = "   ";
        WhiteField field(o);
        EXPECT_FALSE(field.hasLabel());
        EXPECT_EQ(field.lineEdit()->minimumHeight(), h36);
    }
    {
        WhiteField::Options o;
        o.height = 30;
        WhiteField field(o);
        EXPECT_EQ(field.lineEdit()->minimumHeight(), h36);
    }
    {
        WhiteField::Options o;
        o.height = 40;
        WhiteField field(o);
        EXPECT_EQ(field.lineEdit()->minimumHeight(), int(std::lround(40 * 1.15)));
    }
    {
        WhiteField::Options o;
        o.obscureText = true;
        o.text = "secret";
        WhiteField field(o);
        EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);
    }
}

TEST(KitControls, SolidButtonGeometryAndBusy)
{
    SolidSiteBtn::Options o;
    o.label = "Enregistrer";
    o.verticalPadding = 2;
    // The two parents differ in width, and the same options give font size 19 in one and 16 in the
    // other. They are declared before the buttons so that the buttons are destroyed first; a
    // parent destroyed earlier would try to delete children that live on the stack.
    QWidget desktop;
    desktop.resize(1300, 800);
    QWidget phone;
    phone.resize(420, 780);
    SolidSiteBtn button(o, &desktop);
    // 44 * 1.15 = 50.6, rounded to 51.
    EXPECT_EQ(button.sizeHint().height(), int(std::lround(44 * 1.15)));
    EXPECT_EQ(button.effectiveFontSize(), 19);
    SolidSiteBtn onPhone(o, &phone);
    EXPECT_EQ(onPhone.effectiveFontSize(), 16);
    // The hint must not change when the button turns busy, or the layout around it would shift.
    const QSize before = button.sizeHint();
    button.setBusyState(true);
    EXPECT_EQ(button.sizeHint(), before);
    o.fontSize = 15;
    SolidSiteBtn small(o, &phone);
    EXPECT_EQ(small.effectiveFontSize(), 15);
}

TEST(KitControls, PageTitleWeightInsideCard)
{
    PageTitle outside("Commandes", P4VTextStyle{16, 400, QColor()});
    EXPECT_EQ(outside.effectiveStyle().weight, 400);
    P4VCard card;
    auto *inside = new PageTitle("Commandes", P4VTextStyle{16, 400, QColor()});
    // The title is built before it enters the card, so its weight has to follow from where it
    // sits: the same 400 becomes 500 here.
    card.setChild(inside);
    EXPECT_EQ(inside->effectiveStyle().weight, 500);
    EXPECT_EQ(inside->textFormat(), Qt::PlainText);
}

// Names that Qt would read as markup in a tooltip.
const QString kMarkupNames[] = {
    QStringLiteral("<img src=\"file:///etc/hostname\"> Chez Léa"),
    QStringLiteral("<b>Chez</b> Léa & fils"),
    QStringLiteral("Bistro &lt;b&gt; du coin"),
    QStringLiteral("<a href=\"https://example.invalid\">Cliquez</a> ici, chez Paul & Marie, rue des Lilas"),
};

TEST(KitControls, PageTitleTooltipShowsTheNameAsWritten)
{
    // QString treats null and empty as equal, so either result passes.
    EXPECT_EQ(p4vPlainToolTip(QString()), QString());
    for (const QString &name : kMarkupNames) {
        EXPECT_EQ(p4v::test::toolTipAsShown(p4vPlainToolTip(name)), name);
        PageTitle title(name, P4VTextStyle{16, 400, QColor()});
        title.setMaxLines(1);
        title.resize(60, 30); // elided: the tooltip carries the whole name
        title.show();
        // Proves that the text really was shortened at 60 px; without this the tooltip check could
        // pass on a title that fits.
        ASSERT_NE(title.text(), name);
        EXPECT_EQ(p4v::test::toolTipAsShown(title.toolTip()), name) << title.toolTip().toStdString();
    }
}

TEST(KitControls, EstablishmentIdentityAddress)
{
    boost::json::object blank{{"name", "Chez Léa"}, {"address", "   "}};
    EstablishmentIdentity a(blank);
    EXPECT_EQ(a.nameTitle()->title(), QString("Chez Léa"));
    EXPECT_EQ(a.addressLabel(), nullptr);
    boost::json::object full{{"name", "<b>Chez</b>"}, {"address", "3 rue Haute"}};
    EstablishmentIdentity b(full);
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_NE(b.addressLabel(), nullptr);
    EXPECT_EQ(b.addressLabel()->text(), QString("3 rue Haute"));
    EXPECT_EQ(b.nameTitle()->textFormat(), Qt::PlainText);
}

TEST(KitControls, CardActionKeepsCompactBorder)
{
    P4VCompactActionStyle custom;
    custom.border = Qt::red;
    custom.foreground = Qt::green;
    custom.background = Qt::blue;
    P4VCardActionButton button([] {}, new P4VIcon(p4vOutlineIcon(0xE01E)), "ajouter", custom);
    // The caller's red border and green foreground are replaced by the compact style's own, while
    // the blue background is kept.
    const P4VCompactActionStyle style = button.effectiveStyle();
    EXPECT_EQ(style.border, p4vCompactCardActionStyle().border);
    EXPECT_EQ(style.foreground, p4vCompactCardActionStyle().foreground);
    EXPECT_EQ(style.background, QColor(Qt::blue));
    EXPECT_EQ(style.radius, 9);
    EXPECT_EQ(button.icon()->requestedSize(), 16.0);
    // An empty callback leaves the button disabled, and a null icon is accepted.
    P4VCardActionButton disabled({}, nullptr, "ajouter");
    EXPECT_FALSE(disabled.isEnabled());
}

} // namespace
