// Renders each kit piece in both themes to screens/kit-*.png for a reviewer to look at.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/cards.h"
#include "core/dialogs.h"
#include "core/page_title.h"
#include "core/pagination.h"
#include "core/site_dialog.h"
#include "core/theme.h"
#include "support/widget_helpers.h"

namespace {

// Each test runs once per brightness. SetUp sets the theme before any widget is built, which
// matters because the tests copy theme colours into palettes and options at construction; a later
// switch would not reach those copies. Each test then builds a page, hands it to save for the
// picture, and TearDown restores the light setting.
class KitScreens : public ::testing::TestWithParam<P4VBrightness> {
protected:
    void SetUp() override
    {
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        const int faces = p4vLoadAppFonts(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        // The number of loaded faces goes into the test report as a property and is not asserted,
        // so a run with no fonts found still goes on, with the count there to explain odd text in
        // the pictures.
        RecordProperty("outfit_faces", faces);
        p4vThemeController().setBrightness(GetParam());
        p4vThemeController().applyToApplication();
    }
    // The controller is shared by the whole process, so a dark run must not leave its setting to
    // later tests. GoogleTest calls this even after a fatal failure in the test body.
    void TearDown() override { p4vThemeController().setBrightness(P4VBrightness::light); }

    // Keeps the two runs apart on disk: kit-picker becomes kit-picker-light and kit-picker-dark,
    // where a single name would let the second run overwrite the first.
    QString suffix() const { return GetParam() == P4VBrightness::dark ? "-dark" : "-light"; }

    // A page in the theme's screen background.
    static QWidget *page(int w, int h)
    {
        // No parent is set, so the caller owns the page; the tests hold it in a unique_ptr, which
        // also frees the widgets placed in its layouts.
        auto *p = new QWidget;
        p->setAutoFillBackground(true);
        QPalette pal = p->palette();
        pal.setColor(QPalette::Window, p4vTheme().background);
        p->setPalette(pal);
        p->resize(w, h);
        return p;
    }

    // The size check catches a missing or nearly empty file, but what the picture shows is left to
    // the person looking at it. A fatal failure in here returns from this method alone, and the
    // calling test carries on after it.
    void save(QWidget *w, const QString &name)
    {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // Runs the event loop a little longer so that pending layout and paint events are handled
        // before the grab.
        QTest::qWait(10);
        const QString path = p4v::test::saveScreenshot(w, name + suffix());
        EXPECT_FALSE(path.isEmpty());
        EXPECT_GT(QFileInfo(path).size(), 1000);
    }
};

TEST_P(KitScreens, IconsCardsTitles)
{
    std::unique_ptr<QWidget> root(page(900, 560));
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(new PageTitle(QStringLiteral("Icônes, cartes et titres"), P4VTextStyle{24, 500, QColor()}));

    auto *iconsCard = new P4VCard;
    auto *iconsBox = new QWidget;
    auto *grid = new QGridLayout(iconsBox);
    grid->setContentsMargins(16, 16, 16, 16);
    const char32_t points[] = {0xE036, 0xE05E, 0xE019, 0xE010, 0xE044, 0xE040, 0xE06D, 0xE05C, 0xE015, 0xE014,
                               0xE05A, 0xE011, 0xE021, 0xE060, 0xE05F, 0xE03D, 0xE03E, 0xE016, 0xE01A, 0xE027,
                               0xE077, 0xE053, 0xE056, 0xE06E};
    // Column index: each code point fills one column, with the normal icon in row 0 and the same
    // glyph in navigation mode right below it, so the two drawings can be compared.
    int i = 0;
    for (char32_t cp : points) {
        auto *outline = new P4VIcon(p4vOutlineIcon(cp), 20.0);
        auto *thin = new P4VIcon(p4vOutlineIcon(cp), 20.0);
        thin->setNavigation(true);
        grid->addWidget(outline, 0, i);
        grid->addWidget(thin, 1, i);
        ++i;
    }
    iconsCard->setChild(iconsBox);
    layout->addWidget(iconsCard);

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    for (int k = 0; k < 2; ++k) {
        auto *card = new P4VCard;
        auto *inner = new QWidget;
        auto *v = new QVBoxLayout(inner);
        v->setContentsMargins(18, 16, 18, 16);
        v->addWidget(new PageTitle(k == 0 ? QStringLiteral("Chiffre d’affaires") : QStringLiteral("Commandes du jour"),
                                   P4VTextStyle{18, 400, QColor()}));
        auto *value = new PageTitle(k == 0 ? QStringLiteral("2 480,50 €") : QStringLiteral("86"),
                                    P4VTextStyle{30, 400, QColor()});
        v->addWidget(value);
        auto *sub = new QLabel(QStringLiteral("Aujourd’hui, depuis l’ouverture"));
        // root is passed for the size and the font because sub has no parent yet and could not be
        // used to find the page it will end up on.
        sub->setFont(p4vFont(p4vStatsSubtitleSize(root.get()), 400, root.get()));
        QPalette pal = sub->palette();
        pal.setColor(QPalette::WindowText, p4vTheme().onSurfaceVariant);
        sub->setPalette(pal);
        v->addWidget(sub);
        card->setChild(inner);
        row->addWidget(card);
    }
    layout->addLayout(row);

    auto *identityCard = new P4VCard;
    auto *identityBox = new QWidget;
    auto *il = new QVBoxLayout(identityBox);
    il->setContentsMargins(18, 16, 18, 16);
    // The tags in the name are deliberate: they should appear as typed in the picture, in line
    // with the plain text format expected by the rules test.
    il->addWidget(new EstablishmentIdentity(boost::json::object{{"name", "Le Comptoir <b>Lyonnais</b>"},
                                                                {"address", "12 rue de la République, 69002 Lyon"}},
                                            P4VTextStyle{18, 400, QColor()}));
    identityCard->setChild(identityBox);
    layout->addWidget(identityCard);
    // Takes up the spare height, so the cards stay at the top instead of being stretched down the
    // page.
    layout->addStretch(1);
    save(root.get(), QStringLiteral("kit-icons-cards"));
}

TEST_P(KitScreens, ButtonsAndPagination)
{
    std::unique_ptr<QWidget> root(page(900, 520));
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->addWidget(new PageTitle(QStringLiteral("Boutons et pagination"), P4VTextStyle{24, 500, QColor()}));

    auto *dialogRow = new QHBoxLayout;
    // This local hides the fixture's save method for the rest of the test, which is why the last
    // line has to call it through this.
    SolidSiteBtn::Options save;
    save.label = QStringLiteral("Enregistrer");
    save.icon = p4vOutlineIcon(P4VIcons::save);
    save.iconSize = 16;
    save.onTap = [] {};
    save.background = p4vTheme().primary;
    save.textColor = p4vTheme().onPrimary;
    dialogRow->addWidget(new SolidSiteBtn(save), 1);
    // Copies the finished options, so the busy button differs from its neighbour in state and
    // label alone. Changes made to save after this point would not reach it.
    SolidSiteBtn::Options busy = save;
    busy.busy = true;
    busy.label = QStringLiteral("Enregistrement…");
    dialogRow->addWidget(new SolidSiteBtn(busy), 1);
    // Starts from default options, so this button has no icon and shows how the label sits without
    // one.
    SolidSiteBtn::Options green;
    green.label = QStringLiteral("Valider la commande");
    green.background = p4vSuccessGreen();
    green.textColor = Qt::white;
    green.onTap = [] {};
    dialogRow->addWidget(new SolidSiteBtn(green), 1);
    // The same stretch of 1 on the four buttons shares the row by equal weights, whatever the
    // length of their labels.
    dialogRow->addWidget(new OutlineSiteBtn(QStringLiteral("Annuler"), p4vTheme().onSurface, [] {}), 1);
    layout->addLayout(dialogRow);

    auto *card = new P4VCard;
    auto *inner = new QWidget;
    auto *actions = new QHBoxLayout(inner);
    actions->setContentsMargins(16, 14, 16, 14);
    actions->setSpacing(8);
    actions->addWidget(new PageTitle(QStringLiteral("Zones de préparation"), P4VTextStyle{17, 400, QColor()}), 1);
    // Three forms of the same control: icon with label, icon with just a tooltip, and a busy copy
    // of the first with another label.
    CardHeaderAction::Options refresh;
    refresh.icon = p4vOutlineIcon(0xE056);
    refresh.label = QStringLiteral("Actualiser");
    refresh.onTap = [] {};
    actions->addWidget(new CardHeaderAction(refresh));
    CardHeaderAction::Options settings;
    settings.icon = p4vOutlineIcon(0xE05F);
    settings.tooltip = QStringLiteral("Configuration");
    settings.onTap = [] {};
    actions->addWidget(new CardHeaderAction(settings));
    CardHeaderAction::Options loading = refresh;
    loading.busy = true;
    loading.label = QStringLiteral("Chargement");
    actions->addWidget(new CardHeaderAction(loading));
    actions->addWidget(new P4VCardActionButton([] {}, new P4VIcon(p4vOutlineIcon(0xE01E)), QStringLiteral("ajouter")));
    // The callback is empty here, the case the rules test expects to be disabled, so the picture
    // shows it beside an enabled button.
    actions->addWidget(new P4VCardActionButton({}, new P4VIcon(p4vOutlineIcon(0xE047)), QStringLiteral("modifier")));
    card->setChild(inner);
    layout->addWidget(card);

    // Page 5 of 10 is the case with a gap on each side in the rules table (1, gap, 4, 5, 6, gap,
    // 10). Page 1 of 3 shows a short list at its first page.
    layout->addWidget(new NumberedPagination(5, 10, [](int) {}));
    layout->addWidget(new NumberedPagination(1, 3, [](int) {}));
    layout->addStretch(1);
    this->save(root.get(), QStringLiteral("kit-buttons-pagination"));
}

// Gives the dialog tests a page with enough on it to make the backdrop visible. The caller owns
// the result, and the background colour is read from the theme at the time of the call.
QWidget *samplePage()
{
    auto *root = new QWidget;
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, p4vTheme().background);
    root->setPalette(pal);
    root->resize(1100, 760);
    auto *layout = new QGridLayout(root);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(new PageTitle(QStringLiteral("Commandes"), P4VTextStyle{26, 500, QColor()}), 0, 0, 1, 3);
    for (int k = 0; k < 6; ++k) {
        auto *card = new P4VCard;
        auto *inner = new QWidget;
        auto *v = new QVBoxLayout(inner);
        v->setContentsMargins(16, 14, 16, 14);
        v->addWidget(new PageTitle(QStringLiteral("Commande #%1").arg(1040 + k), P4VTextStyle{18, 400, QColor()}));
        v->addWidget(new QLabel(QStringLiteral("2 × Burger maison, 1 × Frites")));
        v->addWidget(new P4VIcon(p4vOutlineIcon(0xE044), 18.0));
        card->setChild(inner);
        // Row 0 holds the title across three columns, so cards start at row 1. For k = 4 the cell
        // is row 1 + 4 / 3 = 2, column 4 % 3 = 1, and the card is number 1044.
        layout->addWidget(card, 1 + k / 3, k % 3);
    }
    // Row 3 holds nothing and takes the spare height, which keeps the two rows of cards together
    // under the title.
    layout->setRowStretch(3, 1);
    return root;
}

TEST_P(KitScreens, SiteDialogOverBlurredPage)
{
    std::unique_ptr<QWidget> root(samplePage());
    // The page is on screen before the dialog is pushed, so there is real content behind it.
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    // The builder captures nothing and makes its widgets itself, so it does not depend on locals
    // of the test whenever the route calls it.
    P4VDialogRoute *route = p4vPushBlurDialog(root.get(), [] {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(new ModalAlertBanner(QStringLiteral("Le créneau choisi est presque complet."), true,
                                               p4vOutlineIcon(0xE002), 16));
        WhiteField::Options name;
        name.label = QStringLiteral("Nom du client");
        name.text = QStringLiteral("Léa Martin");
        column->addWidget(new WhiteField(name));
        WhiteField::Options note;
        note.label = QStringLiteral("Note");
        note.hint = QStringLiteral("Sans oignons, allergie…");
        column->addWidget(new WhiteField(note));
        // The first argument matches the key of the second entry, so the field should show that
        // entry's label rather than the first one in the list.
        column->addWidget(new P4VLabeledDropdown(QStringLiteral("sp"), QStringLiteral("Mode de service"),
                                                 {{QStringLiteral("ae"), QStringLiteral("À emporter")},
                                                  {QStringLiteral("sp"), QStringLiteral("Sur place")},
                                                  {QStringLiteral("del"), QStringLiteral("Livraison")}},
                                                 [](const QVariant &) {}));
        column->addWidget(new ModalAlertBanner(QStringLiteral("Impossible de joindre l’imprimante."), false));
        column->addSpacing(12);
        // The button row comes last in the column, where the dialog looks for a footer to lift,
        // since liftFooter keeps its default.
        auto *row = new QWidget;
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        // The gap comes from the layout's own spacing and not from an added item. A row with an 8
        // px item between its buttons is left in the body, as the footer rule test shows.
        rl->setSpacing(8);
        rl->addWidget(new OutlineSiteBtn(QStringLiteral("Annuler"), p4vInk(), [] {}), 1);
        SolidSiteBtn::Options save;
        save.label = QStringLiteral("Enregistrer");
        save.icon = p4vOutlineIcon(P4VIcons::save);
        save.iconSize = 16;
        save.onTap = [] {};
        rl->addWidget(new SolidSiteBtn(save), 1);
        column->addWidget(row);
        WhiteSiteDialog::Options d;
        d.title = QStringLiteral("Modifier la commande");
        d.subtitle = QStringLiteral("Commande #1042 · 12:45");
        d.child = body;
        d.maxWidth = 520;
        return new WhiteSiteDialog(d);
    });
    // The picture must wait until the route reports that it is open, or it could catch the dialog
    // partway. The check is fatal because a later grab would be meaningless.
    ASSERT_TRUE(p4v::test::waitFor([&] { return route->isOpened(); }));
    // Grabs root and not the dialog, so that the page behind is part of the picture.
    save(root.get(), QStringLiteral("kit-site-dialog"));
    route->pop();
}

TEST_P(KitScreens, PickerAndStep)
{
    std::unique_ptr<QWidget> root(samplePage());
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    // The current value "b" is the second entry, so the picture shows a selection that is not
    // simply the first row. Two entries carry the extra text and two do not, and the last has a
    // long label to show how the list copes with width.
    P4VDialogRoute *picker = p4vPushModalSelectPicker(
        root.get(), QStringLiteral("b"),
        {p4vSelectItem(QStringLiteral("a"), QStringLiteral("Entrées")),
         p4vSelectItem(QStringLiteral("b"), QStringLiteral("Burgers"), QStringLiteral("Plats")),
         p4vSelectItem(QStringLiteral("c"), QStringLiteral("Salades"), QStringLiteral("Plats")),
         p4vSelectItem(QStringLiteral("d"), QStringLiteral("Desserts maison et gourmandises du jour"))});
    ASSERT_TRUE(p4v::test::waitFor([&] { return picker->isOpened(); }));
    save(root.get(), QStringLiteral("kit-picker"));
    // The picker is popped before the next dialog is pushed on the same page.
    picker->pop();

    P4VDialogRoute *step = p4vPushBlurDialog(root.get(), [] {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        WhiteField::Options code;
        code.label = QStringLiteral("Code de retrait");
        code.obscureText = true;
        code.text = QStringLiteral("1234");
        // A fixed white and not a theme colour, so the dark run shows how the field's text reads
        // on a light fill.
        code.fillColor = Qt::white;
        column->addWidget(new WhiteField(code));
        SolidSiteBtn::Options ok;
        ok.label = QStringLiteral("Continuer");
        ok.onTap = [] {};
        // Here the body ends in a lone button instead of a row, the other shape that the footer
        // rule accepts.
        column->addWidget(new SolidSiteBtn(ok));
        WhiteSiteDialog::Options d;
        d.title = QStringLiteral("Paiement");
        d.child = body;
        d.fullscreen = true;
        d.maxWidth = 560;
        return new WhiteSiteDialog(d);
    });
    ASSERT_TRUE(p4v::test::waitFor([&] { return step->isOpened(); }));
    save(root.get(), QStringLiteral("kit-step"));
    step->pop();
}

// The lambda names the runs, giving for example Themes/KitScreens.PickerAndStep/dark in place of a
// numeric index. GoogleTest needs these names to be unique within the suite, so another brightness
// value would need its own branch.
INSTANTIATE_TEST_SUITE_P(Themes, KitScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark),
                         [](const auto &info) { return info.param == P4VBrightness::dark ? "dark" : "light"; });

} // namespace
