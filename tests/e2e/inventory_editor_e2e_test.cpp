// The article editor of the whole program against the sandbox: an article of the catalogue is
// renamed, repriced, given a photo from the computer, a second rayon and an Uber Eats product,
// then saved; the sandbox holds the values and the photo's exact bytes, and page 9 shows the
// new name.
#include "e2e/e2e_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace p4v::test {
namespace {

// Edits one article through the side panel and then checks the result in three places: the
// sandbox's own data, a back-office read over HTTP, and the list on the page. The helpers reach
// the page, choose rows in select pickers and make the HTTP read with the session the app stored,
// so that read needs a completed sign-in. The page and the panel redraw themselves, so the helpers
// look widgets up again instead of keeping them across a change.
class InventoryEditorEndToEnd : public EndToEndTest {
protected:
    void openArticlesPage()
    {
        QWidget *shell = shown("HomeShell");
        ASSERT_NE(shell, nullptr);
        QElapsedTimer sinceTap;
        // Each pass looks for the Articles entry first. If it is missing, the pass taps the
        // Inventaire group, or the Menu button when the group is not there either, and a later
        // pass goes on from there.
        ASSERT_TRUE(waitFor([&] {
            if (control(shell, QStringLiteral("Articles")))
                return true;
            // The passes come faster than the menu reacts, so there is at most one tap a second; a
            // quick second tap could undo the first. The timer is invalid before its first start,
            // which lets the first tap through at once.
            if (!sinceTap.isValid() || sinceTap.elapsed() > 1000) {
                if (QWidget *group = control(shell, QStringLiteral("Inventaire")))
                    click(group);
                else if (QWidget *menu = control(shell, QStringLiteral("Menu")))
                    click(menu);
                sinceTap.start();
            }
            return false;
        }, 8000));
        click(control(shell, QStringLiteral("Articles")));
        // When a scrim covers the page, a click 20 pixels from its right edge, at half height,
        // dismisses it. Without a scrim there is nothing to do.
        if (QWidget *scrim = shown("P4VSidebarScrim")) {
            QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(scrim->width() - 20, scrim->height() / 2));
            waitFor([&] { return shown("P4VSidebarScrim") == nullptr; }, 2000);
        }
    }
    // Opens a select field of the editor and picks a row of the picker.
    void pick(QWidget *editor, const QString &field, const QString &row)
    {
        QWidget *select = nullptr;
        ASSERT_TRUE(waitFor([&] { return (select = control(editor, field)) != nullptr; })) << field.toStdString();
        click(select);
        QWidget *choice = nullptr;
        // The row is searched inside the picker only, so the same text elsewhere in the editor
        // cannot be taken for it. Both are looked up on each pass, as the picker may not be open
        // yet.
        ASSERT_TRUE(waitFor([&] {
            QWidget *picker = openPicker();
            choice = picker ? control(picker, row) : nullptr;
            return choice != nullptr;
        })) << row.toStdString();
        click(choice);
        // The field shows the pick once the panel is drawn again.
        ASSERT_TRUE(waitFor([&] {
            // The field is found again by its label, since the redraw may have replaced the widget
            // clicked above.
            QWidget *shownField = control(editor, field);
            return openPicker() == nullptr && shownField && shownField->property("text").toString() == row;
        })) << field.toStdString();
    }
    // The select picker on screen (earlier ones may still be fading out, hidden).
    QWidget *openPicker() const
    {
        for (QWidget *picker : view->findChildren<QWidget *>(QStringLiteral("p4vSelectPicker"))) {
            if (picker->isVisible())
                return picker;
        }
        return nullptr;
    }
    // A back-office read with the app's own session.
    boost::json::object backOffice(const QString &handlerAndQuery)
    {
        // The token comes from the session saved in the fake store; before the sign-in there is
        // none to read.
        const QByteArray token = sessionToken(store.values.value(QString::fromLatin1(kStoredSessionKey)));
        // The address already opens its query with "f=", so further parameters follow the
        // handler's name with "&", as in "ajax_article_get.php&id=1".
        QNetworkRequest request(QUrl(sandbox.baseUrl().toString() + QStringLiteral("/admin/ajax.php?f=") + handlerAndQuery));
        request.setRawHeader("authorization", "Bearer " + token);
        QNetworkReply *reply = network.get(request);
        waitFor([&] { return reply->isFinished(); });
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        // With an error code the parser does not throw. A body that is not a JSON object comes
        // back as an empty object, on which the caller's at() throws for the missing key.
        boost::system::error_code error;
        const boost::json::value value = boost::json::parse(body.toStdString(), error);
        return !error && value.is_object() ? value.as_object() : boost::json::object();
    }

    FakeFileSelector files;
    QNetworkAccessManager network;
};

