// The support pages against the fake server: the tickets list and the new ticket, the ticket
// conversation (bubbles, replies, status, attachments from a loopback image server), the help
// centre with its HTML answers, and screenshots in both themes.
#include <stdexcept>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QSet>

#include <boost/json/parse.hpp>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "core/dialogs.h"
#include "core/network_image.h"
#include "customers/help_center_tab.h"
#include "customers/help_html.h"
#include "customers/support_kit.h"
#include "customers/support_rules.h"
#include "customers/support_ticket_detail_page.h"
#include "customers/tickets_tab.h"
#include "customers_test_support.h"

namespace p4v::test {
namespace {

// The ticket list, a single ticket and the tests' POSTs all use this one path. Only the method and
// the "ticket" query item tell them apart, so a request count taken on it mixes list loads, ticket
// loads and posts.
const QString kTickets = QStringLiteral("/support_tickets.php");
const QString kHelp = QStringLiteral("/help_center.php");

// The second ticket has a blank code and no status, and the third element is a bare number, which
// the page must skip. The three empty sets make the page fall back to its own categories, statuses
// and priorities.
constexpr const char *kListAnswer = R"({"ok":true,"tickets":[
  {"id":1,"code":"SUP-7","subject":"Uber ne synchronise plus","status":"waiting_client","status_label":"En attente client",
   "priority":"high","priority_label":"Haute","last_activity":"2026-12-17 10:00:00"},
  {"id":2,"code":"","subject":"Sans code"}, 3],
  "categories":[],"statuses":{},"priorities":{}})";

// Each message takes its own branch: a role with spaces and a capital that still counts as
// support, a user without a name, and an attachment path that starts with "@". Glued to the
// origin, that last path would turn the real host into user info and make evil.test the host. The
// status label "X" is there to prove that it is not the one shown.
constexpr const char *kDetailAnswer = R"({"ok":true,"ticket":{"code":"SUP-7","subject":"Uber ne synchronise plus",
  "status":"waiting_client","priority":"high","status_label":"X","category":"API","requester_name":"Camille",
  "requester_email":"","created_at":"2026-12-17 09:00:00"},
  "messages":[{"sender_role":" Agent ","sender_name":"","message":"Bonjour, vérifiez le magasin."},
              {"sender_role":"client","sender_name":"","message":"C'est fait.","attachment_path":"/files/a.png"},
              {"sender_role":"client","sender_name":"Camille","message":"Et ailleurs","attachment_path":"@evil.test/b.png"}]})";

// The path is taken by value so that the coroutine frame holds its own copy and does not depend on
// the caller's string.
QCoro::Task<std::optional<QString>> pickedFile(QString path)
{
    co_return path;
}

QCoro::Task<std::optional<QString>> failedPick()
{
    throw std::runtime_error("picker failed");
    // Never reached, but needed: a body without a co_ keyword is no coroutine. The exception would
    // then leave the call itself, instead of being kept in the task and thrown again where the
    // page awaits it.
    co_return std::nullopt;
}

// Encodes a real 40 by 30 PNG in memory, so that its first bytes carry the PNG signature that the
// type detection reads. The buffer writes straight into the byte array, which is complete once
// save returns.
QByteArray pngBytes(QColor color)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Keeps only the POSTs among the requests on the shared path. The result is a snapshot, so call it
// again after each wait rather than hold on to an older list.
QList<RecordedRequest> posts(const FakeServer &server)
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : server.requestsTo(kTickets))
        if (request.method == "POST")
            found << request;
    return found;
}

QString bodyText(const RecordedRequest &request, const char *key)
{
    // A body that is not JSON, a missing key or a value that is not a string throws here and fails
    // the test. The copy into std::string is made within the same expression, while the parsed
    // temporary still lives.
    return QString::fromStdString(std::string(boost::json::parse(request.body.toStdString()).as_object().at(key).as_string()));
}

// Undoes the page's encoding of free text: base64 first, then UTF-8, so that accents as in
// "bloquée" are compared as characters.
QString decodedBody(const RecordedRequest &request, const char *key)
{
    return QString::fromUtf8(QByteArray::fromBase64(bodyText(request, key).toLatin1()));
}

// Two servers take part: the inherited one answers the API calls, and the one held here plays the
// origin of the attachments. The handlers set up here are defaults, which a test replaces by
// registering the same method and path again.
class SupportPagesTest : public CustomersTest {
protected:
    void SetUp() override
    {
        // Runs first, since the inherited set-up has to be done before handlers are added to its
        // server.
        CustomersTest::SetUp();
        server.on("GET", kTickets, [](const RecordedRequest &request) {
            // Only a request for one conversation carries this item; list loads, filtered or not,
            // go without it.
            const bool detail = request.query.hasQueryItem(QStringLiteral("ticket"));
            return FakeResponse::json(detail ? kDetailAnswer : kListAnswer);
        });
        server.onJson("POST", kTickets, R"({"ok":true})");
        images.on("GET", QStringLiteral("/files/a.png"), [](const RecordedRequest &) {
            // The JSON helper serves only to wrap the bytes in a response; the content type is
            // then overwritten, so the picture is served as a PNG.
            FakeResponse response = FakeResponse::json(pngBytes(Qt::red));
            response.contentType = "image/png";
            return response;
        });
    }

    // Builds the tab, shows it and returns once its first load has ended, whether that succeeded
    // or failed. Handlers for the first load must therefore be registered before this call.
    // Without a picker the option stays empty, which suits the tests that never click an image
    // button.
    std::unique_ptr<TicketsTab> shownTab(P4VSupportPickImage pick = {})
    {
        TicketsTab::Options options;
        // The callback keeps the fixture's pointer, which holds because each tab is a local of the
        // test body and dies before the fixture.
        options.onDetailChanged = [this](QString title) { detailTitles << title; };
        options.pickImage = std::move(pick);
        // Relative attachment paths are resolved against this origin, so "/files/a.png" is asked
        // of the image server and not of the API server.
        options.vendorOrigin = images.baseUrl().toString();
        auto tab = std::make_unique<TicketsTab>(client, std::move(options));
        tab->resize(1200, 800);
        tab->show();
        // An EXPECT, because the ASSERT macros return nothing and cannot stand in a function that
        // returns a value. After a timeout the tab is still handed back and the test goes on with
        // a recorded failure.
        EXPECT_TRUE(waitFor([&] { return !tab->loading(); }));
        return tab;
    }

    // Opens the first ticket of the list, SUP-7 with the default answer, and waits for its
    // conversation. It returns null when the list is empty, so a caller can check the pointer
    // before using it. The page is reached through the tab, and the caller must not delete it.
    SupportTicketDetailPage *openedDetail(TicketsTab &tab)
    {
        if (tab.tickets().isEmpty())
            return nullptr;
        tab.openTicketPreview(tab.tickets().first());
        SupportTicketDetailPage *detail = tab.detailPage();
        // The null check comes first so that a missing page ends as a timed-out wait and not as a
        // crash.
        EXPECT_TRUE(waitFor([&] { return detail && !detail->loading(); }));
        return detail;
    }

    // Sets the texts directly, without key events and with their outer spaces, so that any
    // trimming seen in a request was done by the page.
    void fillForm(TicketsTab &tab, const QString &subject, const QString &message)
    {
        tab.subjectField()->setText(subject);
        tab.messageField()->setPlainText(message);
    }

    FakeServer images; // the vendor's web origin
    // Grows by one title for each conversation opened, in order; comparing the whole list also
    // proves that no extra call was made.
    QStringList detailTitles;
};

