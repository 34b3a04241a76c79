#pragma once
// What the traceability tests share: the hygiene route's paths, a label photo on disk, the
// capture taken with the fake camera, and the reading limits restored after each test.

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "api/http_exchange.h"
#include "core/buttons.h"
#include "desktop/desktop_photo_dialog.h"
#include "haccp/haccp_test_support.h"
#include "haccp/tracabilite_dialog.h"

namespace p4v::test {

inline const QString kTracabiliteListPath = QStringLiteral("/shared_hygiene/ajax/ajax_tracabilite_list.php");
inline const QString kSuppliersPath = QStringLiteral("/shared_hygiene/ajax/ajax_tracabilite_suppliers.php");
inline const QString kPhotoUploadPath = QStringLiteral("/shared_hygiene/ajax/ajax_tracabilite_save.php");
inline const QString kLabelReadingPath = QStringLiteral("/shared_hygiene/ajax/ajax_tracabilite_ai_extract.php");
inline const QString kEntrySavePath = QStringLiteral("/shared_hygiene/ajax/ajax_tracabilite_entry_save.php");

inline const QByteArray kReadingReply = R"({"ok":true,"data":{"nom_produit":"YAOURT NATURE","numero_lot":"L240915A",
  "dlc":"2026-04-15","temperature":"3,5 °C","fournisseur":"Laiterie du Val"}})";

// The value of one field of an urlencoded body ("+" stays "+": the client escapes it).
inline QString formField(const QByteArray &body, const QString &key)
{
    for (const auto &[name, value] : formFields(body))
        if (name == key)
            return value;
    return {};
}

// Restores the reading limits after a test that shortens them.
class TracabiliteLimitsScope {
public:
    TracabiliteLimitsScope(std::chrono::milliseconds upload, std::chrono::milliseconds reading)
        : m_saved(p4vTracabiliteLimits())
    {
        p4vTracabiliteLimits().upload = upload;
        p4vTracabiliteLimits().reading = reading;
    }
    ~TracabiliteLimitsScope() { p4vTracabiliteLimits() = m_saved; }

private:
    P4VTracabiliteLimits m_saved;
};

// A product label as a camera sees it, for the screenshots.
inline QImage labelPicture()
{
    QImage label(640, 420, QImage::Format_RGB32);
    label.fill(QColor(0xFD, 0xFB, 0xF2));
    QPainter painter(&label);
    painter.setPen(Qt::black);
    painter.setFont(p4vFont(40, 700));
    painter.drawText(label.rect().adjusted(0, 40, 0, -200), Qt::AlignCenter, QStringLiteral("YAOURT NATURE"));
    painter.setFont(p4vFont(28));
    painter.drawText(label.rect().adjusted(0, 150, 0, -80), Qt::AlignCenter, QStringLiteral("LOT L240915A  DLC 15/04/2026"));
    painter.setBrush(Qt::black);
    for (int x = 120; x < 520; x += 9)
        painter.drawRect(x, 300, x % 2 ? 3 : 5, 70);
    return label;
}

class TracabiliteFixture : public HaccpFixture {
protected:
    void SetUp() override
    {
        HaccpFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        server.onJson("GET", kSuppliersPath, R"({"ok":true,"items":["Metro","Laiterie du Val","Primeurs"]})");
    }

    // A label photo: a PNG with bytes after its end whose Base64 holds "+" and "/".
    QString labelPhoto(const QString &name = QStringLiteral("label.jpg"))
    {
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(QColor(0xF4, 0xEE, 0xDD));
        photoBytes = pngBytes(image) + QByteArray("\xfb\xef\xff\xfe", 4);
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(photoBytes);
        return path;
    }

    // Starts the opener and takes the photo with the fake camera; the capture dialog, once open.
    DashboardTracabiliteDialog *capture(QWidget *window, const QString &photo)
    {
        camera.pictureFile = photo;
        DesktopPhotoDialog *cameraDialog = nullptr;
        EXPECT_TRUE(waitFor([&] {
            cameraDialog = topDialog<DesktopPhotoDialog>(window);
            return cameraDialog && cameraDialog->previewSize().has_value();
        }));
        if (!cameraDialog)
            return nullptr;
        EXPECT_TRUE(cameraDialog->highResolution()) << "1900 wide without a height";
        click(cameraDialog->captureButton());
        DashboardTracabiliteDialog *dialog = nullptr;
        waitFor([&] { return (dialog = topDialog<DashboardTracabiliteDialog>(window)) != nullptr; });
        return dialog;
    }

    // The capture from the dashboard's entry, over the shell.
    DashboardTracabiliteDialog *openFromShell(const QString &photo)
    {
        if (!shell)
            makeShell();
        opening.emplace(openDashboardTracabiliteModal(*shell));
        return capture(shell.get(), photo);
    }

    // The capture on a machine without camera: the empty form, saying why.
    DashboardTracabiliteDialog *openWithoutCamera()
    {
        registry.camera = nullptr;
        if (!shell)
            makeShell();
        opening.emplace(openDashboardTracabiliteModal(*shell));
        DashboardTracabiliteDialog *dialog = nullptr;
        EXPECT_TRUE(waitFor([&] { return (dialog = topDialog<DashboardTracabiliteDialog>(shell.get())) != nullptr; }));
        return dialog;
    }

    // Closes the dialog as a tap beside it does, and waits for its opener to end.
    void closeDialog(DashboardTracabiliteDialog *dialog)
    {
        P4VDialogRoute::of(dialog)->dismissFromBarrier();
        runTask(std::move(*opening));
    }

    // Types into a field of the dialog, as a person does.
    static void type(QLineEdit *field, const QString &text)
    {
        field->clear();
        typeText(field, text);
    }

    QTemporaryDir folder;
    QByteArray photoBytes;
    std::optional<QCoro::Task<>> opening;
};

} // namespace p4v::test
