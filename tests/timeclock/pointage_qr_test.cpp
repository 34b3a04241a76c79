// The QR time clock against the fake server: the badge's renewals on a test clock, its lifecycle
// and failures, the drawn code read back by a QR decoder, the reader dialog and the state surface.
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <boost/json.hpp>


#include "core/dialogs.h"
#include "core/qr_code.h"
#include "core/theme.h"
#include "timeclock/pointage_qr.h"
#include "support/qr_reader.h"
#include "timeclock_test_support.h"

namespace p4v::test {
namespace {

// Drives the badge, the reader dialog and the surface through one endpoint, which the fake server
// answers at once or when a test releases a held request. Badge tests pair held answers with a
// hand-moved clock, so a lifetime passes by adding to a number while real timers still wake the
// badge. Request bodies are parsed back to check the action and code sent. Widgets and answers
// need the event loop, so a test waits for a request or a state before it asserts.
const QString kQr = QStringLiteral("/pointage_qr.php");
// Six characters of prefix and 16 × 3 = 48 lowercase hex digits make 54 characters, the full
// length of a valid code.
const QString kCodeA = QStringLiteral("P4VP1-") + QStringLiteral("0123456789abcdef").repeated(3);
const QString kCodeB = QStringLiteral("P4VP1-") + QStringLiteral("fedcba9876543210").repeated(3);

// A body that is not JSON, or whose JSON is not an object, gives an empty object, so a check on it
// fails as a missing field instead of throwing.
boost::json::object bodyOf(const RecordedRequest &request)
{
    boost::system::error_code error;
    const boost::json::value value = boost::json::parse(request.body.toStdString(), error);
    return !error && value.is_object() ? value.get_object() : boost::json::object();
}

// Gives an empty string both for an absent key and for a value that is not a string; use bodyHas
// to prove that a key was not sent.
QString bodyField(const RecordedRequest &request, const char *key)
{
    const boost::json::object body = bodyOf(request);
    const boost::json::value *value = body.if_contains(key);
    return value && value->is_string() ? QString::fromStdString(std::string(value->get_string())) : QString();
}

// Looks at the key alone, so a null or empty value still counts as present.
bool bodyHas(const RecordedRequest &request, const char *key)
{
    return bodyOf(request).contains(key);
}

// What a QR reader would read from the widget as drawn, at its own size.
QString decodeDrawn(QWidget *widget)
{
    // The badge may never have been shown or laid out, so the code widget gets its preferred size
    // before it is drawn and decoded.
    widget->resize(widget->sizeHint());
    return readDrawnQrCode(widget);
}

// The lifetime goes in without quotes, as a JSON number; the code and the action go in as strings.
// The placeholders are filled in order, so the code must not itself contain a percent sign
// followed by a digit.
QByteArray issued(const QString &code, int ttlMs, const char *action = "start")
{
    return QStringLiteral(R"({"used":false,"code":"%1","ttl_ms":%2,"action":"%3"})")
        .arg(code)
        .arg(ttlMs)
        .arg(QLatin1String(action))
        .toUtf8();
}

// Fixture for the badge: no POST to the endpoint is answered until the test calls answer(). That
// leaves room to move the clock or change the application's state while a request is on its way.
class QrBadgeTest : public TimeClockTest {
protected:
    void SetUp() override
    {
        TimeClockTest::SetUp();
        // Responders are kept in order of arrival, which answer() relies on to release the oldest
        // one first.
        server.onDeferred("POST", kQr, [this](const RecordedRequest &, std::shared_ptr<Responder> responder) {
            held.append(responder);
        });
    }

    // The badge reads nowMs again at each call of steadyMs, so adding to the member moves its
    // clock without sleeping. The lambda holds the fixture's address, so the badge must not
    // outlive the test.
    std::unique_ptr<PointageQrBadge> makeBadge()
    {
        PointageQrBadge::Options options;
        options.steadyMs = [this] { return nowMs; };
        return std::make_unique<PointageQrBadge>(client, options);
    }