TEST_F(SupportPagesTest, ListWithFallbackSetsAndSearchOnEnterOnly)
{
    auto tab = shownTab();
    ASSERT_EQ(tab->tickets().size(), 2); // the number element is skipped
    EXPECT_EQ(tab->listSubtitle(), QStringLiteral("2 ticket(s)"));
    // The answer's sets are empty, so these three labels come from the fallback sets.
    EXPECT_EQ(tab->shownCategory(), QStringLiteral("Technique"));
    EXPECT_EQ(tab->shownPriority(), QStringLiteral("Normale"));
    EXPECT_EQ(tab->shownStatus(), QStringLiteral("Tous"));
    // A waiting_client status maps to orange while this ticket's high priority maps to red, so the
    // colour also shows that the status badge is the first one found.
    EXPECT_EQ(tab->findChildren<AssistanceBadge *>().first()->color(), p4v::support::orange());

    // Later checks count from here, as the first load has already used this path.
    const qsizetype before = server.requestsTo(kTickets).size();
    typeText(tab->searchField(), QStringLiteral("uber"));
    // Leaves time for a search wrongly sent while typing to reach the server; without the pause
    // the next check could pass too early.
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(kTickets).size(), before);
    QTest::keyClick(tab->searchField(), Qt::Key_Return);
    ASSERT_TRUE(server.waitForRequests(kTickets, int(before) + 1));
    EXPECT_EQ(queryValue(server.requestsTo(kTickets).last(), "q"), QStringLiteral("uber"));
    // As long as no status is chosen, the filter is left out of the query altogether rather than
    // sent empty.
    EXPECT_FALSE(server.requestsTo(kTickets).last().query.hasQueryItem(QStringLiteral("st")));

    // A filter the statuses do not know still filters while the field shows "Tous".
    tab->chooseStatus(QStringLiteral("archived"));
    ASSERT_TRUE(server.waitForRequests(kTickets, int(before) + 2));
    EXPECT_EQ(queryValue(server.requestsTo(kTickets).last(), "st"), QStringLiteral("archived"));
    EXPECT_EQ(tab->statusField()->value(), QStringLiteral("Tous"));

    // A blank code opens with the title "Ticket".
    tab->openTicketPreview(tab->tickets().at(1));
    EXPECT_EQ(detailTitles, QStringList{QStringLiteral("Ticket")});
}

TEST_F(SupportPagesTest, ServerSetsChooseTheFirstCategoryAndPriority)
{
    // Registered before the tab exists, because the first load is what picks the starting category
    // and priority.
    server.onJson("GET", kTickets, R"({"ok":true,"tickets":[],"categories":["Caisse","Autre"],
      "statuses":{"open":"Ouvert"},"priorities":{"p1":"Vite","p2":"Plus tard"}})");
    auto tab = shownTab();
    EXPECT_EQ(tab->category(), QStringLiteral("Caisse"));
    // The priority is held as its key, p1, while the field shows the label that goes with it,
    // "Vite".
    EXPECT_EQ(tab->priority(), QStringLiteral("p1"));
    EXPECT_EQ(tab->priorityField()->value(), QStringLiteral("Vite"));
    EXPECT_NE(findWidgetByText<QLabel>(tab.get(), QStringLiteral("Aucun ticket trouvé avec ces filtres.")), nullptr);
    EXPECT_EQ(tab->listSubtitle(), QStringLiteral("0 ticket(s)"));
}

TEST_F(SupportPagesTest, ListFailuresAndRecovery)
{
    // The body carries no message, so the page has to supply a text of its own; the test asks only
    // that it is not empty and that a label shows it.
    server.onJson("GET", kTickets, "{}", 500);
    auto tab = shownTab();
    EXPECT_FALSE(tab->error().isEmpty());
    EXPECT_NE(findWidgetByText<QLabel>(tab.get(), tab->error()), nullptr);
    server.onJson("GET", kTickets, R"({"ok":false,"message":"Session expirée."})", 403);
    // Failures do not block the page: each reload replaces the former outcome, first with the
    // server's own message and then, on success, with the tickets and an empty error.
    tab->loadTickets();
    ASSERT_TRUE(waitFor([&] { return tab->error() == QStringLiteral("Session expirée."); }));
    server.onJson("GET", kTickets, kListAnswer);
    tab->loadTickets();
    ASSERT_TRUE(waitFor([&] { return tab->error().isEmpty() && tab->tickets().size() == 2; }));
}

