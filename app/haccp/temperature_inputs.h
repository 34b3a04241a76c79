#pragma once
// The small inputs of the HACCP capture dialogs: the typing rule of a temperature field, the sign
// button at its end, and the bordered icon frame of the compact photo control.

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include "core/icons.h"

class QLineEdit;

// Every edit of the field goes through sanitizeTemperatureInput; a changed text is put back with
// the caret at its end. onChanged (optional) then gets the field's text.
void p4vFollowTemperatureTyping(QLineEdit *field, std::function<void(const QString &text)> onChanged = {});
// Puts or takes away the field's minus sign (on the cleaned text), caret at the end.
void p4vToggleTemperatureFieldSign(QLineEdit *field);

// `_TemperatureSignButton`: a 24 × 24 button with a thin grey outline showing "-".
class TemperatureSignButton : public QAbstractButton {
    Q_OBJECT
public:
    static QString toolTipText() { return QStringLiteral("Changer le signe"); }
    explicit TemperatureSignButton(std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// `_TemperatureControl`: an icon in a thin frame of the border colour, 8 free left and right and
// the spacing above and below. It has no action of its own.
class TemperatureControl : public QWidget {
    Q_OBJECT
public:
    TemperatureControl(const P4VGlyph &icon, double iconSize, const QColor &iconColor, double verticalSpacing,
                       const QColor &borderColor, QWidget *parent = nullptr);
    QColor borderColor() const { return m_border; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    P4VGlyph m_icon;
    double m_iconSize;
    QColor m_iconColor;
    double m_spacing;
    QColor m_border;
};
