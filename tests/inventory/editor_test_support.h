#pragma once
// The catalogue editors on a window against the fake server: the side panel opened as the pages
// open it, the pickers answered as a person answers them, the forms the server received.

#include <optional>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "core/dialogs.h"
#include "core/icons.h"
#include "desktop/desktop_photo_picker.h"
#include "inventory_test_support.h"
#include "support/fake_plugins.h"

namespace p4v::test {

class EditorTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        window->show();
        plugins.fileSelector = &files;
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    DesktopPhotoPicker picker() const { return DesktopPhotoPicker(plugins); }

    // The first visible widget under root named so for assistive technology, else showing that text.
    static QWidget *named(QWidget *root, const QString &name)
    {
        if (!root)
            return nullptr;
        const QList<QWidget *> all = root->findChildren<QWidget *>();
        for (QWidget *widget : all) {
            if (widget->isVisible() && widget->accessibleName() == name)
                return widget;
        }
        for (QWidget *widget : all) {
            if (widget->isVisible() && widgetHasText(widget, name))
                return widget;
        }
        return nullptr;
    }
    // The text a select field (found as named finds it) shows; "<none>" when there is no such field.
    static QString shownText(QWidget *root, const QString &name)
    {
        QWidget *field = named(root, name);
        return field ? field->property("text").toString() : QStringLiteral("<none>");
    }
    // Waits until the field shows text (a rebuilt panel shows its new widgets on the next turn).
    static bool showsText(QWidget *root, const QString &name, const QString &text)
    {
        const bool shown = waitFor([&] { return shownText(root, name) == text; }, 2000);
        if (!shown)
            ADD_FAILURE() << name.toStdString() << " shows " << shownText(root, name).toStdString() << ", not "
                          << text.toStdString();
        return shown;
    }
    P4VDialogRoute *topRoute() const
    {
        const QList<P4VDialogRoute *> routes = P4VDialogRoute::routesOf(window.get());
        return routes.isEmpty() ? nullptr : routes.last();
    }
    // Opens a select field and picks the row of that label in the picker.
    void pick(QWidget *root, const QString &field, const QString &row)
    {
        QWidget *select = nullptr;
        // A rebuilt panel shows its new fields on the next turn of the loop.
        ASSERT_TRUE(waitFor([&] {
            select = named(root, field);
            return select && select->accessibleName() == field;
        })) << field.toStdString();
        click(select);
        QWidget *choice = nullptr;
        ASSERT_TRUE(waitFor([&] {
            P4VDialogRoute *route = topRoute();
            QWidget *picker = route ? route->content() : nullptr;
            choice = picker && picker->objectName() == QLatin1String("p4vSelectPicker") ? named(picker, row) : nullptr;
            return choice != nullptr;
        })) << "no row " << row.toStdString() << " for " << field.toStdString();
        click(choice);
        ASSERT_TRUE(waitFor([&] {
            P4VDialogRoute *route = topRoute();
            return !route || route->content()->objectName() != QLatin1String("p4vSelectPicker");
        }));
    }
    // The form of the last request a back-office handler received.
    QUrlQuery lastForm(const QString &handler) const
    {
        const QList<RecordedRequest> calls = ajaxCalls(handler);
        if (calls.isEmpty())
            return {};
        // Our encoder writes a space as "+"; a "+" in a value arrives as "%2B".
        return QUrlQuery(QString::fromUtf8(calls.last().body).replace(QLatin1Char('+'), QStringLiteral("%20")));
    }
    static QString value(const QUrlQuery &form, const char *key)
    {
        return form.hasQueryItem(QLatin1String(key)) ? form.queryItemValue(QLatin1String(key), QUrl::FullyDecoded)
                                                     : QStringLiteral("<absent>");
    }
    // A picture file in a private folder.
    QString pictureFile(const QString &name, const QImage &image)
    {
        const QString path = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Runs an opening and keeps what it completes with, in a holder of its own: the coroutine may
    // end after this test (its window's routes close on the next turn of the loop).
    template <typename Task> void start(Task task)
    {
        m_result = std::make_shared<std::optional<bool>>();
        [](Task running, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await std::move(running);
        }(std::move(task), m_result);
    }
    const std::optional<bool> &result() const { return *m_result; }

    std::unique_ptr<QWidget> window;
    FakeFileSelector files;
    p4v::engine::PluginRegistry plugins;
    QTemporaryDir folder;
    std::shared_ptr<std::optional<bool>> m_result = std::make_shared<std::optional<bool>>();
};

} // namespace p4v::test
