#pragma once
// The locked shell's cover: a centred card with the code markers, the digit keypad, the unlock
// and clear actions, logout and the error text. The shell owns the state and rebuilds the view
// when it changes; the view only draws it and reports taps and keys.

#include <functional>

#include <QSizeF>
#include <QString>
#include <QWidget>

class QVBoxLayout;

struct P4VAppLockViewState {
    QString code;      // digits typed (0..6)
    QString error;     // text under the keypad; empty: none
    bool unlocking = false;
    bool loggingOut = false;
};

struct P4VAppLockViewActions {
    std::function<void(const QString &digit)> addDigit;
    std::function<void()> eraseDigit; // Backspace: the last digit goes
    std::function<void()> unlock;
    std::function<void()> clear;
    std::function<void()> logout;
};

// Card scale: 1.3 on large screens or anything that is not a phone, else 1.
double p4vAppLockCardScale(const QSizeF &logicalScreen, bool phone);
// Width of one keypad key for the card's inner width: five keys and four gaps of 6 fill a row.
double p4vAppLockKeyWidth(double availableWidth);

class P4VAppLockView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCodeLength = 6;

    P4VAppLockView(P4VAppLockViewState state, P4VAppLockViewActions actions, QWidget *parent = nullptr);

    double cardScale() const { return m_scale; }
    QWidget *card() const { return m_card; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // The keyboard works the keypad: digits (also of the numeric keypad), Backspace, Enter.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildCard();
    bool phone() const;

    P4VAppLockViewState m_state;
    P4VAppLockViewActions m_actions;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_card = nullptr;
    double m_scale = 0;
    double m_cardWidth = 0;
    bool m_phone = false;
};
