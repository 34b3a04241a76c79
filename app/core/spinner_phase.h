#pragma once
// The turning phase of an indeterminate spinner painted by a widget. The phase moves only while
// the widget is visible and asked to turn: a spinner left behind a hidden cover or page must not
// wake the program sixty times a second.

#include <QObject>

class QVariantAnimation;
class QWidget;

class P4VSpinnerPhase : public QObject {
    Q_OBJECT
public:
    // host: the widget that paints the spinner (repainted at each step); periodMs: one turn.
    P4VSpinnerPhase(QWidget *host, int periodMs, bool turning = true);

    double value() const { return m_phase; }
    // Whether the spinner should turn when visible (a button's busy state, for instance).
    void setTurning(bool turning);
    bool isTurning() const { return m_turning; }
    bool isRunning() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();

    QWidget *m_host;
    QVariantAnimation *m_animation;
    bool m_turning;
    double m_phase = 0;
};
