// Frame rules: menu per permissions, layout choice, tap timing, period bounds, establishments,
// store sync schedule, register state, logo silhouette.
#include <set>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <QLabel>
#include <QPainter>

#include "shell/frame_rules.h"
#include "shell/restaurant_identity.h"
#include "support/widget_helpers.h"

namespace {

// Children follow their row, indented by two spaces, so one flat list can show the nesting;
// without them only the top rows are compared.
QStringList labels(const QList<P4VMenuRow> &rows, bool withChildren = true)
{
    QStringList out;
    for (const P4VMenuRow &row : rows) {
        out << row.entry.label;
        if (withChildren) {
            for (const P4VMenuEntry &child : row.children)
                out << QStringLiteral("  ") + child.label;
        }
    }
    return out;
}

// Any page outside the set is refused. The set is captured by value, so the inputs stay valid
// after the call returns.
P4VMenuInputs inputsAllowing(std::set<int> allowed, int page = 0)
{
    P4VMenuInputs inputs;
    inputs.canOpen = [allowed](int p) { return allowed.count(p) > 0; };
    inputs.page = page;
    return inputs;
}

// Returned by value, since the parsed document is a temporary gone at the end of the statement.
// Malformed text or a top-level value that is not an object throws, which fails the test.
boost::json::object parse(const char *text)
{
    return boost::json::parse(text).as_object();
}

} // namespace

TEST(FrameMenu, RowsPerPermissionSet)
{
    struct Case {
        const char *name;
        std::set<int> allowed;
        bool several;
        QStringList expected;
    };
    // "Assistance" needs no permission and closes every list. The order is the menu's own, not
    // that of the page numbers: "Hygiène", opened by 14, comes after "CRM" although a higher
    // number in the set opens that one.
    const Case cases[] = {
        {"nothing allowed: support only", {}, false, {"Assistance"}},
        {"dashboard and orders", {0, 1}, false, {"Accueil", "Commandes", "Assistance"}},
        {"only the menu page opens the kitchen", {23}, false, {"Cuisine", "Assistance"}},
        {"several establishments first", {0}, true, {"Multi-restaurants", "Accueil", "Assistance"}},
        {"every top row in order",
         {0, 1, 5, 7, 9, 12, 13, 26, 14, 27},
         false,
         {"Accueil", "Commandes", "Cuisine", "Analytics", "Inventaire", QString::fromUtf16(u"Comptabilité"), "Pointage",
          "CRM", QString::fromUtf16(u"Hygiène"), QString::fromUtf16(u"Paramètres"), "Assistance"}},
    };
    for (const Case &c : cases) {
        P4VMenuInputs inputs = inputsAllowing(c.allowed);
        inputs.multipleReadyEstablishments = c.several;
        EXPECT_EQ(labels(p4vNavigationMenu(inputs), false), c.expected) << c.name;
    }
}

TEST(FrameMenu, GroupsListTheirChildrenOnlyWhenOpen)
{
    // Pages 23 and 14 give the kitchen and hygiene rows, and support makes the third. Groups start
    // closed, so no row has children yet.
    P4VMenuInputs inputs = inputsAllowing({23, 14});
    auto rows = p4vNavigationMenu(inputs);
    for (const P4VMenuRow &row : rows)
        EXPECT_TRUE(row.children.isEmpty());

    inputs.groupOpen.fill(true);
    rows = p4vNavigationMenu(inputs);
    // ASSERT, because the rows are indexed below.
    ASSERT_EQ(rows.size(), 3);
    // Only "Carte" in the kitchen, drawn as the last child.
    ASSERT_EQ(rows[0].children.size(), 1);
    EXPECT_EQ(rows[0].children[0].label, QStringLiteral("Carte"));
    EXPECT_TRUE(rows[0].children[0].lastChild);
    EXPECT_TRUE(rows[0].children[0].compact);
    // Hygiene always lists its nine children, "Décongélation" (37) before "Gestion huiles".
    QStringList hygiene;
    for (const P4VMenuEntry &child : rows[1].children)
        hygiene << child.label;
    EXPECT_EQ(hygiene.size(), 9);
    // The two must be neighbours, in this order. The next check fixes the first at index 6, so the
    // second is at 7.
    EXPECT_EQ(hygiene.indexOf(QString::fromUtf16(u"Décongélation")) + 1, hygiene.indexOf(QStringLiteral("Gestion huiles")));
    EXPECT_EQ(rows[1].children[6].page, 37);
    // Only the ninth child, index 8, is marked last; the one before it is not.
    EXPECT_FALSE(rows[1].children[7].lastChild);
    EXPECT_TRUE(rows[1].children[8].lastChild);
    EXPECT_EQ(rows[2].children.size(), 2); // Assistance
}

