/*
 * Exercises the money and phone entry controls twice: first the plain key function on a table of
 * texts, selections and keys, then the widgets, driven by direct press() calls and by clicks. In
 * the widget tests a P4VTextController holds the text that keypad, field and test share, and the
 * change callback is expected to run just when that text changed. The last two tests cover a grid
 * of choice cards and a dialog's footer button, which report taps through callbacks. Where
 * positions or widths are compared, the test first waits for the window to be exposed, because the
 * layout has to be done by then.
 */
#include <memory>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/site_dialog.h"
#include "orders/money_controls.h"
#include "orders/orders_test_support.h"
#include "support/widget_helpers.h"

namespace {

// One row of the table: the text and selection before the key, the key with the two keypad flags,
// then what must come out. A base and extent of -1 mean no selection, and a base above the extent
// is a selection made backwards.
struct KeyCase {
    const char *text;
    int base, extent;
    const char *key;
    bool phone, replace;
    const char *expected; // nullptr: refused, nothing changes
    // Expected for both ends of the selection, since an accepted key leaves a collapsed caret; not
    // read when expected is nullptr.
    int caret;
};

} // namespace

TEST(CartKeypad, Presses)
{
    // An empty selection does not count as one: "12.5" with 2,2 and the key "7" gives "12.57", so
    // the digit goes to the end and not to the caret. Without the replace flag "12.50" fully
    // selected plus "7" would be "12.507", which has three decimals and is refused.
    const KeyCase cases[] = {
        // "." over the whole text, or on an empty one, starts "0.".
        {"", -1, -1, ".", false, false, "0.", 2},
        {"12.50", 0, 5, ".", false, true, "0.", 2},
        {"12", -1, -1, ".", false, false, "12.", 3},
        // Six digits at most, two decimals at most.
        {"123456", -1, -1, "7", false, false, nullptr, 0},
        {"1.25", -1, -1, "9", false, false, nullptr, 0},
        {"1.2", -1, -1, "5", false, false, "1.25", 4},
        // A comma typed in the field becomes a point at the next key.
        {"12,5", -1, -1, "0", false, false, "12.50", 5},
        // Replacing a selection: forwards, backwards, or ignored without the flag.
        {"12.50", 0, 5, "7", false, true, "7", 1},
        {"12.50", 3, 5, "9", false, true, "12.9", 4},
        {"12.50", 5, 3, "9", false, true, "12.9", 4},
        {"12.50", 0, 5, "7", false, false, nullptr, 0},
        {"12.5", 2, 2, "7", false, true, "12.57", 5},
        {"12.50", 0, 5, "x", false, true, "", 0},
        {"12.50", -1, -1, "x", false, false, "", 0},
        // Phone layout: blanks dropped, no selection replaced, ten digits or "+" and eleven.
        {"06 12", -1, -1, "backspace", true, false, "061", 3},
        {"", -1, -1, "backspace", true, false, "", 0},
        {"0612", 0, 4, "5", true, true, "06125", 5},
        {"0612345678", -1, -1, "9", true, false, nullptr, 0},
        {"+3361234567", -1, -1, "8", true, false, "+33612345678", 12},
        {"+33612345678", -1, -1, "9", true, false, nullptr, 0},
        {"06", -1, -1, ".", true, false, nullptr, 0},
        {"06", -1, -1, "submit", true, false, nullptr, 0},
    };
    for (const KeyCase &c : cases) {
        // The rows share one test, so the trace is what names the failing row by its text,
        // selection and key.
        SCOPED_TRACE(std::string(c.text) + " [" + std::to_string(c.base) + "," + std::to_string(c.extent) + "] " + c.key);
        // Built anew for each row, so no flag carries over from the row before.
        P4VKeypadPress keypad;
        keypad.phoneLayout = c.phone;
        keypad.replaceSelection = c.replace;
        const std::optional<P4VTextValue> next =
            p4vCartKeypadPress(P4VTextValue{QString::fromUtf8(c.text), c.base, c.extent}, QString::fromUtf8(c.key), keypad);
        // A refusal is an empty optional, which differs from an accepted empty text: "x" on
        // "12.50" must return a value that holds "".
        if (!c.expected) {
            EXPECT_FALSE(next.has_value());
            continue;
        }
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->text, QString::fromUtf8(c.expected));
        EXPECT_EQ(next->selectionBase, c.caret);
        EXPECT_EQ(next->selectionExtent, c.caret);
    }
    // A pattern of the caller's in the money layout.
    const QRegularExpression threeDigits(QStringLiteral("^\\d{0,3}$"));
    P4VKeypadPress custom;
    // The keypad options keep only a pointer, so the expression must outlive the calls below.
    custom.pattern = &threeDigits;
    // "1234" has one digit too many for the pattern, and "1." fails because it admits digits only;
    // the built-in money rule would take both.
    EXPECT_FALSE(p4vCartKeypadPress(P4VTextValue{QStringLiteral("123")}, QStringLiteral("4"), custom));
    EXPECT_FALSE(p4vCartKeypadPress(P4VTextValue{QStringLiteral("1")}, QStringLiteral("."), custom));
    // The whole text must match: no line break slips through "$".
    EXPECT_FALSE(cartMoneyDraft().match(QStringLiteral("12\n")).capturedLength(0) == 3);
}

