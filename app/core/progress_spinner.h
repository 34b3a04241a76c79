#pragma once
// A centred indeterminate spinner that fills its widget: the loading state of a page or a panel.

#include <optional>

#include <QColor>
#include <QWidget>

class P4VSpinnerPhase;

class P4VProgressSpinner : public QWidget {
    Q_OBJECT
public:
    // diameter and stroke in logical pixels; no colour: the theme's primary colour.
    explicit P4VProgressSpinner(QWidget *parent = nullptr, double diameter = 26, double stroke = 2.5,
                                std::optional<QColor> color = std::nullopt);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    P4VSpinnerPhase *m_spin;
    double m_diameter;
    double m_stroke;
    std::optional<QColor> m_color;
};