TEST(FrameMenu, Highlights)
{
    struct Case {
        int page;
        QString highlighted;
    };
    // Several of these pages have no top row of their own and light the one they belong to: 4
    // lights "Commandes" and 37 lights "Hygiène".
    const Case cases[] = {{4, "Commandes"},        {37, QString::fromUtf16(u"Hygiène")}, {36, QString::fromUtf16(u"Paramètres")},
                          {3, "Assistance"},       {35, "Multi-restaurants"},           {6, "Cuisine"},
                          {25, "CRM"}};
    for (const Case &c : cases) {
        // Pages 3, 4, 35 and 37 are left out of the allowed set on purpose for the reader to see:
        // the highlight follows the current page, not the permission to open it.
        P4VMenuInputs inputs = inputsAllowing({0, 1, 5, 6, 14, 25, 27, 36}, c.page);
        // Without this the "Multi-restaurants" row would be absent and page 35 would light
        // nothing.
        inputs.multipleReadyEstablishments = true;
        QStringList lit;
        for (const P4VMenuRow &row : p4vNavigationMenu(inputs)) {
            if (row.entry.highlighted)
                lit << row.entry.label;
        }
        // Comparing the whole list also proves that no second row is lit.
        EXPECT_EQ(lit, QStringList{c.highlighted}) << c.page; // folded groups stay highlighted
    }
}

TEST(FrameLayout, DesktopAboveElevenFifty)
{
    struct Case {
        double clientWidth;
        bool desktop;
    };
    // The limit is exclusive and applies after the division: 1322.5 / 1.15 is 1150, not enough,
    // while 1323 / 1.15 is about 1150.4 and passes.
    for (const Case &c : {Case{1322, false}, Case{1322.5, false}, Case{1323, true}, Case{1600, true}, Case{800, false}})
        EXPECT_EQ(p4vUsesDesktopShellFor(true, c.clientWidth / 1.15), c.desktop) << c.clientWidth;
    // With the first argument false, no width gives the desktop layout.
    EXPECT_FALSE(p4vUsesDesktopShellFor(false, 2000));
    // 252 is 84 % of 300. The same share of 200 would be 168, raised to 220, and of 500 it would
    // be 420, cut to 285.
    EXPECT_DOUBLE_EQ(p4vDrawerWidth(300), 252);
    EXPECT_DOUBLE_EQ(p4vDrawerWidth(200), 220);
    EXPECT_DOUBLE_EQ(p4vDrawerWidth(500), 285);
}

