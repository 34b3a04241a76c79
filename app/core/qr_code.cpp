/*
 * Encodes text into a matrix of dark and light modules with libqrencode and paints that matrix.
 * The widget encodes once per text change and keeps the result, so painting only reads the matrix.
 * A failed encoding leaves a null matrix, which paints as plain white.
 */
#include "core/qr_code.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QPainter>

#include <qrencode.h>

#include "core/display_scale.h"

namespace {

QRecLevel qrencodeLevel(P4VQrErrorLevel level)
{
    switch (level) {
    case P4VQrErrorLevel::low:
        return QR_ECLEVEL_L;
    case P4VQrErrorLevel::medium:
        return QR_ECLEVEL_M;
    case P4VQrErrorLevel::quartile:
        return QR_ECLEVEL_Q;
    case P4VQrErrorLevel::high:
        return QR_ECLEVEL_H;
    }
    // Reached only by a value outside the enumerators.
    return QR_ECLEVEL_M;
}

} // namespace

P4VQrMatrix p4vQrEncode(const QString &text, P4VQrErrorLevel level)
{
    const QByteArray bytes = text.toUtf8();
    // An empty text gives the null matrix without asking the library.
    if (bytes.isEmpty())
        return {};
    // Version 0: the smallest that holds the data.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          qrencodeLevel(level)),
        &QRcode_free);
    // libqrencode returns null on failure, for instance when the data exceeds the largest symbol.
    if (!code || code->width <= 0)
        return {};
    P4VQrMatrix matrix;
    matrix.size = code->width;
    matrix.dark.resize(std::size_t(code->width) * std::size_t(code->width));
    for (std::size_t i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0; // the lowest bit marks a dark module
    return matrix;
}

P4VQrCode::P4VQrCode(const QString &text, P4VQrErrorLevel level, double side, QWidget *parent)
    : QWidget(parent), m_level(level), m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text);
}

void P4VQrCode::setText(const QString &text)
{
    // Unchanged text is skipped, unless its last encoding failed, which is then tried again.
    if (text == m_text && (text.isEmpty() || !m_matrix.isNull()))
        return;
    m_text = text;
    m_matrix = p4vQrEncode(text, m_level);
    update();
}

QSize P4VQrCode::sizeHint() const
{
    const int side = p4vScaledPx(m_side);
    return {side, side};
}

void P4VQrCode::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF box = QRectF(rect());
    painter.fillRect(box, Qt::white);
    if (m_matrix.isNull())
        return;
    // The quiet zone counts on both sides: a 21-module symbol takes 29. With 200 device pixels of
    // room, each module gets 6, the square 174, and 13 remain on each side.
    const int modules = m_matrix.size + 2 * kP4VQrQuietModules;
    const double room = std::min(box.width(), box.height()) * devicePixelRatioF();
    // Whole device pixels per module keep the edges sharp; a box too small for that scales.
    const double perModule = room >= modules ? std::floor(room / modules) : room / modules;
    // The painter works in logical pixels, so the device size is divided back.
    const double module = perModule / devicePixelRatioF();
    const double side = module * modules;
    const QPointF origin(box.left() + (box.width() - side) / 2, box.top() + (box.height() - side) / 2);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < m_matrix.size; ++y) {
        for (int x = 0; x < m_matrix.size; ++x) {
            if (m_matrix.isDark(x, y))
                painter.fillRect(QRectF(origin.x() + (x + kP4VQrQuietModules) * module,
                                        origin.y() + (y + kP4VQrQuietModules) * module, module, module),
                                 Qt::black);
        }
    }
}
