// The photo picker: camera dialog or file selector, and the size limits of picked files.
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "core/notice.h"
#include "desktop/desktop_photo_picker.h"
#include "photo_fixture.h"
#include "support/coro.h"

namespace {

using p4v::engine::CameraResolutionPreset;
using p4v::test::waitFor;

// The width has to be strictly above 1280 and the height absent: 1280 alone gives false, and so
// does 2400 × 2400, because a height is given.
TEST(PhotoPickerRules, TheDialogIsHighResolutionForAWidthAbove1280WithoutHeight)
{
    struct Case {
        std::optional<double> width, height;
        bool high;
    };
    const Case cases[] = {
        {1600, std::nullopt, true}, {2400, std::nullopt, true}, {1900, std::nullopt, true},
        {1280, 1280, false},        {1280, std::nullopt, false}, {2400, 2400, false},
        {std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopPhotoPicker::highResolutionFor(c.width, c.height), c.high)
            << c.width.value_or(-1) << " × " << c.height.value_or(-1);
}

// The smaller of the two ratios decides. For 4000x3000 within 1280 × 1280 they are 0.32 and about
// 0.43, so 0.32 gives 1280x960. Fractions are cut, not rounded: 3000x2000 at width 1600 has a
// height of 1066.67, which becomes 1066. An empty size comes back as it is.
TEST(PhotoPickerRules, PickedImagesAreScaledDownNeverUp)
{
    struct Case {
        QSize size;
        std::optional<double> width, height;
        QSize expected;
    };
    const Case cases[] = {
        {{800, 600}, 1600, std::nullopt, {800, 600}},       // small: untouched
        {{1600, 900}, 1600, std::nullopt, {1600, 900}},     // exactly at the limit
        {{3000, 2000}, 1600, std::nullopt, {1600, 1066}},   // proportions kept, never above
        {{4000, 3000}, 1280, 1280, {1280, 960}},            // both limits: the tighter one
        {{3000, 4000}, 1280, 1280, {960, 1280}},
        {{1920, 1080}, std::nullopt, 720, {1280, 720}},     // a height alone
        {{3000, 2000}, 0, -5, {3000, 2000}},                // limits not above 0 count as none
        {{3000, 2000}, std::nullopt, std::nullopt, {3000, 2000}},
        {{0, 0}, 100, 100, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p4vPickedImageSize(c.size, c.width, c.height), c.expected) << c.size.width() << "x" << c.size.height();
}

// Runs the picker against a registry holding the fake camera and the fake selector. A test sets
// files.answer or camera().pictureFile, calls start(), acts on the dialog if there is one, then
// takes the result with answer().
class PhotoPicker : public PhotoFixture {
protected:
    void SetUp() override
    {
        // The base builds the window that start() passes to the picker.
        PhotoFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        registry.camera = fake.get();
        registry.fileSelector = &files;
    }

    QString image(const QString &name, QSize size)
    {
        QImage picture(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); x += 7)
                picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        const QString path = folder.filePath(name);
        // With no format named, QImage takes it from the suffix of the path, so the name decides
        // between PNG and JPEG.
        EXPECT_TRUE(picture.save(path, nullptr, 95));
        return path;
    }

    // Starts the picker; the dialog it opens is found on the window.
    void start(int quality, P4VImageSource source, std::optional<double> width, std::optional<double> height)
    {
        DesktopPhotoPicker picker(registry);
        picker.limits = limits;
        // A QCoro task runs at once up to its first suspension, so a camera dialog is already on
        // the window when this returns and can be looked up without waiting.
        task.emplace(picker.pickWithCamera(window.get(), quality, source, width, height));
        if (source == P4VImageSource::camera) {
            // Exactly one route also shows that the dialog of an earlier start() in the same test
            // is gone.
            const QList<P4VDialogRoute *> routes = P4VDialogRoute::routesOf(window.get());
            ASSERT_EQ(routes.size(), 1);
            route = routes.first();
            dialog = qobject_cast<DesktopPhotoDialog *>(route->content());
            ASSERT_TRUE(dialog);
        }
    }

    // Moves the task out and runs it to its end, so it can be called once for each start().
    std::optional<QString> answer() { return p4v::test::runTask(std::move(*task)); }

    QTemporaryDir folder;
    p4v::test::FakeFileSelector files;
    p4v::engine::PluginRegistry registry;
    std::optional<QCoro::Task<std::optional<QString>>> task;
};

// Width 1600 without a height asks for veryHigh, while 1280 × 1280 asks for high. The camera's
// list of presets proves that the choice reached the camera and not just the dialog's flag.
TEST_F(PhotoPicker, TheDialogOpensAtThePresetTheLimitsAsk)
{
    start(85, P4VImageSource::camera, 1600, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return ready(); }));
    EXPECT_TRUE(dialog->highResolution());
    route->dismissFromBarrier();
    EXPECT_EQ(answer(), std::nullopt);

    start(75, P4VImageSource::camera, 1280, 1280);
    ASSERT_TRUE(waitFor([&] { return ready(); }));
    EXPECT_FALSE(dialog->highResolution());
    route->dismissFromBarrier();
    EXPECT_EQ(answer(), std::nullopt);
    EXPECT_EQ(camera().createdPresets, (QList<CameraResolutionPreset>{CameraResolutionPreset::veryHigh, CameraResolutionPreset::high}));
}