TEST(FrameTopBar, WrapUserNameInitialsAndBackTarget)
{
    // Five buttons of 38 take 190; the other 24 is room beyond the buttons themselves.
    EXPECT_DOUBLE_EQ(p4vTopBarActionsWidth(5, 38), 214);
    // The limit here is 342: just under it the actions move below, at exactly 342 they stay
    // beside. In the pair at 593, only the second flag differs and decides the result.
    EXPECT_TRUE(p4vTopBarActionsBelow(true, true, false, 341.9, 5, 38));
    EXPECT_FALSE(p4vTopBarActionsBelow(true, true, false, 342, 5, 38));
    EXPECT_TRUE(p4vTopBarActionsBelow(false, true, true, 593, 5, 38));
    EXPECT_FALSE(p4vTopBarActionsBelow(false, false, true, 593, 5, 38));

    P4VMobileSession own;
    own.email = QStringLiteral("  chef.paul@exemple.fr");
    P4VMobileSession effective = own;
    // Without a first name, the part of the email before the @ is used, with its leading spaces
    // removed.
    EXPECT_EQ(p4vTopBarUserName(effective, own), QStringLiteral("chef.paul"));
    effective.firstName = QStringLiteral(" Léa ");
    EXPECT_EQ(p4vTopBarUserName(effective, own), QString::fromUtf16(u"Léa"));
    own.email.clear();
    // With neither a first name nor an email, a general word stands in, so the name is not empty
    // and still yields an initial.
    EXPECT_EQ(p4vTopBarUserName(P4VMobileSession{}, own), QStringLiteral("Utilisateur"));
    EXPECT_EQ(p4vTopBarInitials(QStringLiteral("Utilisateur"), QString()), QStringLiteral("U"));
    // Spaces are skipped before the first letter is taken, and the capital keeps its accent.
    EXPECT_EQ(p4vTopBarInitials(QString::fromUtf16(u"élodie"), QStringLiteral(" martin")), QString::fromUtf16(u"ÉM"));

    // The origin is compared without regard to case or outer spaces.
    EXPECT_EQ(p4vOrderDetailBackIndex(QStringLiteral(" Prepare ")), 5);
    EXPECT_EQ(p4vOrderDetailBackIndex(QStringLiteral("table")), 24);
    EXPECT_EQ(p4vOrderDetailBackIndex(QStringLiteral("order")), 1);
}

TEST(FrameTopBar, TripleTapTiming)
{
    P4VTripleTap taps;
    // Two quick taps, a pause of 500 ms, a third tap: no toggle.
    EXPECT_FALSE(taps.tap(0));
    EXPECT_FALSE(taps.tap(300));
    // The gap from 300 to 800 is exactly 500 ms, already too long. The late tap is not thrown away
    // but becomes the first of a new count.
    EXPECT_FALSE(taps.tap(800));
    EXPECT_EQ(taps.count(), 1);
    // Three taps each within 500 ms: one toggle; a fourth starts a new count.
    EXPECT_FALSE(taps.tap(1000));
    // Counting goes on from the tap at 800: 1000 is the second, and 1499, 499 ms later, the third.
    EXPECT_TRUE(taps.tap(1499));
    EXPECT_EQ(taps.count(), 0);
    EXPECT_FALSE(taps.tap(1600));
    EXPECT_EQ(taps.count(), 1);
    // A tap elsewhere between the second and third tap.
    taps.reset();
    // Without the reset that follows, 2000, 2100 and 2200 would make three quick taps and toggle.
    taps.tap(2000);
    taps.tap(2100);
    taps.reset();
    EXPECT_FALSE(taps.tap(2200));
}