TEST_F(SupportPagesTest, CreationSendsTheFormAndShortTextsSendNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.JPG"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(Qt::blue));
    file.close();
    // The lambda copies the path, as the tab keeps the picker and calls it later, on a click.
    auto tab = shownTab([path](QWidget *) { return pickedFile(path); });

    // The lengths count after trimming: "ab" has 2 characters and "quat" has 4, and both are
    // refused. The last pair has 6 and 10 characters with its spaces but the same 2 and 4 without,
    // so spaces cannot lift a text over the limit.
    for (const auto &[subject, message] : {std::pair{"ab", "assez long"}, std::pair{"Objet", "quat"},
                                           std::pair{"  ab  ", "   quat   "}}) {
        fillForm(*tab, QString::fromUtf8(subject), QString::fromUtf8(message));
        click(tab->createButton());
        EXPECT_EQ(noticeText(), QStringLiteral("Objet et message obligatoires."));
    }
    // Gives a request that should not exist time to arrive before the check that none was sent.
    QTest::qWait(30);
    EXPECT_TRUE(posts(server).isEmpty());

    click(tab->imageButton());
    // The picker and the reading of the file end after the click returns, so the form is filled
    // and sent only once the attachment is held.
    ASSERT_TRUE(waitFor([&] { return tab->attachment().has_value(); }));
    EXPECT_EQ(tab->imageButton()->text(), QStringLiteral("capture.JPG"));
    fillForm(*tab, QStringLiteral(" Caisse bloquée "), QStringLiteral(" Elle ne s'ouvre plus. "));
    // Taken just before sending, so that the later wait can tell the reload from the loads that
    // came before.
    const qsizetype loads = server.requestsTo(kTickets).size();
    click(tab->createButton());
    // The second click falls while the first creation is still running and must be ignored; the
    // check for a single POST below depends on it.
    click(tab->createButton());
    ASSERT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Ticket créé avec succès."); }));
    ASSERT_EQ(posts(server).size(), 1);
    const RecordedRequest sent = posts(server).first();
    EXPECT_EQ(decodedBody(sent, "subject_b64"), QStringLiteral("Caisse bloquée"));
    EXPECT_EQ(decodedBody(sent, "message_b64"), QStringLiteral("Elle ne s'ouvre plus."));
    EXPECT_EQ(bodyText(sent, "category"), QStringLiteral("Technique"));
    // The key is sent, not the label "Normale" that the field shows.
    EXPECT_EQ(bodyText(sent, "priority"), QStringLiteral("normal"));
    EXPECT_EQ(bodyText(sent, "attachment_name"), QStringLiteral("capture.JPG"));
    EXPECT_EQ(bodyText(sent, "attachment_mime"), QStringLiteral("image/png")); // from its bytes
    // The POST itself accounts for one request, so more than loads + 1 means that the list was
    // fetched again. With 1 load before, the POST makes 2 and the reload 3.
    ASSERT_TRUE(waitFor([&] { return !tab->creating() && server.requestsTo(kTickets).size() > loads + 1; }));
    // Success empties the form and drops the picture, so that the next ticket cannot carry them by
    // mistake.
    EXPECT_TRUE(tab->subjectField()->text().isEmpty());
    EXPECT_FALSE(tab->attachment());
    EXPECT_EQ(tab->createButton()->text(), QStringLiteral("Créer"));
}

TEST_F(SupportPagesTest, AFailedCreationKeepsTheFormAndAFailedPickIsTold)
{
    bool failPick = true;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(Qt::green));
    file.close();
    // The flag is captured by reference, so the same picker fails on the first click and succeeds
    // once the test flips it.
    auto tab = shownTab([&failPick, path](QWidget *) { return failPick ? failedPick() : pickedFile(path); });
    click(tab->imageButton());
    // The exception thrown inside the coroutine has to end as a notice; the image button must stay
    // usable, since it is clicked again below.
    ASSERT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Impossible d'ajouter l'image."); }));
    EXPECT_FALSE(tab->attachment());
    failPick = false;
    click(tab->imageButton());
    ASSERT_TRUE(waitFor([&] { return tab->attachment().has_value(); }));

    server.onJson("POST", kTickets, R"({"ok":false,"message":"Quota atteint."})", 422);
    fillForm(*tab, QStringLiteral("Objet long"), QStringLiteral("Message long"));
    click(tab->createButton());
    ASSERT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Quota atteint."); }));
    // Waited for apart from the notice, because the notice may show before the creation has
    // finished and the button is enabled again.
    ASSERT_TRUE(waitFor([&] { return !tab->creating(); }));
    EXPECT_EQ(tab->subjectField()->text(), QStringLiteral("Objet long"));
    EXPECT_EQ(tab->messageField()->toPlainText(), QStringLiteral("Message long"));
    // The picture is kept along with both texts, so the user can send again without picking it a
    // second time.
    EXPECT_TRUE(tab->attachment());
    EXPECT_TRUE(tab->createButton()->isEnabled());
}

TEST_F(SupportPagesTest, ConversationBubblesAndAttachments)
{
    auto tab = shownTab();
    SupportTicketDetailPage *detail = openedDetail(*tab);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detailTitles, QStringList{QStringLiteral("SUP-7")});
    // Opening the ticket is the last thing that happened, so the newest request on the shared path
    // is the one for the conversation.
    EXPECT_EQ(queryValue(server.requestsTo(kTickets).last(), "ticket"), QStringLiteral("SUP-7"));
    const QList<SupportMessageBubble *> bubbles = detail->bubbles();
    ASSERT_EQ(bubbles.size(), 3);
    // The role " Agent " is recognised in spite of its spaces and capital, and the blank sender
    // name is replaced by the support's label.
    EXPECT_TRUE(bubbles.at(0)->isSupport());
    EXPECT_EQ(bubbles.at(0)->senderLabel(), QStringLiteral("Support PLATEVORA"));
    EXPECT_EQ(bubbles.at(0)->fill(), p4vWithOpacity(p4v::support::green(), 0.10));
    EXPECT_FALSE(bubbles.at(1)->isSupport());
    EXPECT_EQ(bubbles.at(1)->senderLabel(), QStringLiteral("Utilisateur"));
    EXPECT_EQ(bubbles.at(1)->fill(), p4vWithOpacity(p4v::support::red(), 0.10));
    // Support on the left, the user on the right.
    ASSERT_TRUE(waitFor([&] { return bubbles.at(0)->x() < bubbles.at(1)->x(); }));
    // The attachment comes from the vendor origin; a path that would move the host shows "Pièce jointe".
    ASSERT_TRUE(waitFor([&] {
        // Looked up again at each try, and checked for null, so the wait covers both the creation
        // of the image and the arrival of its picture.
        auto *image = bubbles.at(1)->findChild<P4VNetworkImage *>();
        return image && image->pictureShown();
    }));
    // A refused address creates no image widget at all, so nothing is requested for it.
    EXPECT_EQ(bubbles.at(2)->findChild<P4VNetworkImage *>(), nullptr);
    EXPECT_TRUE(bubbles.at(2)->findChild<QLabel *>(QStringLiteral("supportAttachmentMissing"))->isVisibleTo(bubbles.at(2)));
    // The status label comes from the fallback statuses; "Ouvert" is marked for a waiting ticket.
    EXPECT_EQ(detail->statusLabel(), QStringLiteral("En attente client"));
    EXPECT_EQ(detail->statusChoiceCurrent(), QStringLiteral("open"));
    EXPECT_EQ(detail->statusField()->value(), QStringLiteral("En attente client"));
}

