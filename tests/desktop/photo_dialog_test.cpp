// The camera dialog over a fake camera and over QtMultimedia on a machine without one.
#include <QCameraDevice>
#include <QMediaDevices>

#include "core/buttons.h"
#include "photo_fixture.h"
#include "plugins/camera_plugin.h"

namespace {

using p4v::engine::CameraResolutionPreset;
using p4v::test::click;
using p4v::test::waitFor;

TEST_F(PhotoFixture, StartsThenShowsTheLivePreviewAndClosesWithThePicture)
{
    // The picture path is set before the dialog opens, so the later capture has a file to return.
    camera().pictureFile = QStringLiteral("/tmp/platevora-camera/photo-1.jpg");
    ASSERT_TRUE(open());
    // The button's state is read from its tap handler: without one, a click has nothing to call.
    EXPECT_FALSE(dialog->captureButton()->hasOnTap()) << "no capture before the first frame";
    EXPECT_EQ(dialog->captureButton()->options().label, DesktopPhotoDialog::captureLabel());

    ASSERT_TRUE(waitFor([&] { return ready(); }));
    // Comparing the whole list checks the preset and also that the camera was created once.
    EXPECT_EQ(camera().createdPresets, QList<CameraResolutionPreset>{CameraResolutionPreset::high});
    EXPECT_EQ(dialog->cameraId(), 1);
    EXPECT_EQ(*dialog->previewSize(), QSize(1280, 720));
    EXPECT_FALSE(camera().isListening(1)) << "listening stops once started";
    ASSERT_TRUE(dialog->preview());
    // Centred at the camera's own 16:9 in a 16:9 frame: the whole frame.
    const QSize frame = dialog->preview()->parentWidget()->size();
    // The height must match exactly, while the width and centre get a few pixels of tolerance
    // because scaling 1280 × 720 to the frame rounds to whole pixels.
    EXPECT_EQ(dialog->preview()->height(), frame.height());
    EXPECT_NEAR(dialog->preview()->width(), frame.width(), 3);
    EXPECT_NEAR(dialog->preview()->geometry().center().x(), frame.width() / 2, 2);
    EXPECT_FALSE(dialog->error());
    ASSERT_TRUE(dialog->captureButton()->hasOnTap());

    click(dialog->captureButton());
    // `closed` is set before the route is gone: the result is delivered first and the fade
    // follows. That is why `disposed` is read after the second wait.
    ASSERT_TRUE(waitFor([&] { return closed; }));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->fromGallery);
    EXPECT_EQ(result->photo, camera().pictureFile);
    // The camera goes with the dialog, after its fade.
    ASSERT_TRUE(waitFor([&] { return !route; }));
    EXPECT_EQ(camera().disposed, QList<int>{1});
}

TEST_F(PhotoFixture, WithoutADeviceNoCameraIsDetectedAndAFileCanStillBeChosen)
{
    camera().devices.clear();
    ASSERT_TRUE(open(true));
    ASSERT_TRUE(waitFor([&] { return failed(); }));
    EXPECT_EQ(*dialog->error(), DesktopPhotoDialog::noCameraText());
    EXPECT_TRUE(p4v::test::findWidgetByText(dialog, DesktopPhotoDialog::noCameraText()));
    // An empty device list ends the start before a camera is requested, so there is nothing to
    // release either.
    EXPECT_TRUE(camera().createdPresets.isEmpty());
    EXPECT_FALSE(dialog->captureButton()->hasOnTap());

    click(dialog->galleryButton());
    ASSERT_TRUE(waitFor([&] { return closed; }));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->fromGallery);
    // The result says that a file was asked for but carries no path; choosing the file is left to
    // whoever opened the dialog.
    EXPECT_FALSE(result->photo);
}

