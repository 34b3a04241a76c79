#pragma once
// Reads a QR code back from a widget as drawn, as a QR reader would. Header-only: areas that
// include it link ZXing::ZXing.

#include <QImage>
#include <QString>
#include <QWidget>

// Text results as UTF-8.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace p4v::test {

// The text of the QR code the widget shows, empty when none reads.
inline QString readDrawnQrCode(QWidget *widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                int(image.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

} // namespace p4v::test
