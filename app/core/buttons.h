#pragma once
// The kit's buttons: the two dialog buttons, the compact card actions and the card-header action.
// Sizes are logical pixels (drawn at the display scale). A missing tap callback means inactive.

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QColor>

#include "core/icons.h"

class P4VSpinnerPhase;

// A font size of exactly 19 is the responsive size: 16 on phone-sized windows, 19 elsewhere.
double p4vResponsiveFontSize(double fontSize, bool phone);

// Shared base: painted button with a tap callback, a press state and an optional spinner.
class P4VPaintedButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy)
public:
    explicit P4VPaintedButton(QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap);
    bool hasOnTap() const { return static_cast<bool>(m_onTap); }
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

protected:
    // Taps are ignored while this returns false.
    virtual bool acceptsTaps() const { return hasOnTap(); }
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    double spinnerPhase() const;
    void relook();

private:
    void tapped();
    std::function<void()> m_onTap;
    bool m_busy = false;
    P4VSpinnerPhase *m_spin = nullptr;
};

// `_SolidSiteBtn`: the filled dialog button (40 + 2 × vertical padding high, radius 12).
class SolidSiteBtn : public P4VPaintedButton {
    Q_OBJECT
public:
    struct Options {
        QString label;
        bool busy = false;
        std::optional<P4VGlyph> icon;
        std::optional<double> iconSize;
        std::function<void()> onTap;
        QColor background = QColor::fromRgba(0xFF06070B);
        QColor textColor = Qt::white;
        std::optional<QColor> borderColor;
        double borderWidth = 0;
        double verticalPadding = 0;
        double fontSize = 19;
    };
    explicit SolidSiteBtn(Options options, QWidget *parent = nullptr);

    const Options &options() const { return m_options; }
    void setLabel(const QString &label);
    void setOnTapAction(std::function<void()> onTap);
    void setBusyState(bool busy);
    // The text size drawn for the window the button is in.
    double effectiveFontSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
};

// `_OutlineSiteBtn`: the outlined dialog button (40 high, 1.5 px border, radius 12).
class OutlineSiteBtn : public P4VPaintedButton {
    Q_OBJECT
public:
    OutlineSiteBtn(const QString &label, const QColor &color, std::function<void()> onTap = {},
                   double fontSize = 19, QWidget *parent = nullptr);
    double effectiveFontSize() const;
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    double m_fontSize;
};

// `_p4vCompactCardActionStyle`: the outlined style of card actions.
struct P4VCompactActionStyle {
    QColor foreground;  // label and icon
    QColor border;      // 1 px side
    QColor background;  // invalid: transparent
    double radius = 9;
    double minHeight = 36;
    double paddingHorizontal = 11;
    double fontSize = 14;
    int fontWeight = 400;
};
P4VCompactActionStyle p4vCompactCardActionStyle(std::optional<QColor> color = std::nullopt);

// `_P4VCardActionButton`: a compact outlined action with an icon and a one-line label. The
// caller's style only fills what the compact style leaves unset (the background).
class P4VCardActionButton : public P4VPaintedButton {
    Q_OBJECT
public:
    P4VCardActionButton(std::function<void()> onPressed, P4VIcon *icon, const QString &label,
                        std::optional<P4VCompactActionStyle> style = std::nullopt, QWidget *parent = nullptr);

    P4VCompactActionStyle effectiveStyle() const;
    P4VIcon *icon() const { return m_icon; }
    QString label() const { return m_label; }
    // The label's own text size, over the style's.
    void setLabelSize(double size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeIcon();
    P4VIcon *m_icon = nullptr;
    QString m_label;
    std::optional<P4VCompactActionStyle> m_style;
    std::optional<double> m_labelSize;
};

// `_CardHeaderAction`: a 36 px action of card headers; a square without label.
class CardHeaderAction : public P4VPaintedButton {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> onTap;
        P4VGlyph icon;
        QString label;
        QString tooltip;
        bool busy = false;
        double iconSize = 16;
        double ringSize = 12;                // the progress ring shown while busy
        std::optional<QColor> borderColor;   // absent: the theme's outline
    };
    explicit CardHeaderAction(Options options, QWidget *parent = nullptr);

    QColor effectiveColor() const;
    const Options &options() const { return m_options; }
    void setBusyState(bool busy);
    // None: the action is shown disabled.
    void setOnTapAction(std::function<void()> onTap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool acceptsTaps() const override { return hasOnTap() && !isBusy(); }
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
};