TEST_F(PhotoFixture, EveryStartFailureGivesTheUnavailableText)
{
    // The limit is short so that the case without a first frame ends after about 60 ms.
    limits.cameraStart = std::chrono::milliseconds(60);
    struct Case {
        const char *name;
        std::function<void(p4v::test::FakeCamera &)> setUp;
        // Tells whether the failure comes after the camera exists: the dialog then holds an id,
        // and closing it has a camera to release.
        bool created;
    };
    // The error case turns frames off as well, so that a first frame cannot make the dialog ready
    // before the error arrives.
    const std::vector<Case> cases{
        {"listing fails", [](auto &c) { c.failListing = true; }, false},
        {"creating fails", [](auto &c) { c.failCreate = true; }, false},
        {"starting fails", [](auto &c) { c.failStart = true; }, true},
        {"the camera reports an error", [](auto &c) { c.reportsFrames = false, c.reportsError = true; }, true},
        {"no first frame within the limit", [](auto &c) { c.reportsFrames = false; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake per case clears the previous flags and starts the ids at 1 again, which the
        // listening check below relies on.
        fake = std::make_unique<p4v::test::FakeCamera>();
        c.setUp(camera());
        closed = false;
        ASSERT_TRUE(open());
        ASSERT_TRUE(waitFor([&] { return failed(); }));
        EXPECT_EQ(*dialog->error(), DesktopPhotoDialog::unavailableText());
        EXPECT_FALSE(dialog->previewSize());
        EXPECT_FALSE(dialog->preview());
        EXPECT_FALSE(dialog->captureButton()->hasOnTap());
        EXPECT_EQ(dialog->cameraId().has_value(), c.created);
        EXPECT_FALSE(camera().isListening(1));
        route->dismissFromBarrier();
        // The route must be gone before the next turn replaces the fake, because the dialog works
        // on the fake it was opened with.
        ASSERT_TRUE(waitFor([&] { return !route; }));
        EXPECT_EQ(camera().live(), QList<int>{}) << "a created camera is released with the dialog";
    }
}

TEST_F(PhotoFixture, ClosingWhileStartingReleasesTheCamera)
{
    // While the camera is being created: it is released as soon as it exists.
    camera().createGate.close();
    // The closed gate holds the creation half way: the request is already in `createdPresets`, but
    // `created` stays empty until the gate opens.
    ASSERT_TRUE(open());
    ASSERT_TRUE(waitFor([&] { return camera().createdPresets.size() == 1; }));
    route->dismissFromBarrier();
    ASSERT_TRUE(waitFor([&] { return !route; }));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(result);
    camera().createGate.open();
    ASSERT_TRUE(waitFor([&] { return camera().created == QList<int>{1}; }));
    // The dialog is already gone when the camera comes into existence, so the release has to be
    // done by the pending start itself.
    ASSERT_TRUE(waitFor([&] { return camera().disposed == QList<int>{1}; }));
    EXPECT_FALSE(camera().isListening(1));

    // While waiting for its first frame: released with the dialog, the wait ends with it.
    camera().reportsFrames = false;
    // An hour rules out the time limit as the reason the wait ends; closing the dialog must end
    // it. The fake is the same one, so this second camera gets id 2.
    limits.cameraStart = std::chrono::hours(1);
    closed = false;
    ASSERT_TRUE(open());
    ASSERT_TRUE(waitFor([&] { return camera().started == QList<int>{2}; }));
    EXPECT_TRUE(camera().isListening(2));
    route->dismissFromBarrier();
    ASSERT_TRUE(waitFor([&] { return !route; }));
    EXPECT_EQ(camera().disposed, (QList<int>{1, 2}));
    // The release is checked at once but the listening is polled, since the suspended wait needs
    // the event loop to unwind.
    ASSERT_TRUE(waitFor([&] { return !camera().isListening(2); }));
}

TEST_F(PhotoFixture, AFailedCaptureShowsTheRetryTextAndTheDialogStays)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(waitFor([&] { return ready(); }));

    // While the capture runs: "Capture…", no second capture, no way out to a file.
    camera().pictureGate.close();
    click(dialog->captureButton());
    ASSERT_TRUE(waitFor([&] { return dialog->capturing(); }));
    EXPECT_EQ(dialog->captureButton()->options().label, DesktopPhotoDialog::capturingLabel());
    EXPECT_FALSE(dialog->captureButton()->hasOnTap());
    click(dialog->galleryButton());
    // Gives the click a chance to take effect, so that `closed` staying false means it was ignored
    // and not merely still queued.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed);

    // The capture fails: the dialog stays, with the retry text, ready again.
    camera().pictureGate.open();
    // No picture file has been set in this test, so once the gate opens the capture fails. Setting
    // one below is what makes the retry succeed.
    ASSERT_TRUE(waitFor([&] { return !dialog->capturing(); }));
    EXPECT_FALSE(closed);
    EXPECT_EQ(dialog->error(), DesktopPhotoDialog::captureFailedText());
    EXPECT_TRUE(p4v::test::findWidgetByText(dialog, DesktopPhotoDialog::captureFailedText())->isVisible());
    EXPECT_EQ(dialog->captureButton()->options().label, DesktopPhotoDialog::captureLabel());
    EXPECT_EQ(camera().pictureRequests, 1);

    // Tried again, it closes with the picture.
    camera().pictureFile = QStringLiteral("/tmp/photo-2.jpg");
    click(dialog->captureButton());
    ASSERT_TRUE(waitFor([&] { return closed; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->photo, QStringLiteral("/tmp/photo-2.jpg"));
    EXPECT_EQ(camera().pictureRequests, 2);
}

TEST_F(PhotoFixture, QtMultimediaWithoutACameraDetectsNone)
{
    // The expected text depends on the hardware, so the test skips itself where a video input
    // exists.
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    // The dialog keeps a pointer to this local plugin, so the test waits for the route to go
    // before the function returns.
    p4v::runner::QtCameraPlugin qtCamera;
    P4VDialogBuilder builder = [&qtCamera, this]() -> QWidget * { return new DesktopPhotoDialog(&qtCamera, false, limits); };
    route = p4vPushBlurDialog(window.get(), builder);
    dialog = qobject_cast<DesktopPhotoDialog *>(route->content());
    // The wait is given 10 seconds here because the real multimedia backend answers, not the fake.
    ASSERT_TRUE(waitFor([&] { return failed(); }, 10000));
    EXPECT_EQ(*dialog->error(), DesktopPhotoDialog::noCameraText());
    route->dismissFromBarrier();
    ASSERT_TRUE(waitFor([&] { return !route; }));
}

TEST(CameraFormat, PresetsTakeTheLargestFormatWithinTheirBounds)
{
    // The two lists run in parallel: index i gives the size and the rate of one format, and
    // chooseFormat returns such an index, or -1.
    const QList<QSize> sizes{{640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}, {1280, 720}};
    const QList<float> rates{30, 10, 30, 15, 30};
    using p4v::runner::QtCameraPlugin;
    // 3840 × 2160 is too large for this preset, so 1920 × 1080 at index 2 wins although a larger
    // format is listed.
    EXPECT_EQ(QtCameraPlugin::chooseFormat(sizes, rates, CameraResolutionPreset::veryHigh), 2);
    // Two 1280 × 720 formats: the faster one.
    EXPECT_EQ(QtCameraPlugin::chooseFormat(sizes, rates, CameraResolutionPreset::high), 4);
    // Nothing fits: the smallest.
    EXPECT_EQ(QtCameraPlugin::chooseFormat({{3840, 2160}, {2560, 1440}}, {30, 30}, CameraResolutionPreset::high), 1);
    // The fallback to the smallest format needs a usable one: an empty list and a 0 × 0 size both
    // give -1.
    EXPECT_EQ(QtCameraPlugin::chooseFormat({}, {}, CameraResolutionPreset::high), -1);
    EXPECT_EQ(QtCameraPlugin::chooseFormat({{0, 0}}, {30}, CameraResolutionPreset::high), -1);
}

// Screenshots of the three states over a page of each theme.
class PhotoScreens : public PhotoFixture, public ::testing::WithParamInterface<P4VBrightness> {
protected:
    void SetUp() override
    {
        // The theme is set before the base fixture prepares its window, so the page is built in
        // the right brightness from the start.
        p4vThemeController().setBrightness(GetParam());
        PhotoFixture::SetUp();
    }
    // Waits for the opening to finish, so that the image does not catch the fade, then closes the
    // dialog and waits for its end. After it returns, the caller can open another dialog.
    void shoot(const QString &state)
    {
        ASSERT_TRUE(waitFor([&] { return route && route->isOpened(); }));
        QCoreApplication::processEvents();
        const QString theme = GetParam() == P4VBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_FALSE(p4v::test::saveScreenshot(window.get(), QStringLiteral("desktop-camera-%1-%2").arg(state, theme)).isEmpty());
        route->dismissFromBarrier();
        ASSERT_TRUE(waitFor([&] { return !route; }));
    }
};

TEST_P(PhotoScreens, StartingReadyAndFailed)
{
    // With creation held back, the dialog stays in its starting state for as long as the
    // screenshot takes.
    camera().createGate.close();
    ASSERT_TRUE(open());
    shoot(QStringLiteral("starting"));
    camera().createGate.open();
    // The creation left pending by the first dialog still uses the old fake, so its camera must be
    // released before the fake is replaced.
    ASSERT_TRUE(waitFor([&] { return camera().disposed.size() == 1; }));

    fake = std::make_unique<p4v::test::FakeCamera>();
    ASSERT_TRUE(open(true));
    ASSERT_TRUE(waitFor([&] { return ready(); }));
    shoot(QStringLiteral("ready"));

    fake = std::make_unique<p4v::test::FakeCamera>();
    camera().failStart = true;
    ASSERT_TRUE(open());
    ASSERT_TRUE(waitFor([&] { return failed(); }));
    shoot(QStringLiteral("failed"));
}

// The test runs once per theme, and the theme in the file name keeps the images apart, such as
// desktop-camera-ready-light and desktop-camera-ready-dark.
INSTANTIATE_TEST_SUITE_P(Themes, PhotoScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace
