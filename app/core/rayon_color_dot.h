#pragma once
// `_RayonColorDot` and the colour of a rayon's palette key, shared by the catalogue screens and the
// home page's top sales.

#include <QColor>
#include <QString>
#include <QWidget>

// "rose-bg", "bleu-bg", "jaune-bg" and "violet-bg" have colours of their own; any other key is
// read as a server colour key, light grey when it is not one.
QColor inventoryColorFromCss(const QString &key);

// A 10 px dot of the colour centred in a 20 px circle of the same colour at 25 %.
class RayonColorDot : public QWidget {
    Q_OBJECT
public:
    explicit RayonColorDot(const QColor &color, QWidget *parent = nullptr);
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