TEST_F(InventoryEditorEndToEnd, AnArticleIsEditedWithAPhotoARayonAndAnUberLink)
{
    const QString photoFile = sandbox::SandboxServer::defaultDataDir() + QStringLiteral("/media/images/products/tiramisu.png");
    QFile photo(photoFile);
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    // Read from the same file that the fake selector hands to the app, so the upload can be
    // compared byte for byte at the end.
    const QByteArray photoBytes = photo.readAll();
    files.answer = photoFile;
    plugins.fileSelector = &files;

    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    ASSERT_TRUE(waitFor([&] { return !shellOrderIds().isEmpty(); }, 5000)) << "the shell settles";
    openArticlesPage();
    ASSERT_TRUE(waitForShown("InventoryArticlesSiteTab"));
    QWidget *page = shown("InventoryArticlesSiteTab");
    ASSERT_TRUE(waitFor([&] { return control(page, QStringLiteral("Burgers")) != nullptr; }, 5000));
    click(control(page, QStringLiteral("Burgers")));
    QWidget *edit = nullptr;
    // The edit buttons share one object name, so the right one is reached through the row that
    // carries the article's name.
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("inventoryArticleRow"))) {
            if (row->accessibleName() == QLatin1String("Burger Smash") && row->isVisible())
                edit = row->findChild<QWidget *>(QStringLiteral("inventoryArticleEdit"));
        }
        return edit != nullptr;
    }, 5000));
    click(edit);

    QWidget *editor = nullptr;
    // The editor shows before its Uber data has arrived, and the store field used further down
    // needs that data.
    ASSERT_TRUE(waitFor([&] {
        editor = shown("InventoryArticleEditor");
        return editor && !editor->property("uberLoading").toBool();
    }, 5000));
    auto *name = qobject_cast<QLineEdit *>(control(editor, QStringLiteral("Nom")));
    auto *price = qobject_cast<QLineEdit *>(control(editor, QStringLiteral("Prix")));
    ASSERT_TRUE(name && price);
    EXPECT_EQ(name->text(), "Burger Smash");
    // The field holds the old name; with it selected, typing replaces it instead of adding to it.
    name->selectAll();
    typeText(name, QStringLiteral("Smash maison"));
    price->selectAll();
    typeText(price, QStringLiteral("13,90"));
    // "13,90" is shown as "13.90" and stored as the number 13.9, which is checked after the save.
    EXPECT_EQ(price->text(), "13.90");
    QWidget *choosePhoto = nullptr;
    ASSERT_TRUE(waitFor([&] { return (choosePhoto = control(editor, QStringLiteral("Choisir une photo"))) != nullptr; }, 5000));
    click(choosePhoto);
    // Exactly one call: the button must ask for a file once, not twice.
    ASSERT_TRUE(waitFor([&] { return files.openCalls.size() == 1; }));
    pick(editor, QStringLiteral("Rayon 2"), QStringLiteral("Desserts"));
    pick(editor, QStringLiteral("Lumière Burgers"), QStringLiteral("Le Smash"));
    // The panel has slid in to the right edge.
    waitFor([&] { return editor->parentWidget()->geometry().right() == editor->parentWidget()->parentWidget()->width() - 1; });
    saveScreenshot(view.get(), QStringLiteral("e2e_inventory_editor"));
    click(control(editor, QStringLiteral("Modifier")));
    // The message is only built on failure, when the editor is still open and can give its form
    // error.
    ASSERT_TRUE(waitFor([&] { return shown("InventoryArticleEditor") == nullptr; }, 5000))
        << shown("InventoryArticleEditor")->property("formError").toString().toStdString();

    const sandbox::Article *article = sandbox.restaurant().article(1, 1);
    ASSERT_NE(article, nullptr);
    EXPECT_EQ(article->name, "Smash maison");
    EXPECT_DOUBLE_EQ(article->price, 13.9);
    // The order counts: the first rayon stays in front and the one picked as "Rayon 2" follows.
    EXPECT_EQ(article->rayonIds, (QList<int>{10, 13}));
    const QString uploads = QStringLiteral("/shared_restaurants/");
    ASSERT_TRUE(article->imageUrl.startsWith(uploads)) << article->imageUrl.toStdString();
    // The upload is looked up without the folder, so "/shared_restaurants/a.png" would be asked
    // for as "a.png".
    const QByteArray *stored = sandbox.restaurant().uploadedPicture(article->imageUrl.mid(uploads.size()));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, photoBytes) << "the photo's exact bytes";

    const boost::json::object read = backOffice(QStringLiteral("ajax_article_get.php&id=1"));
    QStringList links;
    // Each link becomes "id=name", so one comparison covers ids, names and order. The test picked
    // only "Le Smash"; the other link must have survived the save.
    for (const boost::json::value &link : read.at("links").as_array())
        links << QString::fromStdString(std::string(link.at("product_id").as_string())) + QLatin1Char('=')
                     + QString::fromStdString(std::string(link.at("product_nom").as_string()));
    EXPECT_EQ(links.join(u','), QStringLiteral("ub-101=Smash burger,lb-1=Le Smash"));
    EXPECT_EQ(read.at("article").at("preparation_zone_ids").as_array().size(), 1u) << "the stored zone, sent back";

    // The list has to refresh by itself after the save, with the renamed article still in first
    // place.
    ASSERT_TRUE(waitFor([&] {
        return page->property("articleNames").toStringList() == QStringList({QStringLiteral("Smash maison"), QStringLiteral("Burger Veggie")});
    }, 5000)) << page->property("articleNames").toStringList().join(',').toStdString();
}

} // namespace
} // namespace p4v::test
