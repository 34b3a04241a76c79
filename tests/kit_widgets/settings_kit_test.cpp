// The settings form kit: its formatters, colour texts, choice texts and grid rows as tables, and
// its controls driven offscreen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "support/widget_helpers.h"

namespace {

using p4v::test::click;
using p4v::test::waitFor;

P4VTextEditingValue edit(const P4VTextInputFormatter &formatter, const QString &before, const QString &after, int caret = -1)
{
    return formatter.formatEditUpdate({before, int(before.size())}, {after, caret < 0 ? int(after.size()) : caret});
}

TEST(SettingsKitRules, FormattersRewriteEachEditWithTheCaretAtTheEnd)
{
    const P4VHourMinuteFormatter clock;
    // Non-digits go first, then the colon is set after the second digit once a third exists:
    // "12h45" becomes 1245, then "12:45", while "9" stays bare. Digits after the fourth are cut.
    // There is no range check, so "9999" gives "99:99".
    const struct {
        const char *typed;
        const char *shown;
    } times[] = {{"0930", "09:30"}, {"093", "09:3"}, {"9", "9"}, {"12h45", "12:45"}, {"12345", "12:34"},
                 {"9999", "99:99"}, {"", ""},         {"ab", ""}};
    for (const auto &c : times) {
        // The edit comes in with its caret at 0, so a caret at the end can only have been put
        // there by the formatter.
        const P4VTextEditingValue value = edit(clock, QString(), QString::fromLatin1(c.typed), 0);
        EXPECT_EQ(value.text, QLatin1String(c.shown)) << c.typed;
        EXPECT_EQ(value.caret, value.text.size()) << c.typed;
    }
    const P4VPhoneSpacedFormatter phone;
    // At most ten digits are kept, counted from the left, then grouped in pairs. "+33 6 12 34 56
    // 78" holds eleven, so the final 8 is lost and the country code stays.
    const struct {
        const char *typed;
        const char *shown;
    } phones[] = {{"+33 6 12 34 56 78", "33 61 23 45 67"}, {"0612345678", "06 12 34 56 78"}, {"061", "06 1"}, {"", ""}};
    for (const auto &c : phones) {
        // The old text "06" and the caret at 1 must leave no trace: the result depends on the new
        // text alone.
        const P4VTextEditingValue value = edit(phone, QStringLiteral("06"), QString::fromLatin1(c.typed), 1);
        EXPECT_EQ(value.text, QLatin1String(c.shown)) << c.typed;
        EXPECT_EQ(value.caret, value.text.size()) << c.typed;
    }
    // Skipped characters don't use up the limit of 2: 1 is kept, the superscript is passed over, 2
    // is kept, and the rest is cut.
    EXPECT_EQ(p4vDigitsOnly(QStringLiteral("a1²2٣3"), 2), QStringLiteral("12")); // ASCII digits only

    // The filters of the other fields keep the caret after what it followed.
    const P4VTextEditingValue filtered = edit(*p4vDigitsOnlyFormatter(), QStringLiteral("12"), QStringLiteral("1x2y"), 2);
    // The caret stood at 2, after "1x". With the x gone it still follows the 1, so it moves to 1.
    EXPECT_EQ(filtered, (P4VTextEditingValue{QStringLiteral("12"), 1}));
    const P4VLengthLimitingFormatter three(3);
    // The old text already fills the limit, so the insertion is refused and the old value returns
    // whole. Plain cutting would give "abX" and lose the c.
    EXPECT_EQ(edit(three, QStringLiteral("abc"), QStringLiteral("abXc"), 3), (P4VTextEditingValue{QStringLiteral("abc"), 3}));
    // Here there was room for two more characters, so the edit is accepted and cut to three, with
    // the caret pulled back from 4 to 3.
    EXPECT_EQ(edit(three, QStringLiteral("a"), QStringLiteral("aXYZ")), (P4VTextEditingValue{QStringLiteral("aXY"), 3}));
}

TEST(SettingsKitRules, ColourTexts)
{
    // No valid text in the table yields magenta, so 0xFFFF00FF there marks a text that was
    // refused.
    const QColor fallback(Qt::magenta);
    // Hex needs six digits, in either case. The rgb form needs lower case and exactly three
    // components without a minus sign, with blanks permitted around them. A component over 255 is
    // clamped, not refused: 300 becomes FF and 12 becomes 0C.
    const struct {
        const char *text;
        QRgb color;
    } cases[] = {
        {"  #1a2B3c ", 0xFF1A2B3C}, {"#abc", 0xFFFF00FF},         {"RGB(1,2,3)", 0xFFFF00FF},
        {"rgb( 300 , 0 ,12 )", 0xFFFF000C}, {"rgb(-1,0,0)", 0xFFFF00FF}, {"rgb(1,2,3,4)", 0xFFFF00FF},
        {"", 0xFFFF00FF},
    };
    for (const auto &c : cases)
        EXPECT_EQ(p4vSettingsColorFromText(QString::fromLatin1(c.text), fallback).rgba(), c.color) << c.text;
}

TEST(SettingsKitRules, ChoiceTexts)
{
    // The middle item has an empty label because that is where the two text functions below part
    // ways.
    const std::vector<P4VModalSelectItem> items{p4vSelectItem(QStringLiteral("60"), QStringLiteral("1m00")),
                                                p4vSelectItem(QStringLiteral("90"), QString()),
                                                p4vSelectItem(QStringLiteral("120"), QStringLiteral("2m00"))};
    // An unknown value stands for the first item, so the field always has a current choice while
    // it has items.
    EXPECT_EQ(p4vSettingsSelectEffectiveValue(QStringLiteral("400"), items), QStringLiteral("60"));
    EXPECT_EQ(p4vSettingsSelectText(QStringLiteral("400"), items), QStringLiteral("1m00")); // unknown: the first
    EXPECT_EQ(p4vSettingsSelectText(QStringLiteral("120"), items), QStringLiteral("2m00"));
    EXPECT_EQ(p4vSettingsSelectText(QStringLiteral("90"), items), QStringLiteral("90"));    // empty label: the value
    EXPECT_EQ(p4vSettingsSelectText(QStringLiteral("400"), {}), QStringLiteral("400"));     // no items: the value
    EXPECT_EQ(p4vSettingsModalSelectText(QStringLiteral("90"), items), QString());          // the label, even empty
    // Both functions treat an unknown value alike; they differ only on the empty label of a known
    // one.
    EXPECT_EQ(p4vSettingsModalSelectText(QStringLiteral("7"), items), QStringLiteral("1m00"));
}

TEST(SettingsKitRules, GridRowsForOneToSevenCardsAtThreeWidths)
{
    // The phone flag wins over the width, so 1400 still gives one column. For the others the step
    // from two to three columns lies at 1060, that width included.
    const struct {
        bool phone;
        double width;
        int columns;
    } widths[] = {{true, 1400, 1}, {false, 1059.5, 2}, {false, 1060, 3}};
    for (const auto &w : widths) {
        const int n = p4vSettingsGridColumns(w.phone, w.width);
        ASSERT_EQ(n, w.columns) << w.width;
        for (int count = 1; count <= 7; ++count) {
            const std::vector<std::vector<int>> rows = p4vSettingsGridRows(count, n);
            // The division rounds up: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows.
            ASSERT_EQ(int(rows.size()), (count + n - 1) / n) << count << " in " << n;
            int next = 0;
            for (const auto &row : rows) {
                // The last row is padded to full length with -1, so 7 cards in 3 columns end with
                // {6, -1, -1}.
                ASSERT_EQ(int(row.size()), n);
                for (int cell : row)
                    EXPECT_EQ(cell, next < count ? next++ : -1) << count << " in " << n;
            }
        }
    }
    // No cards means no rows, not one row filled with -1.
    EXPECT_TRUE(p4vSettingsGridRows(0, 3).empty());
}

// Gives each test a visible host window and the light theme. Widgets made with this window as
// parent are freed with it, after TearDown has removed the routes still open over it.
class SettingsKitWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        p4vThemeController().setBrightness(P4VBrightness::light);
        window.resize(800, 600);
        window.show();
        // A fatal failure in SetUp makes the framework skip the test body, so no test drives a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        for (P4VDialogRoute *route : P4VDialogRoute::routesOf(&window))
            delete route;
        // The theme controller is shared between tests, and one of them switches it to dark.
        p4vThemeController().setBrightness(P4VBrightness::light);
    }
    // Polls until the window has a route and returns the last one listed. On a timeout it returns
    // null, so callers assert before using it.
    P4VDialogRoute *openRoute()
    {
        P4VDialogRoute *route = nullptr;
        waitFor([&] {
            const auto routes = P4VDialogRoute::routesOf(&window);
            route = routes.isEmpty() ? nullptr : routes.last();
            return route != nullptr;
        }, 1000);
        return route;
    }
    QWidget window;
};