TEST_F(SupportPagesTest, AFailedAttachmentShowsPieceJointe)
{
    // The image server has no handler for missing.png, so this address is accepted but its load
    // fails, unlike the refused "@" path. The list stays as it was, since a ticket is needed there
    // to open the conversation.
    server.on("GET", kTickets, [](const RecordedRequest &request) {
        return FakeResponse::json(request.query.hasQueryItem(QStringLiteral("ticket"))
                                      ? R"({"ok":true,"ticket":{"code":"SUP-9"},"messages":[
      {"sender_role":"client","message":"Voir","attachment_path":"/files/missing.png"}]})"
                                      : kListAnswer);
    });
    auto tab = shownTab();
    SupportTicketDetailPage *detail = openedDetail(*tab);
    ASSERT_EQ(detail->bubbles().size(), 1);
    // Fetched once, before the wait: the label must exist from the moment the bubble is built, and
    // only its visibility changes when the load fails.
    QLabel *missing = detail->bubbles().first()->findChild<QLabel *>(QStringLiteral("supportAttachmentMissing"));
    ASSERT_TRUE(waitFor([&] { return missing->isVisibleTo(detail->bubbles().first()); }));
}

TEST_F(SupportPagesTest, RepliesStatusAndAnAnswerWithoutTicket)
{
    auto tab = shownTab();
    SupportTicketDetailPage *detail = openedDetail(*tab);
    // The next answers lack their ticket: the code stays for the calls that follow.
    server.on("GET", kTickets, [](const RecordedRequest &request) {
        return FakeResponse::json(request.query.hasQueryItem(QStringLiteral("ticket")) ? R"({"ok":true,"messages":[]})"
                                                                                          : kListAnswer);
    });
    // One character is left after trimming, which is refused before any request; the two
    // characters of "ok" below are enough.
    detail->replyField()->setPlainText(QStringLiteral(" x "));
    click(detail->sendButton());
    EXPECT_EQ(noticeText(), QStringLiteral("Réponse trop courte."));
    EXPECT_TRUE(posts(server).isEmpty());

    const qsizetype lists = server.requestsTo(kTickets).size();
    detail->replyField()->setPlainText(QStringLiteral("ok"));
    click(detail->sendButton());
    // Three more requests are expected: the POST and two GETs that follow it. The empty
    // conversation checked below shows that the ticket was among them.
    ASSERT_TRUE(waitFor([&] { return !detail->sending() && server.requestsTo(kTickets).size() >= lists + 3; }));
    ASSERT_EQ(posts(server).size(), 1);
    EXPECT_EQ(bodyText(posts(server).first(), "ticket_code"), QStringLiteral("SUP-7"));
    EXPECT_EQ(decodedBody(posts(server).first(), "message_b64"), QStringLiteral("ok"));
    EXPECT_TRUE(detail->replyField()->toPlainText().isEmpty());
    // The reload brought no ticket, yet the code is still there; without it the status change
    // below would name no ticket.
    EXPECT_EQ(detail->ticket().code, QStringLiteral("SUP-7"));
    EXPECT_NE(findWidgetByText<QLabel>(detail, QStringLiteral("Aucun message pour ce ticket.")), nullptr);

    detail->changeStatus(QStringLiteral("closed"));
    // The count is cumulative: the reply was the first POST and the status change is the second.
    ASSERT_TRUE(waitFor([&] { return posts(server).size() == 2; }));
    EXPECT_EQ(bodyText(posts(server).last(), "ticket_code"), QStringLiteral("SUP-7"));
    EXPECT_EQ(bodyText(posts(server).last(), "status"), QStringLiteral("closed"));

    // A failed status change is told.
    server.onJson("POST", kTickets, "{}", 500);
    detail->changeStatus(QStringLiteral("open"));
    ASSERT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Changement de statut impossible."); }));
}