TEST(CartKeypad, KeysRunTheCallbackOnlyWhenTheTextChanged)
{
    P4VTextController controller;
    QStringList changes;
    CartMoneyKeypad::Options options;
    options.controller = &controller;
    // The list is captured by reference and gets the text after each change, so it records the
    // order of the edits as well as their number.
    options.onChanged = [&changes](const QString &text) { changes << text; };
    CartMoneyKeypad keypad(options);
    ASSERT_EQ(keypad.keys().size(), 12);
    // Five presses, four changes: "1.25" already has two decimals when the "9" arrives.
    for (const char *key : {"1", ".", "2", "5", "9"})
        keypad.press(QString::fromUtf8(key));
    EXPECT_EQ(controller.text(), QStringLiteral("1.25"));
    // The refused "9" ran no callback.
    EXPECT_EQ(changes, (QStringList{"1", "1.", "1.2", "1.25"}));
    // A real tap on the clear key.
    keypad.show();
    // Goes through the button's own mouse handling, where the loop above called press() directly.
    p4v::test::click(keypad.key(QStringLiteral("x")));
    EXPECT_EQ(controller.text(), QString());
    // Clearing counts as a change: the empty text is the fifth entry.
    EXPECT_EQ(changes.size(), 5);
    EXPECT_EQ(keypad.key(QStringLiteral("x"))->accessibleName(), QStringLiteral("Effacer le montant"));

    // Disabled: no key reacts.
    QStringList none;
    // The copy still points to the same controller, now empty, so a key that got through would
    // show up in its text. The separate list keeps the first keypad's changes out of the count.
    CartMoneyKeypad::Options off = options;
    off.enabled = false;
    off.onChanged = [&none](const QString &text) { none << text; };
    CartMoneyKeypad disabled(off);
    disabled.show();
    disabled.press(QStringLiteral("4"));
    p4v::test::click(disabled.key(QStringLiteral("4")));
    EXPECT_EQ(controller.text(), QString());
    EXPECT_TRUE(none.isEmpty());
}

TEST(CartKeypad, PhoneLayoutSubmitsWithoutEditing)
{
    // The blank matters: the table shows that an edit in phone layout drops it, so finding "06 12"
    // unchanged after the submit proves that no edit ran.
    P4VTextController controller(QStringLiteral("06 12"));
    int submits = 0;
    int changes = 0;
    CartMoneyKeypad::Options options;
    options.controller = &controller;
    options.phoneLayout = true;
    options.onSubmit = [&submits] { ++submits; };
    options.onChanged = [&changes](const QString &) { ++changes; };
    CartMoneyKeypad keypad(options);
    EXPECT_EQ(CartMoneyKeypad::keyNames(true).size(), 12);
    keypad.press(QStringLiteral("submit"));
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(controller.text(), QStringLiteral("06 12"));
    EXPECT_EQ(keypad.key(QStringLiteral("submit"))->accessibleName(), QStringLiteral("Valider la recherche"));
    EXPECT_EQ(keypad.key(QStringLiteral("backspace"))->accessibleName(), QStringLiteral("Effacer le dernier caractère"));
}

TEST(CashTender, AmountIsReplacedByTheFirstKeyAndFieldsFollowTheController)
{
    // The factory returns a bare pointer that the test has to own. It is declared before the
    // fields, so it is destroyed after the widgets that use it.
    std::unique_ptr<P4VTextController> controller(CashTenderFields::controllerWithAmount(12.5));
    // The amount is written with two decimals and selected from 0 to 5, which is why the first key
    // replaces it instead of adding a digit to it.
    EXPECT_EQ(controller->value(), (P4VTextValue{QStringLiteral("12.50"), 0, 5}));
    QStringList changes;
    CashTenderFields fields(controller.get(), [&changes](const QString &text) { changes << text; },
                            QStringLiteral("Rendu : 7.50€"), true);
    fields.resize(500, 400);
    fields.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fields));
    QLineEdit *edit = fields.field()->lineEdit();
    EXPECT_EQ(edit->text(), QStringLiteral("12.50"));
    EXPECT_EQ(fields.changeBadge()->text(), QStringLiteral("Rendu : 7.50€"));

    // A tap on a key replaces the whole amount.
    p4v::test::click(fields.keypad()->key(QStringLiteral("2")));
    EXPECT_EQ(controller->text(), QStringLiteral("2"));
    EXPECT_EQ(edit->text(), QStringLiteral("2"));
    // Holds exactly one entry, so neither building nor showing the fields ran the callback.
    EXPECT_EQ(changes, QStringList{"2"});

    // Typing in the field goes through the controller and the callback; a selection made in the
    // field survives the tap on a key that takes the focus away.
    p4v::test::typeText(edit, QStringLiteral("0,5"));
    // Typed text is added to the "2" and keeps its comma; the change to a point waits for the next
    // keypad key.
    EXPECT_EQ(controller->text(), QStringLiteral("20,5"));
    EXPECT_EQ(changes.last(), QStringLiteral("20,5"));
    edit->setFocus();
    // Selects "20" in "20,5". The key puts "9" in its place, giving "9,5", and the comma becomes a
    // point in the same step.
    edit->setSelection(0, 2);
    p4v::test::click(fields.keypad()->key(QStringLiteral("9")));
    EXPECT_EQ(controller->text(), QStringLiteral("9.5"));
    EXPECT_EQ(edit->text(), QStringLiteral("9.5"));
}