TEST_F(PhotoPicker, ABackdropTapGivesNoPhotoAndNoSelector)
{
    // The selector has a file ready, so opening it by mistake would show up as a path in the
    // answer instead of passing as a cancel.
    files.answer = image(QStringLiteral("any.png"), {100, 100});
    start(85, P4VImageSource::camera, 1600, std::nullopt);
    route->dismissFromBarrier();
    EXPECT_EQ(answer(), std::nullopt);
    EXPECT_TRUE(files.openCalls.isEmpty());
}

TEST_F(PhotoPicker, TheCapturedFileIsAnsweredAsTheCameraWroteIt)
{
    // Larger than the limits: the camera's file is still answered unchanged.
    camera().pictureFile = image(QStringLiteral("capture.jpg"), {2400, 1800});
    start(85, P4VImageSource::camera, 1600, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return ready(); }));
    p4v::test::click(dialog->captureButton());
    // The very path is compared, so even an identical copy would fail, although 2400x1800 exceeds
    // the 1600 width limit.
    EXPECT_EQ(answer(), camera().pictureFile);
    EXPECT_TRUE(files.openCalls.isEmpty());
}

TEST_F(PhotoPicker, ChoosingAFileWaitsForTheFadeThenOpensTheSelectorWithTheLimits)
{
    const QString large = image(QStringLiteral("large.jpg"), {3000, 2000});
    files.answer = large;
    bool dialogGoneAtOpen = false;
    // Sampled at the moment the selector opens, since by the end of the task the dialog would be
    // gone in either case. Both the deleted route and the window's empty route list are required.
    files.onOpen = [&] { dialogGoneAtOpen = !route && P4VDialogRoute::routesOf(window.get()).isEmpty(); };
    start(85, P4VImageSource::camera, 1600, std::nullopt);
    // Clicked without waiting for ready(): choosing a file does not depend on the camera preview.
    p4v::test::click(dialog->galleryButton());
    const std::optional<QString> picked = answer();

    ASSERT_EQ(files.openCalls.size(), 1);
    EXPECT_TRUE(dialogGoneAtOpen) << "the selector opened before the dialog's fade ended";
    EXPECT_EQ(files.openCalls.first().title, DesktopPhotoPicker::fileDialogTitle());
    ASSERT_EQ(files.openCalls.first().filters.size(), 1);
    EXPECT_TRUE(files.openCalls.first().filters.first().extensions.contains(QStringLiteral("jpg")));
    // Scaled down into a copy; the chosen file stays as it was.
    ASSERT_TRUE(picked);
    EXPECT_NE(*picked, large);
    EXPECT_EQ(QImageReader(*picked).size(), QSize(1600, 1066));
    EXPECT_EQ(QImageReader(large).size(), QSize(3000, 2000));
    EXPECT_EQ(QFileInfo(*picked).suffix(), QStringLiteral("jpg"));
}

// An image within the limits is answered by its own path. A 2000x1000 image at width 1000 becomes
// 1000x500 and is encoded again, where the quality counts.
TEST_F(PhotoPicker, FilesAreUntouchedWhenSmallAndReencodedAtTheQualityWhenScaled)
{
    const QString small = image(QStringLiteral("small.png"), {800, 600});
    files.answer = small;
    start(85, P4VImageSource::gallery, 1600, std::nullopt);
    EXPECT_EQ(answer(), small);

    files.answer = image(QStringLiteral("wide.jpg"), {2000, 1000});
    start(10, P4VImageSource::gallery, 1000, std::nullopt);
    const std::optional<QString> rough = answer();
    start(95, P4VImageSource::gallery, 1000, std::nullopt);
    const std::optional<QString> fine = answer();
    ASSERT_TRUE(rough && fine);
    EXPECT_EQ(QImageReader(*rough).size(), QSize(1000, 500));
    // Both copies come from the same picture at the same size, so only the quality can explain the
    // difference. Asking for more than double keeps small encoder variations from deciding the
    // test.
    EXPECT_LT(QFileInfo(*rough).size() * 2, QFileInfo(*fine).size());
    // The gallery source goes straight to the selector without creating a camera.
    EXPECT_TRUE(camera().createdPresets.isEmpty());

    // Cancelled: nothing.
    files.answer.reset();
    start(85, P4VImageSource::gallery, 1600, std::nullopt);
    EXPECT_EQ(answer(), std::nullopt);
}

// The .jpg suffix fits the selector's filter, so only reading the content can tell that this is no
// image.
TEST_F(PhotoPicker, AFileThatIsNoImageGivesNothingAndSaysSo)
{
    QFile text(folder.filePath(QStringLiteral("notes.jpg")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    files.answer = text.fileName();
    start(85, P4VImageSource::gallery, 1600, std::nullopt);
    EXPECT_EQ(answer(), std::nullopt);
    // Stops here when there is no notice, because the next line dereferences it.
    ASSERT_TRUE(p4vCurrentNotice());
    EXPECT_EQ(p4vCurrentNotice()->message(), DesktopPhotoPicker::unreadableImageText());
    // The notice is reached through a global function, so it is dismissed to keep it out of later
    // tests.
    p4vDismissNotice();
}

} // namespace