    // Answers the oldest request still waiting.
    void answer(const QByteArray &body, int status = 200)
    {
        // The wait keeps takeFirst() off an empty list. A failed assertion here leaves answer()
        // alone, and the calling test goes on to its next line.
        ASSERT_TRUE(waitFor([&] { return !held.isEmpty(); })) << "no request waits";
        held.takeFirst()->respond(FakeResponse::json(body, status));
    }

    // Includes requests already answered, so index 0 stays the badge's first request throughout a
    // test.
    QList<RecordedRequest> issues() { return server.requestsTo(kQr); }

    std::int64_t nowMs = 1000;
    QList<std::shared_ptr<Responder>> held;
};

// The lifetime runs from the sending of the request, not from its answer. Sent at 1000 and valid
// for 30000 ms, the code ends at 31000; the answer arrives at 1300, which leaves 29700 ms.
TEST_F(QrBadgeTest, TheRequestTimeCountsAgainstTheLifetime)
{
    auto badge = makeBadge();
    EXPECT_EQ(badge->message(), QString::fromUtf16(u"Chargement du QR…"));
    // The request must have left before the clock moves, otherwise the 300 ms would not fall
    // between sending and answer.
    ASSERT_TRUE(server.waitForRequests(kQr, 1));
    EXPECT_EQ(bodyField(issues()[0], "action"), QStringLiteral("issue"));
    // The badge has no earlier code yet, so the first request names none.
    EXPECT_FALSE(bodyHas(issues()[0], "code"));
    nowMs += 300;
    answer(issued(kCodeA, 30000));
    ASSERT_TRUE(waitFor([&] { return !badge->code().isEmpty(); }));
    EXPECT_EQ(badge->secondsLeft(), 30); // 29 700 ms left
    EXPECT_EQ(badge->message(), QString::fromUtf16(u"Présentez votre QR pour pointer votre arrivée."));
    EXPECT_EQ(badge->findChild<QLabel *>(QStringLiteral("pointageQrCountdown"))->text(),
              QStringLiteral("Nouveau code dans 30 s"));
    EXPECT_EQ(decodeDrawn(badge->qrCode()), kCodeA);

    nowMs += 699; // 29 001 ms left
    // Real time passes here so that the badge's timer can run; the countdown must follow the test
    // clock, which still gives 29001 ms and so 30 seconds.
    QTest::qWait(150);
    EXPECT_EQ(badge->secondsLeft(), 30);
    nowMs += 1; // 29 000 ms left
    ASSERT_TRUE(waitFor([&] { return badge->secondsLeft() == 29; }, 1000));
    EXPECT_EQ(badge->findChild<QLabel *>(QStringLiteral("pointageQrCountdown"))->text(),
              QStringLiteral("Nouveau code dans 29 s"));

    // At the end of the lifetime the expiring code is sent back.
    nowMs += 29000;
    ASSERT_TRUE(server.waitForRequests(kQr, 2, 1000));
    EXPECT_EQ(bodyField(issues()[1], "code"), kCodeA);
    EXPECT_TRUE(badge->code().isEmpty());
}

// The clock moves 500 ms during the request but the code lives 400 ms, so it is already 100 ms
// past its end on arrival. It is never shown, yet it is remembered for the next request.
TEST_F(QrBadgeTest, ACodeThatArrivesExpiredIsAskedAgainWithTheSameCode)
{
    auto badge = makeBadge();
    ASSERT_TRUE(server.waitForRequests(kQr, 1));
    nowMs += 500;
    answer(issued(kCodeA, 400, "stop"));
    // Shorter than the 250 ms before the next request, so the checks below see the badge between
    // the two requests.
    QTest::qWait(50);
    EXPECT_TRUE(badge->code().isEmpty());
    EXPECT_EQ(badge->message(), QString::fromUtf16(u"Chargement du QR…"));
    EXPECT_EQ(badge->lastCode(), kCodeA);
    ASSERT_TRUE(server.waitForRequests(kQr, 2, 1000)); // after 250 ms
    EXPECT_EQ(bodyField(issues()[1], "code"), kCodeA);
    answer(issued(kCodeB, 30000, "stop"));
    ASSERT_TRUE(waitFor([&] { return badge->code() == kCodeB; }));
    EXPECT_EQ(badge->message(), QString::fromUtf16(u"Présentez votre QR pour pointer votre départ."));
}

// A used answer is final: the badge shows the receipt and stops its timer, and a later return to
// the foreground must not ask for a new code.
TEST_F(QrBadgeTest, AUsedCodeEndsTheBadgeForGood)
{
    auto badge = makeBadge();
    answer(R"({"used":true,"employee_name":"Inès Garnier","action":"start","time":"08:02"})");
    ASSERT_TRUE(waitFor([&] { return badge->done(); }));
    EXPECT_EQ(badge->message(), QString::fromUtf16(u"Inès Garnier · Arrivée enregistrée à 08:02."));
    EXPECT_FALSE(badge->timerActive());
    // On a live badge, becoming active starts a renewal, as the lifecycle test below relies on;
    // here the pair must have no effect.
    badge->didChangeAppLifecycleState(Qt::ApplicationInactive);
    badge->didChangeAppLifecycleState(Qt::ApplicationActive);
    // Gives an unwanted renewal time to reach the server before the requests are counted.
    QTest::qWait(100);
    EXPECT_EQ(issues().size(), 1);
}

TEST_F(QrBadgeTest, LeavingTheForegroundVoidsTheAnswerOnItsWayAndHidesTheCode)
{
    auto badge = makeBadge();
    ASSERT_TRUE(server.waitForRequests(kQr, 1));
    // The first request is still held, so its answer comes back to a badge that has since left the
    // foreground.
    badge->didChangeAppLifecycleState(Qt::ApplicationHidden);
    answer(issued(kCodeA, 30000));
    QTest::qWait(80);
    EXPECT_TRUE(badge->code().isEmpty());
    // The voided answer must leave no trace: a remembered code would otherwise be sent with the
    // next renewal.
    EXPECT_TRUE(badge->lastCode().isEmpty());

    // Back in the foreground: a new renewal; while it waits, a second resume voids it in turn.
    badge->didChangeAppLifecycleState(Qt::ApplicationActive);
    badge->didChangeAppLifecycleState(Qt::ApplicationActive);
    // The initial request and one for each of the two resumes make three; a resume does not wait
    // for the renewal already under way.
    ASSERT_TRUE(server.waitForRequests(kQr, 3));
    // This goes to the first resume's renewal, the oldest still held. Its code is valid and
    // unexpired, so it can be ignored solely because a newer renewal replaced it.
    answer(issued(kCodeA, 30000));
    QTest::qWait(50);
    EXPECT_TRUE(badge->code().isEmpty()) << "the older renewal's answer applied";
    answer(issued(kCodeB, 30000));
    ASSERT_TRUE(waitFor([&] { return badge->code() == kCodeB; }));

    // A code on screen goes away when the application does, the message stays.
    badge->didChangeAppLifecycleState(Qt::ApplicationSuspended);
    EXPECT_TRUE(badge->code().isEmpty());
    EXPECT_FALSE(badge->timerActive());
    EXPECT_EQ(badge->message(), QString::fromUtf16(u"Présentez votre QR pour pointer votre arrivée."));
}

TEST_F(QrBadgeTest, FailuresOfferANewCodeThatForgetsTheLastOne)
{
    auto badge = makeBadge();
    answer(issued(kCodeA, 30000));
    ASSERT_TRUE(waitFor([&] { return badge->code() == kCodeA; }));
    badge->renew();
    // Upper case leaves the prefix unchanged but spoils the hex digits, so an answer with status
    // 200 still fails on the form of its code.
    answer(issued(kCodeB.toUpper(), 30000));
    ASSERT_TRUE(waitFor([&] { return badge->failed(); }));
    EXPECT_EQ(badge->message(), QStringLiteral("QR de pointage indisponible."));
    EXPECT_TRUE(badge->footerShown());

    // The badge must be visible for its button to take a real click.
    badge->show();
    click(buttonNamed(badge.get(), QStringLiteral("Nouveau QR")));
    ASSERT_TRUE(server.waitForRequests(kQr, 3));
    EXPECT_FALSE(bodyHas(issues()[2], "code")) << "a fresh start does not ask about the last code";
    EXPECT_FALSE(badge->footerShown());
    // A refusal that carries a message shows that text in place of the general one.
    answer(R"({"ok":false,"message":"Pointage QR désactivé."})", 409);
    ASSERT_TRUE(waitFor([&] { return badge->failed(); }));
    EXPECT_EQ(badge->message(), QString::fromUtf16(u"Pointage QR désactivé."));

    badge->renew(true);
    // A lifetime of zero is a failure straight away, unlike the 400 ms lifetime above, which ran
    // out on the way and led to another request.
    answer(issued(kCodeA, 0));
    ASSERT_TRUE(waitFor([&] { return badge->failed(); }));
    EXPECT_EQ(badge->message(), QStringLiteral("QR de pointage indisponible."));
}

// The badge as the shell shows it, over a page in each theme: the code, then a failure.
TEST_F(QrBadgeTest, Screens)
{
    for (const bool dark : {false, true}) {
        p4vThemeController().setBrightness(dark ? P4VBrightness::dark : P4VBrightness::light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(900, 760);
        window.show();
        // The dialog holds the badge, not this test, so the pointer is a guarded one that turns
        // null if the badge is deleted. The builder fills it, which is why the wait below tests it
        // first.
        QPointer<PointageQrBadge> badge;
        P4VBlurDialogOptions options;
        p4vPushBlurDialog(&window, [&]() -> QWidget * {
            PointageQrBadge::Options clock;
            clock.steadyMs = [this] { return nowMs; };
            badge = new PointageQrBadge(client, clock);
            return badge;
        }, options);
        answer(issued(kCodeA, 30000));
        ASSERT_TRUE(waitFor([&] { return badge && !badge->code().isEmpty(); }));
        QTest::qWait(250); // the opening transition
        // Decoding in both themes proves that the code stays readable when the page around it is
        // dark.
        EXPECT_EQ(decodeDrawn(badge->qrCode()), kCodeA);
        saveScreenshot(&window, QStringLiteral("timeclock-badge-") + theme);
        badge->renew(true);
        answer(R"({"ok":false,"message":"Pointage QR désactivé."})", 409);
        ASSERT_TRUE(waitFor([&] { return badge->failed(); }));
        QTest::qWait(20);
        saveScreenshot(&window, QStringLiteral("timeclock-badge-failed-") + theme);
    }
    // The theme controller is shared by the whole process, so the light theme is put back for the
    // tests that follow.
    p4vThemeController().setBrightness(P4VBrightness::light);
}

TEST(QrCodePainter, DrawsDecodableCodesAtTheChosenLevel)
{
    for (const P4VQrErrorLevel level : {P4VQrErrorLevel::medium, P4VQrErrorLevel::high}) {
        P4VQrCode code(kCodeA, level, 228);
        EXPECT_EQ(decodeDrawn(&code), kCodeA);
        EXPECT_FALSE(code.matrix().isNull());
    }
    // Level M keeps the symbol small: 54 bytes fit version 4 (33 modules).
    EXPECT_EQ(p4vQrEncode(kCodeA, P4VQrErrorLevel::medium).size, 33);
    // The high level gives more of the symbol to error correction. Version 4 then holds 34 bytes
    // instead of 62, so the 54 bytes need a larger symbol.
    EXPECT_GT(p4vQrEncode(kCodeA, P4VQrErrorLevel::high).size, 33);
    // An empty text gives a null matrix instead of a symbol that encodes nothing.
    EXPECT_TRUE(p4vQrEncode(QString(), P4VQrErrorLevel::medium).isNull());
    // Accents and the euro sign take several bytes in UTF-8, so this checks that the encoder and
    // the reader agree on the encoding, which the plain ASCII codes cannot show.
    const QString accents = QString::fromUtf16(u"Crème brûlée · 12 €");
    P4VQrCode text(accents, P4VQrErrorLevel::high, 200);
    EXPECT_EQ(decodeDrawn(&text), accents);
}

// ---- reader ----------------------------------------------------------------------------------

class QrScannerTest : public TimeClockTest {
protected:
    // Counts in changes how often the scanner reports a change. The scanner is shown at once
    // because its field needs to be visible to take focus and keys.
    std::unique_ptr<PointageQrScanner> makeScanner()
    {
        auto scanner = std::make_unique<PointageQrScanner>(client, [this]() -> QCoro::Task<> {
            ++changes;
            co_return;
        });
        scanner->show();
        return scanner;
    }
    QLineEdit *field(PointageQrScanner &scanner) { return scanner.readerField()->lineEdit(); }
    // Enters a code as a connected reader would: the characters as key strokes, then Return to
    // submit them.
    void read(PointageQrScanner &scanner, const QString &text)
    {
        typeText(field(scanner), text);
        QTest::keyClick(field(scanner), Qt::Key_Return);
    }

    int changes = 0;
};

TEST_F(QrScannerTest, TextThatIsNoCodeIsRefusedWithoutARequest)
{
    server.onJson("POST", "/pointage_qr.php", R"({})");
    auto scanner = makeScanner();
    EXPECT_EQ(scanner->message(), QString::fromUtf16(u"Scannez le QR de l’employé avec le lecteur connecté."));
    // Without an active window no object has the focus at all, so the field's focus is required
    // only when something holds it.
    EXPECT_TRUE(field(*scanner)->hasFocus() || QGuiApplication::focusObject() == nullptr);
    // Three near misses: upper-case digits, 53 characters instead of 54, and another prefix before
    // the same 48 digits, since mid(6) cuts off the original prefix.
    for (const QString &text : {kCodeA.toUpper(), kCodeA.left(53), QStringLiteral("P4VP2-") + kCodeA.mid(6)}) {
        read(*scanner, text);
        EXPECT_EQ(scanner->message(), QStringLiteral("QR de pointage invalide."));
        EXPECT_TRUE(field(*scanner)->text().isEmpty());
    }
    // Leaves time for a stray request to arrive; without it the empty list would prove little.
    QTest::qWait(50);
    EXPECT_TRUE(server.requestsTo(kQr).isEmpty());
}

TEST_F(QrScannerTest, ACodeReadDuringTheCheckIsDroppedAndTheReceiptReplacesTheField)
{
    QList<std::shared_ptr<Responder>> held;
    server.onDeferred("POST", kQr, [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held << responder; });
    auto scanner = makeScanner();
    // The blanks and the tab around the code must be trimmed, since the request is checked below
    // for exactly kCodeA.
    read(*scanner, QStringLiteral("  ") + kCodeA + QStringLiteral(" \t"));
    ASSERT_TRUE(server.waitForRequests(kQr, 1));
    EXPECT_EQ(scanner->message(), QString::fromUtf16(u"Vérification…"));
    EXPECT_TRUE(scanner->busy());
    // The first check is still held, so this code is neither sent nor queued; the field is emptied
    // all the same, ready for the next reading.
    read(*scanner, kCodeB);
    EXPECT_TRUE(field(*scanner)->text().isEmpty());
    QTest::qWait(50);
    // Stops the test here on a wrong count, so the indexing below cannot run past an empty list.
    ASSERT_EQ(server.requestsTo(kQr).size(), 1);
    EXPECT_EQ(bodyField(server.requestsTo(kQr)[0], "action"), QStringLiteral("scan"));
    EXPECT_EQ(bodyField(server.requestsTo(kQr)[0], "code"), kCodeA);

    held.takeFirst()->respond(FakeResponse::json(R"({"employee_name":"Inès Garnier","action":"stop","time":"17:31"})"));
    ASSERT_TRUE(waitFor([&] { return scanner->done(); }));
    EXPECT_EQ(scanner->message(), QString::fromUtf16(u"Inès Garnier · Départ enregistré à 17:31."));
    // The change is reported once for the accepted scan; the code dropped during the check adds
    // nothing.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(scanner->readerField()->isVisible());
    EXPECT_TRUE(scanner->footerShown());

    // Another code: the field comes back, empty and focused.
    scanner->scan(kCodeB);
    QTest::qWait(30);
    EXPECT_EQ(server.requestsTo(kQr).size(), 1) << "nothing goes out while the receipt shows";
    click(buttonNamed(scanner.get(), QStringLiteral("Scanner un autre QR")));
    EXPECT_FALSE(scanner->done());
    EXPECT_TRUE(scanner->readerField()->isVisible());
    EXPECT_EQ(scanner->message(), QString::fromUtf16(u"Scannez le QR de l’employé avec le lecteur connecté."));
}

TEST_F(QrScannerTest, AFailedScanKeepsTheFieldForTheNextCode)
{
    server.onJson("POST", "/pointage_qr.php", R"({"ok":false,"message":"QR de pointage expiré."})", 410);
    auto scanner = makeScanner();
    read(*scanner, kCodeA);
    // Waits for the message and the end of the check together, so the assertions below see the
    // settled state.
    ASSERT_TRUE(waitFor([&] { return !scanner->busy() && scanner->message() == QString::fromUtf16(u"QR de pointage expiré."); }));
    EXPECT_FALSE(scanner->done());
    EXPECT_TRUE(scanner->readerField()->isVisible());
    // A refused code changed nothing on the server, so the scanner must not report a change.
    EXPECT_EQ(changes, 0);
}

// The reader as the surface opens it, over a page in each theme: waiting, then a receipt.
TEST_F(QrScannerTest, Screens)
{
    // The surface's state read and the scan post to the same address, so one answer carries the
    // fields of both: mode and can_scan for the surface, the name, action and time for the
    // receipt.
    server.onJson("POST", "/pointage_qr.php",
                  R"({"mode":"qr","can_scan":true,"employee_name":"Inès Garnier","action":"start","time":"08:02"})");
    for (const bool dark : {false, true}) {
        p4vThemeController().setBrightness(dark ? P4VBrightness::dark : P4VBrightness::light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(900, 700);
        auto *surface = new PointageQrSurface(client, {}, [](bool, QWidget *action) { return action; });
        (new QVBoxLayout(&window))->addWidget(surface, 0, Qt::AlignTop | Qt::AlignRight);
        window.show();
        // The button exists only once the state read has come back with permission to scan.
        ASSERT_TRUE(waitFor([&] { return buttonNamed(&window, QStringLiteral("Scanner un QR de pointage")) != nullptr; }));
        click(buttonNamed(&window, QStringLiteral("Scanner un QR de pointage")));
        PointageQrScanner *scanner = nullptr;
        ASSERT_TRUE(waitFor([&] { return (scanner = window.findChild<PointageQrScanner *>()) != nullptr; }));
        QTest::qWait(250); // the opening transition
        saveScreenshot(&window, QStringLiteral("timeclock-reader-") + theme);
        read(*scanner, kCodeA);
        ASSERT_TRUE(waitFor([&] { return scanner->done(); }));
        QTest::qWait(20);
        saveScreenshot(&window, QStringLiteral("timeclock-reader-receipt-") + theme);
    }
    p4vThemeController().setBrightness(P4VBrightness::light);
}

// ---- surface ---------------------------------------------------------------------------------

TEST_F(TimeClockTest, TheSurfaceOffersTheReaderOnlyWhenThisDeviceMayScan)
{
    // The handler captures this variable by reference, so assigning to it changes what the next
    // poll receives. It starts with the string "true", which does not count as permission.
    QByteArray answer = R"({"mode":"qr","can_scan":"true"})";
    server.on("POST", kQr, [&](const RecordedRequest &) { return FakeResponse::json(answer); });
    QList<bool> disabledFlags;
    QList<bool> offered;
    PointageQrSurface::Options options;
    options.pollMs = 60;
    PointageQrSurface surface(client, {}, [&](bool qrDisabled, QWidget *action) {
        disabledFlags << qrDisabled;
        // Recognises the reader action in two shapes: a widget holding children, or the button
        // itself with its tooltip. An empty placeholder matches neither.
        offered << (action->findChildren<QWidget *>().size() > 0 || action->toolTip() == QStringLiteral("Scanner un QR de pointage"));
        auto *box = new QWidget;
        // The box becomes the action's parent, so returning the box hands both widgets over
        // together.
        action->setParent(box);
        return box;
    }, options);
    // The builder has already run once inside the constructor, before an answer could arrive, and
    // QR is not reported as disabled at that point.
    EXPECT_EQ(disabledFlags, QList<bool>{false}); // nothing known yet
    ASSERT_TRUE(waitFor([&] { return surface.state().has_value(); }));
    EXPECT_FALSE(surface.state()->canScan);
    EXPECT_FALSE(offered.last());

    answer = R"({"mode":"qr","can_scan":1})";
    // Long enough for about two polls at 60 ms, so the number 1 has been read before the check
    // that it grants nothing.
    QTest::qWait(150);
    EXPECT_FALSE(offered.last());
    answer = R"({"mode":"qr","can_scan":true})";
    ASSERT_TRUE(waitFor([&] { return surface.state()->canScan; }));
    EXPECT_TRUE(offered.last());
    EXPECT_FALSE(disabledFlags.last());

    // A refused read keeps what was known.
    answer = R"({"ok":false,"message":"Session expirée"})";
    server.on("POST", kQr, [&](const RecordedRequest &) { return FakeResponse::json(answer, 401); });
    // Counted after the handler is replaced, so the two further requests are both refused with
    // 401.
    const int before = int(server.requestsTo(kQr).size());
    ASSERT_TRUE(server.waitForRequests(kQr, before + 2, 2000));
    EXPECT_TRUE(waitFor([&] { return !surface.loading(); }));
    EXPECT_TRUE(surface.state()->canScan);
}

TEST_F(TimeClockTest, TheSurfaceKeepsPollingAfterAFailureOfItsOwn)
{
    server.onJson("POST", "/pointage_qr.php", R"({"mode":"qr","can_scan":true})");
    bool throwOnce = true;
    PointageQrSurface::Options options;
    options.pollMs = 60;
    PointageQrSurface surface(client, {}, [&](bool, QWidget *action) -> QWidget * {
        // The tooltip is tested first, so the flag is spent on the reader action alone; earlier
        // builds without it pass through. The exchange clears the flag, so the next build
        // succeeds.
        if (action->toolTip() == QStringLiteral("Scanner un QR de pointage") && std::exchange(throwOnce, false)) {
            // The throw means the action is not returned, so the builder deletes it first.
            delete action;
            throw std::runtime_error("builder failed");
        }
        return action;
    }, options);
    // The answer to the first request leads to the throw, so a second and a third request show
    // that polling survived it.
    ASSERT_TRUE(server.waitForRequests(kQr, 3, 2000)) << "the surface stopped polling";
    // Proves that the builder really threw; otherwise the test would pass without a failure to
    // recover from.
    EXPECT_FALSE(throwOnce);
}

TEST_F(TimeClockTest, TheSurfacesReaderActionOpensTheScanner)
{
    server.onJson("POST", "/pointage_qr.php", R"({"mode":"qr","can_scan":true})");
    QWidget window;
    window.resize(900, 700);
    auto *surface = new PointageQrSurface(client, {}, [](bool, QWidget *action) { return action; });
    (new QVBoxLayout(&window))->addWidget(surface, 0, Qt::AlignTop | Qt::AlignRight);
    window.show();
    ASSERT_TRUE(waitFor([&] { return buttonNamed(&window, QStringLiteral("Scanner un QR de pointage")) != nullptr; }));
    // Taken before the reader opens, so the read that follows its closing shows up as one more
    // request.
    const int reads = int(server.requestsTo(kQr).size());
    click(buttonNamed(&window, QStringLiteral("Scanner un QR de pointage")));
    PointageQrScanner *scanner = nullptr;
    ASSERT_TRUE(waitFor([&] { return (scanner = window.findChild<PointageQrScanner *>()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return scanner->readerField()->lineEdit()->hasFocus(); }));
    scanner->closeButton()->click();
    // Closing the reader reads the state again.
    ASSERT_TRUE(server.waitForRequests(kQr, reads + 1, 2000));
    EXPECT_NE(surface, nullptr);
}

} // namespace
} // namespace p4v::test