TEST(CashTender, DisabledFieldsIgnoreKeys)
{
    // The amount starts out selected, so a key that reacted would leave "5" here instead of
    // "3.00".
    std::unique_ptr<P4VTextController> controller(CashTenderFields::controllerWithAmount(3));
    int changes = 0;
    CashTenderFields fields(controller.get(), [&changes](const QString &) { ++changes; }, QString(), false);
    fields.show();
    p4v::test::click(fields.keypad()->key(QStringLiteral("5")));
    EXPECT_EQ(controller->text(), QStringLiteral("3.00"));
    EXPECT_FALSE(fields.field()->lineEdit()->isEnabled());
    EXPECT_EQ(changes, 0);
}

TEST(ChoiceControls, GridRowsSelectionAndTaps)
{
    QStringList picked;
    // Each choice is a key, a label and an optional icon. The key is what the callback receives
    // and what marks the selected card.
    const QList<P4VCheckoutChoice> choices{{QStringLiteral("percent"), QStringLiteral("Pourcentage"), std::nullopt},
                                           {QStringLiteral("amount"), QStringLiteral("Montant"), std::nullopt},
                                           {QStringLiteral("card"), QStringLiteral("Carte"), p4vOutlineIcon(0xE014)}};
    CheckoutChoices grid(choices, 2, QStringLiteral("amount"), [&picked](const QString &key) { picked << key; });
    grid.resize(400, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    ASSERT_EQ(grid.cards().size(), 3);
    EXPECT_FALSE(grid.cards()[0]->isSelected());
    EXPECT_TRUE(grid.cards()[1]->isSelected());
    // Two to a row, 10 apart; the last row's card takes the row alone.
    EXPECT_EQ(grid.cards()[0]->y(), grid.cards()[1]->y());
    // Three cards in two columns leave the third alone on a second row, hence lower and wider than
    // the first.
    EXPECT_GT(grid.cards()[2]->y(), grid.cards()[0]->y());
    EXPECT_GT(grid.cards()[2]->width(), grid.cards()[0]->width());
    // A card without an icon is exactly its minimum height; with one, at least that.
    EXPECT_EQ(grid.cards()[0]->height(), int(std::lround(p4vScaled(74))));
    EXPECT_GE(grid.cards()[2]->height(), int(std::lround(p4vScaled(74))));
    p4v::test::click(grid.cards()[0]);
    EXPECT_EQ(picked, QStringList{"percent"});

    // Without a callback nothing reacts.
    CheckoutChoices still(choices, 2, QStringLiteral("amount"));
    // Neither this grid nor the single card below has a callback, so the one entry counted at the
    // end is still the tap on the first grid.
    still.show();
    p4v::test::click(still.cards()[0]);
    ModalSelectCard::Options alone;
    alone.label = QStringLiteral("Espèces");
    ModalSelectCard card(alone);
    card.show();
    p4v::test::click(&card);
    EXPECT_EQ(picked.size(), 1);
}

TEST(ChoiceControls, FooterButton)
{
    int taps = 0;
    QWidget dialog;
    // The layout belongs to the dialog, and adding the footer hands it to the dialog too, so
    // nothing is deleted by hand.
    auto *layout = new QVBoxLayout(&dialog);
    SolidSiteBtn *footer = orderModalPrimaryFooter(QStringLiteral("Ajouter la remise"), [&taps] { ++taps; });
    layout->addWidget(footer);
    dialog.resize(500, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The button fills the row between the left and right margins, with one pixel of tolerance:
    // margins of 9 would ask for at least 481.
    EXPECT_GE(footer->width(), 500 - 2 * layout->contentsMargins().left() - 1);
    EXPECT_EQ(footer->options().background, QColor::fromRgba(0xFF06070B));
    EXPECT_EQ(footer->options().textColor, QColor(Qt::white));
    p4v::test::click(footer);
    EXPECT_EQ(taps, 1);
    // A label set after creation must show in options() too, not only on the button.
    footer->setLabel(QStringLiteral("Ajout..."));
    EXPECT_EQ(footer->options().label, QStringLiteral("Ajout..."));
}