TEST_F(SettingsKitWidgets, TheGridMakesEqualColumnsAndRows)
{
    // The layout is chosen in unscaled units, so the width is multiplied by the display scale to
    // stand for 1200 whatever that scale is.
    window.resize(int(1200 * kP4VDisplayScale), 900);
    QList<QWidget *> cards;
    // Four cards over three columns: the first row mixes 80, 200 and 120, which shows the row
    // height rule, and the 60 is left alone in the second.
    for (int height : {80, 200, 120, 60}) {
        auto *card = new QWidget;
        card->setMinimumHeight(p4vScaledPx(height));
        cards.append(card);
    }
    auto *grid = new SettingsResponsiveGrid(cards, 3, 2, &window);
    // The grid's height depends on its width, so it is asked for at the very width it is about to
    // get.
    grid->setGeometry(0, 0, window.width(), grid->heightForWidth(window.width()));
    grid->show();
    // Lets the event loop run, so pending layout work is done before positions are read.
    QTest::qWait(10);
    EXPECT_EQ(grid->columns(), 3);
    const int gap = p4vScaledPx(10);
    EXPECT_EQ(cards[0]->width(), cards[1]->width());
    // One pixel of difference is accepted, since the width left after the gaps may not divide by
    // three.
    EXPECT_LE(std::abs(cards[3]->width() - cards[0]->width()), 1) << "the last row keeps the same column width";
    for (QWidget *card : {cards[0], cards[1], cards[2]})
        EXPECT_EQ(card->height(), p4vScaledPx(200)) << "a row is as high as its tallest card";
    EXPECT_EQ(cards[3]->y(), p4vScaledPx(200) + gap);
    // The total is the two row heights and one gap, with no margin above or below.
    EXPECT_EQ(grid->heightForWidth(window.width()), p4vScaledPx(200) + gap + p4vScaledPx(60));
    // In Qt, right() is x + width - 1, so one more is subtracted to get the free pixels between
    // the cards.
    EXPECT_GE(cards[1]->x() - cards[0]->geometry().right() - 1, gap - 1);

    window.resize(int(900 * kP4VDisplayScale), 900);
    grid->setGeometry(0, 0, window.width(), grid->heightForWidth(window.width()));
    QTest::qWait(10);
    EXPECT_EQ(grid->columns(), 2);
    // With two columns the third card opens the second row. The first row is still 200 high
    // because the second card stays in it.
    EXPECT_EQ(cards[2]->y(), p4vScaledPx(200) + gap);
    // Taken out of the grid: hidden, still the caller's.
    grid->setChildren({cards[0]});
    EXPECT_TRUE(cards[1]->isHidden());
    // The removed card keeps the grid as its parent, so it is still freed along with the window if
    // the caller does nothing more with it.
    EXPECT_EQ(cards[1]->parentWidget(), grid);
}

