/*
 * Checks how a message becomes a notice, first as text rules and then as a widget on a window. The
 * rules drop messages that must not be shown, reword known ones and pick a tone from the wording
 * unless the caller's tone applies. The overlay tests then follow a notice from sliding in,
 * through its display time or a tap, to its removal. The current notice and the timings are shared
 * by the whole process, so the overlay fixture saves the timings, dismisses the notice after a
 * test and puts the timings back.
 */
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/notice.h"
#include "core/theme.h"
#include "support/widget_helpers.h"

namespace {

using Tone = P4VNoticeTone;

// Both strings are UTF-8, so the accents survive the conversion to and from QString.
struct RewriteCase {
    const char *message;
    const char *shown;
};

TEST(NoticeRules, RewritesKnownMessages)
{
    // Known messages match whatever their case and runs of spaces, and some also without accents.
    // The match can hinge on punctuation: the photo message is reworded with its final period and
    // kept without it. A message that matches nothing is trimmed at both ends, but its inner
    // spaces and line breaks stay.
    const RewriteCase cases[] = {
        {"Erreur Deliveroo HTTP 502: bad gateway", "Une erreur Deliveroo s'est produite"},
        {"  TICKET Z   ouvert avec succès", "Ticket Z ouvert"},
        {"Ticket Z clôturé à 23:00", "Ticket Z clôturé"},
        {"ticket z cloture", "Ticket Z clôturé"},
        {"Ticket Z fermé", "Ticket Z clôturé"},
        {"Caisse fermée", "Ticket Z clôturé"},
        {"Photo  prête ENREGISTRÉE.", "Photo de préparation enregistrée."},
        {"Photo prête enregistrée", "Photo prête enregistrée"},
        {"Impression LANCÉE sur Cuisine", "Ticket imprimé"},
        {"impression lancee", "Ticket imprimé"},
        {"  Commande   créée  ", "Commande   créée"},
        {"Ligne 1\nLigne 2", "Ligne 1\nLigne 2"},
    };
    for (const RewriteCase &c : cases)
        EXPECT_EQ(p4vNoticeNormalizeMessage(QString::fromUtf8(c.message)).toStdString(), c.shown) << c.message;
}

TEST(NoticeRules, SkipsEmptyAndInternalMessages)
{
    // Blank text is skipped, and so are a few internal messages, compared without regard to case
    // or repeated spaces.
    for (const char *skip : {"", "   \n\t", "Mode  DÉMO: action désactivée.", "Timeline indisponible pour cette commande.",
                             "API indisponible pour ce client.", "Disponible dans la prochaine itération mobile"})
        EXPECT_TRUE(p4vNoticeShouldSkip(QString::fromUtf8(skip))) << skip;
    // The missing final period is enough to keep the demo message.
    for (const char *keep : {"Mode démo: action désactivée", "Commande créée"})
        EXPECT_FALSE(p4vNoticeShouldSkip(QString::fromUtf8(keep))) << keep;
}

struct ToneCase {
    const char *message;
    Tone tone;
};

TEST(NoticeRules, InfersTheToneFromTheWording)
{
    // Words of failure or removal are looked at before words of success: "Suppression enregistrée"
    // is danger although "enregistrée" alone reads as success. Text that matches nothing, such as
    // the empty string, falls back to warning.
    const ToneCase cases[] = {
        {"Caisse ouverte par Marie", Tone::success},
        {"Ticket Z ouvert", Tone::success},
        {"Ticket Z clôturé", Tone::danger},
        {"Ticket Z cloturé", Tone::danger},
        {"Produit supprimé", Tone::danger},
        {"Suppression enregistrée", Tone::danger},
        {"Restaurant fermé ou hors connexion", Tone::danger},
        {"Produit ajouté", Tone::success},
        {"Ticket imprimé", Tone::success},
        {"Statut mis à jour", Tone::success},
        {"Lien copié", Tone::success},
        {"Email invalide.", Tone::danger},
        {"Commande refusée", Tone::danger},
        {"Compte bloqué", Tone::danger},
        {"Activez la caméra", Tone::danger},
        {"Commande en attente", Tone::warning},
        {"", Tone::warning},
        // A failure word always wins over success words.
        {"Mise à jour impossible", Tone::danger},
        {"Erreur: produit non ajouté", Tone::danger},
        {"Ticket non imprimé", Tone::danger},
        {"Échec de l'enregistrement", Tone::danger},
        {"echec: commande créée hors ligne", Tone::danger},
        {"Statut NON mis à jour", Tone::danger},
        {"Caisse ouverte impossible : session expirée", Tone::danger},
        // "non" only as a word.
        {"Nonce enregistré", Tone::success},
        {"Commande anonyme enregistrée", Tone::success},
    };
    // Comparing names instead of enum values makes a failed case readable in the test output.
    for (const ToneCase &c : cases)
        EXPECT_EQ(p4vNoticeToneName(p4vNoticeInferTone(QString::fromUtf8(c.message))), p4vNoticeToneName(c.tone))
            << c.message;
}

TEST(NoticeRules, ForcedDangerBeatsTheCallersTone)
{
    const QString deliveroo = QStringLiteral("deliveroo   HTTP 500");
    // The raw message is passed along with the shown one. Here the caller asks for success and
    // still gets danger, despite the lower case and the extra spaces.
    EXPECT_EQ(p4vNoticeResolveTone(deliveroo, p4vNoticeNormalizeMessage(deliveroo), Tone::success), Tone::danger);
    const QString closed = QStringLiteral("Envoi refusé : RESTAURANT FERME OU HORS CONNEXION");
    EXPECT_EQ(p4vNoticeResolveTone(closed, closed, Tone::success), Tone::danger);
    // Danger inferred from the wording is weaker than forced danger: "Produit supprimé" infers
    // danger, yet the caller's success stands.
    EXPECT_EQ(p4vNoticeResolveTone(QStringLiteral("Produit supprimé"), QStringLiteral("Produit supprimé"), Tone::success),
              Tone::success);
    // Without a caller's tone the wording decides, and here nothing matches.
    EXPECT_EQ(p4vNoticeResolveTone(QStringLiteral("Rien"), QStringLiteral("Rien"), std::nullopt), Tone::warning);
}

TEST(NoticeRules, ToneNamesColoursAndCompactRule)
{
    EXPECT_EQ(p4vNoticeToneName(Tone::warning), QStringLiteral("P4VNoticeTone.warning"));
    EXPECT_EQ(p4vNoticeToneColor(Tone::success).rgba(), kP4VSuccessRgb);
    EXPECT_EQ(p4vNoticeToneColor(Tone::warning).rgba(), kP4VWarningRgb);
    EXPECT_EQ(p4vNoticeToneColor(Tone::danger).rgba(), kP4VDangerRgb);
    // The limit is 700 logical pixels on the shorter side, 700 itself excluded. A default QSizeF
    // measures −1 by −1, so an unknown size counts as compact.
    EXPECT_TRUE(p4vNoticeIsCompact(QSizeF(1200, 699.9)));
    EXPECT_FALSE(p4vNoticeIsCompact(QSizeF(1200, 700)));
    EXPECT_TRUE(p4vNoticeIsCompact(QSizeF()));
}

// ---- the overlay ----

class NoticeOverlay : public ::testing::Test {
protected:
    // The timings must be saved before slideMs is changed. With a slide of 0 ms a notice reaches
    // its target offset without an animation to wait for. The page is a child of the window, as in
    // real use, where the caller passes some inner widget.
    void SetUp() override
    {
        saved = p4vNoticeTimings();
        p4vNoticeTimings().slideMs = 0;
        window.resize(1380, 920); // 1200 × 800 logical
        page = new QWidget(&window);
        page->setGeometry(window.rect());
        window.show();
    }
    void TearDown() override
    {
        // TearDown runs before the window member is destroyed, so the notice goes while its parent
        // still exists and the next test starts without one.
        p4vDismissNotice();
        p4vNoticeTimings() = saved;
    }
    P4VNoticeTimings saved;
    QWidget window;
    // Owned by the window, its parent, so the fixture doesn't delete it.
    QWidget *page = nullptr;
};

TEST_F(NoticeOverlay, ShowsOneNoticeAtATimeWithItsOwnTimer)
{
    p4vShowNotice(page, QStringLiteral("Produit ajouté"));
    // A QPointer turns null when the notice is deleted, which lets the test watch its end without
    // touching a dead object.
    QPointer<P4VNotice> first = p4vCurrentNotice();
    ASSERT_TRUE(first);
    // The notice is attached to the top-level window, not to the page that was passed.
    EXPECT_EQ(first->parentWidget(), &window);
    EXPECT_EQ(first->tone(), Tone::success);
    EXPECT_GT(p4vNoticeDisplayRemainingMs(), 2500);

    p4vShowNotice(page, QStringLiteral("Impression impossible"));
    P4VNotice *second = p4vCurrentNotice();
    ASSERT_NE(second, first.data());
    // The first one went at once, without sliding out.
    EXPECT_TRUE(!first || !first->isVisible());
    // A replaced notice skips the hide and removal steps, so no removal timer may be left that
    // could hit the second one.
    EXPECT_FALSE(p4vNoticeRemovalPending());
    EXPECT_EQ(second->tone(), Tone::danger);
    EXPECT_GT(p4vNoticeDisplayRemainingMs(), 2500);
    // The object may outlive its replacement until the event loop runs, hence the wait.
    EXPECT_TRUE(p4v::test::waitFor([&] { return !first; }, 500));
}

TEST_F(NoticeOverlay, SkippedMessagesLeaveTheCurrentNotice)
{
    p4vShowNotice(page, QStringLiteral("Commande créée"));
    P4VNotice *current = p4vCurrentNotice();
    p4vShowNotice(page, QStringLiteral("  MODE démo:   action désactivée.  "));
    p4vShowNotice(page, QStringLiteral("   "));
    // The same pointer shows that the notice was neither replaced nor dismissed.
    EXPECT_EQ(p4vCurrentNotice(), current);
}

TEST_F(NoticeOverlay, SlidesInHidesAfterItsTimeAndIsRemoved)
{
    // Short times let the whole life of the notice pass well within the waits below.
    p4vNoticeTimings().displayMs = 60;
    p4vNoticeTimings().removalMs = 40;
    p4vShowNotice(page, QStringLiteral("Impression lancée"));
    QPointer<P4VNotice> notice = p4vCurrentNotice();
    ASSERT_TRUE(notice);
    // The notice holds the reworded text, not the one passed in.
    EXPECT_EQ(notice->message(), QStringLiteral("Ticket imprimé"));
    EXPECT_EQ(notice->offset(), QPointF(-1, 0)); // hidden until the next frame
    // The pointer is tested first in the lambda because the notice can be deleted while the event
    // loop runs.
    EXPECT_TRUE(p4v::test::waitFor([&] { return notice && notice->offset() == QPointF(0, 0); }, 500));
    EXPECT_EQ(notice->geometry(), notice->restingGeometry());
    EXPECT_TRUE(p4v::test::waitFor([&] { return notice && notice->isHiding(); }, 800));
    EXPECT_TRUE(p4v::test::waitFor([&] { return !notice; }, 800));
    EXPECT_EQ(p4vCurrentNotice(), nullptr);
}

TEST_F(NoticeOverlay, TapHidesOnceAndSlidesOut)
{
    p4vShowNotice(page, QStringLiteral("Commande en attente"));
    QPointer<P4VNotice> notice = p4vCurrentNotice();
    ASSERT_TRUE(notice);
    // The tap must come after the slide in; otherwise the hidden offset checked below could be the
    // starting one.
    ASSERT_TRUE(p4v::test::waitFor([&] { return notice->offset() == QPointF(0, 0); }, 500));
    p4v::test::click(notice);
    EXPECT_TRUE(notice->isHiding());
    EXPECT_EQ(notice->offset(), QPointF(-1, 0));
    // −1 means that no display timer is running: the tap stopped it and started the removal timer
    // instead.
    EXPECT_EQ(p4vNoticeDisplayRemainingMs(), -1);
    EXPECT_TRUE(p4vNoticeRemovalPending());
    const int remaining = 220;
    p4v::test::click(notice); // a second tap changes nothing
    EXPECT_TRUE(p4vNoticeRemovalPending());
    EXPECT_TRUE(p4v::test::waitFor([&] { return !notice; }, remaining + 800));
}

TEST_F(NoticeOverlay, BoxAtTheBottomLeftOnLargeWindows)
{
    p4vShowNotice(page, QStringLiteral("Produit ajouté"));
    P4VNotice *notice = p4vCurrentNotice();
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isCompact());
    const QRect rest = notice->restingGeometry();
    // 15 logical pixels are 17.25 window pixels, rounded to 17.
    EXPECT_EQ(rest.left(), p4vScaledPx(15));
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the extra −1.
    EXPECT_EQ(window.height() - rest.bottom() - 1, p4vScaledPx(15));
    EXPECT_LT(rest.width(), window.width() / 2);
    // Long messages wrap within the screen width minus 30.
    p4vShowNotice(page, QString(400, QLatin1Char('a')).replace(QStringLiteral("aaaaaaaaa"), QStringLiteral("aaaa aaaa ")));
    // The text has a space after each group of four letters, so it can wrap. 1170 logical pixels
    // are 1345.5 window pixels, and the +1 absorbs the rounding.
    EXPECT_LE(p4vCurrentNotice()->restingGeometry().width(), p4vScaledPx(1200 - 30) + 1);
    EXPECT_GT(p4vCurrentNotice()->restingGeometry().width(), p4vScaledPx(1000));
}

