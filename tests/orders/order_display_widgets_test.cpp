/*
 * Checks the small display widgets of an order (status badge, trend badge and banner) and then the
 * hooks through which the shell gets order references and a status badge. The badge tests put
 * their widgets in a desktop-sized window, since size and compactness depend on it. The theme
 * controller and the shell's registry are shared by the whole process, so the tests that change
 * them put the light theme back or clear the registry before they end.
 */
#include <memory>

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "core/theme.h"
#include "orders/order_display_widgets.h"
#include "orders/orders_registration.h"
#include "orders/orders_test_support.h"
#include "shell/home_shell.h"

using p4v::test::orderFrom;

namespace {

// A desktop-sized window, so the badges do not take their phone sizes.
struct Window {
    Window()
    {
        root.resize(1000, 800);
        layout = new QVBoxLayout(&root);
    }
    // The layout gives the widget to root, which deletes it, so callers pass a new object and keep
    // a plain pointer. Left alignment lets a badge keep its own width instead of stretching across
    // the window.
    template <typename W>
    W *add(W *widget)
    {
        layout->addWidget(widget, 0, Qt::AlignLeft);
        return widget;
    }
    void show()
    {
        root.show();
        // A failed ASSERT leaves only this helper; the calling test records the failure and goes
        // on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    }
    QWidget root;
    QVBoxLayout *layout;
};

} // namespace

TEST(OrderStatusBadge, LabelColourSizeAndWidth)
{
    Window window;
    // Code 12 shows the general label "en cours", in ink at 60 % opacity (alpha 0x99 is 153 of
    // 255).
    auto *unknown = window.add(new OrderStatusBadge(12, QStringLiteral("caisse"), true));
    auto *missed = window.add(new OrderStatusBadge(9, QStringLiteral("deliveroo"), true));
    auto *open = window.add(new OrderStatusBadge(0, QStringLiteral("caisse")));
    // Limited to a width of 60 before scaling, with a font one step smaller: 14 - 1 = 13.
    auto *smaller = window.add(new OrderStatusBadge(2, QStringLiteral("caisse"), false, 60.0, -1));
    window.show();

    EXPECT_EQ(unknown->text(), QStringLiteral("en cours"));
    EXPECT_EQ(unknown->color(), QColor::fromRgba(0x9906070B));
    EXPECT_EQ(missed->text(), QStringLiteral("manquée / rejetée"));
    EXPECT_EQ(missed->color(), QColor::fromRgba(0xFFFF4242));
    EXPECT_TRUE(missed->isSingleLine());
    EXPECT_TRUE(missed->isCompact()); // desktop controls
    EXPECT_EQ(missed->fontSize(), 14);
    EXPECT_EQ(smaller->fontSize(), 13);

    // Status 0 follows the theme's secondary text colour.
    p4vThemeController().setBrightness(P4VBrightness::light);
    // The same badge is read under both themes, so its colour must be looked up again and not kept
    // from its creation.
    EXPECT_EQ(open->color(), p4vTheme().onSurfaceVariant);
    p4vThemeController().setBrightness(P4VBrightness::dark);
    EXPECT_EQ(open->color(), p4vTheme().onSurfaceVariant);
    p4vThemeController().setBrightness(P4VBrightness::light);

    // A maximum width cuts the label with an ellipsis.
    EXPECT_LE(smaller->sizeHint().width(), int(std::ceil(p4vScaled(60))));
    // The shown text depends on the width the badge really has, so it gets its hinted size first.
    smaller->resize(smaller->sizeHint());
    EXPECT_TRUE(smaller->shownText().endsWith(QChar(0x2026))) << smaller->shownText().toStdString();
    EXPECT_EQ(unknown->shownText(), QStringLiteral("en cours"));
}

TEST(OrderStatusBadge, ComparisonTrendBadge)
{
    Window window;
    // The badges have the window as parent but are owned here. They are declared after it, so they
    // are destroyed first and leave its child list before it goes.
    std::unique_ptr<ComparisonBadge> down(ComparisonBadge::trend(&window.root, QStringLiteral(" ↓8% "), Qt::red));
    std::unique_ptr<ComparisonBadge> up(ComparisonBadge::trend(&window.root, QStringLiteral("↑12%"), Qt::green));
    std::unique_ptr<ComparisonBadge> flat(ComparisonBadge::trend(&window.root, QStringLiteral("3%"), Qt::gray));
    // The arrow at the start is taken out of the text and becomes the icon: " ↓8% " gives "8%"
    // with an icon, while "3%" has no arrow and gets none.
    ASSERT_TRUE(down->icon().has_value());
    EXPECT_EQ(down->icon()->codePoint, 0xE003U);
    EXPECT_EQ(down->text(), QStringLiteral("8%"));
    EXPECT_EQ(up->icon()->codePoint, 0xE005U);
    EXPECT_FALSE(flat->icon().has_value());
    EXPECT_EQ(flat->text(), QStringLiteral("3%"));
    EXPECT_TRUE(flat->isCompact());
    EXPECT_EQ(flat->fontSize(), 11);
    EXPECT_FALSE(flat->isSingleLine());
    // The icon widens the pill by its size.
    EXPECT_GT(down->sizeHint().width(), flat->sizeHint().width());
}

TEST(OrderScreenBanner, UnpaidTextIsWhiteAndHeavier)
{
    OrderScreenBanner unpaid(QStringLiteral("COMMANDE NON PAYÉE"), p4vDangerRed());
    // The tags must appear as typed: a QLabel left on its default format would turn them into bold
    // text.
    OrderScreenBanner other(QStringLiteral("<b>À emporter</b>"), p4vWarningOrange());
    EXPECT_EQ(unpaid.label()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(unpaid.label()->font().weight(), QFont::Weight(500));
    EXPECT_EQ(other.label()->palette().color(QPalette::WindowText), p4vInk());
    EXPECT_EQ(other.label()->font().weight(), QFont::Weight(400));
    EXPECT_EQ(other.label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(other.label()->alignment(), Qt::AlignCenter);
}

TEST(OrdersRegistration, FillsTheShellsOrderHooks)
{
    // Hooks left by an earlier test would hide a registration that fills nothing.
    HomeShell::clearRegistry();
    p4vRegisterOrdersPages();
    const P4VShellFrameHooks &hooks = HomeShell::frameHooks();
    ASSERT_TRUE(hooks.orderDisplayReference && hooks.orderPageReference && hooks.orderStatusBadge);
    // The hash is dropped and the number padded to three digits: "#7" becomes "007" after "BORNE".
    const Order kiosk = orderFrom(R"({"type": "quivane", "reference_display": "#7", "status_code": 9})");
    EXPECT_EQ(hooks.orderDisplayReference(kiosk), QStringLiteral("BORNE 007"));
    const Order uber = orderFrom(R"({"type": "uber", "reference_display": "## 4F2A"})");
    EXPECT_EQ(hooks.orderPageReference(uber), QStringLiteral("4F2A"));
    // With no display reference, the plain reference is used, also without its hash.
    const Order counter = orderFrom(R"({"reference": "#C12"})");
    EXPECT_EQ(hooks.orderPageReference(counter), QStringLiteral("C12"));
    // The hook returns a bare QWidget without a parent here, so the test takes ownership and casts
    // it to see the real type.
    std::unique_ptr<QWidget> badge(hooks.orderStatusBadge(kiosk, -1));
    auto *status = qobject_cast<OrderStatusBadge *>(badge.get());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("manquée / rejetée"));
    HomeShell::clearRegistry();
}
