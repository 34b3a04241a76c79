// The ticket layout editor: its rules (the editor's address and what counts as it, the page's
// messages, the pictures and their hand-over), the editor on a fake web view playing the page,
// and the real web engine on the sandbox's editor page under a virtual X server
// (TicketAppearanceWebEngine.*, run by the ctest entry settings_web_view_under_xvfb).
#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "core/web_view_controller.h"
#include "plugins/web_view_plugin.h"
#include "sandbox/sandbox_server.h"
#include "settings/ticket_appearance_editor.h"
#include "settings/ticket_appearance_rules.h"
#include "settings_test_support.h"
#include "web_engine_fixture.h"
#include "support/fake_web_view.h"

namespace p4v::test {
namespace {

using namespace settings;

// The channel name reaches the tests as a Latin-1 constant; one QString of it serves as the key
// into the fake view's channels and as the address of posted messages.
const QString kChannel = QString::fromLatin1(kTicketAppearanceChannel);

// Builds bytes that pass for a PNG by signature alone: the 8 signature bytes, then 'x' up to the
// size asked for. Below 8 nothing is added and the signature itself is cut, so png(7) is a
// signature lacking its last byte and png(2097153) is exactly that long.
QByteArray png(qsizetype size)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.append(QByteArray(std::max<qsizetype>(0, size - 8), 'x'));
    return bytes.left(size);
}

// ---- rules ---------------------------------------------------------------------------------------

TEST(TicketAppearanceRules, TheEditorAddressAndWhatCountsAsIt)
{
    // The token holds a space, a plus, a slash and an accented letter because each must be
    // percent-encoded: a plus left as it is could be read back as a space by the server.
    const QUrl editor = ticketAppearanceUrl(QStringLiteral("http://127.0.0.1:8787/admin/mobile_api"), QStringLiteral("a b+c/é"), true);
    // Compared fully encoded, since the default string form of a QUrl decodes some characters and
    // would hide a missing escape.
    EXPECT_EQ(editor.toString(QUrl::FullyEncoded),
              QStringLiteral("http://127.0.0.1:8787/admin/mobile_api/ticket_appearance_webview.php?token=a%20b%2Bc%2F%C3%A9"
                             "&theme=dark&embedded=1&picker=app"));
    EXPECT_EQ(ticketAppearanceUrl(QStringLiteral("https://x.test/admin/mobile_api"), QStringLiteral("t"), false).query(),
              QStringLiteral("token=t&theme=light&embedded=1&picker=app"));
    const QString page = QStringLiteral("http://127.0.0.1:8787/admin/mobile_api/ticket_appearance_webview.php");
    struct Case {
        QString url;
        bool matches;
    };
    // Each refused address but the last differs from the editor's in one respect: an extra key,
    // the theme's value, the port (8788 for 8787), the scheme, or the file name. The last one
    // cannot be parsed at all.
    const QList<Case> cases{
        {page + QStringLiteral("?token=a%20b%2Bc%2F%C3%A9&theme=dark&embedded=1&picker=app"), true},
        {page + QStringLiteral("?picker=app&embedded=1&theme=dark&token=a%20b%2Bc%2F%C3%A9"), true}, // keys in another order
        {page + QStringLiteral("?token=a%20b%2Bc%2F%C3%A9&theme=dark&embedded=1&picker=app&x=1"), false},
        {page + QStringLiteral("?token=a%20b%2Bc%2F%C3%A9&theme=light&embedded=1&picker=app"), false},
        {QStringLiteral("http://127.0.0.1:8788/admin/mobile_api/ticket_appearance_webview.php?token=a%20b%2Bc%2F%C3%A9&theme=dark&embedded=1&picker=app"), false},
        {QStringLiteral("https://127.0.0.1:8787/admin/mobile_api/ticket_appearance_webview.php?token=a%20b%2Bc%2F%C3%A9&theme=dark&embedded=1&picker=app"), false},
        {QStringLiteral("http://127.0.0.1:8787/admin/mobile_api/other.php?token=a%20b%2Bc%2F%C3%A9&theme=dark&embedded=1&picker=app"), false},
        {QStringLiteral("http://[::1"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchesTicketEditor(editor, QUrl(c.url)), c.matches) << c.url.toStdString();
    // While no editor address is known nothing counts as it, not even a well-formed editor
    // address.
    EXPECT_FALSE(matchesTicketEditor(std::nullopt, editor));
    // The default port counts as the port.
    EXPECT_TRUE(matchesTicketEditor(QUrl(QStringLiteral("http://h.test/p?a=1")), QUrl(QStringLiteral("http://h.test:80/p?a=1"))));
}

TEST(TicketAppearanceRules, OnlyMessagesOfTheKindsNamedAreKept)
{
    using Kind = TicketAppearanceMessage::Kind;
    struct Case {
        const char *message;
        std::optional<Kind> kind;
    };
    // The value's type matters as much as the kind: a height must be a number, so "412" in quotes
    // is dropped, and a picture request must name a known slot. A focus with null is kept, because
    // it is how the page says that no field has the focus.
    const QList<Case> cases{
        {R"({"type":"height","value":412.5})", Kind::height},
        {R"({"type":"height","value":"412"})", std::nullopt},
        {R"({"type":"focus","value":[10,42]})", Kind::focus},
        {R"({"type":"focus","value":null})", Kind::focus},
        {R"({"type":"pickImage","value":"footer_image"})", Kind::pickImage},
        {R"({"type":"pickImage","value":"logo"})", std::nullopt},
        {R"({"type":"saved","value":"Enregistré."})", Kind::saved},
        {R"({"type":"error","value":3})", std::nullopt},
        {R"({"type":"scroll","value":1})", std::nullopt},
        {R"(["height",10])", std::nullopt},
        {"height: 10", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto parsed = parseTicketAppearanceMessage(QString::fromUtf8(c.message));
        // Reduced to an optional kind, so a refused message and a wrongly read one fail in the
        // same comparison, with the message printed.
        EXPECT_EQ(parsed ? std::optional<Kind>(parsed->kind) : std::nullopt, c.kind) << c.message;
    }
    EXPECT_EQ(parseTicketAppearanceMessage(QStringLiteral(R"({"type":"height","value":412.5})"))->height, 412.5);
    // The pair is the field's top and bottom, not top and height: [10,42] becomes y 10 and height
    // 42 - 10 = 32. The page gives no horizontal position, so x is 0 and the width a nominal 1.
    EXPECT_EQ(parseTicketAppearanceMessage(QStringLiteral(R"({"type":"focus","value":[10,42]})"))->focus, QRectF(0, 10, 1, 32));
    EXPECT_FALSE(parseTicketAppearanceMessage(QStringLiteral(R"({"type":"focus","value":"x"})"))->focus.has_value());
    // The probe's answer arrives as text; blanks around the number are tolerated, and whatever is
    // no number counts as 0, the same as no answer at all.
    EXPECT_EQ(ticketAppearanceProbeHeight(QStringLiteral(" 318 ")), 318);
    EXPECT_EQ(ticketAppearanceProbeHeight(QStringLiteral("auto")), 0);
    EXPECT_EQ(ticketAppearanceProbeHeight(std::nullopt), 0);
}

TEST(TicketAppearanceRules, PicturesAndTheirHandOver)
{
    EXPECT_EQ(ticketImageType(png(8)), QStringLiteral("image/png"));
    EXPECT_EQ(ticketImageType(png(7)), std::nullopt); // the signature in fewer than 8 bytes
    // Three bytes are enough to recognise a JPEG, whereas a PNG needs its full eight.
    EXPECT_EQ(ticketImageType(QByteArray("\xFF\xD8\xFF", 3)), QStringLiteral("image/jpeg"));
    // The explicit length keeps the trailing zero byte, which a plain C string would lose.
    EXPECT_EQ(ticketImageType(QByteArray("GIF89a\x01\x00", 8)), std::nullopt);
    EXPECT_EQ(ticketImageType({}), std::nullopt);

    // Every argument a JSON string: quotes, backslashes, a script end and a line separator stay text.
    const QString name = QStringLiteral("a\"b\\c</script>") + QChar(0x2028) + QStringLiteral(".png");
    // The less-than sign is escaped, so the text cannot close a script element, while the
    // greater-than sign may stay. The last argument is the base64 form of the 8 signature bytes.
    EXPECT_EQ(ticketImageScript(QStringLiteral("header_image"), name, QStringLiteral("image/png"), png(8)),
              QStringLiteral(R"(window.p4vSetTicketImage("header_image", "a\"b\\c\u003c/script>\u2028.png", "image/png", "iVBORw0KGgo="))"));

    // Revealing a field under an on-screen keyboard: as little a move as keeps it in the 10–90 % band.
    EXPECT_EQ(ticketEditorRevealOffset(100, 50, 70, 300), 100);     // already in the band
    EXPECT_EQ(ticketEditorRevealOffset(100, 290, 310, 300), 138);    // below: brought up to 90 %
    EXPECT_EQ(ticketEditorRevealOffset(100, -40, -20, 300), 32);     // above: brought down to 10 %
    // The field is 400 high, so the free space is 300 - 400 = -100 and a tenth of it is -10: the
    // top goes to -10, which takes an offset of 110.
    EXPECT_EQ(ticketEditorRevealOffset(0, 100, 500, 300), 110);      // taller than the viewport: its top 10 % of the overflow up
}

// ---- the editor on a fake web view ------------------------------------------------------------------

class TicketAppearanceEditorTest : public ::testing::Test {
protected:
    // The theme, the notice and the environment belong to the whole process, so each test starts
    // from a known state here and TearDown puts it back. XDG_DATA_HOME must point at the temporary
    // folder before an editor is made, because the view's data folder is derived from it.
    void SetUp() override
    {
        activateApplication();
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        p4vThemeController().setBrightness(P4VBrightness::light);
        ASSERT_TRUE(dataHome.isValid());
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        client = std::make_shared<P4VMobileApiClient>(QStringLiteral("http://127.0.0.1:9/admin/mobile_api"));
        // This token is part of the address the tests expect; no server has to answer, since the
        // fake view plays the page.
        client->restoreToken(QStringLiteral("tok-1"));
    }
    void TearDown() override
    {
        p4vThemeController().setBrightness(P4VBrightness::light);
        p4vDismissNotice();
        qputenv("XDG_DATA_HOME", savedDataHome);
    }

    // Makes and shows an editor, whose view is then plugin.last(). Only the width is set: the
    // height is the editor's own and is under test. It has to be shown, or the isVisible() checks
    // on its error and retry would fail for its children.
    std::unique_ptr<TicketAppearanceEditor> makeEditor()
    {
        auto editor = std::make_unique<TicketAppearanceEditor>(client, &plugin, &files);
        editor->resize(600, editor->height());
        editor->show();
        return editor;
    }

    // The file is closed when the local QFile goes, so its bytes are on disk before the editor
    // opens the returned path. EXPECT is used because a gtest ASSERT cannot stand in a function
    // that returns a value.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(files_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QTemporaryDir dataHome;
    QTemporaryDir files_dir;
    QByteArray savedDataHome;
    // The editor gets plain pointers to the plugin and the selector; both are fixture members and
    // so outlive the editors, which are locals of the tests.
    FakeWebViewPlugin plugin;
    FakeFileSelector files;
    std::shared_ptr<P4VMobileApiClient> client;
};

TEST_F(TicketAppearanceEditorTest, ConfiguresItsViewOnceAndShowsThePageAtItsHeight)
{
    auto editor = makeEditor();
    FakeWebView *view = plugin.last();
    ASSERT_NE(view, nullptr);
    // One persistent data folder in the local application data.
    EXPECT_TRUE(view->storageFolder.startsWith(dataHome.path())) << view->storageFolder.toStdString();
    EXPECT_TRUE(view->storageFolder.endsWith(QStringLiteral("/WebView")));
    EXPECT_TRUE(QFileInfo(view->storageFolder).isDir());
    const QUrl expected = ticketAppearanceUrl(client->baseUrl(), QStringLiteral("tok-1"), false);
    // Making the editor already starts the first load, with the light theme set in SetUp and the
    // restored token.
    ASSERT_EQ(view->loads, QList<QUrl>{expected});
    EXPECT_EQ(view->backgroundColors, QList<QColor>{QColor(Qt::transparent)});
    ASSERT_TRUE(view->channels.contains(kChannel));
    EXPECT_EQ(view->channels[kChannel].origin, expected);
    EXPECT_TRUE(editor->loading());
    EXPECT_TRUE(editor->watchdogRunning());
    // 180 is the height held while the page has not yet told its own.
    EXPECT_EQ(editor->height(), 180);

    // The page finished: its height comes from the probe.
    view->scriptResult = [](const QString &script) -> std::optional<QString> {
        return script == ticketAppearanceHeightProbe() ? std::optional<QString>(QStringLiteral("412")) : std::nullopt;
    };
    view->finishPage(QUrl(QStringLiteral("http://127.0.0.1:9/admin/mobile_api/other.php"))); // not the editor: ignored
    view->finishPage();
    ASSERT_TRUE(waitFor([&] { return !editor->loading(); }));
    // A single probe after two finished pages shows that the one for the other address was passed
    // over.
    EXPECT_EQ(view->scripts, QStringList{ticketAppearanceHeightProbe()});
    EXPECT_EQ(editor->editorHeight(), 412);
    EXPECT_EQ(editor->height(), 412);
    EXPECT_FALSE(editor->watchdogRunning());
    EXPECT_FALSE(editor->error().has_value());

    // Links inside the page never lead elsewhere; the same page with its keys reordered is allowed.
    EXPECT_TRUE(view->navigate(expected));
    // Swapping the first two keys gives a different string for the same page, so a plain
    // comparison of addresses would wrongly refuse it.
    EXPECT_TRUE(view->navigate(QUrl(expected.toString().replace(QStringLiteral("token=tok-1&theme=light"),
                                                                 QStringLiteral("theme=light&token=tok-1")))));
    EXPECT_FALSE(view->navigate(QUrl(expected.toString() + QStringLiteral("&tab=2"))));
    EXPECT_FALSE(view->navigate(QUrl(QStringLiteral("https://example.com/"))));

    // Another load configures nothing again.
    editor->load(expected);
    // The navigation rule, the channel and the data folder belong to the view, not to a load; a
    // second load must leave these counts at one.
    EXPECT_EQ(view->navigationRuleCalls, 1);
    EXPECT_EQ(view->channels.size(), 1);
    EXPECT_EQ(plugin.requestedFolders.size(), 1);
}

TEST_F(TicketAppearanceEditorTest, ThePageMessagesTable)
{
    auto editor = makeEditor();
    FakeWebView *view = plugin.last();
    // The assertion is inside the lambda, so a failure there ends that one post and not the test.
    const auto post = [&](const char *message) { ASSERT_TRUE(view->postMessage(kChannel, QString::fromUtf8(message))); };

    // Neither a zero or negative height nor text that is not JSON may end the loading state, or
    // the editor would be shown with nothing in it.
    post(R"({"type":"height","value":0})");
    post(R"({"type":"height","value":-20})");
    post("not json");
    EXPECT_TRUE(editor->loading());
    // A height before the probe shows the editor and ends the watchdog.
    post(R"({"type":"height","value":300})");
    EXPECT_FALSE(editor->loading());
    EXPECT_FALSE(editor->watchdogRunning());
    EXPECT_EQ(editor->height(), 300);
    // The count is taken after the first height: the same 300 again must draw nothing, and 318
    // exactly once.
    const int renders = editor->renderCount();
    post(R"({"type":"height","value":300})");
    EXPECT_EQ(editor->renderCount(), renders);
    post(R"({"type":"height","value":318})");
    EXPECT_EQ(editor->renderCount(), renders + 1);

    post(R"({"type":"pickImage","value":"logo"})");
    EXPECT_TRUE(files.openCalls.isEmpty());
    EXPECT_FALSE(editor->picking());
    post(R"({"type":"focus","value":[12,40]})");
    // Top 12 and bottom 40 give a height of 28.
    EXPECT_EQ(editor->focusRect(), QRectF(0, 12, 1, 28));
    // A focus value that is not a pair clears the rectangle kept from the message before, so no
    // stale field is revealed.
    post(R"({"type":"focus","value":"none"})");
    EXPECT_FALSE(editor->focusRect().has_value());
    // The sentences are the page's own and are shown word for word; only the tone depends on the
    // kind of message.
    post(R"({"type":"saved","value":"Personnalisation enregistrée."})");
    EXPECT_EQ(p4vCurrentNotice()->message(), QStringLiteral("Personnalisation enregistrée."));
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::success);
    post(R"({"type":"error","value":"Image trop grande."})");
    EXPECT_EQ(p4vCurrentNotice()->message(), QStringLiteral("Image trop grande."));
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);

    // A later probe that finds no editor still ends in the error state, with its retry.
    view->scriptResult = [](const QString &) { return std::optional<QString>(QStringLiteral("0")); };
    // The editor was already shown at 318, yet a finished page is probed again, and an answer of 0
    // counts as no editor found.
    view->finishPage();
    ASSERT_TRUE(waitFor([&] { return editor->error().has_value(); }));
    EXPECT_EQ(*editor->error(), QStringLiteral("Impossible de charger la personnalisation des tickets."));
    QLabel *error = editor->findChild<QLabel *>(QStringLiteral("ticketAppearanceError"));
    EXPECT_TRUE(error->isVisible());
    QWidget *retry = findWidgetByText(editor.get(), QString::fromUtf16(u"Réessayer"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisible());
    click(retry);
    EXPECT_EQ(view->loads.size(), 2);
    // The retry asks for the same address again and returns to the loading state, the first load
    // being the other of the two.
    EXPECT_EQ(view->loads.last(), view->loads.first());
    EXPECT_TRUE(editor->loading());
}

TEST_F(TicketAppearanceEditorTest, TheWatchdogThemesAndMissingPieces)
{
    auto editor = makeEditor();
    // The limit is shortened before a fresh load, which starts the watchdog anew; the fake page
    // never finishes, so only the watchdog can end the wait.
    FakeWebView *view = plugin.last();
    // No answer within the limit.
    editor->setLoadLimit(std::chrono::milliseconds(30));
    editor->load(*editor->url());
    ASSERT_TRUE(waitFor([&] { return editor->error().has_value(); }, 2000));
    EXPECT_FALSE(editor->loading());

    // Another theme: the page again, drawn for it.
    p4vThemeController().setBrightness(P4VBrightness::dark);
    // Three loads so far: the first one, the one under the short limit, and this one for the
    // theme. It comes even though the editor was in its error state.
    ASSERT_EQ(view->loads.size(), 3);
    EXPECT_EQ(QUrlQuery(view->loads.last()).queryItemValue(QStringLiteral("theme")), QStringLiteral("dark"));
    EXPECT_TRUE(editor->loading());

    // No token: the person signs in again; nothing loads.
    client->clearToken();
    auto signedOut = makeEditor();
    // The view without loads is the new editor's, since the first editor's has three.
    EXPECT_EQ(plugin.last()->loads.size(), 0);
    EXPECT_EQ(signedOut->error(), QString::fromUtf16(u"Reconnectez-vous pour personnaliser les tickets."));
    // The button is there but hidden: trying again cannot help without a token.
    EXPECT_FALSE(findWidgetByText(signedOut.get(), QString::fromUtf16(u"Réessayer"))->isVisible());

    // Without the web engine the first load fails at once.
    client->restoreToken(QStringLiteral("tok-2"));
    plugin.unavailable = true;
    auto engineless = makeEditor();
    // Checked without waiting, as the failure must be known as soon as the editor is made and not
    // when the watchdog runs out.
    EXPECT_EQ(engineless->error(), QStringLiteral("Impossible de charger la personnalisation des tickets."));

    // A data folder that cannot be made: the view keeps nothing.
    plugin.unavailable = false;
    // An ordinary file takes the place of the data home. No folder can be made beneath a file,
    // whatever rights the test runs with, which a write-protected folder would not ensure.
    QFile blocker(dataHome.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", blocker.fileName().toLocal8Bit());
    EXPECT_EQ(p4vWebViewDataFolder(), QString());
    auto folderless = makeEditor();
    EXPECT_EQ(plugin.requestedFolders.last(), QString());
    // Having no folder is no error: the view is asked for with an empty path and the page loads as
    // usual.
    EXPECT_TRUE(folderless->loading());
}

TEST_F(TicketAppearanceEditorTest, PicturesAreCheckedBeforeTheyReachThePage)
{
    auto editor = makeEditor();
    FakeWebView *view = plugin.last();
    struct Case {
        QString file;
        QByteArray bytes;
        std::optional<QString> type; // none: refused
    };
    // The limit is 2 x 1024 x 1024 = 2097152 bytes and includes that size, so one byte more is
    // refused. The type comes from the leading bytes, as the seven-byte file named .png shows.
    const QList<Case> cases{
        {"exactly-2MiB.png", png(2097152), QStringLiteral("image/png")},
        {"over-2MiB.png", png(2097153), std::nullopt},
        {"animated.gif", QByteArray("GIF89a", 6) + QByteArray(64, '\0'), std::nullopt},
        {"short.png", png(7), std::nullopt},
        {"photo.jpg", QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(32, 'j'), QStringLiteral("image/jpeg")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // The view and the notice are shared by the cases; clearing the one and counting the
        // other's scripts keeps each case from passing on what the previous one left.
        p4vDismissNotice();
        files.answer = writeFile(c.file, c.bytes);
        const qsizetype scripts = view->scripts.size();
        ASSERT_TRUE(view->postMessage(kChannel, QStringLiteral(R"({"type":"pickImage","value":"footer_image"})")));
        ASSERT_TRUE(waitFor([&] { return !editor->picking(); }));
        if (c.type) {
            ASSERT_EQ(view->scripts.size(), scripts + 1);
            // The script carries the bare file name, not its path, and the bytes unchanged.
            EXPECT_EQ(view->scripts.last(), ticketImageScript(QStringLiteral("footer_image"), c.file, *c.type, c.bytes));
            EXPECT_EQ(p4vCurrentNotice(), nullptr);
        } else {
            // A refused picture sends the page nothing at all; the person is told by a notice
            // instead.
            EXPECT_EQ(view->scripts.size(), scripts);
            ASSERT_NE(p4vCurrentNotice(), nullptr);
            EXPECT_EQ(p4vCurrentNotice()->message(), QStringLiteral("Choisissez une image PNG ou JPEG de 2 Mo maximum."));
        }
    }
    // Nothing picked: nothing happens. A file that cannot be read: the fixed sentence.
    files.answer.reset();
    // Called directly and run to its end, so the state can be checked without a wait.
    runTask(editor->pickImage(QStringLiteral("header_image")));
    EXPECT_FALSE(editor->picking());
    files.answer = files_dir.filePath(QStringLiteral("missing.png"));
    runTask(editor->pickImage(QStringLiteral("header_image")));
    EXPECT_EQ(p4vCurrentNotice()->message(), QStringLiteral("Impossible de charger cette image."));
    EXPECT_FALSE(editor->picking());
}

// A file selector that answers when the test opens its gate.
class GatedFileSelector : public engine::FileSelectorPlugin {
public:
    // Counts the call before it waits, so a test can tell how many selectors were opened while the
    // first is still pending. The answer is read only once the gate is open.
    QCoro::Task<std::optional<QString>> openFile(QWidget *, QString, QList<engine::FileFilter>) override
    {
        ++opened;
        co_await gate.wait();
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
    QCoro::Task<std::optional<QString>> saveFile(QWidget *, QString, QString, QList<engine::FileFilter>) override
    {
        co_return std::nullopt;
    }
    Gate gate;
    int opened = 0;
    std::optional<QString> answer;
};

TEST_F(TicketAppearanceEditorTest, OnePictureAtATime)
{
    GatedFileSelector selector;
    selector.answer = writeFile(QStringLiteral("again.png"), png(16));
    // Declared after the selector and so destroyed before it, which matters because the editor
    // holds a plain pointer to it.
    TicketAppearanceEditor editor(client, &plugin, &selector);
    // A QCoro task starts at once and goes on when its handle is dropped, so this call runs up to
    // the closed gate and stays there. The second finds a pick under way and returns without
    // opening a selector.
    editor.pickImage(QStringLiteral("header_image"));
    editor.pickImage(QStringLiteral("footer_image"));
    EXPECT_TRUE(editor.picking());
    selector.gate.open();
    ASSERT_TRUE(waitFor([&] { return !editor.picking(); }));
    EXPECT_EQ(selector.opened, 1);
    // One script, for the header: the earlier request wins and the later one is dropped, not
    // queued.
    ASSERT_EQ(plugin.last()->scripts.size(), 1);
    EXPECT_TRUE(plugin.last()->scripts.first().startsWith(QStringLiteral(R"(window.p4vSetTicketImage("header_image", "again.png")")));
}

// ---- the real web engine on the sandbox's editor page ----------------------------------------------

class TicketAppearanceWebEngine : public SandboxWebEngineTest {
protected:
    QTemporaryDir pictures;
};

TEST_F(TicketAppearanceWebEngine, TheSandboxEditorTalksOverItsChannelAndTakesAPicture)
{
    auto client = signedInClient();
    ASSERT_TRUE(client->hasToken());
    // The plugin library is loaded on demand; if that fails the editor has no controller, which is
    // checked below before anything waits on the page.
    runner::LazyWebViewPlugin plugin(QStringLiteral(P4V_BUILD_DIR "/data/libp4v_webview.so"));
    FakeFileSelector files;

    // In its card on the page's background, as the settings tab shows it.
    p4vThemeController().setBrightness(P4VBrightness::light);
    // Declared after the client, the plugin and the selector, so the window and the editor inside
    // it are destroyed before the things the editor uses.
    QWidget window;
    window.setAutoFillBackground(true);
    // A palette keeps the colour it was given, so this has to be called again after each change of
    // theme or the screenshot would show the old background.
    const auto paintBackground = [&] {
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, p4vTheme().background);
        window.setPalette(pal);
    };
    paintBackground();
    auto *layout = new QVBoxLayout(&window);
    auto *editor = new TicketAppearanceEditor(client, &plugin, &files);
    layout->addWidget(new SettingsSectionCard(QStringLiteral("Personnaliser les tickets"), editor));
    layout->addStretch(1);
    window.resize(760, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NE(editor->controller(), nullptr) << "the web view library did not load (build target p4v_webview)";

    // The probe (or the page's own height message) shows the editor at its content's height.
    ASSERT_TRUE(waitFor([&] { return !editor->loading(); }, 30000));
    ASSERT_FALSE(editor->error().has_value()) << editor->error()->toStdString();
    EXPECT_GT(editor->editorHeight(), 150);
    // Measuring the page afresh gives the same result whichever of the two heights came first.
    EXPECT_EQ(ticketAppearanceProbeHeight(evaluate(editor->controller(), ticketAppearanceHeightProbe())), editor->editorHeight());
    EXPECT_EQ(evaluate(editor->controller(), QStringLiteral("document.documentElement.dataset.theme")), QStringLiteral("light"));
    QTest::qWait(200); // the page's first paint
    saveScreenshot(&window, QStringLiteral("settings-printers-ticket-editor-light"));

    // Another theme loads the page again, drawn for it.
    p4vThemeController().setBrightness(P4VBrightness::dark);
    paintBackground();
    EXPECT_EQ(QUrlQuery(editor->url().value()).queryItemValue(QStringLiteral("theme")), QStringLiteral("dark"));
    // The end of loading is tested first, so the page is asked only once it is there; its own
    // theme attribute then proves that the dark page has replaced the light one.
    ASSERT_TRUE(waitFor([&] {
        return !editor->loading()
            && evaluate(editor->controller(), QStringLiteral("document.documentElement.dataset.theme")) == QStringLiteral("dark");
    }, 30000));
    ASSERT_FALSE(editor->error().has_value()) << editor->error()->toStdString();
    QTest::qWait(200);
    saveScreenshot(&window, QStringLiteral("settings-printers-ticket-editor-dark"));

    // The page asks for a header picture; the one picked (its name full of quotes, a backslash, a tag
    // and a line separator: a file name holds no slash) arrives intact and inert.
    const QString name = QStringLiteral("logo \"maison\" \\ <b>x") + QChar(0x2028) + QStringLiteral(".png");
    QFile file(pictures.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.fileName().toStdString() << " " << file.errorString().toStdString();
    // A real encoded picture, unlike the signature-only bytes used with the fake view, because
    // here a real page receives it.
    QImage picture(QSize(40, 20), QImage::Format_RGB32);
    picture.fill(QColor(0xE0, 0x7A, 0x2F));
    file.write(pngBytes(picture));
    file.close();
    files.answer = file.fileName();
    // Clicking the page's own button sends the request through the real channel, where pickImage()
    // would bypass it.
    editor->controller()->runJavaScript(QStringLiteral("document.querySelector('[data-pick=\"header_image\"]').click()"));
    // Both conditions are needed: until the message arrives nothing is being picked either, so the
    // second alone would be true too early.
    ASSERT_TRUE(waitFor([&] { return files.openCalls.size() == 1 && !editor->picking(); }, 10000));
    ASSERT_TRUE(waitFor([&] {
        return evaluate(editor->controller(), QStringLiteral("document.querySelector('.slot[data-slot=\"header_image\"] .name').textContent"))
            == name;
    }, 10000));
    // Had the name been taken as markup, its tag would have made an element; none means that it
    // was set as text.
    EXPECT_EQ(evaluate(editor->controller(), QStringLiteral("document.querySelectorAll('b').length")), QStringLiteral("0"));

    // Its save comes back as the page's own sentence.
    editor->controller()->runJavaScript(QStringLiteral("document.getElementById('save').click()"));
    ASSERT_TRUE(waitFor([] { return noticeText() == QStringLiteral("Personnalisation des tickets enregistrée."); }, 10000));
    p4vThemeController().setBrightness(P4VBrightness::light);
}

} // namespace
} // namespace p4v::test
