#pragma once
// The painted pieces of the shell's frame: menu entries and branches, the icon actions, the top
// bar's buttons and avatar, the rounded surfaces, the scrim. They hold no shell state; the shell
// builds them from its state and hands them their actions. Sizes are logical pixels.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "core/network_image.h"
#include "shell/frame_rules.h"

class QVariantAnimation;
class P4VSpinnerPhase;

// One line of plain text cut with "…" when it does not fit.
class P4VElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit P4VElidedLabel(const QString &text, QWidget *parent = nullptr);
    // The text as drawn at the current width.
    QString shownText() const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Base of the frame's tap targets: runs its action on a click (nothing when it has none).
class P4VFrameButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit P4VFrameButton(std::function<void()> onTap, QWidget *parent = nullptr);
    bool hasAction() const { return static_cast<bool>(m_onTap); }

protected:
    bool hitButton(const QPoint &pos) const override { return hasAction() && QAbstractButton::hitButton(pos); }
    bool hovered() const { return underMouse() && hasAction(); }
    // A soft rounded highlight under the pointer; subclasses draw their own look.
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onTap;
};

// `_sidebarItem` and the group header: rounded box, icon, label, optional chevron.
class P4VSidebarEntry : public P4VFrameButton {
    Q_OBJECT
public:
    struct Look {
        bool active = false;
        bool compact = false;
        char32_t icon = 0;
        std::optional<bool> chevronOpen; // group headers only
        bool phone = false;
    };
    P4VSidebarEntry(const QString &label, Look look, std::function<void()> onTap, QWidget *parent = nullptr);
    const Look &look() const { return m_look; }
    bool isActive() const { return m_look.active; }
    // Label size: top 17, compact 16, 15 on phones; 2 less in the dark theme.
    double labelSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};

// `_SidebarBranchPainter`: the tree branch drawn beside a child entry.
class P4VSidebarBranch : public QWidget {
    Q_OBJECT
public:
    P4VSidebarBranch(const QColor &color, bool isLast, QWidget *parent = nullptr);
    bool isLast() const { return m_isLast; }
    // The branch path in a box of w × h (logical or widget units alike).
    static QPainterPath branchPath(double w, double h, bool isLast);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    bool m_isLast;
};

// A square icon action with its label as tooltip: the session actions, the title row's close.
class P4VIconAction : public P4VFrameButton {
    Q_OBJECT
public:
    struct Look {
        char32_t icon = 0;
        double iconSize = 19;
        bool navigation = false;
        bool outlined = false; // the title row's close button
        bool enabled = true;
        double side = 40;
    };
    P4VIconAction(const QString &label, Look look, std::function<void()> onTap, QWidget *parent = nullptr);
    QString label() const { return toolTip(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};

// `_P4VTopBarButton`: a 38 px square (radius 12), primary icon, outlined or filled.
class P4VTopBarButton : public P4VFrameButton {
    Q_OBJECT
public:
    P4VTopBarButton(const QString &label, char32_t icon, bool filled, std::function<void()> onTap,
                    QWidget *parent = nullptr);
    QString label() const { return toolTip(); }
    bool filled() const { return m_filled; }
    char32_t icon() const { return m_icon; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
    bool m_filled;
};

// `_TopBarAvatar`: the 38 px round avatar (picture or initials). With desktop controls three
// quick taps run the full-screen toggle; a tap elsewhere or a pause starts the count again.
class P4VTopBarAvatar : public P4VNetworkImage {
    Q_OBJECT
public:
    P4VTopBarAvatar(const QString &imageUrl, const QString &initials, bool fullScreenSwitch,
                    std::function<void()> onTripleTap, QWidget *parent = nullptr);
    ~P4VTopBarAvatar() override;
    QString initials() const { return m_initials; }
    int tapCount() const { return m_taps.count(); }
    // The tap window (500 ms); tests shorten it.
    void setTapWindow(std::chrono::milliseconds window) { m_taps.setWindow(window); }
    // The clock of the tap rule; tests move it.
    std::function<std::int64_t()> nowMs;
    void handleTap();
    void resetTaps() { m_taps.reset(); }
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintInitials(QPainter &painter, const QRectF &box);

    QString m_initials;
    bool m_fullScreenSwitch;
    std::function<void()> m_onTripleTap;
    P4VTripleTap m_taps;
};

// A rounded surface on the sidebar's soft shadow (black 7 %, 1 px down, blur 5).
class P4VFrameSurface : public QWidget {
    Q_OBJECT
public:
    P4VFrameSurface(double radius, bool shadow, QWidget *parent = nullptr);
    void setTint(const QColor &tint) { m_tint = tint; update(); }
    void setBorder(const QColor &border) { m_border = border; update(); }
    // Room the shadow takes around the surface (logical pixels).
    static double shadowRoom() { return 6; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
    bool m_shadow;
    QColor m_tint;
    QColor m_border;
};

// `_P4VSidebarScrim`: blurs and darkens what lies under it while open; taps close the drawer.
class P4VSidebarScrim : public QWidget {
    Q_OBJECT
public:
    P4VSidebarScrim(std::function<void()> onTap, QWidget *parent = nullptr);
    // Opens or closes with the animation (durationMs 0: at once). under: the widget to blur.
    void setOpen(bool open, int durationMs, QWidget *under);
    bool isOpen() const { return m_open; }
    double progress() const { return m_t; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setProgress(double t);
    std::function<void()> m_onTap;
    bool m_open = false;
    double m_t = 0;
    QImage m_sharp;
    QImage m_blurred;
    QVariantAnimation *m_animation = nullptr;
};

// The centred indeterminate spinner of the frame (size × size logical pixels).
class P4VFrameSpinner : public QWidget {
    Q_OBJECT
public:
    explicit P4VFrameSpinner(double size, double stroke, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
    double m_stroke;
    P4VSpinnerPhase *m_spin = nullptr;
};

// The highlighted background of the frame: primary container, else primary.
QColor p4vFrameHighlight();
// Draws an icon of the kit (navigation: the thin desktop art) centred in the rectangle.
void p4vPaintFrameIcon(QPainter &painter, const QRectF &rect, char32_t icon, double size, const QColor &color,
                       bool navigation);
