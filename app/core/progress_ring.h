#pragma once
// The kit's indeterminate progress ring.

#include <QColor>
#include <QWidget>

class P4VSpinnerPhase;

// An indeterminate circular progress ring (26 px, stroke 2.5 by default) in the theme's
// on-surface colour unless a colour is given.
class P4VProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit P4VProgressRing(double diameter = 26, double stroke = 2.5, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_diameter;
    double m_stroke;
    QColor m_color;
    P4VSpinnerPhase *m_spin = nullptr;
};