TEST(FramePeriod, BoundsLabelAndSelection)
{
    // The end is the last second before service starts on the day after the last one: 7 May with a
    // 04:00 service runs until 8 May at 03:59:59.
    const P4VPeriodBounds may = p4vOrdersPeriodBounds(QDate(2024, 5, 1), QDate(2024, 5, 7), QStringLiteral("04:00:00"));
    EXPECT_EQ(may.startSql, QStringLiteral("2024-05-01 04:00:00"));
    EXPECT_EQ(may.endSql, QStringLiteral("2024-05-08 03:59:59"));
    // The label goes the other way: 8 May at 03:59:59 is before the service time, so it still
    // belongs to 7 May.
    EXPECT_EQ(p4vOrdersPeriodLabel(QStringLiteral("custom"), may.startSql, may.endSql, QStringLiteral("04:00:00")),
              QString::fromUtf16(u"01/05/2024 → 07/05/2024"));
    // With service at midnight the end falls on the same calendar day.
    const P4VPeriodBounds day = p4vOrdersPeriodBounds(QDate(2024, 3, 3), QDate(2024, 3, 3), QStringLiteral("00:00:00"));
    EXPECT_EQ(day.startSql, QStringLiteral("2024-03-03 00:00:00"));
    EXPECT_EQ(day.endSql, QStringLiteral("2024-03-03 23:59:59"));
    // A preset needs no bounds, and its key is read without regard to case or outer spaces.
    EXPECT_EQ(p4vOrdersPeriodLabel(QStringLiteral(" Last7 "), {}, {}, {}), QStringLiteral("7 derniers jours"));
    // A custom period with an unreadable start has no label at all, even if its end is valid.
    EXPECT_EQ(p4vOrdersPeriodLabel(QStringLiteral("custom"), QStringLiteral("x"), may.endSql, {}), QString());
    EXPECT_EQ(p4vPeriodServiceTime(QStringLiteral("  ")), QStringLiteral("04:00:00"));

    // At 02:30 with a 04:00 service, today is the previous calendar day.
    const QDateTime early(QDate(2024, 6, 10), QTime(2, 30));
    const P4VPeriodSelection today = p4vInitialPeriodSelection(early, QStringLiteral("04:00:00"), true, {}, {}, {});
    EXPECT_EQ(today, (P4VPeriodSelection{QDate(2024, 6, 9), QDate(2024, 6, 9), QStringLiteral("today")}));
    // A stored custom period whose end does not parse opens with the end at the anchor.
    const P4VPeriodSelection stored = p4vInitialPeriodSelection(early, QStringLiteral("04:00:00"), false,
                                                                QStringLiteral("2024-06-01 04:00:00"), QStringLiteral("??"),
                                                                QStringLiteral("custom"));
    // The end takes the date of the stored start, 1 June, and not today's service day, 9 June.
    EXPECT_EQ(stored, (P4VPeriodSelection{QDate(2024, 6, 1), QDate(2024, 6, 1), QStringLiteral("custom")}));
    // Picking an end before the start moves the start.
    const P4VPeriodSelection picked = p4vPickPeriodEnd(p4vPresetSelection(QStringLiteral("last7"), QDate(2024, 6, 9)),
                                                       QDate(2024, 5, 20));
    // The last seven days up to 9 June start on 3 June, after the picked end. Both dates become 20
    // May, and the preset turns into a custom period.
    EXPECT_EQ(picked, (P4VPeriodSelection{QDate(2024, 5, 20), QDate(2024, 5, 20), QStringLiteral("custom")}));
}