TEST_F(NoticeOverlay, CompactBarOnNarrowWindows)
{
    window.resize(1300, 800); // 800 / 1.15 ≈ 696 logical: compact
    p4vShowNotice(page, QStringLiteral("Produit ajouté"));
    P4VNotice *notice = p4vCurrentNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isCompact());
    // The bar hides below the window edge, whereas the box hides to the left with (−1, 0).
    EXPECT_EQ(notice->hiddenOffset(), QPointF(0, 1));
    const QRect rest = notice->restingGeometry();
    EXPECT_EQ(rest.left(), 0);
    EXPECT_EQ(rest.width(), window.width());
    EXPECT_EQ(rest.bottom(), window.height() - 1);

    window.resize(1300, 810); // ≈ 704 logical
    // The layout is checked on a fresh notice, shown after the resize.
    p4vShowNotice(page, QStringLiteral("Produit ajouté"));
    EXPECT_FALSE(p4vCurrentNotice()->isCompact());
}

TEST_F(NoticeOverlay, SnackBarTextBecomesANotice)
{
    // Blank text gives no notice at all. In the next call the text is null, so the second string
    // is used with its tags removed.
    p4vShowNoticeFromSnackBar(page, P4VSnackBar{QStringLiteral("  "), QString()});
    EXPECT_EQ(p4vCurrentNotice(), nullptr);
    p4vShowNoticeFromSnackBar(page, P4VSnackBar{QString(), QStringLiteral("<b>Produit</b> ajouté")});
    ASSERT_TRUE(p4vCurrentNotice());
    EXPECT_EQ(p4vCurrentNotice()->message(), QStringLiteral("Produit ajouté"));
    QLabel label(QStringLiteral("Erreur réseau"));
    p4vShowNoticeFromSnackBar(page, P4VSnackBar::fromLabel(&label), Tone::warning);
    EXPECT_EQ(p4vCurrentNotice()->message(), QStringLiteral("Erreur réseau"));
    // The tone given by the caller is kept.
    EXPECT_EQ(p4vCurrentNotice()->tone(), Tone::warning);
}

TEST_F(NoticeOverlay, ServerTextIsShownAsPlainText)
{
    p4vShowNotice(page, QStringLiteral("<b>Erreur</b> serveur"));
    P4VNotice *notice = p4vCurrentNotice();
    ASSERT_TRUE(notice);
    const QLabel *label = notice->findChild<QLabel *>();
    // The tags must survive here, unlike those in a snack bar's second string, which are stripped.
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>Erreur</b> serveur"));
}

TEST_F(NoticeOverlay, WithoutAnyWindowNothingHappens)
{
    window.hide();
    // Hiding the window may leave it active until events are processed, so the active window is
    // cleared too. With a null widget there is then no window to attach a notice to.
    QApplication::setActiveWindow(nullptr);
    p4vShowNotice(nullptr, QStringLiteral("Produit ajouté"));
    EXPECT_EQ(p4vCurrentNotice(), nullptr);
}

} // namespace
