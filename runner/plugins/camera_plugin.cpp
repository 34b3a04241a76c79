#include "camera_plugin.h"

#include <QBuffer>
#include <QCamera>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "engine/signal_wait.h"

namespace p4v::runner {

namespace {
class CameraDialog final : public QDialog {
public:
    explicit CameraDialog(QWidget *parent) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Prendre une photo"));
        resize(720, 560);
        auto *layout = new QVBoxLayout(this);
        m_devices = new QComboBox(this);
        for (const QCameraDevice &device : QMediaDevices::videoInputs())
            m_devices->addItem(device.description(), QVariant::fromValue(device));
        m_devices->setVisible(m_devices->count() > 1);
        layout->addWidget(m_devices);
        auto *preview = new QVideoWidget(this);
        preview->setMinimumSize(480, 360);
        layout->addWidget(preview, 1);
        m_status = new QLabel(this);
        m_status->setTextFormat(Qt::PlainText);
        layout->addWidget(m_status);
        auto *buttons = new QHBoxLayout;
        auto *cancel = new QPushButton(QStringLiteral("Annuler"), this);
        m_shoot = new QPushButton(QStringLiteral("Prendre la photo"), this);
        m_shoot->setDefault(true);
        buttons->addStretch();
        buttons->addWidget(cancel);
        buttons->addWidget(m_shoot);
        layout->addLayout(buttons);

        m_capture = new QImageCapture(this);
        m_session.setImageCapture(m_capture);
        m_session.setVideoOutput(preview);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(m_shoot, &QPushButton::clicked, this, [this] {
            m_shoot->setEnabled(false);
            m_capture->capture();
        });
        connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage &image) {
            QBuffer buffer(&m_jpeg);
            buffer.open(QIODevice::WriteOnly);
            if (image.save(&buffer, "JPEG", 90))
                accept();
            else
                showError();
        });
        connect(m_capture, &QImageCapture::errorOccurred, this, [this] { showError(); });
        connect(m_devices, &QComboBox::currentIndexChanged, this, [this] { startCamera(); });
        startCamera();
    }

    QByteArray jpeg() const { return m_jpeg; }

private:
    void startCamera()
    {
        delete m_camera;
        m_camera = new QCamera(m_devices->currentData().value<QCameraDevice>(), this);
        connect(m_camera, &QCamera::errorOccurred, this, [this] { showError(); });
        m_session.setCamera(m_camera);
        m_camera->start();
        m_status->clear();
        m_shoot->setEnabled(true);
    }

    void showError()
    {
        m_status->setText(QStringLiteral("La caméra n’a pas pu prendre la photo."));
        m_shoot->setEnabled(true);
    }

    QMediaCaptureSession m_session;
    QPointer<QCamera> m_camera;
    QImageCapture *m_capture = nullptr;
    QComboBox *m_devices = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_shoot = nullptr;
    QByteArray m_jpeg;
};
} // namespace

QStringList QtCameraPlugin::availableCameras()
{
    QStringList names;
    for (const QCameraDevice &device : QMediaDevices::videoInputs())
        names << device.description();
    return names;
}

QCoro::Task<std::optional<QByteArray>> QtCameraPlugin::takePicture(QWidget *parent)
{
    if (QMediaDevices::videoInputs().isEmpty())
        co_return std::nullopt;
    QPointer<CameraDialog> dialog = new CameraDialog(parent);
    dialog->open();
    co_await engine::waitForSignal(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    std::optional<QByteArray> result;
    if (dialog->result() == QDialog::Accepted && !dialog->jpeg().isEmpty())
        result = dialog->jpeg();
    dialog->deleteLater();
    co_return result;
}

} // namespace p4v::runner