TEST_F(SettingsKitWidgets, ASelectOpensThePickerAndReportsEveryChoice)
{
    QStringList changes;
    SettingsSelect::Options options;
    options.label = QStringLiteral("Délai");
    // A value that is not among the items, so what is shown and what is held must differ.
    options.value = QStringLiteral("400");
    options.items = {p4vSelectItem(QStringLiteral("60"), QStringLiteral("1m00")),
                     p4vSelectItem(QStringLiteral("90"), QStringLiteral("1m30"))};
    options.onChanged = [&](const QString &value) { changes << value; };
    auto *select = new SettingsSelect(options, &window);
    select->resize(300, select->sizeHint().height());
    select->show();
    EXPECT_EQ(select->shownText(), QStringLiteral("1m00"));
    EXPECT_EQ(select->value(), QStringLiteral("400")) << "the caller's value is kept";
    click(select->box());
    P4VDialogRoute *route = openRoute();
    ASSERT_NE(route, nullptr);
    QWidget *current = nullptr;
    // The picker's rows are found by accessible name. The loop doesn't stop at a match, so the
    // last widget with that name is tapped.
    for (QWidget *row : route->content()->findChildren<QWidget *>())
        if (row->accessibleName() == QStringLiteral("1m00"))
            current = row;
    ASSERT_NE(current, nullptr);
    click(current);
    ASSERT_TRUE(waitFor([&] { return !changes.isEmpty(); }));
    // The report carries "60", the item that stood in for the unknown "400".
    EXPECT_EQ(changes, QStringList{QStringLiteral("60")}) << "the current value is reported too";

    // Dismissed: nothing.
    click(select->box());
    route = openRoute();
    ASSERT_NE(route, nullptr);
    route->dismissFromBarrier();
    // Leaves time for a late report to arrive; without the wait, an unchanged count would prove
    // little.
    QTest::qWait(50);
    EXPECT_EQ(changes.size(), 1);

    // Blocked, or without items: a tap opens nothing.
    for (P4VDialogRoute *old : P4VDialogRoute::routesOf(&window))
        delete old;
    select->setTapsBlocked(true);
    click(select->box());
    // Unblocked again, so that the next tap can fail to open a picker only for lack of items.
    select->setTapsBlocked(false);
    select->setItems({});
    EXPECT_EQ(select->shownText(), QStringLiteral("400"));
    click(select->box());
    QTest::qWait(30);
    EXPECT_TRUE(P4VDialogRoute::routesOf(&window).isEmpty());
}

