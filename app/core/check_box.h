#pragma once
// A small square check box in the theme's colours (primary fill and tick when checked), used by
// the sign-in forms and the settings tables. Disabled, it is drawn faded and takes no clicks.

#include <QAbstractButton>

class P4VCheckBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit P4VCheckBox(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
