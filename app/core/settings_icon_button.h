#pragma once
// `_SettingsIconButton`: a square outlined button of the settings forms, also the marketplace
// photo button and the table actions: a child control centred in a box of the given size, the
// box filled with a background colour, a 1 px border in the theme's outline colour, radius 9.

#include <functional>

#include <QColor>
#include <QSizeF>

#include "core/buttons.h"
#include "core/icons.h"

class SettingsIconButton : public P4VPaintedButton {
    Q_OBJECT
public:
    // The ordinary form: 36 × 36 on a transparent background, the icon in that colour (15 px
    // with desktop controls).
    SettingsIconButton(const QColor &iconColor, const P4VGlyph &icon, std::function<void()> onTap,
                       QWidget *parent = nullptr);
    // A child of the caller's (owned by the button) centred in a box of size (logical pixels).
    SettingsIconButton(QWidget *child, const QSizeF &size, std::function<void()> onTap,
                       const QColor &background = Qt::transparent, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    QSizeF boxSize() const { return m_size; }
    QColor background() const { return m_background; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChild();

    QWidget *m_child = nullptr;
    QSizeF m_size;
    QColor m_background;
};