TEST(FramePeriod, NoDayLostAcrossAClockChange)
{
    // The zone belongs to the whole process, so it is put back at the end. The checks in between
    // use EXPECT, since a failed ASSERT would leave before that.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Europe/Paris");
    // Makes the C library read the changed variable again.
    tzset();
    // Spring forward on 31 March 2024: the last 7 days still span seven calendar days.
    const P4VPeriodSelection week = p4vPresetSelection(QStringLiteral("last7"), QDate(2024, 4, 3));
    // 31 March has 23 hours: going back six times 24 hours from midnight on 3 April would land at
    // 23:00 on 27 March, one day too early.
    EXPECT_EQ(week.start, QDate(2024, 3, 28));
    const P4VPeriodBounds bounds = p4vOrdersPeriodBounds(QDate(2024, 3, 30), QDate(2024, 3, 30), QStringLiteral("04:00:00"));
    EXPECT_EQ(bounds.startSql, QStringLiteral("2024-03-30 04:00:00"));
    EXPECT_EQ(bounds.endSql, QStringLiteral("2024-03-31 03:59:59"));
    // Fall back on 27 October 2024.
    const P4VPeriodSelection month = p4vPresetSelection(QStringLiteral("last30"), QDate(2024, 11, 5));
    // 29 days apart makes thirty days with both ends counted.
    EXPECT_EQ(month.start.daysTo(month.end), 29);
    const P4VPeriodBounds autumn = p4vOrdersPeriodBounds(QDate(2024, 10, 26), QDate(2024, 10, 27), QStringLiteral("04:00:00"));
    // 27 October has 25 hours: adding 48 hours to the start, 26 October at 04:00, would end the
    // period one hour early, at 02:59:59.
    EXPECT_EQ(autumn.endSql, QStringLiteral("2024-10-28 03:59:59"));
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

TEST(FrameEstablishments, ReadyCountViewFlagAndPicker)
{
    const P4VEstablishments two = p4vReadEstablishments(parse(
        R"({"can_add":"1","establishments":[{"id":1,"ready":true},{"id":2,"ready":1},{"id":3,"ready":"0"}]})"));
    // Flags may come as a boolean, a number or a string: "1", 1 and true count as yes, "0" as no.
    // That leaves establishments 1 and 2 ready.
    EXPECT_TRUE(two.canAdd);
    // An absent can_view is kept apart from false, because only its absence lets the number of
    // ready establishments decide.
    EXPECT_FALSE(two.canView.has_value());
    EXPECT_TRUE(p4vHasMultipleReadyEstablishments(two));
    const P4VEstablishments hidden = p4vReadEstablishments(parse(
        R"({"can_view":false,"establishments":[{"id":1,"ready":true},{"id":2,"ready":true},{"id":3,"ready":true}]})"));
    // An explicit refusal wins over three ready establishments.
    EXPECT_FALSE(p4vHasMultipleReadyEstablishments(hidden));
    const P4VEstablishments shown = p4vReadEstablishments(parse(R"({"can_view":true,"establishments":[{"id":1}]})"));
    // An explicit yes wins too, with a single establishment that is not marked ready.
    EXPECT_TRUE(p4vHasMultipleReadyEstablishments(shown));

    const auto entries = p4vPickerEntries(parse(
        R"({"establishments":[{"id":0,"name":"Zéro"},{"id":"5","name":"  "},{"id":6,"ready":false},{"id":7,"ready":true,"name":"Sept"}]})"));
    // Id 0 and the entry marked not ready are dropped. Id "5" stays: a number written as text is
    // accepted, and a missing "ready" does not exclude it.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(p4vEstablishmentDisplayName(entries[0]), QStringLiteral("PLATEVORA"));
    EXPECT_EQ(p4vEstablishmentDisplayName(entries[1]), QStringLiteral("Sept"));
}

TEST(FrameEstablishments, SidebarNameTooltipShowsTheNameAsWritten)
{
    // Qt treats a tooltip that looks like markup as rich text, so the first two names would lose
    // their tags unless escaped. The plain name shows that nothing extra appears when there is
    // nothing to escape.
    for (const QString &name : {QStringLiteral("<img src=\"file:///etc/hostname\"> Chez Léa"),
                               QStringLiteral("<b>Chez</b> Léa & fils"), QStringLiteral("Le Bistro")}) {
        SidebarRestaurantIdentity identity(name, QString(), QString());
        EXPECT_EQ(identity.nameLabel()->text(), name);
        EXPECT_EQ(p4v::test::toolTipAsShown(identity.nameLabel()->toolTip()), name);
    }
}

TEST(FrameEstablishments, RestaurantCard)
{
    P4VMobileSession session;
    session.entreprise = 4;
    session.companyName = QStringLiteral("   ");
    session.companyLogoUrl = QStringLiteral(" https://x/logo.png ");
    const std::vector<boost::json::object> none;
    // With no list, the card is filled from the session alone: a blank company name gives way to
    // the default, and the logo address is trimmed.
    P4VRestaurantCard card = p4vRestaurantCard(session, none, true);
    EXPECT_EQ(card.name, QStringLiteral("PLATEVORA"));
    EXPECT_EQ(card.subtitle, QStringLiteral("Changer de restaurant"));
    EXPECT_EQ(card.logoUrl, QStringLiteral("https://x/logo.png"));
    // The invitation to change restaurant appears only when the last argument is true.
    EXPECT_TRUE(p4vRestaurantCard(session, none, false).subtitle.isEmpty());
    const std::vector<boost::json::object> list{parse(R"({"id":"4","address":" 1 rue A ","logo_url":""})")};
    // The entry matches although its id is the text "4" and the session's is a number. Its address
    // replaces the invitation, while its empty logo leaves the session's in place.
    card = p4vRestaurantCard(session, list, true);
    EXPECT_EQ(card.subtitle, QStringLiteral("1 rue A"));
    EXPECT_EQ(card.logoUrl, QStringLiteral("https://x/logo.png"));
}

TEST(FrameStoreSync, ScheduleFromATestClock)
{
    const QDateTime start(QDate(2024, 6, 1), QTime(12, 0));
    const P4VVirtualSyncLimits limits;
    // Until the periodic schedule exists, the first sync is due 15 s after the start.
    EXPECT_EQ(p4vNextVirtualSync(start, std::nullopt, start, limits), start.addSecs(15));
    const QDateTime periodic = start.addSecs(17); // the first sync took 2 s
    EXPECT_EQ(p4vNextVirtualSync(start, periodic, periodic, limits), periodic.addSecs(60));
    EXPECT_EQ(p4vNextVirtualSync(start, periodic, periodic.addSecs(59), limits), periodic.addSecs(60));
    // A tick falling exactly now counts as past, so the next one is a full minute later.
    EXPECT_EQ(p4vNextVirtualSync(start, periodic, periodic.addSecs(60), limits), periodic.addSecs(120));
    // Ticks missed during a long sync are skipped, not caught up: at 301 s the one due at 300 has
    // gone, and 360 is next. The ticks stay on the same one-minute grid.
    EXPECT_EQ(p4vNextVirtualSync(start, periodic, periodic.addSecs(301), limits), periodic.addSecs(360));
}

TEST(FrameNewOrder, RegisterStateAndRefusals)
{
    // A missing state, one that is not an object and "0" all count as closed; the register is open
    // only when the answer says so.
    EXPECT_FALSE(p4vCaisseIsOpen(parse(R"({})")));
    EXPECT_FALSE(p4vCaisseIsOpen(parse(R"({"state":[1]})")));
    EXPECT_FALSE(p4vCaisseIsOpen(parse(R"({"state":{"is_open":"0"}})")));
    EXPECT_TRUE(p4vCaisseIsOpen(parse(R"({"state":{"is_open":"1"}})")));
    // The message decides, not the status alone: a 409 about stock is no register refusal, while a
    // 400 or a 500 can be one. The bare word "caisse" is not enough with a 500.
    EXPECT_TRUE(p4vIsCaisseClosedRefusal(409, QString::fromUtf16(u"Caisse fermée")));
    EXPECT_FALSE(p4vIsCaisseClosedRefusal(409, QStringLiteral("Stock insuffisant")));
    EXPECT_TRUE(p4vIsCaisseClosedRefusal(400, QStringLiteral("Merci d'ouvrir la caisse")));
    EXPECT_TRUE(p4vIsCaisseClosedRefusal(500, QStringLiteral("Ticket Z manquant")));
    EXPECT_FALSE(p4vIsCaisseClosedRefusal(500, QStringLiteral("caisse")));
}

namespace {
QImage disc(int w, int h, QColor backdrop, double radiusFraction)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the backdrop must be filled before anything is
    // drawn.
    image.fill(backdrop);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 30, 40));
    const double r = std::min(w, h) / 2.0 * radiusFraction;
    painter.drawEllipse(QPointF(w / 2.0, h / 2.0), r, r);
    return image;
}
} // namespace