TEST_F(SettingsKitWidgets, TheModalSelectKeepsItsLightColours)
{
    // The theme is dark on purpose: the colours expected below are the light ones all the same.
    p4vThemeController().setBrightness(P4VBrightness::dark);
    SettingsModalSelect::Options options;
    options.label = QStringLiteral("Type");
    options.value = QStringLiteral("b");
    options.enabled = false;
    options.items = {p4vSelectItem(QStringLiteral("a"), QStringLiteral("A")), p4vSelectItem(QStringLiteral("b"), QString())};
    SettingsModalSelect select(options, &window);
    select.show();
    // The value "b" is known but its label is empty, and the modal select shows just that; the
    // plain select would show the value.
    EXPECT_EQ(select.shownText(), QString());
    EXPECT_EQ(select.label()->palette().color(QPalette::WindowText).rgba(), 0x9906070Bu);
    EXPECT_EQ(SettingsModalSelect::fillColor().rgba(), 0xFFE6E6E7u);
    EXPECT_EQ(SettingsModalSelect::textColor().rgba(), 0xFF06070Bu);
    QImage drawn = select.box()->grab().toImage();
    // The pixel is taken at mid-width near the top edge, away from the corners. Comparing rgb()
    // leaves alpha out.
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 2).rgb(), QColor::fromRgba(0xFFE6E6E7).rgb());
    click(select.box());
    QTest::qWait(30);
    EXPECT_TRUE(P4VDialogRoute::routesOf(&window).isEmpty()) << "disabled: no picker";
}