TEST_F(SupportPagesTest, AFailedReplyKeepsTheText)
{
    // The picker is given to the tab alone, so the failure told below proves that the
    // conversation's own image button uses it too.
    auto tab = shownTab([](QWidget *) { return failedPick(); });
    SupportTicketDetailPage *detail = openedDetail(*tab);
    click(detail->imageButton());
    ASSERT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Impossible d'ajouter l'image."); }));
    server.onJson("POST", kTickets, R"({"ok":false,"message":"Ticket fermé."})", 409);
    detail->replyField()->setPlainText(QStringLiteral("Encore moi"));
    click(detail->sendButton());
    ASSERT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Ticket fermé."); }));
    // The text and the button are checked only after sending has ended, as the notice may come
    // first.
    ASSERT_TRUE(waitFor([&] { return !detail->sending(); }));
    EXPECT_EQ(detail->replyField()->toPlainText(), QStringLiteral("Encore moi"));
    EXPECT_TRUE(detail->sendButton()->isEnabled());
}

// Of the first topic's three questions the blank one is dropped, which leaves 2. The second topic
// has only a blank question and disappears, and the number at the end is skipped, so 4 topics
// remain out of 6 elements. An answer_html of spaces counts as empty and gives way to the plain
// text.
constexpr const char *kHelpAnswer = R"({"ok":true,"topics":[
  {"id":1,"title":"Commandes","items":[
    {"question":"Créer une commande ?","answer_html":"<p>Touchez <button class=\"btn-danger\">Supprimer</button> puis <a href=\"https://x.test\">le lien</a>.</p><script>x()</script>","answer_text":""},
    {"question":"Texte seul ?","answer_html":"  ","answer_text":"Réponse simple."},
    {"question":"  ","answer_text":"jamais"}]},
  {"id":2,"title":"Sans question","items":[{"question":""}]},
  {"id":3,"title":"B","items":[{"question":"q"}]},
  {"id":4,"title":"C","items":[{"question":"q"}]},
  {"id":5,"title":"D","items":[{"question":"q"}]}, 7]})";

