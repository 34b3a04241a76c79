// The hygiene photo field with the fake camera: the size bound, a cancelled capture, a host that
// starts saving meanwhile, the two forms' controls and the errors.
#include "haccp/haccp_test_support.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

#include "core/buttons.h"
#include "desktop/desktop_photo_dialog.h"
#include "haccp/hygiene_photo_field.h"

namespace p4v::test {
namespace {

// Drives a HygienePhotoField with a fake camera and checks what reaches the host's callback, the
// field's error and the notice. A test sets camera.pictureFile, starts a capture, which stays
// suspended in running while the camera dialog is open, clicks or dismisses that dialog, then lets
// finish() run the task to its end. The callback only records into changes, so a test plays the
// host's other half itself by handing the photo back through setPhoto().
class PhotoField : public HaccpFixture {
protected:
    void SetUp() override
    {
        HaccpFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
    }

    HygienePhotoField *make(bool compact, std::optional<QString> photo = std::nullopt)
    {
        HygienePhotoField::Options options;
        options.compact = compact;
        options.photo = std::move(photo);
        options.color = p4vInk();
        options.plugins = &registry;
        // An entry holding nullopt means the field asked for the photo to be removed; no entry at
        // all means the host was never told anything.
        options.onChanged = [this](std::optional<QString> changed) { changes.append(changed); };
        auto *holder = new QWidget();
        auto *layout = new QVBoxLayout(holder);
        auto *field = new HygienePhotoField(options, holder);
        layout->addWidget(field);
        layout->addStretch(1);
        show(holder, QSize(700, 600));
        return field;
    }

    // A file of exactly that many bytes, as the camera writes it.
    QString pictureOf(qint64 size)
    {
        // The size is part of the name, so the two pictures of the limit test are separate files.
        const QString path = folder.filePath(QStringLiteral("capture-%1.jpg").arg(size));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes reach the disk when file is destroyed on return, before the camera can read
        // the path.
        file.write(QByteArray(size, 'p'));
        return path;
    }

    // Starts a capture and waits for the camera dialog to show its preview.
    DesktopPhotoDialog *startCapture(HygienePhotoField *field)
    {
        // The task is held in a member because the caller still has to act on the dialog before it
        // can end. Starting another capture replaces it, so call finish() first.
        running.emplace(field->takePhoto());
        DesktopPhotoDialog *dialog = nullptr;
        // The dialog alone is not enough: the wait also needs a preview size. A timeout records a
        // failure but still returns, possibly with null.
        EXPECT_TRUE(waitFor([&] {
            dialog = topDialog<DesktopPhotoDialog>(window.get());
            return dialog && dialog->previewSize().has_value();
        }));
        return dialog;
    }
    // Needs a startCapture() before it, and only one call for each: the optional stays filled
    // after the move, but with a spent task.
    void finish() { runTask(std::move(*running)); }

