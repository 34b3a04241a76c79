#pragma once
// The application's one short-lived notice: cleans the message, skips a few, picks a tone, and
// slides a coloured box (or a bottom bar on small windows) in over the window for 3 s.

#include <optional>

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QLabel;
class QVariantAnimation;

enum class P4VNoticeTone { success, warning, danger };

// "P4VNoticeTone.success", …
QString p4vNoticeToneName(P4VNoticeTone tone);
QColor p4vNoticeToneColor(P4VNoticeTone tone);

// Trimmed, inner white space collapsed to one space, lower-cased.
QString p4vNoticeNormalize(const QString &text);
// The message as shown (a few known messages are rewritten; others are trimmed).
QString p4vNoticeNormalizeMessage(const QString &message);
// True for messages that must never reach the user (empty, demo mode, known internal ones).
bool p4vNoticeShouldSkip(const QString &message);
// Tone from the wording of the shown message. A failure word always wins over success words.
P4VNoticeTone p4vNoticeInferTone(const QString &message);
// The tone a notice takes: forced danger for Deliveroo HTTP and closed-restaurant messages, else
// the caller's tone, else the inferred one.
P4VNoticeTone p4vNoticeResolveTone(const QString &callerMessage, const QString &shownMessage,
                                   std::optional<P4VNoticeTone> tone);
// Shorter logical side under 700: the full-width bottom bar.
bool p4vNoticeIsCompact(const QSizeF &logicalSize);

// Durations (milliseconds); tests shorten them.
struct P4VNoticeTimings {
    int displayMs = 3000;
    int removalMs = 220;
    int slideMs = 220;
};
P4VNoticeTimings &p4vNoticeTimings();

// Shows a notice over the top-level window of context (the application's active window when
// context is null). One notice at a time: a new one replaces the current one at once.
void p4vShowNotice(QWidget *context, const QString &message, std::optional<P4VNoticeTone> tone = std::nullopt);
// Removes the current notice at once, without sliding.
void p4vDismissNotice();

// What screens written around snack bars hand over: the plain text, or a rich text whose plain
// form is used when the plain text is blank.
struct P4VSnackBar {
    QString text;
    QString richText;
    static P4VSnackBar fromLabel(const QLabel *label);
};
// Shows the snack bar's text as a notice (nothing when it is blank); the snack bar itself is never shown.
void p4vShowNoticeFromSnackBar(QWidget *context, const P4VSnackBar &snackBar,
                               std::optional<P4VNoticeTone> tone = std::nullopt);

// The notice drawn over the window.
class P4VNotice : public QWidget {
    Q_OBJECT
public:
    P4VNotice(QWidget *window, QString message, P4VNoticeTone tone, bool compact, QSizeF logicalScreenSize);
    ~P4VNotice() override;

    const QString &message() const { return m_message; }
    P4VNoticeTone tone() const { return m_tone; }
    QColor toneColor() const { return p4vNoticeToneColor(m_tone); }
    bool isCompact() const { return m_compact; }
    bool isHiding() const { return m_hiding; }
    // Offset in units of the notice's own size: (0, 0) in place, the hidden offset off-screen.
    QPointF offset() const { return m_offset; }
    QPointF hiddenOffset() const { return m_compact ? QPointF(0, 1) : QPointF(-1, 0); }
    // Where the notice sits when fully shown (window coordinates).
    QRect restingGeometry() const;

    // Slides towards a target offset.
    void slideTo(const QPointF &target);
    // Slides out and removes itself after the removal delay; once per notice.
    void hideNotice();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void setOffset(const QPointF &offset);

    QString m_message;
    P4VNoticeTone m_tone;
    bool m_compact;
    QSizeF m_screenSize;
    bool m_hiding = false;
    QPointF m_offset;
    QLabel *m_label = nullptr;
    QVariantAnimation *m_slide = nullptr;
};

// The notice on screen, if any (for screens and tests).
P4VNotice *p4vCurrentNotice();
// Milliseconds left before the current notice starts hiding; -1 when no display timer runs.
int p4vNoticeDisplayRemainingMs();
// True while the removal delay after a hide runs.
bool p4vNoticeRemovalPending();