TEST_F(SupportPagesTest, HelpCentreTopicsAnswersAndRefresh)
{
    server.onJson("GET", kHelp, kHelpAnswer);
    HelpCenterTab tab(client);
    tab.resize(1500, 800);
    tab.show();
    ASSERT_TRUE(waitFor([&] { return tab.topics().has_value(); }));
    ASSERT_EQ(tab.topics()->size(), 4);
    EXPECT_EQ(tab.topics()->first().items.size(), 2);
    // The answer_text is empty here, so it takes over the HTML, markup included.
    EXPECT_EQ(tab.topics()->first().items.first().answerText, tab.topics()->first().items.first().answerHtml);
    // Four cards on a wide page: three on the first row.
    const QList<AssistanceCard *> cards = tab.findChild<AssistanceResponsiveGrid *>()->findChildren<AssistanceCard *>(
        QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(cards.size(), 4);
    ASSERT_TRUE(waitFor([&] { return cards.at(0)->y() == cards.at(2)->y() && cards.at(3)->y() > cards.at(0)->y(); }));

    // The items of all topics form one list in the order shown, so 0 and 1 are the two questions
    // of the first topic.
    NativeHelpItem *html = tab.items().at(0);
    EXPECT_FALSE(html->expanded());
    click(html->header());
    ASSERT_TRUE(html->expanded());
    ASSERT_NE(html->htmlView(), nullptr);
    // The button's label and the link's text stay within the sentence, while the script leaves
    // nothing behind.
    EXPECT_EQ(html->htmlView()->plainText(), QStringLiteral("Touchez Supprimer puis le lien."));
    // A tap on the answer (its link included) does nothing: the row stays open on the same answer.
    click(html->htmlView());
    EXPECT_TRUE(html->expanded());
    NativeHelpItem *text = tab.items().at(1);
    click(text->header());
    ASSERT_NE(text->textView(), nullptr);
    EXPECT_EQ(text->textView()->text(), QStringLiteral("Réponse simple."));

    // A failed refresh shows the failure card; the next refresh keeps it until its answer.
    server.onJson("GET", kHelp, "{}", 500);
    tab.refresh();
    ASSERT_TRUE(waitFor([&] { return tab.failed(); }));
    EXPECT_NE(findWidgetByText<QLabel>(&tab, QStringLiteral("Impossible de charger le centre d’aide.")), nullptr);
    // A valid answer without topics is no failure: it ends in the message for an empty help
    // centre.
    server.onJson("GET", kHelp, R"({"ok":true})");
    tab.refresh();
    // Checked right after the call, before the event loop can deliver the answer, so this is the
    // state during the reload.
    EXPECT_NE(findWidgetByText<QLabel>(&tab, QStringLiteral("Impossible de charger le centre d’aide.")), nullptr);
    ASSERT_TRUE(waitFor([&] { return !tab.loadRunning(); }));
    ASSERT_TRUE(waitFor([&] {
        return findWidgetByText<QLabel>(&tab, QStringLiteral("Aucune question fréquente disponible pour le moment."));
    }));
}

TEST_F(SupportPagesTest, GridWidths)
{
    // One width for each column count. They go through the scaling helper, so the limits are met
    // in the same way when the interface is scaled.
    for (const auto &[width, columns] : {std::pair{500, 1}, std::pair{700, 2}, std::pair{1200, 3}}) {
        QList<AssistanceCard *> cards;
        for (int i = 0; i < 5; ++i)
            cards << new AssistanceCard(new QLabel(QStringLiteral("Carte %1").arg(i)));
        // The cards become children of the grid, so they are deleted with it at the end of each
        // pass and need no delete here.
        AssistanceResponsiveGrid grid(cards);
        grid.resize(p4vScaledPx(width), 600);
        grid.show();
        ASSERT_TRUE(waitFor([&] { return cards.at(0)->width() > 0; }));
        // Cards in the same column share their x, so the distinct values give the number of
        // columns: with 3 columns, five cards sit as 3 and 2 but still have 3 values of x.
        QSet<int> xs;
        for (AssistanceCard *card : cards)
            xs.insert(card->x());
        EXPECT_EQ(xs.size(), columns) << width;
        if (columns == 1)
            EXPECT_EQ(cards.at(0)->width(), grid.width());
    }
}

TEST_F(SupportPagesTest, Screenshots)
{
    server.onJson("GET", kHelp, kHelpAnswer);
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        // Set before the widgets are built, so that they take their colours from this theme from
        // the start.
        p4vThemeController().setBrightness(brightness);
        const QString suffix = brightness == P4VBrightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        auto tab = shownTab();
        QTest::qWait(50);
        EXPECT_FALSE(saveScreenshot(tab.get(), QStringLiteral("support-tickets") + suffix).isEmpty());
        SupportTicketDetailPage *detail = openedDetail(*tab);
        // Longer than the other pauses, since the wait for the conversation does not cover the
        // attachment's picture, which is fetched apart.
        QTest::qWait(100);
        // Only the saving is checked, through a result that is not empty; the picture is not
        // compared with a reference.
        EXPECT_FALSE(saveScreenshot(detail, QStringLiteral("support-conversation") + suffix).isEmpty());
        HelpCenterTab help(client);
        help.resize(1200, 800);
        help.show();
        ASSERT_TRUE(waitFor([&] { return help.topics().has_value(); }));
        // Opens the first answer, so that the screenshot shows the HTML with its button and link
        // and not just closed rows.
        click(help.items().at(0)->header());
        QTest::qWait(50);
        EXPECT_FALSE(saveScreenshot(&help, QStringLiteral("support-help") + suffix).isEmpty());
    }
    // The theme controller is shared beyond this test, so the light theme is put back for what
    // runs next.
    p4vThemeController().setBrightness(P4VBrightness::light);
}

} // namespace
} // namespace p4v::test