    QTemporaryDir folder;
    QList<std::optional<QString>> changes;
    std::optional<QCoro::Task<>> running;
};

TEST_F(PhotoField, APhotoOfExactlyTheLimitPassesOneByteMoreIsRefused)
{
    HygienePhotoField *field = make(false);
    camera.pictureFile = pictureOf(HygienePhotoField::kMaxPhotoBytes);
    DesktopPhotoDialog *dialog = startCapture(field);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(field->isBusy());
    EXPECT_FALSE(field->button()->isEnabled()) << "inactive while capturing";
    EXPECT_FALSE(dialog->highResolution()) << "1280 × 1280 takes the standard resolution";
    click(dialog->captureButton());
    finish();
    ASSERT_EQ(changes.size(), 1);
    // The host gets Base64 text, 4 characters for every 3 bytes, so it is longer than the limit.
    // The bound therefore has to be applied to the file's bytes, not to the encoded string.
    EXPECT_EQ(changes[0], QString::fromLatin1(QByteArray(HygienePhotoField::kMaxPhotoBytes, 'p').toBase64()));
    EXPECT_FALSE(field->isBusy());

    field->setPhoto(changes[0]);
    EXPECT_EQ(field->button()->options().label, QStringLiteral("Photo ajoutée"));
    EXPECT_TRUE(field->badge()->isVisible());

    camera.pictureFile = pictureOf(HygienePhotoField::kMaxPhotoBytes + 1);
    click(startCapture(field)->captureButton());
    finish();
    // A refusal must not call back with nullopt either, since that would erase the photo the host
    // already has.
    EXPECT_EQ(changes.size(), 1) << "the host's photo is not changed";
    EXPECT_EQ(field->error(), QStringLiteral("La photo est trop volumineuse."));
    EXPECT_TRUE(field->errorLabel()->isVisible());
    EXPECT_FALSE(field->isBusy());

    // The error goes when the next capture starts; a closed camera dialog leaves everything.
    DesktopPhotoDialog *again = startCapture(field);
    EXPECT_FALSE(field->error().has_value());
    P4VDialogRoute::of(again)->dismissFromBarrier();
    finish();
    EXPECT_EQ(changes.size(), 1);
    EXPECT_FALSE(field->error().has_value());
    EXPECT_FALSE(field->isBusy());
    EXPECT_TRUE(noticeText().isEmpty());
}

TEST_F(PhotoField, AHostThatStartsSavingDuringTheCaptureGetsNoPhoto)
{
    HygienePhotoField *field = make(true);
    camera.pictureFile = pictureOf(1000);
    DesktopPhotoDialog *dialog = startCapture(field);
    // The capture was allowed when it began, so the field has to look at the host's state again
    // once the picture is back.
    field->setHostEnabled(false);
    click(dialog->captureButton());
    finish();
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_FALSE(field->isBusy());
    EXPECT_FALSE(field->tapTarget()->isEnabled());

    // Disabled: a tap does nothing at all.
    click(field->tapTarget());
    // Nothing can be waited for when nothing should happen, so the event loop gets a moment in
    // which a wrong dialog could appear.
    QTest::qWait(30);
    EXPECT_TRUE(P4VDialogRoute::routesOf(window.get()).isEmpty());
}

TEST_F(PhotoField, CompactFormTakesAPhotoThenOffersToChangeOrRemoveIt)
{
    HygienePhotoField *field = make(true);
    EXPECT_EQ(field->tapTarget()->toolTip(), QStringLiteral("Prendre une photo"));
    EXPECT_FALSE(field->badge()->isVisible());
    camera.pictureFile = pictureOf(10);
    // A tap makes the field run the capture itself. Nothing is in running, so finish() cannot be
    // used and the end is seen through changes.
    click(field->tapTarget());
    DesktopPhotoDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dialog = topDialog<DesktopPhotoDialog>(window.get());
        return dialog && dialog->previewSize().has_value();
    }));
    click(dialog->captureButton());
    ASSERT_TRUE(waitFor([&] { return changes.size() == 1; }));
    field->setPhoto(changes[0]);
    EXPECT_TRUE(field->badge()->isVisible());
    EXPECT_EQ(field->tapTarget()->toolTip(), QStringLiteral("Options de la photo"));

    // With a photo set, the same tap opens the menu instead of the camera.
    click(field->tapTarget());
    ASSERT_TRUE(waitFor([&] { return field->menu()->isVisible(); }));
    const QList<QAction *> entries = field->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Changer la photo"));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Retirer la photo"));
    entries[1]->trigger();
    field->menu()->close();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[1], std::nullopt);

    // "Changer la photo" takes a new one.
    entries[0]->trigger();
    EXPECT_TRUE(waitFor([&] { return topDialog<DesktopPhotoDialog>(window.get()) != nullptr; }));
    P4VDialogRoute::routesOf(window.get()).last()->dismissFromBarrier();
    // Lets the field's own task end before the fixture is torn down.
    ASSERT_TRUE(waitFor([&] { return !field->isBusy(); }));
}

TEST_F(PhotoField, AFileThatCannotBeReadSaysTheCameraCouldNotOpen)
{
    // This path is never written, so the shot succeeds but reading its file fails.
    camera.pictureFile = folder.filePath(QStringLiteral("gone.jpg"));
    HygienePhotoField *compact = make(true);
    click(startCapture(compact)->captureButton());
    finish();
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Impossible d’ouvrir la caméra."));
    EXPECT_FALSE(compact->error().has_value()) << "the compact form has no error line";
    EXPECT_TRUE(changes.isEmpty());

    HygienePhotoField *full = make(false);
    click(startCapture(full)->captureButton());
    finish();
    EXPECT_EQ(full->error(), QString::fromUtf16(u"Impossible d’ouvrir la caméra."));
    EXPECT_FALSE(full->isBusy());
}

} // namespace
} // namespace p4v::test
