/*
 * Drives the dialog routes and the controls used in them with simulated clicks and keys. A test
 * pushes a route over a window, waits for it to open where geometry or timing matters, then acts
 * and reads the answer from the finished signal, whose argument is an invalid QVariant when the
 * dialog was dismissed. A closed route fades out and then deletes itself, which is why most tests
 * hold it in a QPointer. The later tests cover the picker, the pagination, the header action and
 * the spinner, which follow the same rule: the control reports, and its parent decides.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAbstractAnimation>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/pagination.h"
#include "core/site_dialog.h"
#include "core/spinner_phase.h"
#include "support/coro.h"
#include "support/widget_helpers.h"

namespace {

using p4v::test::click;
using p4v::test::waitFor;

class KitDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        // Large enough for site dialogs to take their centred form; the phone test uses its own
        // smaller window.
        window.resize(1100, 800);
        window.show();
        // A fatal failure in SetUp skips the test body, so no test clicks on a window that is not
        // on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A plain label of known minimum size. It does not handle mouse presses, so they travel up to
    // the route.
    QWidget *content(const QString &text = QStringLiteral("Contenu"))
    {
        auto *box = new QLabel(text);
        box->setMinimumSize(200, 100);
        return box;
    }

    // A press and release on the backdrop, away from the centred content.
    static void tapBackdrop(P4VDialogRoute *route)
    {
        // The corner lies on the backdrop because the content is centred and far smaller than the
        // window.
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    }

    QWidget window;
};

TEST_F(KitDialogs, BackdropDismissesWithoutValue)
{
    P4VDialogRoute *route = p4vPushBlurDialog(&window, [this] { return content(); });
    ASSERT_NE(route, nullptr);
    // The spy must exist before the tap: the signal is emitted during the click and would be
    // missed afterwards.
    QSignalSpy finished(route, &P4VDialogRoute::finished);
    tapBackdrop(route);
    ASSERT_EQ(finished.count(), 1);
    // The signal's argument is itself a QVariant, and an invalid one means closed without an
    // answer.
    EXPECT_FALSE(finished.at(0).at(0).value<QVariant>().isValid());
}

TEST_F(KitDialogs, ATapOnAnInertButtonOfTheContentIsNoBackdropTap)
{
    // Filled in by the builder, so it is read only after the route has been pushed.
    SolidSiteBtn *inert = nullptr;
    QPointer<P4VDialogRoute> route = p4vPushBlurDialog(&window, [&] {
        auto *box = content();
        auto *column = new QVBoxLayout(box);
        inert = new SolidSiteBtn(SolidSiteBtn::Options{QStringLiteral("...")}, box);
        column->addWidget(inert);
        return box;
    });
    // Waits for the final layout, as the clicks below rely on the positions of the content.
    ASSERT_TRUE(waitFor([&] { return route->isOpened(); }));
    QSignalSpy finished(route.data(), &P4VDialogRoute::finished);
    click(inert);
    // Close to the content's own corner, outside the button: the press reaches the route as well
    // and must be judged by where it fell.
    QTest::mouseClick(route->content(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(finished.count(), 0) << "presses the content leaves unhandled reach the route";
    tapBackdrop(route);
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(KitDialogs, NotDismissibleSwallowsTaps)
{
    P4VBlurDialogOptions options;
    options.barrierDismissible = false;
    QPointer<P4VDialogRoute> route = p4vPushBlurDialog(&window, [this] { return content(); }, options);
    QSignalSpy finished(route.data(), &P4VDialogRoute::finished);
    // Waiting first shows that the taps are refused for good, and not just during the opening.
    ASSERT_TRUE(waitFor([&] { return route->isOpened(); }));
    tapBackdrop(route);
    QTest::keyClick(route, Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 0);
    // The option limits the user, not the code: pop() still closes the route and delivers its
    // value.
    EXPECT_TRUE(route->pop(QStringLiteral("ok")));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<QVariant>().toString(), QStringLiteral("ok"));
}

TEST_F(KitDialogs, DismissAfterOpeningIgnoresEarlyTaps)
{
    P4VBlurDialogOptions options;
    options.dismissAfterOpening = true;
    QPointer<P4VDialogRoute> route = p4vPushBlurDialog(&window, [this] { return content(); }, options);
    QSignalSpy finished(route.data(), &P4VDialogRoute::finished);
    // Nothing has run since the push, so the transition cannot have ended and the tap is dropped.
    tapBackdrop(route); // still opening
    EXPECT_EQ(finished.count(), 0);
    ASSERT_TRUE(waitFor([&] { return route->isOpened(); }));
    tapBackdrop(route);
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(KitDialogs, BackdropOfCoveredRouteDoesNothing)
{
    QPointer<P4VDialogRoute> lower = p4vPushBlurDialog(&window, [this] { return content(); });
    QPointer<P4VDialogRoute> upper = p4vPushDialog(&window, [this] { return content("Au-dessus"); });
    EXPECT_FALSE(lower->isTopmost());
    EXPECT_TRUE(upper->isTopmost());
    // Called directly, since a real click would land on the upper route. A covered route must
    // ignore it, or it would close beneath the dialog in use.
    lower->dismissFromBarrier();
    EXPECT_FALSE(lower->isFinished());
    upper->dismissFromBarrier();
    // The lower route is on top as soon as the upper one is dismissed, without waiting for its
    // fade.
    EXPECT_TRUE(lower->isTopmost());
    QSignalSpy finished(lower.data(), &P4VDialogRoute::finished);
    lower->dismissFromBarrier();
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(KitDialogs, PopGuardKeepsRoute)
{
    QPointer<P4VDialogRoute> route = p4vPushBlurDialog(&window, [this] { return content(); });
    bool allow = false;
    // The guard is asked at each attempt. It captures the flag by reference, so changing the flag
    // is enough to let the next tap through.
    route->setPopGuard([&] { return allow; });
    tapBackdrop(route);
    EXPECT_FALSE(route->isFinished());
    allow = true;
    tapBackdrop(route);
    EXPECT_TRUE(route->isFinished());
}

TEST_F(KitDialogs, AwaitedDialogCompletesWithButtonValue)
{
    // Queued before the dialog is shown, because runTask below returns only once the dialog has
    // answered. The timer fires when events are processed, and by then the route exists.
    QTimer::singleShot(0, &window, [this] {
        P4VDialogRoute *route = P4VDialogRoute::routesOf(&window).value(0);
        ASSERT_NE(route, nullptr);
        auto *button = route->content()->findChild<SolidSiteBtn *>();
        ASSERT_NE(button, nullptr);
        click(button);
    });
    const std::optional<int> result = p4v::test::runTask(p4vShowBlurDialog<int>(&window, [] {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        SolidSiteBtn::Options o;
        o.label = QStringLiteral("Valider");
        auto *button = new SolidSiteBtn(o);
        // Set after construction because the action needs the button itself: P4VDialogRoute::of()
        // finds the enclosing route from any widget inside it. The 42 travels through pop() and
        // comes out as the task's int.
        button->setOnTapAction([button] { P4VDialogRoute::of(button)->pop(42); });
        column->addWidget(button);
        WhiteSiteDialog::Options d;
        d.title = QStringLiteral("Question");
        d.child = body;
        return new WhiteSiteDialog(d);
    }));
    // An empty result would mean that the dialog was dismissed instead of answered.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 42);
}

TEST_F(KitDialogs, SiteDialogCloseCircleRespectsClosable)
{
    for (bool closable : {false, true}) {
        QPointer<P4VDialogRoute> route = p4vPushBlurDialog(&window, [closable] {
            WhiteSiteDialog::Options d;
            d.title = QStringLiteral("Titre");
            d.child = new QLabel(QStringLiteral("Corps"));
            d.closable = closable;
            return new WhiteSiteDialog(d);
        });
        auto *dialog = qobject_cast<WhiteSiteDialog *>(route->content());
        ASSERT_NE(dialog, nullptr);
        // On this wide window the form is chosen as centred without being asked for.
        EXPECT_EQ(dialog->form(), WhiteSiteDialog::Form::centered);
        click(dialog->closeButton());
        // The same click closes the route in the second round and does nothing in the first.
        EXPECT_EQ(route->isFinished(), closable);
        // The refused route is closed by hand, so the next round starts with no other dialog above
        // the window.
        if (!closable)
            route->pop();
    }
}

TEST_F(KitDialogs, FullscreenStepDisablesFermerWhenNotClosable)
{
    QPointer<P4VDialogRoute> route = p4vPushBlurDialog(&window, [] {
        WhiteSiteDialog::Options d;
        d.title = QStringLiteral("Étape");
        d.child = new QLabel(QStringLiteral("Corps"));
        d.fullscreen = true;
        d.closable = false;
        return new WhiteSiteDialog(d);
    });
    auto *dialog = qobject_cast<WhiteSiteDialog *>(route->content());
    EXPECT_EQ(dialog->form(), WhiteSiteDialog::Form::fullscreen);
    EXPECT_EQ(dialog->closeButton()->toolTip(), QStringLiteral("Fermer"));
    // In fullscreen form the button stays in place but is disabled, so the user sees that this
    // step cannot be left.
    EXPECT_FALSE(dialog->closeButton()->isEnabled());
    // No backdrop remains around the content that could be tapped.
    EXPECT_EQ(route->contentGeometry(), route->rect());
    route->pop();
}

TEST_F(KitDialogs, SheetFormOnPhoneSizedWindow)
{
    // A separate window, because the form depends on the size of the window under the dialog.
    QWidget phone;
    phone.resize(420, 780);
    phone.show();
    QPointer<P4VDialogRoute> route = p4vPushBlurDialog(&phone, [] {
        WhiteSiteDialog::Options d;
        d.title = QStringLiteral("Titre");
        d.child = new QLabel(QStringLiteral("Corps"));
        return new WhiteSiteDialog(d);
    });
    auto *dialog = qobject_cast<WhiteSiteDialog *>(route->content());
    EXPECT_EQ(dialog->form(), WhiteSiteDialog::Form::sheet);
    // The sheet's place is read once the opening is over, when it no longer moves.
    ASSERT_TRUE(waitFor([&] { return route->isOpened(); }));
    // The sheet touches the bottom edge and spans the full width.
    EXPECT_EQ(dialog->geometry().bottom(), route->rect().bottom());
    EXPECT_EQ(dialog->width(), phone.width());
    route->pop();

    QPointer<P4VDialogRoute> centred = p4vPushBlurDialog(&phone, [] {
        WhiteSiteDialog::Options d;
        d.title = QStringLiteral("Titre");
        d.child = new QLabel(QStringLiteral("Corps"));
        // Overrides the choice made from the window size: the same narrow window now gives a
        // centred dialog.
        d.asBottomSheet = false;
        return new WhiteSiteDialog(d);
    });
    EXPECT_EQ(qobject_cast<WhiteSiteDialog *>(centred->content())->form(), WhiteSiteDialog::Form::centered);
    centred->pop();
}

TEST_F(KitDialogs, ClosingFadesOutThenGoes)
{
    QPointer<P4VDialogRoute> route = p4vPushBlurDialog(&window, [this] { return content(); });
    ASSERT_TRUE(waitFor([&] { return route->isOpened(); }));
    // Held apart from the route, since the two do not disappear from view at the same moment.
    QPointer<QWidget> shown = route->content();
    QSignalSpy finished(route.data(), &P4VDialogRoute::finished);
    ASSERT_TRUE(route->pop(7));
    // The answer is given at once and the controls leave at once ...
    ASSERT_EQ(finished.count(), 1);
    // The route leaves the list at once although the object still lives, so code that looks for
    // open dialogs does not find one that is closing.
    EXPECT_TRUE(P4VDialogRoute::routesOf(&window).isEmpty());
    EXPECT_FALSE(shown->isVisible());
    // ... while the picture fades out over the transition, taking no taps.
    ASSERT_FALSE(route.isNull());
    EXPECT_TRUE(route->isClosing());
    EXPECT_TRUE(route->isVisible());
    // Clicks pass through the fading picture to what lies beneath.
    EXPECT_TRUE(route->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Progress runs back down from 1. On a slow machine the fade may be over between two checks,
    // so a vanished route also ends the wait, and the checks on the halfway state run only if it
    // is still there.
    ASSERT_TRUE(waitFor([&] { return route.isNull() || route->transitionProgress() < 0.9; }, 1000));
    if (route) {
        EXPECT_GT(route->fadeValue(), 0.0);
        EXPECT_LT(route->fadeValue(), 1.0);
        route->dismissFromBarrier();
        // A second answer is refused, and the count at the end shows that finished was not emitted
        // again.
        EXPECT_FALSE(route->pop(8));
    }
    EXPECT_TRUE(waitFor([&] { return route.isNull(); }, 1000));
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(KitDialogs, TabStaysInsideTheOpenDialog)
{
    auto *behind = new QLineEdit(&window);
    behind->setObjectName(QStringLiteral("behind"));
    // A child added to a window already on screen stays hidden until it is shown, and a hidden
    // field cannot hold the focus.
    behind->show();
    // Keyboard focus is given only within the active window.
    QApplication::setActiveWindow(&window);
    behind->setFocus();
    ASSERT_EQ(window.focusWidget(), behind);

    QPointer<P4VDialogRoute> route = p4vPushBlurDialog(&window, [] {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        for (const char *name : {"a", "b"}) {
            auto *edit = new QLineEdit;
            edit->setObjectName(QString::fromLatin1(name));
            column->addWidget(edit);
        }
        // A label takes no focus, so it must not appear as a stop in the Tab order.
        column->addWidget(new QLabel(QStringLiteral("Texte")));
        return box;
    });
    ASSERT_TRUE(waitFor([&] { return route->isOpened(); }));
    EXPECT_EQ(window.focusWidget(), route.data()); // on the route itself: no control triggered by accident
    // Sends the key to whichever widget has the focus now, as a real keyboard would, and returns
    // the name of the one that has it afterwards.
    auto press = [&](bool back) {
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        return window.focusWidget() ? window.focusWidget()->objectName() : QString();
    };
    QStringList forward;
    // Five presses over two fields go round the end twice. Had the focus escaped, the name
    // "behind" would be in the list.
    for (int i = 0; i < 5; ++i)
        forward << press(false);
    EXPECT_EQ(forward, (QStringList{"a", "b", "a", "b", "a"}));
    // Going back from a wraps to b, so the loop is closed in both directions.
    EXPECT_EQ(press(true), QStringLiteral("b"));
    EXPECT_EQ(press(true), QStringLiteral("a"));
    EXPECT_EQ(press(true), QStringLiteral("b"));

    route->pop();
    EXPECT_EQ(window.focusWidget(), behind); // focus goes back where it was
}

TEST_F(KitDialogs, EscapeClosesThroughTheCloseButtonWhenATapOutsideCannot)
{
    QApplication::setActiveWindow(&window);
    // The second round shows that Escape follows the close button: when the dialog is not
    // closable, the key does nothing either.
    for (const bool closable : {true, false}) {
        P4VBlurDialogOptions options;
        options.barrierDismissible = false; // as the shell's "Période" dialog
        QPointer<P4VDialogRoute> route = p4vPushBlurDialog(&window, [closable] {
            WhiteSiteDialog::Options d;
            d.title = QStringLiteral("Période");
            d.child = new QLabel(QStringLiteral("Corps"));
            d.closable = closable;
            return new WhiteSiteDialog(d);
        }, options);
        QSignalSpy finished(route.data(), &P4VDialogRoute::finished);
        tapBackdrop(route);
        EXPECT_EQ(finished.count(), 0);
        QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
        // Fatal, since the first entry of the spy is read next and exists only if the signal came.
        ASSERT_EQ(finished.count(), closable ? 1 : 0) << closable;
        if (closable)
            EXPECT_FALSE(finished.at(0).at(0).value<QVariant>().isValid());
        else
            route->pop();
    }
}

TEST_F(KitDialogs, EnterTriggersTheMainActionExceptFromMultiLineAndSelfSubmittingFields)
{
    QApplication::setActiveWindow(&window);
    QStringList pressed;
    // Captured by reference, so the dialog built later from the same builder gets a disabled main
    // button.
    bool validEnabled = true;
    const P4VDialogBuilder builder = [&pressed, &validEnabled] {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        auto *name = new QLineEdit;
        name->setObjectName(QStringLiteral("name"));
        column->addWidget(name);
        auto *note = new QPlainTextEdit;
        note->setObjectName(QStringLiteral("note"));
        column->addWidget(note);
        WhiteField::Options search;
        search.label = QStringLiteral("Recherche");
        // A field with its own submit action keeps Enter for itself. If the key also reached the
        // dialog, "valid" would be added to the list.
        search.onSubmitted = [&pressed](const QString &) { pressed << QStringLiteral("search"); };
        auto *searchField = new WhiteField(search);
        // The name goes on the inner line edit, because that is the widget that takes the focus
        // and the keys.
        searchField->lineEdit()->setObjectName(QStringLiteral("search"));
        column->addWidget(searchField);
        // The last row of buttons becomes the footer; its filled button is the main action.
        auto *row = new QHBoxLayout;
        auto *cancel = new OutlineSiteBtn(QStringLiteral("Annuler"), p4vInk(), [&pressed] { pressed << QStringLiteral("cancel"); });
        cancel->setObjectName(QStringLiteral("cancel"));
        row->addWidget(cancel);
        SolidSiteBtn::Options valid;
        valid.label = QStringLiteral("Valider");
        valid.onTap = [&pressed] { pressed << QStringLiteral("valid"); };
        auto *validButton = new SolidSiteBtn(valid);
        validButton->setEnabled(validEnabled);
        row->addWidget(validButton);
        column->addLayout(row);
        WhiteSiteDialog::Options d;
        d.title = QStringLiteral("Fiche");
        d.child = body;
        return new WhiteSiteDialog(d);
    };
    QPointer<P4VDialogRoute> route = p4vPushBlurDialog(&window, builder);
    ASSERT_TRUE(route);
    // Presses Enter in the named control, or on the route when the name is empty, and returns the
    // actions this one key caused. The list is cleared after the focus has moved, so that nothing
    // earlier is counted.
    auto enterIn = [&](const QString &name) {
        QWidget *target = route.data();
        if (!name.isEmpty()) {
            target = route->content()->findChild<QWidget *>(name);
            target->setFocus();
        }
        pressed.clear();
        QTest::keyClick(target, Qt::Key_Return);
        return pressed;
    };
    EXPECT_EQ(enterIn(QString()), QStringList{"valid"}); // the dialog itself has the focus at first
    EXPECT_EQ(enterIn(QStringLiteral("name")), QStringList{"valid"});
    EXPECT_EQ(enterIn(QStringLiteral("cancel")), QStringList{"cancel"}); // a focused button is pressed
    EXPECT_TRUE(enterIn(QStringLiteral("note")).isEmpty());
    // The key was used by the text box, which gained one line break, so it did not trigger the
    // main action.
    EXPECT_EQ(route->content()->findChild<QPlainTextEdit *>()->toPlainText(), QStringLiteral("\n"));
    EXPECT_EQ(enterIn(QStringLiteral("search")), QStringList{"search"});
    route->pop();

    // A main action that cannot be used now is not pressed by Enter either.
    validEnabled = false;
    // The builder creates new widgets at each call, so it can serve a second dialog.
    route = p4vPushBlurDialog(&window, builder);
    EXPECT_TRUE(enterIn(QStringLiteral("name")).isEmpty());
    route->pop();
}

TEST_F(KitDialogs, AutofocusedFieldKeepsFocusWhenTheDialogOpens)
{
    QApplication::setActiveWindow(&window);
    QPointer<P4VDialogRoute> route = p4vPushBlurDialog(&window, [] {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        // A plain field placed first, to show that the focus goes to the one that asked for it and
        // not simply to the first in order.
        column->addWidget(new QLineEdit);
        WhiteField::Options o;
        o.label = QStringLiteral("Code");
        o.autofocus = true;
        column->addWidget(new WhiteField(o));
        return box;
    });
    auto *field = route->content()->findChild<WhiteField *>();
    ASSERT_NE(field, nullptr);
    // Checked without waiting: opening must not move the focus to the route, as it does when no
    // field asks for it.
    EXPECT_EQ(window.focusWidget(), field->lineEdit());
    route->pop();
}

TEST_F(KitDialogs, WhiteFieldLosesFocusOnATapOutside)
{
    QApplication::setActiveWindow(&window);
    auto *column = new QVBoxLayout(&window);
    WhiteField::Options o;
    o.label = QStringLiteral("Nom");
    auto *field = new WhiteField(o);
    auto *suffix = new QToolButton;
    WhiteField::Options withSuffix;
    withSuffix.suffix = suffix;
    auto *second = new WhiteField(withSuffix);
    auto *elsewhere = new QLabel(QStringLiteral("Ailleurs"));
    column->addWidget(field);
    column->addWidget(second);
    column->addWidget(elsewhere);
    // Clicks aim at the middle of a widget, so the layout must have given the label a size first.
    ASSERT_TRUE(waitFor([&] { return elsewhere->isVisible() && elsewhere->height() > 0; }));

    field->lineEdit()->setFocus();
    ASSERT_TRUE(field->lineEdit()->hasFocus());
    QTest::mousePress(field->lineEdit(), Qt::LeftButton); // inside: kept
    QTest::mouseRelease(field->lineEdit(), Qt::LeftButton);
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    QTest::mouseClick(field->label(), Qt::LeftButton); // its own label is outside the field
    // A window can remember a focus widget that no longer has the keyboard, so both "none" and
    // "one without focus" are accepted.
    EXPECT_EQ(window.focusWidget() && window.focusWidget()->hasFocus() ? window.focusWidget() : nullptr, nullptr);

    second->lineEdit()->setFocus();
    QTest::mouseClick(suffix, Qt::LeftButton); // the suffix sits inside the field
    // Whether a click gives a tool button the focus depends on its focus policy; either way the
    // focus must stay inside the field.
    EXPECT_TRUE(second->lineEdit()->hasFocus() || suffix->hasFocus());
    second->lineEdit()->setFocus();
    // A label does not take the focus when clicked, so the field has to give it up by itself.
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    EXPECT_FALSE(second->lineEdit()->hasFocus());
    // A tap on another field moves the focus there.
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    EXPECT_TRUE(field->lineEdit()->hasFocus());
}

TEST_F(KitDialogs, AlertBannerIsALiveRegion)
{
    // Created without a parent and then placed in the visible window, where it remains hidden.
    // This is why nothing has been announced before show().
    auto *banner = new ModalAlertBanner(QStringLiteral("Impossible de joindre l'imprimante."), false);
    banner->setParent(&window);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(banner);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Impossible de joindre l'imprimante."));
    EXPECT_EQ(banner->announcements(), 0);
    banner->show();
    EXPECT_EQ(banner->announcements(), 1); // read when it appears
    banner->setText(QStringLiteral("Code invalide."));
    EXPECT_EQ(banner->announcements(), 2); // and at every new message
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Code invalide."));
    // The same text again is not announced, which keeps a screen reader from repeating a message
    // that is simply set twice.
    banner->setText(QStringLiteral("Code invalide."));
    EXPECT_EQ(banner->announcements(), 2);
    // The accessibility interface is managed by Qt, so the banner alone is deleted.
    delete banner;
}

// ---- picker and dropdown --------------------------------------------------------------------

QList<QWidget *> pickerRows(P4VDialogRoute *route)
{
    // Picker rows are recognised by what a user meets: they take the focus, have a spoken name and
    // show the hand cursor. Other widgets in the content lack at least one of these. The order is
    // that of the children, so rows[0] is the first item.
    QList<QWidget *> rows;
    for (QWidget *w : route->content()->findChildren<QWidget *>())
        if (w->focusPolicy() == Qt::StrongFocus && !w->accessibleName().isEmpty() && w->cursor().shape() == Qt::PointingHandCursor)
            rows.append(w);
    return rows;
}

TEST_F(KitDialogs, PickerEmptyListShowsNothing)
{
    // With nothing to choose from, no route is created and the caller gets null; the awaited form
    // ends at once without a value.
    EXPECT_EQ(p4vPushModalSelectPicker(&window, 1, {}), nullptr);
    const std::optional<int> none = p4v::test::runTask(p4vOpenModalSelectPicker<int>(&window, 1, {}));
    EXPECT_FALSE(none.has_value());
    EXPECT_TRUE(P4VDialogRoute::routesOf(&window).isEmpty());
}

TEST_F(KitDialogs, DropdownPicksAndDismissChangesNothing)
{
    std::vector<QVariant> changes;
    // The value "zz" matches no item and the second item has no label, so both fallbacks are
    // tested by one field.
    ModalDropdownField field(QStringLiteral("zz"),
                             {{QStringLiteral("a"), QStringLiteral("Alpha")}, {QStringLiteral("b"), QString()}},
                             [&](const QVariant &v) { changes.push_back(v); }, 30, 8, Qt::white, &window);
    field.show();
    EXPECT_EQ(field.shownLabel(), QStringLiteral("Alpha")); // unmatched value: the first item
    // 36 × 1.15 = 41.4, cut to 41, with one pixel allowed for rounding.
    EXPECT_GE(field.height(), int(36 * 1.15) - 1);

    P4VDialogRoute *route = field.open();
    ASSERT_NE(route, nullptr);
    QList<QWidget *> rows = pickerRows(route);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1]->accessibleName(), QStringLiteral("b")); // label from the value's text
    click(rows[1]);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].toString(), QStringLiteral("b"));

    // The field can be opened again after a choice. Dismissing this second picker must not call
    // back, not even with an empty value.
    P4VDialogRoute *again = field.open();
    again->dismissFromBarrier();
    EXPECT_EQ(changes.size(), 1u);

    // Without a callback a choice would lead nowhere, so the field refuses to open.
    ModalDropdownField inert(1, {{1, QStringLiteral("Un")}}, {}, 36, 8, Qt::white, &window);
    EXPECT_EQ(inert.open(), nullptr);
}

TEST_F(KitDialogs, PickerMarksEveryRowWithCurrentValue)
{
    // Two items share the value 2; they differ only by label and parent.
    P4VDialogRoute *route = p4vPushModalSelectPicker(
        &window, 2, {p4vSelectItem(1, "Un"), p4vSelectItem(2, "Deux"), p4vSelectItem(2, "Deux bis", "Parent")});
    ASSERT_NE(route, nullptr);
    QSignalSpy finished(route, &P4VDialogRoute::finished);
    const QList<QWidget *> rows = pickerRows(route);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2]->accessibleName(), QStringLiteral("Parent › Deux bis"));
    ASSERT_TRUE(waitFor([&] { return route->isOpened(); }));
    // 48 × 1.15 = 55.2, rounded to 55.
    EXPECT_EQ(rows[0]->height(), int(std::lround(48 * 1.15))); // dense one-line rows
    // The limits are 330 × 310 logical pixels: 379.5 and 356.5 after scaling, cut and with one
    // pixel added for rounding.
    EXPECT_LE(route->content()->width(), int(330 * 1.15) + 1);
    EXPECT_LE(route->content()->height(), int(310 * 1.15) + 1);
    click(rows[2]);
    ASSERT_EQ(finished.count(), 1);
    // Choosing a row that holds the current value still closes the picker with that value, which
    // differs from a dismissal.
    EXPECT_EQ(finished.at(0).at(0).value<QVariant>().toInt(), 2);
}

// ---- buttons and pagination -----------------------------------------------------------------

TEST_F(KitDialogs, PaginationClicks)
{
    std::vector<int> selected;
    // Page 5 of 10 shows the ends and the direct neighbours, so the current page is button 2 and
    // the last page is button 4.
    NumberedPagination pagination(5, 10, [&](int page) { selected.push_back(page); }, &window);
    pagination.resize(600, pagination.heightForWidth(600));
    pagination.show();
    const auto buttons = pagination.pageButtons();
    ASSERT_EQ(buttons.size(), 5u); // 1, 4, 5, 6, 10
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Page 1"));
    EXPECT_TRUE(buttons[2]->isChecked());
    // The two gaps are painted text of their own width, with no widget a screen reader would read.
    ASSERT_EQ(pagination.gapRects().size(), 2u);
    for (const QRect &gap : pagination.gapRects()) {
        EXPECT_LT(gap.width(), buttons[0]->width());
        // No child widget lies at the centre of a gap, so a click there reaches the pagination
        // itself.
        EXPECT_EQ(pagination.childAt(gap.center()), nullptr);
    }
    // From the edge of one button to the next: the gap's text plus a spacing on each side, with 6
    // × 1.15 = 6.9 rounded to 7, so 14 in all.
    EXPECT_EQ(buttons[1]->x() - (buttons[0]->geometry().right() + 1),
              pagination.gapRects()[0].width() + 2 * int(std::lround(6 * 1.15)));
    click(buttons[4]);
    click(buttons[2]); // the current page too
    EXPECT_EQ(selected, (std::vector<int>{10, 5}));
    // A checkable button would normally toggle when clicked; here the mark must stay on page 5
    // until the parent changes the page.
    EXPECT_TRUE(buttons[2]->isChecked());
    EXPECT_FALSE(buttons[4]->isChecked()); // the parent moves the page, not the button
    // A narrow width wraps into more rows.
    EXPECT_GT(pagination.heightForWidth(120), pagination.heightForWidth(600));
}

TEST_F(KitDialogs, CardHeaderActionTapRules)
{
    int taps = 0;
    CardHeaderAction::Options o;
    o.icon = p4vOutlineIcon(0xE056);
    o.label = QStringLiteral("Actualiser");
    o.onTap = [&] { ++taps; };
    CardHeaderAction action(o, &window);
    action.show();
    click(&action);
    EXPECT_EQ(taps, 1);
    // While busy the action ignores taps, so the count stays at 1 and the same request is not
    // started twice.
    action.setBusyState(true);
    click(&action);
    EXPECT_EQ(taps, 1);

    // With neither label nor action, the header item becomes a square icon in the muted colour of
    // the current theme.
    CardHeaderAction::Options inert;
    inert.icon = p4vOutlineIcon(0xE05F);
    CardHeaderAction muted(inert, &window);
    EXPECT_EQ(muted.effectiveColor(), p4vTheme().onSurfaceVariant);
    EXPECT_EQ(muted.sizeHint().width(), muted.sizeHint().height());
}

} // namespace

TEST(KitSpinner, TurnsOnlyWhileShownAndAskedTo)
{
    QWidget holder;
    auto *spinner = new QWidget(&holder);
    // Follows the visibility of the widget it is given, so the animation costs nothing while no
    // one can see it.
    auto *phase = new P4VSpinnerPhase(spinner, 1000);
    EXPECT_FALSE(phase->isRunning()); // not shown yet
    holder.show();
    EXPECT_TRUE(phase->isRunning());
    // The spinner itself is not told to hide, so the phase must react to the hiding that reaches
    // it through its parent.
    holder.hide(); // hidden through its parent
    EXPECT_FALSE(phase->isRunning());
    holder.show();
    // Two conditions are needed, being shown and being asked to turn; removing either one stops
    // the phase.
    phase->setTurning(false);
    EXPECT_FALSE(phase->isRunning());
    phase->setTurning(true);
    EXPECT_TRUE(phase->isRunning());
    spinner->hide();
    EXPECT_FALSE(phase->isRunning());

    // A busy button left on a hidden page keeps still.
    SolidSiteBtn::Options options;
    options.label = QStringLiteral("Valider");
    auto *button = new SolidSiteBtn(options, &holder);
    // Set while the button is still hidden, so the turning has to begin later, when it is shown.
    button->setBusyState(true);
    // Looks at the animations beneath the button, at any depth, so the check does not depend on
    // how the busy state is drawn.
    auto running = [button] {
        const QList<QAbstractAnimation *> all = button->findChildren<QAbstractAnimation *>();
        return std::any_of(all.begin(), all.end(),
                           [](const QAbstractAnimation *a) { return a->state() == QAbstractAnimation::Running; });
    };
    button->show();
    EXPECT_TRUE(running());
    holder.hide();
    EXPECT_FALSE(running());
    holder.show();
    // Visible again but no longer busy, so nothing may keep running.
    button->setBusyState(false);
    EXPECT_FALSE(running());
}
