// Renders the order vocabulary (source tiles, references, labels, dates, status badges, banners)
// and the money controls in both themes to screens/orders-vocabulary-*.png for a reviewer.
#include <memory>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/comparison_badge.h"
#include "core/image_loader.h"
#include "core/page_title.h"
#include "core/readers.h"
#include "core/theme.h"
#include "orders/money_controls.h"
#include "orders/order_display_widgets.h"
#include "orders/order_source_visual.h"
#include "orders/orders_test_support.h"
#include "orders/rules/order_vocabulary.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

using p4v::test::FakeResponse;
using p4v::test::FakeServer;
using p4v::test::RecordedRequest;
using p4v::test::orderFrom;
using p4v::test::serveSandboxPictures;

namespace {

// A white panel, as the order dialogs are in both themes.
class DialogPanel : public QWidget {
protected:
    // Only the rounded shape is filled, so the backdrop shows through at the four corners. The
    // white is fixed and does not come from the theme.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// Plain text is set because a QLabel otherwise guesses the format and could read a value as
// markup. The colour goes through the palette role the label draws its text with. The label has no
// parent here: the layout that receives it hands it to its widget.
QLabel *text(const QString &value, double size, int weight, const QColor &color)
{
    auto *label = new QLabel(value);
    label->setTextFormat(Qt::PlainText);
    label->setFont(p4vFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

using OrdersScreens = p4v::test::ThemedScreens;

// Orders of every channel, as the sandbox ships them.
QList<Order> sampleOrders()
{
    // The dates are relative to the current day, so the date column shows an order of today, of
    // yesterday and of six days ago whenever the test runs.
    const QString today = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    const QString yesterday = QDateTime::currentDateTime().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString older = QDateTime::currentDateTime().addDays(-6).toString(QStringLiteral("yyyy-MM-dd"));
    const auto order = [](const QString &json) { return orderFrom(json.toStdString()); };
    // The rows mix ordinary and awkward values: a short name of "0" or "client", a customer that
    // is only a phone number, and references with no, one or two hash signs. Each row also has its
    // own status code, so no badge appears twice for the same code.
    return {
        order(QStringLiteral(R"({"type":"caisse","mode":"sp","reference":"C1001","reference_display":"#12","client_short":"0","customer":"","status_code":2,"created_at":"%1 12:04:00"})").arg(today)),
        order(QStringLiteral(R"({"type":"quivane","mode":"sp","reference":"K1005","reference_display":"#7","status_code":0,"created_at":"%1 12:09:00"})").arg(today)),
        order(QStringLiteral(R"({"type":"web","mode":"del","reference":"W1003","reference_display":"#W1003","client_short":"Inès G.","status_code":8,"logo_url":"/shared_restaurants/images/logos/channel-web.png","created_at":"%1 23:41:00"})").arg(yesterday)),
        order(QStringLiteral(R"({"type":"uber","mode":"dbu","reference":"U1006","reference_display":"## 4F2A","client_short":"Léa D.","status_code":4,"logo_url":"/shared_restaurants/images/logos/channel-uber.png","created_at":"%1 11:58:00"})").arg(today)),
        order(QStringLiteral(R"({"type":"deliveroo","mode":"dbd","reference":"D1012","reference_display":"#D-5530","customer":"0612345678","status_code":9,"logo_url":"/shared_restaurants/images/logos/channel-deliveroo.png","created_at":"%1 19:30:00"})").arg(older)),
        order(QStringLiteral(R"({"type":"caisse","mode":"ae","reference":"#A12","client_short":"Julien P.","status_code":1,"created_at":"%1 09:05:00"})").arg(today)),
        order(QStringLiteral(R"({"type":"caisse","mode":"sp","reference":"C1009","client_short":"client","customer":"Thomas L.","status_code":7,"created_at":"%1 10:20:00"})").arg(today)),
    };
}

// Builds one grid row per sample order and adds each source tile to the caller's list, which the
// test needs to wait for the logos. The list only points at the tiles: the card owns them once
// they are in its grid, so it must not be used after the card is gone.
QWidget *vocabularyCard(QList<OrderSourceVisual *> &tiles)
{
    auto *card = new QWidget;
    auto *grid = new QGridLayout(card);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    const P4VTheme &theme = p4vTheme();
    int row = 0;
    for (const Order &order : sampleOrders()) {
        // The tiles are set up as a list shows them. Three sample orders have a logo address, yet
        // the test counts two pictures, because the web order keeps its icon here.
        OrderSourceVisual::Options list;
        list.webListSource = true;
        list.imageBackground = true;
        list.imagePadding = 3;
        auto *tile = OrderSourceVisual::forOrder(order, 40, list);
        tiles.append(tile);
        grid->addWidget(tile, row, 0);
        // Created without a parent; addLayout below gives it to the grid.
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        names->addWidget(text(p4vOrderPageReference(order), 19, 700, theme.onSurface));
        names->addWidget(text(p4vModeLabel(order.mode, order.type), 13, 400, theme.onSurfaceVariant));
        grid->addLayout(names, row, 1);
        grid->addWidget(text(p4vOrderCustomerText(order), 15, 400, theme.onSurface), row, 2);
        grid->addWidget(text(p4vDisplayOrderDate(order.createdAt), 15, 400, theme.onSurface), row, 3);
        grid->addWidget(new OrderStatusBadge(order.statusCode, order.type, true, 172.0, 0), row, 4,
                        Qt::AlignRight | Qt::AlignVCenter);
        ++row;
    }
    // The customer column takes the spare width, which pushes dates and badges to the right edge.
    grid->setColumnStretch(2, 1);
    return card;
}

// The controls are only drawn: their callbacks do nothing, and the selected choices and typed
// values are fixed when they are built. The panel is returned without a parent, and the caller's
// layout takes it over.
QWidget *controlsPanel()
{
    auto *panel = new DialogPanel;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    // The service modes come from the rules, so a mode added there appears in the picture without
    // a change here. Each needs its icon turned into the form the choices take; the two discount
    // choices below have none.
    QList<P4VCheckoutChoice> modes;
    for (const P4VServiceModeChoice &mode : p4vServiceModeChoices())
        modes.append({mode.key, mode.label, p4vOutlineIcon(mode.icon)});
    column->addWidget(new CheckoutChoices(modes, 3, QStringLiteral("sp"), [](const QString &) {}));
    column->addWidget(new CheckoutChoices({{QStringLiteral("percent"), QStringLiteral("Pourcentage"), std::nullopt},
                                           {QStringLiteral("amount"), QStringLiteral("Montant"), std::nullopt}},
                                          2, QStringLiteral("amount"), [](const QString &) {}));
    // The change text is passed in ready made; nothing here works out 7.50 from the 20 tendered.
    auto *cash = new CashTenderFields(CashTenderFields::controllerWithAmount(20, panel), [](const QString &) {},
                                      QStringLiteral("Rendu : 7.50€"), true);
    column->addWidget(cash);
    column->addWidget(orderModalPrimaryFooter(QStringLiteral("Ajouter la remise"), [] {}));
    // The loyalty phone field's keypad.
    CartMoneyKeypad::Options phoneKeys;
    // A number cut short after three pairs shows the field in the middle of typing.
    phoneKeys.controller = new P4VTextController(QStringLiteral("06 12 34"), panel);
    phoneKeys.phoneLayout = true;
    phoneKeys.onSubmit = [] {};
    column->addWidget(new CartMoneyKeypad(phoneKeys));
    return panel;
}

} // namespace

// Runs once per theme: it builds the page, shows it, waits for the logos, counts them and only
// then saves the picture. The checks cover the loading and the file; how the page looks is left to
// the person who opens the picture.
TEST_P(OrdersScreens, Vocabulary)
{
    // Owns the whole page: the widgets below become its children through the layouts, so they go
    // when it does.
    auto root = p4v::test::pageBackdrop(QSize(1280, 860));
    auto *layout = new QHBoxLayout(root.get());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto *left = new QVBoxLayout;
    left->setSpacing(14);
    left->addWidget(new PageTitle(QStringLiteral("Commandes"), P4VTextStyle{24, 500, QColor()}));
    QList<OrderSourceVisual *> tiles;
    left->addWidget(vocabularyCard(tiles));
    auto *trends = new QHBoxLayout;
    // The texts and colours are written out as the list rules give them: green with an up arrow,
    // red with a down arrow, muted ink with no arrow.
    trends->addWidget(ComparisonBadge::trend(root.get(), QStringLiteral("↑12%"), p4vSuccessGreen()));
    trends->addWidget(ComparisonBadge::trend(root.get(), QStringLiteral("↓8%"), p4vDangerRed()));
    trends->addWidget(ComparisonBadge::trend(root.get(), QStringLiteral("3%"), p4vMutedInk()));
    trends->addStretch(1);
    left->addLayout(trends);
    left->addWidget(new OrderScreenBanner(QStringLiteral("COMMANDE NON PAYÉE"), p4vDangerRed()));
    left->addWidget(new OrderScreenBanner(QStringLiteral("À emporter · prête dans 5 min"), QColor::fromRgba(0xFFFFDE00)));
    auto *badge = new ModalBadge(QStringLiteral("Reste à payer : 12.40€"));
    left->addWidget(badge);
    left->addStretch(1);
    // Stretch 3 against 2: of the 1280 pixels, 48 go to the margins and 24 to the gap, so the 1208
    // left split into about 725 and 483 where minimum widths allow it.
    layout->addLayout(left, 3);
    auto *right = new QVBoxLayout;
    right->addWidget(controlsPanel());
    right->addStretch(1);
    layout->addLayout(right, 2);

    root->show();
    // Without an exposed window the picture would mean nothing, so the test stops here.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    // The logos arrive from the server before the picture is taken.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // A tile without a picture has a null logo and does not hold up the wait. Any state other
        // than loading ends it, a failed load included, which is why the pictures shown are
        // counted separately below.
        for (OrderSourceVisual *tile : tiles)
            if (tile->logo() && tile->logo()->state() == P4VNetworkImage::State::loading)
                return false;
        return true;
    }, 5000));
    int logos = 0;
    for (OrderSourceVisual *tile : tiles)
        logos += tile->logo() && tile->logo()->pictureShown();
    EXPECT_EQ(logos, 2); // Uber Eats and Deliveroo; the web order shows its icon in lists
    // Lets the event loop handle repaints still queued by the last logo.
    QTest::qWait(10);
    // The suffix differs by theme, so the second run does not overwrite the first picture.
    const QString path = p4v::test::saveScreenshot(root.get(), QStringLiteral("orders-vocabulary") + suffix());
    EXPECT_FALSE(path.isEmpty());
    // A file of a few bytes would mean that the picture was not really written.
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

// The names end up in the test names, where they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Themes, OrdersScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark),
                         [](const auto &info) { return info.param == P4VBrightness::dark ? "dark" : "light"; });
