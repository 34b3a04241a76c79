/*
 * Sets up a themed top-level window before a test and can push the camera dialog over it, backed
 * by a fake camera. SetUp() shows the window, open() pushes the dialog as a blurred route, and the
 * route's finished signal fills closed and result. Tests poll ready() or failed() while the dialog
 * starts its camera. The dialog is handed a raw pointer to fake, so fake has to outlive the
 * window.
 */
#pragma once
// A themed window to show the camera dialog over, with a fake camera and file selector.

#include <gtest/gtest.h>

#include <memory>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/theme.h"
#include "desktop/desktop_photo_dialog.h"
#include "support/fake_plugins.h"
#include "support/widget_helpers.h"

class PhotoFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        makeWindow();
    }
    void TearDown() override
    {
        // The window goes first, while the fixture's other members still exist, then the queue of
        // deferred deletions is emptied.
        window.reset();
        p4vThemeController().setBrightness(P4VBrightness::light);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void makeWindow()
    {
        window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        window->setPalette(p4vTheme().palette());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(p4vScaledPx(24), p4vScaledPx(24), p4vScaledPx(24), p4vScaledPx(24));
        auto *title = new QLabel(QStringLiteral("Commande n° 1042"), window.get());
        title->setFont(p4vFont(22, 500, window.get()));
        QPalette pal = title->palette();
        pal.setColor(QPalette::WindowText, p4vTheme().primary);
        title->setPalette(pal);
        layout->addWidget(title);
        layout->addStretch(1);
        window->resize(p4vScaledSize(1100, 720));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Opens the dialog on a blurred route over the window.
    DesktopPhotoDialog *open(bool highResolution = false)
    {
        P4VDialogBuilder builder = [this, highResolution]() -> QWidget * {
            return new DesktopPhotoDialog(fake.get(), highResolution, limits);
        };
        route = p4vPushBlurDialog(window.get(), builder);
        dialog = route ? qobject_cast<DesktopPhotoDialog *>(route->content()) : nullptr;
        if (route) {
            // The route is also the context object, so the connection ends with it.
            QObject::connect(route, &P4VDialogRoute::finished, route, [this](const QVariant &value) {
                closed = true;
                result = p4vVariantResult<DesktopPhotoResult>(value);
            });
        }
        return dialog;
    }

    bool ready() const { return dialog && dialog->previewSize().has_value(); }
    bool failed() const { return dialog && dialog->error().has_value(); }

    p4v::test::FakeCamera &camera() { return *fake; }

    // Declared before window, so it is destroyed after it.
    std::unique_ptr<p4v::test::FakeCamera> fake = std::make_unique<p4v::test::FakeCamera>();
    DesktopPhotoLimits limits;
    std::unique_ptr<QWidget> window;
    // QPointer turns null once Qt deletes the route, which tests use to see that it is gone.
    QPointer<P4VDialogRoute> route;
    QPointer<DesktopPhotoDialog> dialog;
    bool closed = false;
    std::optional<DesktopPhotoResult> result;
};
