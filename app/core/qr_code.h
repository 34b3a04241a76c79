#pragma once
// QR codes drawn by the program itself (libqrencode): the module matrix of a text and a widget
// that paints it on white with its quiet zone.

#include <vector>

#include <QString>
#include <QWidget>

// How much of the symbol may be damaged and still read: about 7, 15, 25 and 30 %.
enum class P4VQrErrorLevel { low, medium, quartile, high };

// The dark and light modules of one symbol, row by row; size 0 when the text could not be encoded.
struct P4VQrMatrix {
    int size = 0;
    std::vector<bool> dark;

    bool isNull() const { return size == 0; }
    bool isDark(int x, int y) const { return dark[std::size_t(y) * std::size_t(size) + std::size_t(x)]; }
};

// The smallest symbol holding the text's UTF-8 bytes in 8-bit mode at that level.
P4VQrMatrix p4vQrEncode(const QString &text, P4VQrErrorLevel level);

// The quiet zone around a symbol, in modules.
inline constexpr int kP4VQrQuietModules = 4;

// Paints the code of a text as a white square of side × side logical pixels (quiet zone
// included), modules aligned to whole pixels where the room allows. Nothing but white for a text
// that cannot be encoded.
class P4VQrCode : public QWidget {
    Q_OBJECT
public:
    P4VQrCode(const QString &text, P4VQrErrorLevel level, double side, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    P4VQrErrorLevel level() const { return m_level; }
    const P4VQrMatrix &matrix() const { return m_matrix; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    P4VQrErrorLevel m_level;
    double m_side;
    P4VQrMatrix m_matrix;
};