TEST_F(SettingsKitWidgets, ButtonsAndChecksWithoutACallbackIgnoreTaps)
{
    int taps = 0;
    // The button starts busy, so its callback is set but the first tap doesn't run it.
    SettingsSaveButton save(QStringLiteral("Enregistrer"), p4vOutlineIcon(P4VIcons::save), true, [&] { ++taps; }, &window);
    save.resize(200, save.sizeHint().height());
    save.show();
    click(&save);
    EXPECT_EQ(taps, 0) << "busy";
    save.setBusyState(false);
    click(&save);
    EXPECT_EQ(taps, 1);

    SettingsAddButton inert({}, QStringLiteral("ajouter"), &window);
    inert.show();
    // An empty callback disables the button outright, so it needs no tap here.
    EXPECT_FALSE(inert.isEnabled());
    SettingsAddButton add([&] { ++taps; }, QStringLiteral("ajouter"), &window);
    add.show();
    click(&add);
    EXPECT_EQ(taps, 2);

    SettingsPrintCheck check(QStringLiteral("Afficher en priorité la table assignée"), true, {}, &window);
    check.resize(300, check.heightForWidth(300));
    check.show();
    click(&check);
    EXPECT_TRUE(check.isChecked());
    // The mark and the callback are replaced together; the check built above had none, so its
    // first tap did nothing.
    check.setState(false, [&] { ++taps; });
    // The tap runs the callback and nothing else. An owner that wants the mark to change must call
    // setState itself.
    click(&check);
    EXPECT_EQ(taps, 3);
    EXPECT_FALSE(check.isChecked()) << "the row never toggles itself";

    SiteCommandCheck compact(QStringLiteral("Livraison"), true, [&] { ++taps; }, true, false, &window);
    EXPECT_EQ(compact.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // A single word of 200 letters has no blank to break at, so the wrapped one can only be taller
    // if lines also break inside words.
    SiteCommandCheck wide(QString(200, u'x'), false, {}, false, false, &window);
    SiteCommandCheck wrapped(QString(200, u'x'), false, {}, false, true, &window);
    EXPECT_LT(wide.heightForWidth(300), wrapped.heightForWidth(300)) << "two lines at most unless wrapped";
}

TEST_F(SettingsKitWidgets, FieldsFormatWhatIsTyped)
{
    QStringList edits;
    SettingsField::Options options;
    options.label = QStringLiteral("Fin de service (HH:MM)");
    options.formatters = {p4vHourMinuteFormatter()};
    options.onChanged = [&](const QString &text) { edits << text; };
    SettingsField field(options, &window);
    field.show();
    // The keys arrive one by one and the text is rewritten after each: "0", "09", "09:3", "09:30".
    // The next digit lands in the right place only because the caret is put back at the end.
    QTest::keyClicks(field.lineEdit(), QStringLiteral("0930"));
    EXPECT_EQ(field.text(), QStringLiteral("09:30"));
    EXPECT_EQ(field.lineEdit()->cursorPosition(), 5);
    EXPECT_EQ(edits.last(), QStringLiteral("09:30"));
    QTest::keyClick(field.lineEdit(), Qt::Key_5);
    EXPECT_EQ(field.text(), QStringLiteral("09:30")) << "a fifth digit is dropped";
    field.setText(QStringLiteral("12"));
    // The five keys account for the five reports, the dropped digit included, and setText adds
    // none.
    EXPECT_EQ(edits.size(), 5) << "the program's own text is no edit";

    SettingsField::Options secret;
    secret.label = QStringLiteral("Clé");
    secret.masked = true;
    SettingsField masked(secret, &window);
    EXPECT_EQ(masked.lineEdit()->echoMode(), QLineEdit::Password);

    SettingsColorField::Options colour;
    colour.label = QStringLiteral("Couleur");
    colour.fallback = Qt::black;
    SettingsColorField colourField(colour, &window);
    colourField.show();
    // The text is no valid colour until the seventh character, so the swatch can turn red only
    // after the last key.
    QTest::keyClicks(colourField.lineEdit(), QStringLiteral("#ff0000"));
    EXPECT_EQ(colourField.swatchColor(), QColor(Qt::red));

    SmallStatusBadge badge(QStringLiteral("Actif"), p4vSuccessGreen(), p4vDangerRed(), &window);
    // The fill comes from the second colour passed, through the shared badge background rule, and
    // not from the first.
    EXPECT_EQ(badge.fill(), p4vBadgeBackground(p4vDangerRed()));
}

} // namespace