TEST(FrameLogo, RoundSilhouette)
{
    // Transparent corners and plain white ones both count as background around the disc.
    EXPECT_TRUE(p4vHasRoundSilhouette(disc(64, 64, Qt::transparent, 1.0)));
    EXPECT_TRUE(p4vHasRoundSilhouette(disc(64, 64, Qt::white, 1.0)));
    EXPECT_TRUE(p4vHasRoundSilhouette(disc(105, 100, Qt::white, 1.0))); // within the ratio: tested
    // Twice as wide as high is refused, although the disc inside is perfectly round; 105 by 100 is
    // close enough to a square.
    EXPECT_FALSE(p4vHasRoundSilhouette(disc(200, 100, Qt::white, 1.0)));
    EXPECT_FALSE(p4vHasRoundSilhouette(disc(64, 64, Qt::white, 0.5))); // a small central disc
    QImage photo(64, 64, QImage::Format_ARGB32);
    // The colour changes from pixel to pixel right into the corners, so there is no even
    // background. With x and y up to 63 the components reach 252, inside the valid range.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            photo.setPixelColor(x, y, QColor(x * 4, y * 4, 100));
    EXPECT_FALSE(p4vHasRoundSilhouette(photo));
    // A null image has no pixels to examine and must give false.
    EXPECT_FALSE(p4vHasRoundSilhouette(QImage()));
}
